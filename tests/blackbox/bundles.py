"""Split-APK bundles that the tests make: bundletool sets with a real toc.pb,
SAI sets, .apkm and .xapk files. Every APK is a small ZIP with a payload of
its own, so a test can tell exactly which APKs reached the device. Each maker
writes the bundle and returns {entry name: bytes} of what it holds.

Run as a script, it rewrites tests/fuzz/seeds/toc/bundletool_set.pb, the
toc.pb of a game's set (GAME) that the unit tests and the fuzzer read."""
import io
import json
import pathlib
import zipfile

ABIS = ("arm64_v8a", "armeabi_v7a", "x86", "x86_64")
DENSITIES = ("mdpi", "xhdpi", "xxhdpi")
LANGUAGES = ("de", "en", "fr")

# Enums of bundletool's targeting.proto.
ABI_ALIAS = {"armeabi": 1, "armeabi_v7a": 2, "arm64_v8a": 3, "x86": 4, "x86_64": 5, "mips": 6, "mips64": 7,
             "riscv64": 8}
DENSITY_ALIAS = {"nodpi": 1, "ldpi": 2, "mdpi": 3, "tvdpi": 4, "hdpi": 5, "xhdpi": 6, "xxhdpi": 7, "xxxhdpi": 8}
DELIVERY = {"install-time": 1, "on-demand": 2, "fast-follow": 3}
TEXTURE_ALIAS = {"etc1_rgb8": 1, "paletted": 2, "three_dc": 3, "atc": 4, "latc": 5, "dxt1": 6, "s3tc": 7, "pvrtc": 8,
                 "astc": 9, "etc2": 10}

# A game as bundletool sets it out: textures in ASTC and ETC2 with the
# fallback, three device tiers (the default 1), a conditional module for AR
# phones, one for NFC phones, one on demand, and asset packs: textures at
# install time, levels on demand.
GAME = dict(textures=("astc", "etc2"), tiers=(0, 1, 2), default_tier=1,
            modules=(dict(name="ar", features=(("android.hardware.camera.ar", 0),)),
                     dict(name="pay", features=(("android.hardware.nfc", 0),
                                                ("android.hardware.opengles.version", 0x30000))),
                     dict(name="maps", delivery="on-demand")),
            asset_packs=(dict(name="artwork", textures=("astc", "etc2"), tiers=(0, 1, 2)),
                         dict(name="levels", delivery="on-demand")))

SEED = pathlib.Path(__file__).resolve().parents[1] / "fuzz" / "seeds" / "toc" / "bundletool_set.pb"


def apk(name):
    """A small ZIP standing in for an APK; its payload names it."""
    return _zip_bytes({"AndroidManifest.xml": f"apk:{name}\n".encode()})


def _zip_bytes(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        for name, data in files.items():
            # A fixed date keeps the bytes the same from run to run.
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data)
    return buffer.getvalue()


def _write(path, files):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(_zip_bytes(files))
    return files


# --- protobuf wire format, as much as toc.pb needs ---------------------------

def _varint(value):
    out = bytearray()
    while True:
        byte, value = value & 0x7F, value >> 7
        out.append(byte | 0x80 if value else byte)
        if not value:
            return bytes(out)


def _number(field, value):
    return _varint(field << 3) + _varint(value)


def _message(field, payload):
    if isinstance(payload, str):
        payload = payload.encode()
    return _varint(field << 3 | 2) + _varint(len(payload)) + payload


def _dimension(items, alternatives, item):
    return b"".join(_message(1, item(x)) for x in items) + b"".join(_message(2, item(x)) for x in alternatives)


def _abis(value, alternatives=()):
    return _dimension(value, alternatives, lambda abi: _number(1, ABI_ALIAS[abi]))


def _densities(value, alternatives=()):
    return _dimension(value, alternatives, lambda density: _number(1, DENSITY_ALIAS[density]))


def _languages(value, alternatives=()):
    return b"".join(_message(1, x) for x in value) + b"".join(_message(2, x) for x in alternatives)


def _sdks(value, alternatives=()):
    # SdkVersion { min: Int32Value { value } }; a min of 0 is an empty Int32Value.
    return _dimension([value], alternatives, lambda level: _message(1, _number(1, level) if level else b""))


def _textures(value, alternatives=()):
    return _dimension(value, alternatives, lambda alias: _number(1, TEXTURE_ALIAS[alias]))


def _tiers(value, alternatives=()):
    # DeviceTierTargeting: Int32Value items, value in field 3, alternatives in 4.
    def item(tier):
        return _number(1, tier) if tier else b""
    return b"".join(_message(3, item(x)) for x in value) + b"".join(_message(4, item(x)) for x in alternatives)


def _apk_targeting(abi=b"", language=b"", density=b"", sdk=b"", texture=b"", tier=b""):
    parts = ((1, abi), (3, language), (4, density), (5, sdk), (6, texture), (9, tier))
    return b"".join(_message(number, part) for number, part in parts if part)


def _split_apk(path, split_id, master, targeting):
    metadata = (_message(1, split_id) if split_id else b"") + (_number(2, 1) if master else b"")
    return _message(1, targeting) + _message(2, path) + _message(3, metadata)


def _standalone_apk(path, targeting, modules):
    return _message(1, targeting) + _message(2, path) + _message(4, b"".join(_message(1, m) for m in modules))


def _module_targeting(features=(), min_sdk=0):
    """ModuleTargeting: a minimum SDK, and required device features (name, version)."""
    out = _message(1, _sdks(min_sdk)) if min_sdk else b""
    for name, version in features:
        out += _message(2, _message(1, _message(1, name) + (_number(2, version) if version else b"")))
    return out


def _apk_set(module, delivery, apks, targeting=b"", dependencies=()):
    metadata = _message(1, module) + _number(6, DELIVERY[delivery]) + _number(7, 1)  # FEATURE_MODULE
    metadata += b"".join(_message(4, d) for d in dependencies) + (_message(5, targeting) if targeting else b"")
    return _message(1, metadata) + b"".join(_message(2, a) for a in apks)


def _config_splits(prefix, name, textures, tiers, sdk=b"", describe=_split_apk, folder="splits"):
    """Texture splits with the other_tcf fallback, and device tier splits;
    [(path, ApkDescription)]."""
    out = []
    for texture in (*textures, "other_tcf") if textures else ():
        value = [] if texture == "other_tcf" else [texture]
        targeting = _apk_targeting(texture=_textures(value, _others(textures, texture)), sdk=sdk)
        path = f"{folder}/{name}-{texture}.apk"
        out.append((path, describe(path, prefix + texture, False, targeting)))
    for tier in tiers:
        targeting = _apk_targeting(tier=_tiers([tier], _others(tiers, tier)), sdk=sdk)
        path = f"{folder}/{name}-tier_{tier}.apk"
        out.append((path, describe(path, f"{prefix}tier_{tier}", False, targeting)))
    return out


def _asset_slice(path, split_id, master, targeting):
    metadata = _message(1, split_id) + (_number(2, 1) if master else b"")
    return _message(1, targeting) + _message(2, path) + _message(7, metadata)


def _asset_pack(name, delivery="install-time", textures=(), tiers=()):
    """An AssetSliceSet: the pack's master slice and its texture and tier slices."""
    master = f"asset-slices/{name}-master.apk"
    slices = [(master, _asset_slice(master, name, True, b""))]
    slices += _config_splits(f"{name}.config.", name, textures, tiers, describe=_asset_slice, folder="asset-slices")
    metadata = _message(1, name) + _number(4, DELIVERY[delivery])
    return _message(1, metadata) + b"".join(_message(2, d) for _, d in slices), [p for p, _ in slices]


def _variant(number, targeting, apk_sets):
    return _message(1, targeting) + b"".join(_message(2, s) for s in apk_sets) + _number(3, number)


def _others(values, value):
    return [v for v in values if v != value]


def bundletool_toc(variants=("standalone", "splits"), abis=ABIS, densities=DENSITIES, languages=LANGUAGES,
                   feature="camera", feature_delivery="install-time", min_sdk=15, textures=(), tiers=(),
                   default_tier=None, modules=(), asset_packs=()):
    """toc.pb of a set with a split variant for API 21+ (base with ABI, density
    and language splits, and texture and tier splits when given; a feature
    module with ABI and density splits; more modules, each a master split:
    dicts of name, delivery, features ((name, version), ...), min_sdk,
    dependencies) and standalone variants for older devices, one per ABI;
    asset packs (dicts of name, delivery, textures, tiers) and the default
    device tier. Returns (bytes, the entry paths it names)."""
    paths = []
    out = []
    number = 0
    if "standalone" in variants:
        for abi in abis:
            path = f"standalones/standalone-{abi}.apk"
            paths.append(path)
            abi_targeting = _abis([abi], _others(abis, abi))
            sdk = _sdks(min_sdk, [21])
            apk_targeting = _apk_targeting(abi=abi_targeting, sdk=sdk)
            fused = ["base"] + ([feature] if feature else [])
            targeting = _message(1, sdk) + _message(2, abi_targeting)
            out.append(_variant(number, targeting, [_apk_set("base", "install-time",
                                                             [_standalone_apk(path, apk_targeting, fused)])]))
            number += 1
    if "splits" in variants:
        sdk = _sdks(21, [min_sdk] if "standalone" in variants else [])
        split_modules = [("base", "install-time", "config.", languages)]
        if feature:
            split_modules.append((feature, feature_delivery, f"{feature}.config.", ()))
        apk_sets = []
        for module, delivery, prefix, module_languages in split_modules:
            master = f"splits/{module}-master.apk"
            apks = [_split_apk(master, "" if module == "base" else module, True, _apk_targeting(sdk=sdk))]
            paths.append(master)
            for abi in abis:
                apks.append(_split_apk(f"splits/{module}-{abi}.apk", prefix + abi, False,
                                       _apk_targeting(abi=_abis([abi], _others(abis, abi)), sdk=sdk)))
                paths.append(f"splits/{module}-{abi}.apk")
            for density in densities:
                apks.append(_split_apk(f"splits/{module}-{density}.apk", prefix + density, False,
                                       _apk_targeting(density=_densities([density], _others(densities, density)),
                                                      sdk=sdk)))
                paths.append(f"splits/{module}-{density}.apk")
            for language in module_languages:
                apks.append(_split_apk(f"splits/{module}-{language}.apk", prefix + language, False,
                                       _apk_targeting(language=_languages([language]), sdk=sdk)))
                paths.append(f"splits/{module}-{language}.apk")
            if module == "base":
                for path, description in _config_splits(prefix, module, textures, tiers, sdk):
                    apks.append(description)
                    paths.append(path)
            apk_sets.append(_apk_set(module, delivery, apks))
        for extra in modules:
            name = extra["name"]
            master = f"splits/{name}-master.apk"
            paths.append(master)
            targeting = _module_targeting(extra.get("features", ()), extra.get("min_sdk", 0))
            apk_sets.append(_apk_set(name, extra.get("delivery", "install-time"),
                                     [_split_apk(master, name, True, _apk_targeting(sdk=sdk))], targeting,
                                     extra.get("dependencies", ())))
        out.append(_variant(number, _message(1, sdk), apk_sets))
    toc = b"".join(_message(1, v) for v in out) + _message(2, _message(2, "1.18.1")) + _message(4, "com.example.app")
    for pack in asset_packs:
        description, pack_paths = _asset_pack(**pack)
        toc += _message(3, description)
        paths += pack_paths
    if default_tier is not None:
        toc += _message(7, _number(1, 6) + _message(2, str(default_tier)))  # DEVICE_TIER
    return toc, paths


def bundletool_set(path, variants=("standalone", "splits"), **options):
    """A bundletool .apks at path: toc.pb first, stored, then every APK it names."""
    toc, paths = bundletool_toc(variants, **options)
    files = {"toc.pb": toc}
    files.update({p: apk(p) for p in paths})
    return _write(path, files)


def _split_names(abis, densities, languages, feature):
    """Split names as the device knows them, base first."""
    names = ["base"] + [f"config.{q}" for q in (*abis, *densities, *languages)]
    if feature:
        names += [feature] + [f"{feature}.config.{q}" for q in (*abis, *densities)]
    return names


def _device_file_name(split):
    return "base.apk" if split == "base" else f"split_{split}.apk"


def flat_set(path, abis=ABIS, densities=DENSITIES, languages=LANGUAGES, feature=None, package="com.example.app"):
    """A SAI .apks: base.apk, split_*.apk, meta.sai_v2.json and icon.png."""
    files = {_device_file_name(s): apk(_device_file_name(s)) for s in _split_names(abis, densities, languages, feature)}
    meta = {"meta_version": 2, "package": package, "label": "Example", "version_code": 1, "version_name": "1.0",
            "export_timestamp": 1700000000000, "min_sdk": 21, "target_sdk": 33, "split_apk": True,
            "backup_components": [{"type": "apk_files", "size": sum(len(d) for d in files.values())}]}
    files["meta.sai_v2.json"] = json.dumps(meta).encode()
    files["icon.png"] = b"\x89PNG\r\n\x1a\nicon"
    return _write(path, files)


def apkm(path, abis=ABIS, densities=DENSITIES, languages=LANGUAGES, feature=None, package="com.example.app"):
    """An APKMirror .apkm: base.apk, split_*.apk, info.json, icon.png, META-INF."""
    files = {_device_file_name(s): apk(_device_file_name(s)) for s in _split_names(abis, densities, languages, feature)}
    info = {"apkm_version": 5, "pname": package, "app_name": "Example", "apk_title": "Example 1.0",
            "release_version": "1.0", "versioncode": "1", "min_api": "21"}
    files["info.json"] = json.dumps(info).encode()
    files["icon.png"] = b"\x89PNG\r\n\x1a\nicon"
    files["META-INF/MANIFEST.MF"] = b"Manifest-Version: 1.0\n"
    files["APKM_installer.url"] = b"[InternetShortcut]\nURL=https://example.invalid/\n"
    return _write(path, files)


def xapk(path, abis=ABIS, densities=DENSITIES, languages=LANGUAGES, package="com.example.game", version_code=1234,
         expansions=("main",), split=True):
    """An APKPure .xapk: manifest.json (version_code as a string), <package>.apk,
    config.*.apk, and Android/obb/<package>/<kind>.<version>.<package>.obb per
    expansion. An expansion is a kind ("main", "patch") or a dict with file,
    install_path and, optionally, data. split=False: one APK, no split_apks."""
    files = {}
    split_apks = []
    for split_id in _split_names(abis, densities, languages, None) if split else ["base"]:
        name = f"{package}.apk" if split_id == "base" else f"{split_id}.apk"
        files[name] = apk(name)
        split_apks.append({"file": name, "id": split_id})
    listed = []
    for expansion in expansions:
        if isinstance(expansion, str):
            file = f"Android/obb/{package}/{expansion}.{version_code}.{package}.obb"
            expansion = {"file": file, "install_path": file}
        files[expansion["file"]] = expansion.get("data", f"obb:{expansion['file']}\n".encode())
        listed.append({"file": expansion["file"], "install_location": "EXTERNAL_STORAGE",
                       **({"install_path": expansion["install_path"]} if "install_path" in expansion else {})})
    manifest = {"xapk_version": 2, "package_name": package, "name": "Example Game", "version_code": str(version_code),
                "version_name": "1.0", "min_sdk_version": "21", "target_sdk_version": "33",
                "permissions": ["android.permission.INTERNET"], "total_size": sum(len(d) for d in files.values())}
    if split:
        manifest["split_configs"] = [s["id"] for s in split_apks if s["id"] != "base"]
        manifest["split_apks"] = split_apks
    if listed:
        manifest["expansions"] = listed
    files = {"manifest.json": json.dumps(manifest, indent=2).encode(), "icon.png": b"\x89PNG\r\n\x1a\nicon", **files}
    return _write(path, files)


def deflated(path, files):
    """A bundle of the files ({entry name: bytes}), each deflated: megabytes
    that repeat themselves take a few KiB."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data in files.items():
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return files


def flooded_toc(kind, size=14 << 20):
    """toc.pb of about size bytes that builds all it can, two bytes at a
    time: empty variants ("variants"), empty APK descriptions of one module
    ("apks"), or empty language values of one APK ("values")."""
    empty = {"variants": 1, "apks": 2, "values": 1}[kind]
    items = _message(empty, b"") * (size // 2)
    if kind == "variants":
        return items
    if kind == "apks":
        return _message(1, _message(2, items))
    return _message(1, _message(2, _message(2, _message(1, _message(3, items)))))


def modules_xapk(path, count, package="com.example.app"):
    """An .xapk of count APKs: the app, and count - 1 feature modules of one
    byte each, every one of which a device would take."""
    split_apks = [{"file": f"{package}.apk", "id": "base"}]
    split_apks += [{"file": f"m{i}.apk", "id": f"m{i}"} for i in range(1, count)]
    files = {"manifest.json": json.dumps({"package_name": package, "split_apks": split_apks}).encode(),
             f"{package}.apk": apk("base")}
    files.update({f"m{i}.apk": b"m" for i in range(1, count)})
    return _write(path, files)


def encrypted_apkm(path):
    """An .apkm in APKMirror's first, encrypted format: no ZIP at all."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    data = b"\x00\x01APKM" + bytes((i * 37 + 11) % 256 for i in range(250))
    path.write_bytes(data)
    return data


if __name__ == "__main__":
    SEED.parent.mkdir(parents=True, exist_ok=True)
    SEED.write_bytes(bundletool_toc(**GAME)[0])
    print(f"wrote {SEED}")
