"""Compiled AndroidManifest.xml bytes (Android's binary XML) for the tests,
shaped as aapt2 writes them and as tests/unit/axml_writer.h writes them: the
string pool with the attribute names that carry resource ids first, the
resource map, the android namespace, then the elements.

Run as a script, it rewrites the seeds in tests/fuzz/seeds/manifest/, which
the unit tests read to check that the program reads what this maker writes."""
import pathlib
import struct

ANDROID = "http://schemas.android.com/apk/res/android"
SEEDS = pathlib.Path(__file__).resolve().parents[1] / "fuzz" / "seeds" / "manifest"
NONE = 0xFFFFFFFF

# Resource ids of android: attributes.
VERSION_CODE, VERSION_NAME, MIN_SDK, TARGET_SDK = 0x0101021B, 0x0101021C, 0x0101020C, 0x01010270
IS_FEATURE_SPLIT, NAME = 0x0101055B, 0x01010003
STRING, INT_DEC, BOOLEAN = 0x03, 0x10, 0x12


def manifest(package, version_code=1, version_name="1.0", min_sdk=21, target_sdk=34, split=None, utf8=False):
    """The manifest of an app, or of one of its split APKs when split is given
    (a name such as "config.arm64_v8a", or a feature such as "camera")."""
    attributes = [("android", "versionCode", VERSION_CODE, INT_DEC, version_code),
                  ("android", "versionName", VERSION_NAME, STRING, version_name),
                  (None, "package", 0, STRING, package)]
    if split:
        attributes.append((None, "split", 0, STRING, split))
        if not split.startswith("config."):
            attributes.append(("android", "isFeatureSplit", IS_FEATURE_SPLIT, BOOLEAN, 0xFFFFFFFF))
    elements = [("manifest", attributes),
                ("uses-sdk", [("android", "minSdkVersion", MIN_SDK, INT_DEC, min_sdk),
                              ("android", "targetSdkVersion", TARGET_SDK, INT_DEC, target_sdk)]), None]
    if not split:
        elements += [("application", [("android", "name", NAME, STRING, ".App")]), None]
    return document(elements + [None], utf8)


def document(elements, utf8=False):
    """elements: (name, [(prefix or None, name, id or 0, type, value)]) opens
    an element, None closes the last one opened."""
    attributes = [a for e in elements if e for a in e[1]]
    strings, ids = [], []
    for _, name, resource_id, _, _ in attributes:
        if resource_id and (name, resource_id) not in zip(strings, ids):
            strings.append(name)
            ids.append(resource_id)
    rest = ["android", ANDROID]
    for element in elements:
        if element:
            rest.append(element[0])
            for prefix, name, resource_id, kind, value in element[1]:
                rest += ([] if resource_id else [name]) + ([ANDROID] if prefix else []) + \
                        ([value] if kind == STRING else [])
    for text in rest:
        if text not in strings[len(ids):]:
            strings.append(text)

    def ref(text):
        return strings.index(text, len(ids))

    def name_ref(name, resource_id):
        return list(zip(strings, ids)).index((name, resource_id)) if resource_id else ref(name)

    namespace = struct.pack("<II", ref("android"), ref(ANDROID))
    body = _pool(strings, utf8) + _chunk(0x0180, 8, b"", b"".join(struct.pack("<I", i) for i in ids))
    body += _chunk(0x0100, 16, _node(), namespace)
    opened = []
    for element in elements:
        if element is None:
            body += _chunk(0x0103, 16, _node(), struct.pack("<II", NONE, ref(opened.pop())))
            continue
        name, attributes = element
        opened.append(name)
        ext = struct.pack("<IIHHHHHH", NONE, ref(name), 20, 20, len(attributes), 0, 0, 0)
        for prefix, attribute, resource_id, kind, value in attributes:
            raw = ref(value) if kind == STRING else NONE
            ext += struct.pack("<IIIHBBI", ref(ANDROID) if prefix else NONE, name_ref(attribute, resource_id), raw,
                               8, 0, kind, raw if kind == STRING else value)
        body += _chunk(0x0102, 16, _node(), ext)
    body += _chunk(0x0101, 16, _node(), namespace)
    return _chunk(0x0003, 8, b"", body)


def _chunk(kind, header_size, header_rest, body):
    return struct.pack("<HHI", kind, header_size, 8 + len(header_rest) + len(body)) + header_rest + body


def _node():
    return struct.pack("<II", 1, NONE)  # line number, no comment


def _length(value, wide):
    if wide:
        return struct.pack("<H", value) if value <= 0x7FFF else struct.pack("<HH", 0x8000 | value >> 16, value & 0xFFFF)
    return bytes([value]) if value <= 0x7F else bytes([0x80 | value >> 8, value & 0xFF])


def _pool(strings, utf8):
    offsets, data = b"", b""
    for text in strings:
        offsets += struct.pack("<I", len(data))
        units = len(text.encode("utf-16-le")) // 2
        if utf8:
            encoded = text.encode()
            data += _length(units, False) + _length(len(encoded), False) + encoded + b"\0"
        else:
            data += _length(units, True) + text.encode("utf-16-le") + b"\0\0"
    data += b"\0" * (-len(data) % 4)
    header = struct.pack("<IIIII", len(strings), 0, 0x100 if utf8 else 0, 28 + len(offsets), 0)
    return _chunk(0x0001, 28, header, offsets + data)


def seeds():
    """The manifests the fuzzer starts from and the unit tests read, by file name."""
    return {
        "base.axml": manifest("com.example.app", 1234, "2.5.1 β", 24, 34),
        "split_abi.axml": manifest("com.example.app", 1234, "2.5.1 β", 24, 34, split="config.arm64_v8a", utf8=True),
        "split_feature.axml": manifest("com.example.app", 1234, "2.5.1 β", 24, 34, split="camera"),
    }


if __name__ == "__main__":
    SEEDS.mkdir(parents=True, exist_ok=True)
    for name, data in seeds().items():
        (SEEDS / name).write_bytes(data)
        print(f"wrote {SEEDS / name}")
