"""What the phone tells about itself beyond getprop: `settings get/put`,
`am get-config`, `dumpsys` (SurfaceFlinger here; other services register
through register_dumpsys) and the feature list for `pm list features`.
Everything is derived from the Phone's locales, screen, density, sdk, ABIs,
gles_version, gl_extensions and device_features; Phone.lacks removes a
command or subcommand as on an older Android."""
import re

import phone_shell

RTL_LANGUAGES = {"ar", "fa", "he", "iw", "ur", "yi", "ps", "sd", "ckb", "dv"}
DENSITY_NAMES = {120: "ldpi", 160: "mdpi", 213: "tvdpi", 240: "hdpi", 320: "xhdpi", 480: "xxhdpi", 640: "xxxhdpi"}


# ---- the phone's values ----------------------------------------------------

def sdk(phone):
    text = phone.props.get("ro.build.version.sdk", "0")
    return int(text) if text.isdigit() else 0


def density(phone):
    """The density in use: the `wm density` override, else the panel's."""
    text = phone.density_override or phone.props.get("ro.sf.lcd_density", "160")
    return int(text) if str(text).isdigit() else 160


def locales(phone):
    """The user's locales, preferred first, as BCP 47 tags."""
    if phone.locales:
        return list(phone.locales)
    return [phone.props.get("persist.sys.locale") or "en-US"]


def abis(phone):
    listed = phone.props.get("ro.product.cpu.abilist") or phone.props.get("ro.product.cpu.abi", "")
    return [abi for abi in listed.split(",") if abi]


def feature_lines(phone):
    """`pm list features`: the GL ES version first, then the names sorted,
    a version kept as NAME=VERSION."""
    names = sorted(phone.device_features, key=lambda f: f.partition("=")[0])
    return [f"feature:reqGlEsVersion=0x{phone.gles_version:x}"] + [f"feature:{name}" for name in names]


# ---- settings ----------------------------------------------------------------

NAMESPACES = ("system", "secure", "global")


def setting(phone, namespace, key):
    value = phone.settings.get(namespace, {}).get(key)
    if value is None and (namespace, key) == ("system", "system_locales") and phone.locales:
        value = ",".join(phone.locales)
    return value


def cmd_settings(sh, args, io):
    words, rest = [], list(args)
    while rest:
        word = rest.pop(0)
        if word == "--user" and rest:
            rest.pop(0)
        else:
            words.append(word)
    verb, rest = (words[0], words[1:]) if words else ("", [])
    if verb in ("get", "put") and rest[:1] and rest[0] not in NAMESPACES:
        io.err(f"Invalid namespace '{rest[0]}'\n")
        return 255
    if verb == "get" and len(rest) == 2:
        value = setting(sh.phone, *rest)
        io.out(f"{'null' if value is None else value}\n")
        return 0
    if verb == "put" and len(rest) == 3:
        sh.phone.settings.setdefault(rest[0], {})[rest[1]] = rest[2]
        return 0
    sh.unknown("settings " + " ".join(args))
    io.err("Invalid command: " + " ".join(args) + "\n")
    return 255


# ---- am get-config -------------------------------------------------------------

def locale_qualifier(tag):
    """A BCP 47 tag in resource-qualifier form: en-rUS, fr, b+sr+Latn+RS, b+es+419."""
    parts = re.split(r"[-_]", tag)
    language, script, region, variant = parts[0].lower(), "", "", ""
    for part in parts[1:]:
        if len(part) == 4 and part.isalpha() and not script and not region:
            script = part.title()
        elif (len(part) == 2 and part.isalpha()) or (len(part) == 3 and part.isdigit()):
            region = part.upper()
        else:
            variant = part
    if len(language) == 2 and not script and len(region) in (0, 2) and not variant:
        return language + (f"-r{region}" if region else "")
    return "+".join(["b", language] + [p for p in (script, region, variant) if p])


def configuration(phone):
    """The resource-qualifier string of the phone's configuration, in
    Android's order (Configuration.resourceQualifierString)."""
    dpi = density(phone)
    width, height = (size * 160 // dpi for size in phone.screen)
    short, long_ = min(width, height), max(width, height)
    if long_ >= 960 and short >= 720:
        size = "xlarge"
    elif long_ >= 640 and short >= 480:
        size = "large"
    elif long_ >= 470 and short >= 320:
        size = "normal"
    else:
        size = "small"
    tags = locales(phone)
    parts = []
    if phone.mcc_mnc:
        parts += [f"mcc{phone.mcc_mnc[0]}", f"mnc{phone.mcc_mnc[1]}"]
    parts.append(",".join(locale_qualifier(tag) for tag in tags))
    parts.append("ldrtl" if re.split(r"[-_]", tags[0])[0].lower() in RTL_LANGUAGES else "ldltr")
    parts += [f"sw{short}dp", f"w{width}dp", f"h{height}dp", size,
              "long" if long_ * 3 // 5 >= short - 1 else "notlong", "notround", "lowdr", "nowidecg",
              "port" if height >= width else "land", "notnight", DENSITY_NAMES.get(dpi, f"{dpi}dpi"),
              "finger", "keysexposed", "nokeys", "navhidden", "nonav", f"v{sdk(phone)}"]
    return "-".join(parts)


def cmd_am(sh, args, io):
    if args[:1] == ["get-config"] and not sh.lacks("am", "get-config"):
        io.out(f"config: {configuration(sh.phone)}\n")
        io.out(f"abi: {','.join(abis(sh.phone))}\n")
        return 0
    if not sh.lacks("am", *args[:1]):
        sh.unknown("am " + " ".join(args))
    if sdk(sh.phone) >= 24:  # am runs as `cmd activity`
        io.out(f"Unknown command: {args[0] if args else ''}\n")
        return 255
    io.err("usage: am [subcommand] [options]\n\n"
           f"Error: unknown command '{args[0] if args else ''}'\n")
    return 0


# ---- dumpsys ---------------------------------------------------------------------

DUMPSYS = {}


def register_dumpsys(service, function):
    """function(sh, args, io) answers `dumpsys SERVICE ARGS...`."""
    DUMPSYS[service] = function


def cmd_dumpsys(sh, args, io):
    service = args[0] if args else ""
    function = DUMPSYS.get(service)
    if function is None or sh.lacks("dumpsys", service):
        if function is None:
            sh.unknown("dumpsys " + " ".join(args))
        io.err(f"Can't find service: {service}\n")
        return 0
    return function(sh, args[1:], io)


EGL_EXTENSIONS = ("EGL_KHR_image EGL_KHR_image_base EGL_QCOM_create_image EGL_KHR_lock_surface "
                  "EGL_KHR_lock_surface2 EGL_KHR_lock_surface3 EGL_KHR_gl_texture_2D_image EGL_KHR_gl_texture_cubemap_image "
                  "EGL_KHR_gl_texture_3D_image EGL_KHR_gl_renderbuffer_image EGL_ANDROID_blob_cache "
                  "EGL_KHR_create_context EGL_KHR_surfaceless_context EGL_KHR_create_context_no_error "
                  "EGL_KHR_get_all_proc_addresses EGL_ANDROID_native_fence_sync EGL_KHR_wait_sync "
                  "EGL_ANDROID_recordable EGL_KHR_fence_sync EGL_ANDROID_image_native_buffer")


def surface_flinger(sh, args, io):
    phone = sh.phone
    major, minor = phone.gles_version >> 16, phone.gles_version & 0xFFFF
    io.out("Build configuration: [sf PRESENT_TIME_OFFSET=0 FORCE_HWC_FOR_RBG_TO_YUV=1 MAX_VIRT_DISPLAY_DIM=4096 "
           "RUNNING_WITHOUT_SYNC_FRAMEWORK=0 NUM_FRAMEBUFFER_SURFACE_BUFFERS=3]\n\n"
           "Display identification data:\n"
           f"Display 4619827259835644672 (HWC display 0): port=0 pnpId=QCM displayName=\"{phone.device}\"\n\n"
           "Wide-Color information:\nDevice has wide color built-in display: 1\n"
           "Device uses color management: 1\nDisplayColorSetting: Natural\n\n"
           "Sync configuration: [using: EGL_ANDROID_native_fence_sync EGL_KHR_wait_sync]\n\n"
           "Visible layers (count = 2)\n"
           "+ BufferStateLayer (com.android.launcher3/com.android.launcher3.Launcher#0) uid=10123\n"
           "+ BufferStateLayer (StatusBar#0) uid=10089\n\n"
           "SurfaceFlinger global state:\n"
           "EGL implementation : 1.5\n"
           f"{EGL_EXTENSIONS}\n"
           f"GLES: {phone.gpu}, OpenGL ES {major}.{minor} V@415.0 (GIT@663be55, I724753c5e3, 1573037262) "
           "(Date:11/06/19)\n"
           f"{' '.join(phone.gl_extensions)}\n"
           "RenderEngine supports protected context: 1\n"
           "RenderEngine is in protected context: 0\n\n"
           f"Display 4619827259835644672 HWC layers:\n"
           "-----------------------------------------------------------------------------\n"
           " Layer name\n           Z |  Window Type |  Comp Type |  Transform |   Disp Frame (LTRB) |\n"
           "-----------------------------------------------------------------------------\n")
    return 0


phone_shell.register("settings", cmd_settings)
phone_shell.register("am", cmd_am)
phone_shell.register("dumpsys", cmd_dumpsys)
register_dumpsys("SurfaceFlinger", surface_flinger)
