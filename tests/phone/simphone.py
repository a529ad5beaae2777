"""A simulated adb server with simulated phones behind it, for black-box
tests that run the real adb client: the client finds it through
ANDROID_ADB_SERVER_PORT and talks to it as to a real server.

    p = Phone(serial="FAKE0001", root="magisk")
    s = Server([p], root=tmp_path); s.start()
    subprocess.run(["adb", "shell", "getprop"], env={**os.environ, **s.env()})
    s.stop()

Phone's docstring is the manual of its switches and records; phone_apk.make_apk
builds APKs the phone reads (package, versionCode, signer); most_at_once()
counts the phones that worked at one time.
"""
import os
import pathlib
import posixpath
import re
import signal
import socket
import struct
import threading
import time
import traceback

import phone_device_info  # noqa: F401  registers settings, am and dumpsys
import phone_files  # noqa: F401  registers ls, stat, sha256sum and test
import phone_packages  # noqa: F401  registers pm and cmd
import phone_root  # noqa: F401  registers magisk, apd and ksud
import phone_sync
from phone_records import Busy, Install, Module, Package, Pairing  # noqa: F401  part of the API
from phone_shell import IO, Output, Shell
from phone_wire import (EXIT, STDERR, STDOUT, BytesStdin, Closed, PacketStdin, RawStdin, fail, finish,
                        okay, packet, recv_request, send_output)

SERVER_VERSION = "0029"
MDNS_VERSION = "mdns daemon version [Openscreen discovery 0.0.0]"
PAIRING_SERVICE, CONNECT_SERVICE = "_adb-tls-pairing._tcp", "_adb-tls-connect._tcp"
WRONG_PASSWORD = "Failed: Wrong password or connection was dropped."
FEATURES = ["shell_v2", "cmd", "stat_v2", "ls_v2", "fixed_push_mkdir", "apex", "abb",
            "fixed_push_symlink_timestamp", "abb_exec", "remount_shell", "track_app", "sendrecv_v2",
            "sendrecv_v2_brotli", "sendrecv_v2_lz4", "sendrecv_v2_zstd", "sendrecv_v2_dry_run_send"]
NO_PERMISSIONS = ("no permissions (user in plugdev group; are your udev rules wrong?); "
                  "see [http://developer.android.com/tools/device.html]")
NO_PERMISSIONS_ERROR = ("insufficient permissions for device: user in plugdev group; are your udev rules "
                        "wrong?\nSee [http://developer.android.com/tools/device.html] for more information")
ROOT_MANAGERS = ("magisk", "apatch", "kernelsu")
# States in which the phone's adbd runs services.
SERVING = ("device", "recovery")


def default_props(serial, model, product, device, manufacturer="Fake"):
    return {
        "ro.serialno": serial,
        "ro.product.model": model,
        "ro.product.name": product,
        "ro.product.device": device,
        "ro.product.manufacturer": manufacturer,
        "ro.product.brand": manufacturer.lower(),
        "ro.build.version.sdk": "33",
        "ro.build.version.release": "13",
        "ro.product.cpu.abilist": "arm64-v8a,armeabi-v7a,armeabi",
        "ro.product.cpu.abi": "arm64-v8a",
        "ro.sf.lcd_density": "440",
        "persist.sys.locale": "en-US",
    }


ADRENO_EXTENSIONS = (
    "GL_OES_EGL_image GL_OES_EGL_image_external GL_OES_EGL_sync GL_OES_vertex_half_float "
    "GL_OES_framebuffer_object GL_OES_rgb8_rgba8 GL_OES_compressed_ETC1_RGB8_texture GL_AMD_compressed_ATC_texture "
    "GL_KHR_texture_compression_astc_ldr GL_KHR_texture_compression_astc_hdr GL_OES_texture_compression_astc "
    "GL_OES_texture_npot GL_EXT_texture_filter_anisotropic GL_EXT_texture_format_BGRA8888 "
    "GL_EXT_texture_type_2_10_10_10_REV GL_OES_texture_3D GL_EXT_color_buffer_float "
    "GL_EXT_color_buffer_half_float GL_QCOM_alpha_test GL_OES_depth24 GL_OES_packed_depth_stencil "
    "GL_OES_depth_texture GL_OES_depth_texture_cube_map GL_EXT_sRGB GL_OES_texture_float "
    "GL_OES_texture_float_linear GL_OES_texture_half_float GL_OES_texture_half_float_linear "
    "GL_EXT_texture_sRGB_decode GL_OES_element_index_uint GL_EXT_copy_image GL_EXT_geometry_shader "
    "GL_EXT_tessellation_shader GL_OES_texture_stencil8 GL_EXT_shader_io_blocks GL_OES_shader_image_atomic "
    "GL_OES_sample_variables GL_EXT_texture_border_clamp GL_EXT_multisampled_render_to_texture "
    "GL_EXT_texture_cube_map_array GL_EXT_draw_buffers_indexed GL_EXT_gpu_shader5 GL_EXT_robustness "
    "GL_EXT_texture_buffer GL_EXT_shader_framebuffer_fetch GL_OES_get_program_binary GL_KHR_debug "
    "GL_KHR_blend_equation_advanced GL_QCOM_tiled_rendering GL_ANDROID_extension_pack_es31a "
    "GL_EXT_primitive_bounding_box GL_OES_standard_derivatives GL_OES_vertex_array_object "
    "GL_EXT_disjoint_timer_query GL_EXT_YUV_target GL_EXT_texture_norm16 GL_EXT_discard_framebuffer "
    "GL_OES_surfaceless_context GL_OVR_multiview GL_OVR_multiview2 GL_KHR_no_error GL_EXT_buffer_storage "
    "GL_EXT_external_buffer GL_EXT_clip_cull_distance GL_EXT_protected_textures GL_QCOM_texture_foveated "
    "GL_EXT_memory_object GL_EXT_memory_object_fd GL_EXT_EGL_image_storage GL_EXT_blend_func_extended").split()
DEVICE_FEATURES = (
    "android.hardware.audio.output", "android.hardware.bluetooth", "android.hardware.bluetooth_le",
    "android.hardware.camera", "android.hardware.camera.autofocus", "android.hardware.camera.front",
    "android.hardware.faketouch", "android.hardware.location", "android.hardware.location.gps",
    "android.hardware.microphone", "android.hardware.nfc", "android.hardware.opengles.aep",
    "android.hardware.screen.landscape", "android.hardware.screen.portrait", "android.hardware.sensor.accelerometer",
    "android.hardware.telephony", "android.hardware.touchscreen", "android.hardware.touchscreen.multitouch",
    "android.hardware.usb.accessory", "android.hardware.vulkan.level=1", "android.hardware.vulkan.version=4206592",
    "android.hardware.wifi", "android.software.app_widgets", "android.software.home_screen",
    "android.software.vulkan.deqp.level=132383489", "android.software.webview")


class Phone:
    """One simulated phone. Its attributes may be changed while the server
    runs; every switch below is also a constructor keyword.

    What the phone is (the constructor's own keywords): serial, state ("device",
    "offline", "unauthorized", "recovery", "no permissions"...), usb, model,
    product, device, props (merged over default_props), root (None or some of
    "magisk", "apatch", "kernelsu"), delay (seconds each install and each
    pushed file takes), devpath, features (adbd's feature list).

    Switches (name: what it does; default):
      Device description
      - locales: the user's locales, BCP 47 ("de-DE", "sr-Latn-RS"); they give
        `settings get system system_locales` (joined by commas) and the locales
        of `am get-config`, and the first becomes persist.sys.locale unless props
        set it; None: settings answers `null`, am uses persist.sys.locale.
      - screen: (width, height) in pixels, for `wm size` and `am get-config`; (1080, 2400)
      - mcc_mnc: the SIM's (mcc, mnc) in `am get-config`, None for no SIM; (310, 260)
      - gpu: the vendor and renderer of the GLES line of `dumpsys SurfaceFlinger`;
        "Qualcomm, Adreno (TM) 640"
      - gles_version: `feature:reqGlEsVersion=0x30002` and "OpenGL ES 3.2"; 0x30002
      - gl_extensions: the extension line after GLES; an Adreno's list (ASTC, ATC, ETC1)
      - device_features: `pm list features` names, "NAME=VERSION" for versioned ones;
        a phone's usual list
      - settings: {"system"|"secure"|"global": {key: value}} for `settings get/put`; {}
      - lacks: commands the phone's Android does not have: a name ("settings",
        "stat", "sha256sum": the shell's not-found answer, status 127) or a
        subcommand ("am get-config", "dumpsys SurfaceFlinger", "pm list features":
        that tool's own error); empty
      - floods: {command name: bytes}: the command writes the bytes again and
        again, without end, until the client goes away; {}
      Installs
      - fail_install: failure text every install answers (`Failure [TEXT]`); None
      - install_failures: {marker: text}: an install fails with `Failure [TEXT]` when
        one of its APKs holds the bytes marker (bytes key) or its package is the
        name (str key); {}
      - debuggable: the ROM is debuggable (ro.debuggable=1), so `-d` may downgrade; False
      Root
      - su_refused: su denies the shell: Magisk's `Permission denied` (13), else
        KernelSU's/APatch's `su: inaccessible or not found` (127); False
      - fail_module: the manager's installer fails; False
      - fail_stage: the manager reports success but stages nothing; False
      - private: folders the shell user may not read, list or stat; ["/data/adb"]
      Files
      - truncate: {device path or file name: bytes kept}: a push stores only the
        first N bytes, and still reports success; {}
      - corrupt: {device path or file name: bytes or True}: a push stores these bytes
        instead (True: the same size with the last byte changed); {}
      - short_pulls: {device path or file name: bytes sent}: a pull receives only
        the first N bytes of the file, and the phone says the transfer went well; {}
      - unhashable: {device path or file name: text}: what sha256sum says of the
        file in place of its hash (stat and ls still see it): an error such as
        "Permission denied" or "No such file or directory" (status 1), or, for
        a text that starts with "/", the hash line names that path instead; {}
      - read_only, writable: folders where nobody / the shell user may write
      - density_override: the `wm density` override, None
      Timing
      - on_shell: called with each shell command line before the phone runs
        it: the moment for a test to stop or drop the server; None
      - on_uninstall: called with the package name as an uninstall begins,
        before the phone removes it (and it removes it whatever the client
        does meanwhile); None
      Wireless debugging (a phone the server knows from the network: Server.network)
      - address: its IPv4 address on the Wi-Fi; "192.168.1.9"
      - connect_port: the port of Wireless debugging's "IP address & Port"; 41000
      - guid: its name on the network, "adb-SERIAL-xyz"; the instance of its
        connect service
      - wireless_debugging: Wireless debugging is on: the connect service is
        announced and `adb connect` reaches it; True
      - pairing: a Pairing (phone_records) while a pairing screen is open; None
      - paired: it trusts this computer's adb (or any computer's); pairing sets it; False
      - connect_delay: seconds `adb connect` waits for it before the answer, as
        an adbd that takes the connection and stalls; 0

    What it received (for tests to check): installs (successful Install
    records), attempts (every install that got an answer, with its outcome),
    packages ({name: Package}; put one there to start with it installed),
    uninstalls ([(package, options)]), modules, reboots, shell_log (each
    command line a shell service carried), busy (a Busy per device service,
    with its monotonic start and end)."""

    def __init__(self, serial="FAKE0001", state="device", usb=True, model="Fake Phone",
                 product="fakeprod", device="fakedev", props=None, root=None, delay=0.0,
                 devpath=None, features=None, **switches):
        self.serial = serial
        self.state = state
        self.usb = usb
        self.model, self.product, self.device = model, product, device
        self.props = {**default_props(serial, model, product, device), **(props or {})}
        self.root = {root} if isinstance(root, str) else set(root or ())
        unknown_managers = self.root - set(ROOT_MANAGERS)
        if unknown_managers:
            raise ValueError(f"unknown root managers {sorted(unknown_managers)}; choose from {ROOT_MANAGERS}")
        self.delay = delay
        self.devpath = devpath  # USB only; the server gives usb:1-N when None
        self.features = list(FEATURES if features is None else features)
        self.storage = None  # set by the server
        self.transport_id = None  # set by the server
        # device description
        self.locales = None
        self.screen = (1080, 2400)
        self.mcc_mnc = (310, 260)
        self.gpu = "Qualcomm, Adreno (TM) 640"
        self.gles_version = 0x30002
        self.gl_extensions = list(ADRENO_EXTENSIONS)
        self.device_features = list(DEVICE_FEATURES)
        self.settings = {}
        self.lacks = set()
        self.floods = {}
        # installs
        self.fail_install = None
        self.install_failures = {}
        # root
        self.su_refused = False
        self.fail_module = False
        self.fail_stage = False
        self.private = ["/data/adb"]
        # files
        self.truncate = {}
        self.corrupt = {}
        self.short_pulls = {}
        self.unhashable = {}
        self.read_only = ["/system", "/vendor", "/product"]
        self.writable = ["/sdcard", "/storage", "/data/local/tmp"]  # for the shell user
        self.density_override = None
        self.on_shell = None
        self.on_uninstall = None
        # wireless debugging
        self.address = "192.168.1.9"
        self.connect_port = 41000
        self.guid = f"adb-{serial}-xyz"
        self.wireless_debugging = True
        self.pairing = None
        self.paired = False
        self.connect_delay = 0
        for name, value in switches.items():
            if not hasattr(self, name):
                raise TypeError(f"Phone has no switch {name!r}")
            setattr(self, name, value)
        if self.locales and "persist.sys.locale" not in (props or {}):
            self.props["persist.sys.locale"] = self.locales[0]
        # records
        self.installs = []
        self.attempts = []
        self.packages = {}
        self.uninstalls = []
        self.modules = []
        self.reboots = []
        self.shell_log = []
        self.busy = []
        self.sessions = {}
        self.next_session = 1016

    def __repr__(self):
        return f"Phone({self.serial!r}, state={self.state!r})"

    @property
    def debuggable(self):
        return self.props.get("ro.debuggable") == "1"

    @debuggable.setter
    def debuggable(self, value):
        self.props["ro.debuggable"] = "1" if value else "0"

    def host_path(self, path):
        """The file in storage standing for a device path."""
        return self.storage / posixpath.normpath(posixpath.join("/", path)).lstrip("/")

    def file(self, path):
        """The bytes at a device path, or None."""
        host = self.host_path(path)
        return host.read_bytes() if host.is_file() else None

    def make_storage(self, folder):
        self.storage = pathlib.Path(folder)
        for name in ("sdcard", "data/local/tmp", "data/adb", "system/bin", "vendor", "product", "storage/emulated"):
            (self.storage / name).mkdir(parents=True, exist_ok=True)
        primary = self.storage / "storage/emulated/0"
        if not primary.is_symlink():
            primary.symlink_to("../../sdcard")


def long_line(phone):
    """A line of `adb devices -l`."""
    line = f"{phone.serial:<22} {state_name(phone)}"
    if phone.usb:
        line += " " + phone.devpath
    # The phone tells these when it connects in one of these states; an empty one is left out.
    if phone.state in ("device", "recovery", "sideload"):
        for key, value in (("product", phone.product), ("model", listed_model(phone.model)),
                           ("device", phone.device)):
            if value:
                line += f" {key}:{value}"
    return line + f" transport_id:{phone.transport_id}\n"


def listed_model(model):
    """The model as the server lists it: each byte not an ASCII letter or digit becomes '_'."""
    return "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "_" for b in model.encode())


def state_name(phone):
    return NO_PERMISSIONS if phone.state == "no permissions" else phone.state


def matches(phone, target):
    """Whether -s TARGET names the phone, as the real server matches."""
    if target == phone.serial:
        return True
    if not phone.usb:
        local = target[4:] if target.startswith(("tcp:", "udp:")) else target
        host, _, port = phone.serial.rpartition(":")
        if local in (host, phone.serial) or (port and local == f"{host}:{port}"):
            return True
    return (phone.usb and target == phone.devpath) or target in (
        f"product:{phone.product}", f"model:{listed_model(phone.model)}", f"device:{phone.device}")


def service_kind(service):
    """"sync", "reboot", "install" (a pm/cmd package install step) or "shell"."""
    if service == "sync:":
        return "sync"
    if service.startswith("reboot:"):
        return "reboot"
    command = service.partition(":")[2].replace("\0", " ")
    return "install" if re.match(r"(cmd package|pm|package) '?install", command) else "shell"


def most_at_once(phones):
    """The most phones that were at work at one moment, from their busy logs
    (of one server or several)."""
    events = []
    for phone in phones:
        spans = sorted((b.began, b.ended if b.ended is not None else float("inf")) for b in phone.busy)
        merged = []
        for began, ended in spans:
            if merged and began <= merged[-1][1]:
                merged[-1][1] = max(merged[-1][1], ended)
            else:
                merged.append([began, ended])
        events += [(began, 1) for began, _ in merged] + [(ended, -1) for _, ended in merged]
    most = working = 0
    for _, change in sorted(events):  # at a tie an end (-1) comes before a start
        working += change
        most = max(most, working)
    return most


class Server:
    """The adb server the client talks to, with its phones. Several servers
    may run side by side, each on its own port (`adb -P PORT`, or env()).

    stop() closes the connections and the port: a client that comes later is
    refused and tries to start a real adb server on the port. While the
    port's recent connections linger (about a minute after the last one) that
    server cannot listen and the client says `* failed to start daemon`,
    `error: cannot connect to daemon`; otherwise it starts, and check() stops
    it and fails. drop() cuts the phones off without that risk: every
    connection, open or new, is closed without an answer, and the client
    reports `protocol fault (couldn't read status)`.

    Wireless debugging: network holds the phones on the Wi-Fi, attached only
    once connected: under the serial ADDRESS:PORT, or, with auto_connect, as
    adb connects a phone it paired with by itself, GUID._adb-tls-connect._tcp.
    mdns: service discovery works (`adb mdns check` answers MDNS_VERSION);
    when False, "ERROR: mdns daemon unavailable". advertised: more lines of
    `adb mdns services` ("INSTANCE\tTYPE\tADDRESS"), as strangers' devices
    announce them. A pairing that fails answers FAIL, as the adb server of
    34.0.5 does (older ones answered OKAY with the same text). home: this
    computer's user folder (HOME of env()), where a pairing writes the phone's
    guid into .android/adb_known_hosts.pb as adb does; remember() writes one
    as an earlier pairing would have."""

    def __init__(self, phones=(), root=None, network=(), mdns=True, auto_connect=False):
        self.root = pathlib.Path(root) if root else None
        self.home = self.root / "home" if self.root else None
        self.known_hosts = []
        self.network = []
        self.mdns = mdns
        self.auto_connect = auto_connect
        self.advertised = []
        self.phones = []
        self.requests = []
        self.unknown = []
        self.errors = []
        self.port = None
        self._lock = threading.Lock()
        self._next_id = 1
        self._next_usb = 1
        self._listener = None
        self._stopping = threading.Event()
        self._dropping = False
        self._connections = set()
        for phone in phones:
            self.add(phone)
        for phone in network:
            self.on_network(phone)

    # ---- life ----------------------------------------------------------

    def start(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self._listener.settimeout(0.1)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stopping.set()
        if self._listener:
            self._thread.join(5)
            self._listener.close()
        self._close_all()

    def drop(self):
        """From now on close every connection at once (see the class)."""
        self._dropping = True
        self._close_all()

    def _close_all(self):
        with self._lock:
            for conn in list(self._connections):
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def check(self):
        """After stop(): fails when a real adb server was started on our port
        (and stops it), when a request failed inside the simulation, or when
        the client asked for something it does not simulate."""
        problems = []
        strays = kill_strays(self.port) if self.port else []
        if strays:
            problems.append(f"a real adb server was started on port {self.port} (stopped: pids {strays})")
        problems += [f"the simulation failed:\n{e}" for e in self.errors]
        if self.unknown:
            problems.append(f"requests the simulated phone does not know: {self.unknown}")
        if problems:
            raise AssertionError("\n".join(problems))

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def env(self):
        return {"ANDROID_ADB_SERVER_PORT": str(self.port), **({"HOME": str(self.home)} if self.home else {})}

    def remember(self, guid):
        """The guid joins adb_known_hosts.pb in home/.android."""
        self.known_hosts.append(guid)
        if self.home:
            folder = self.home / ".android"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / "adb_known_hosts.pb").write_bytes(known_hosts_file(self.known_hosts))

    def pair_before(self, phone):
        """The phone on the network, paired with this computer in an earlier run."""
        phone.paired = True
        self.remember(phone.guid)
        return phone

    def add(self, phone):
        with self._lock:
            if any(p.serial == phone.serial for p in self.phones):
                raise ValueError(f"a phone with serial {phone.serial!r} is already attached")
            phone.transport_id = self._next_id
            self._next_id += 1
            if phone.usb and phone.devpath is None:
                phone.devpath = f"usb:1-{self._next_usb}"
                self._next_usb += 1
            if phone.storage is None:
                if self.root is None:
                    raise ValueError("give the Server a root folder for the phones' storage")
                phone.make_storage(self.root / re.sub(r"[^A-Za-z0-9._-]", "_", phone.serial))
            self.phones.append(phone)
        return phone

    def on_network(self, phone):
        """Puts the phone on the Wi-Fi, not attached."""
        if phone.storage is None:
            if self.root is None:
                raise ValueError("give the Server a root folder for the phones' storage")
            phone.make_storage(self.root / re.sub(r"[^A-Za-z0-9._-]", "_", phone.guid))
        with self._lock:
            self.network.append(phone)
        return phone

    def remove(self, serial):
        with self._lock:
            self.phones = [p for p in self.phones if p.serial != serial]

    def phone(self, serial):
        with self._lock:
            return next(p for p in self.phones if p.serial == serial)

    # ---- connections -----------------------------------------------------

    def _accept(self):
        while not self._stopping.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            if self._dropping:  # the client sees the end before any answer
                threading.Thread(target=finish, args=(conn,), daemon=True).start()
                continue
            conn.settimeout(None)
            with self._lock:
                self._connections.add(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            self._host_request(conn, recv_request(conn))
        except Closed:
            pass
        except OSError as e:
            if not (isinstance(e, ConnectionError) or self._dropping or self._stopping.is_set()):
                self.errors.append(traceback.format_exc())
        except Exception:
            self.errors.append(traceback.format_exc())
        finally:
            with self._lock:
                self._connections.discard(conn)
            try:
                conn.close()
            except OSError:
                pass

    def _note_unknown(self, serial, text):
        self.unknown.append((serial, text))

    # ---- choosing a phone --------------------------------------------------

    def select(self, kind, value=None, any_state=False):
        """(phone, error, ambiguous) for a selection: kind "any", "usb",
        "local", "serial" (value: the target) or "id" (value: the number)."""
        if kind == "id":
            error = f"no device with transport id '{value}'"
        elif kind == "serial":
            error = f"device '{value}' not found"
        else:
            error = {"local": "no emulators found", "any": "no devices/emulators found"}.get(kind, "no devices found")
        with self._lock:
            phones = list(self.phones)
        found = None
        for phone in phones:
            if phone.state == "no permissions":
                error = NO_PERMISSIONS_ERROR
                continue
            if kind == "id":
                if str(phone.transport_id) == value:
                    found = phone
                    break
                continue
            if kind == "serial":
                candidate, ambiguous_text = matches(phone, value), "more than one device"
            else:
                candidate = kind == "any" or phone.usb == (kind == "usb")
                ambiguous_text = {"any": "more than one device/emulator", "usb": "more than one device",
                                  "local": "more than one emulator"}[kind]
            if candidate:
                if found:
                    return None, ambiguous_text, True
                found = phone
        if found and not any_state:
            if found.state == "unauthorized":
                keys = os.environ.get("ADB_VENDOR_KEYS")
                return None, ("device unauthorized.\n"
                              f"This adb server's $ADB_VENDOR_KEYS is {keys or 'not set'}\n"
                              "Try 'adb kill-server' if that seems wrong.\n"
                              "Otherwise check for a confirmation dialog on your device."), False
            other = {"offline": "device offline", "connecting": "device still connecting",
                     "authorizing": "device still authorizing"}.get(found.state)
            if other:
                return None, other, False
        return found, error, False

    # ---- host requests -------------------------------------------------------

    def _host_request(self, conn, request):
        self.requests.append((None, request))
        selection, rest = split_prefix(request)
        if selection is None:
            return self._unknown_request(conn, None, request)
        simple = selection == ("any", None)
        if simple and rest == "version":
            return okay(conn, SERVER_VERSION)
        if simple and rest == "kill":
            # Stay up: a real server would be spawned on our port otherwise.
            return okay(conn)
        if simple and rest in ("devices", "devices-l"):
            with self._lock:
                phones = sorted(self.phones, key=lambda p: (not p.usb, p.serial))
            if rest == "devices":
                return okay(conn, "".join(f"{p.serial}\t{state_name(p)}\n" for p in phones))
            return okay(conn, "".join(long_line(p) for p in phones))
        if simple and rest == "host-features":
            return okay(conn, ",".join(FEATURES))
        if simple and rest == "mdns:check":
            return okay(conn, MDNS_VERSION if self.mdns else "ERROR: mdns daemon unavailable")
        if simple and rest == "mdns:services":
            return okay(conn, self._services() if self.mdns else "")
        if simple and rest.startswith("pair:") and rest.count(":") >= 2:
            return self._pair(conn, *rest[len("pair:"):].split(":", 1))
        if simple and rest.startswith("connect:"):
            return okay(conn, self._connect(rest[len("connect:"):]))
        if rest in ("features", "get-state", "get-serialno", "get-devpath"):
            phone, error, _ = self.select(*selection, any_state=rest != "features")
            if phone is None:
                return fail(conn, error)
            answer = {"features": lambda: ",".join(phone.features), "get-state": lambda: state_name(phone),
                      "get-serialno": lambda: phone.serial,
                      "get-devpath": lambda: phone.devpath if phone.usb else "unknown"}[rest]()
            return okay(conn, answer)
        if rest.startswith("wait-for-"):
            return self._wait_for(conn, selection, rest)
        switch = transport_switch(rest) if simple else None
        if switch:
            (kind, value), with_id = switch
            phone, error, _ = self.select(kind, value)
            if phone is None:
                return fail(conn, error)
            okay(conn)
            if with_id:
                conn.sendall(struct.pack("<Q", phone.transport_id))
            return self._device_service(conn, phone, recv_request(conn))
        return self._unknown_request(conn, None, request)

    # ---- wireless debugging ------------------------------------------------------

    def _services(self):
        with self._lock:
            lines = list(self.advertised)
            for phone in self.network:
                if phone.pairing:
                    name = phone.pairing.name or f"{phone.guid}-pairing"
                    lines.append(f"{name}\t{PAIRING_SERVICE}\t{phone.address}:{phone.pairing.port}")
                if phone.wireless_debugging:
                    lines.append(f"{phone.guid}\t{CONNECT_SERVICE}\t{phone.address}:{phone.connect_port}")
        return "".join(line + "\n" for line in lines)

    def _reached(self, address):
        """The phone listening at HOST:PORT (Wireless debugging's port, or an
        open pairing screen's), and what listens there: "connect", "pairing"."""
        host, _, port = address.rpartition(":")
        with self._lock:
            for phone in self.network:
                if phone.address != host:
                    continue
                if phone.wireless_debugging and port == str(phone.connect_port):
                    return phone, "connect"
                if phone.pairing and port == str(phone.pairing.port):
                    return phone, "pairing"
        return None, None

    def _pair(self, conn, code, address):
        """A pairing screen that is gone refuses the connection: adb then says
        the same as for a wrong password."""
        phone, listening = self._reached(address)
        if listening == "pairing" and phone.pairing.refusal is not None:
            return fail(conn, phone.pairing.refusal)
        if listening != "pairing" or phone.pairing.password != code:
            return fail(conn, WRONG_PASSWORD)
        phone.pairing, phone.paired = None, True
        self.remember(phone.guid)
        if self.auto_connect and phone.wireless_debugging:
            self._attach(phone, f"{phone.guid}.{CONNECT_SERVICE}")
        okay(conn, f"Successfully paired to {address} [guid={phone.guid}]")

    def _connect(self, target):
        """adb connect's answer; a port left out is 5555."""
        if not re.search(r":\d+$", target):
            target += ":5555"
        phone, listening = self._reached(target)
        if listening != "connect":
            return f"failed to connect to '{target}': Connection refused"
        if phone.connect_delay and self._stopping.wait(phone.connect_delay):
            return "server stopped"
        if not phone.paired:
            return f"failed to authenticate to {target}"
        with self._lock:
            attached = phone in self.phones
        if attached:
            return f"already connected to {target}"
        self._attach(phone, target)
        return f"connected to {target}"

    def _attach(self, phone, serial):
        phone.serial, phone.usb = serial, False
        self.add(phone)

    def _unknown_request(self, conn, serial, request):
        self._note_unknown(serial, request)
        fail(conn, f"simphone: unsupported request '{request}'")

    def _wait_for(self, conn, selection, rest):
        found = re.fullmatch(r"wait-for-(usb|local|any)-(device|recovery|rescue|sideload|bootloader|any|disconnect)",
                             rest)
        if not found:
            return self._unknown_request(conn, None, rest)
        kind, value = selection
        if kind == "any":
            kind = found.group(1)
        wanted = found.group(2)
        okay(conn)
        conn.settimeout(0.05)
        while not self._stopping.is_set():
            phone, error, ambiguous = self.select(kind, value)
            if wanted == "disconnect":
                if phone is None:
                    return okay(conn)
            elif phone is not None and wanted in ("any", phone.state):
                return okay(conn)
            elif ambiguous:
                return fail(conn, error)
            try:
                if conn.recv(1) == b"":
                    return
            except socket.timeout:
                pass

    # ---- device services -------------------------------------------------------

    def _device_service(self, conn, phone, service):
        self.requests.append((phone.serial, service))
        if phone.state not in SERVING:
            return fail(conn, "closed")
        busy = Busy(service_kind(service), service, time.monotonic())
        phone.busy.append(busy)
        phone_packages.place_code_files(phone)
        try:
            return self._serve_device(conn, phone, service)
        finally:
            busy.ended = time.monotonic()

    def _serve_device(self, conn, phone, service):
        name, _, argument = service.partition(":")
        kind = name.split(",")[0]
        if kind == "shell" or service.startswith("exec:"):
            return self._shell(conn, phone, name.split(",")[1:], argument, kind == "exec")
        if service.startswith("abb_exec:"):
            return self._abb_exec(conn, phone, argument.split("\0"))
        if service == "sync:":
            okay(conn)
            phone_sync.serve(conn, phone, lambda text: self._note_unknown(phone.serial, text))
            return finish(conn)
        if name == "reboot":
            phone.reboots.append(argument)
            okay(conn)
            return finish(conn)
        self._note_unknown(phone.serial, service)
        fail(conn, f"simphone: unsupported service '{service}'")

    def _shell_for(self, phone):
        return Shell(phone, unknown=lambda text: self._note_unknown(phone.serial, text))

    def _shell(self, conn, phone, options, command, raw_exec):
        v2 = "v2" in options and not raw_exec
        terminal = "pty" in options
        okay(conn)
        stdin = PacketStdin(conn, terminal) if v2 else RawStdin(conn)
        shell = self._shell_for(phone)

        def run(line, command_stdin):
            phone.shell_log.append(line)
            if phone.on_shell:
                phone.on_shell(line)
            out = Output()
            status = shell.run(line, command_stdin, out)
            chunks = out.chunks
            if terminal:  # one stream, lines end in CR LF
                chunks = [(STDOUT, out.bytes().replace(b"\n", b"\r\n"))]
            send_output(conn, chunks, v2)
            return status

        if command:
            status = run(command, stdin)
        else:
            # No command: each line runs as it comes, as typed by a user; a
            # terminal shows a prompt and echoes the line.
            status = 0
            while not shell.exited:
                if terminal:
                    send_output(conn, [(STDOUT, f"{phone.device}:/ $ ".encode())], v2)
                line = stdin.readline()
                if not line:
                    break
                if terminal:
                    send_output(conn, [(STDOUT, line.replace(b"\n", b"\r\n"))], v2)
                status = run(line.decode("utf-8", "replace").rstrip("\n"), BytesStdin())
        if v2:
            conn.sendall(packet(EXIT, bytes([status])))
        finish(conn, stdin if v2 else None)

    def _abb_exec(self, conn, phone, argv):
        okay(conn)
        out = Output()
        self._shell_for(phone).call(["cmd", *argv], _io(RawStdin(conn), out))
        send_output(conn, out.chunks, False)
        finish(conn)


def known_hosts_file(guids):
    """adb_known_hosts.pb: AdbKnownHosts { repeated HostInfo host_infos = 1; },
    HostInfo { string guid = 1; }."""
    def field(payload):
        size, length = b"", len(payload)
        while True:
            size += bytes([(length & 0x7F) | (0x80 if length > 0x7F else 0)])
            length >>= 7
            if not length:
                return b"\x0a" + size + payload
    return b"".join(field(field(guid.encode())) for guid in guids)


def _io(stdin, out):
    return IO(stdin, {1: lambda d: out.write(STDOUT, d), 2: lambda d: out.write(STDERR, d)})


def split_prefix(request):
    """((kind, value), rest) for host:, host-usb:, host-local:,
    host-serial:SERIAL: and host-transport-id:ID: requests; (None, None) else."""
    for prefix, kind in (("host:", "any"), ("host-usb:", "usb"), ("host-local:", "local")):
        if request.startswith(prefix):
            return (kind, None), request[len(prefix):]
    for prefix, kind in (("host-serial:", "serial"), ("host-transport-id:", "id")):
        if request.startswith(prefix):
            # Serials may hold colons: the service follows the last one.
            value, colon, rest = request[len(prefix):].rpartition(":")
            if colon:
                return (kind, value), rest
    return None, None


def transport_switch(rest):
    """((kind, value), whether the transport id follows OKAY) or None."""
    plain = {"transport-usb": "usb", "transport-local": "local", "transport-any": "any"}
    if rest in plain:
        return (plain[rest], None), False
    if rest.startswith("transport:"):
        return ("serial", rest[len("transport:"):]), False
    if rest.startswith("transport-id:"):
        return ("id", rest[len("transport-id:"):]), False
    if rest in ("tport:any", "tport:usb", "tport:local"):
        return (rest[len("tport:"):], None), True
    if rest.startswith("tport:serial:"):
        return ("serial", rest[len("tport:serial:"):]), True
    return None


# ---- stray real servers ------------------------------------------------------

def stray_servers(port):
    """PIDs of adb servers (`adb ... fork-server`) started on port: a real
    server that a client spawned because nothing answered there."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if b"fork-server" in argv and f"tcp:{port}".encode() in argv:
            found.append(int(entry.name))
    return found


def kill_strays(port):
    """Stops the stray servers on port; returns their PIDs."""
    pids = stray_servers(port)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if pids:
        time.sleep(0.1)
    return pids
