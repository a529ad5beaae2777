"""Android binary XML, as much as the phone's package manager needs of a
compiled AndroidManifest.xml: read_manifest() gives the <manifest>
element's package, split, versionCode, versionName and its <uses-sdk>
levels; manifest() writes such a file, for tests that build APKs. The
reader takes any bytes: what it cannot read gives None."""
import struct

XML, STRING_POOL, RESOURCE_MAP = 0x0003, 0x0001, 0x0180
START_NAMESPACE, END_NAMESPACE, START_ELEMENT, END_ELEMENT = 0x0100, 0x0101, 0x0102, 0x0103
UTF8_FLAG = 0x100
NONE = 0xFFFFFFFF
ANDROID = "http://schemas.android.com/apk/res/android"
# dataType of a Res_value
TYPE_STRING, TYPE_INT_DEC, TYPE_FIRST_INT, TYPE_LAST_INT = 0x03, 0x10, 0x10, 0x1F
IDS = {"versionCode": 0x0101021B, "versionName": 0x0101021C, "versionCodeMajor": 0x01010576,
       "minSdkVersion": 0x0101020C, "targetSdkVersion": 0x01010270}


class Bad(Exception):
    pass


# ---- reading -----------------------------------------------------------------

def u16(data, at):
    if at < 0 or at + 2 > len(data):
        raise Bad("short")
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    if at < 0 or at + 4 > len(data):
        raise Bad("short")
    return struct.unpack_from("<I", data, at)[0]


class StringPool:
    def __init__(self, chunk):
        if u16(chunk, 2) != 0x1C:
            raise Bad("string pool header")
        self.chunk = chunk
        self.count, styles, self.flags, self.start = u32(chunk, 8), u32(chunk, 12), u32(chunk, 16), u32(chunk, 20)
        if 0x1C + 4 * (self.count + styles) > min(self.start, len(chunk)):
            raise Bad("string pool offsets")

    def get(self, index):
        """The string, or None for a missing or broken one."""
        if index == NONE or index >= self.count:
            return None
        try:
            at = self.start + u32(self.chunk, 0x1C + 4 * index)
            if self.flags & UTF8_FLAG:
                at += 2 if self.chunk[at] & 0x80 else 1  # the length in UTF-16 units
                size = self.chunk[at]
                if size & 0x80:
                    size = ((size & 0x7F) << 8) | self.chunk[at + 1]
                    at += 1
                at += 1
                raw = self.chunk[at:at + size]
                if len(raw) < size or self.chunk[at + size:at + size + 1] != b"\0":
                    return None
                return raw.decode("utf-8", "replace")
            size = u16(self.chunk, at)
            if size & 0x8000:
                size = ((size & 0x7FFF) << 16) | u16(self.chunk, at + 2)
                at += 2
            at += 2
            raw = self.chunk[at:at + 2 * size]
            if len(raw) < 2 * size or self.chunk[at + 2 * size:at + 2 * size + 2] != b"\0\0":
                return None
            return raw.decode("utf-16-le", "replace")
        except (Bad, IndexError):
            return None


def chunks(data, start, end):
    """(type, headerSize, bytes) of each chunk in data[start:end]."""
    at = start
    while at + 8 <= end:
        kind, header, size = struct.unpack_from("<HHI", data, at)
        if header < 8 or header > size or header % 4 or size % 4 or at + size > end:
            raise Bad(f"bad chunk at {at}")
        yield kind, header, data[at:at + size]
        at += size


def attributes(pool, ids, chunk, header):
    """{(namespace uri, name, resource id): (dataType, data, raw string)} of a start element."""
    ext = header
    start, size, count = u16(chunk, ext + 8), u16(chunk, ext + 10), u16(chunk, ext + 12)
    if size < 20 or start + size * count > len(chunk) - header:
        raise Bad("attributes out of bounds")
    found = {}
    for k in range(count):
        at = ext + start + k * size
        ns, name, raw, kind, value = struct.unpack_from("<III3xBI", chunk, at)
        resource = ids[name] if name < len(ids) else None
        found[(pool.get(ns), pool.get(name), resource)] = (kind, value, pool.get(raw))
    return found


def value(attrs, pool, name, android=True):
    """An attribute's (dataType, data, raw): by resource id first, then by name."""
    wanted = IDS.get(name) if android else None
    for (ns, attr, resource), found in attrs.items():
        if wanted is not None and resource == wanted:
            return found
    for (ns, attr, resource), found in attrs.items():
        if attr == name and (ns == ANDROID if android else not ns):
            return found
    return None


def text(found, pool):
    if found is None:
        return None
    kind, data, raw = found
    if kind == TYPE_STRING:
        return pool.get(data) if pool.get(data) is not None else raw
    if TYPE_FIRST_INT <= kind <= TYPE_LAST_INT:
        return str(data)
    return raw


def number(found):
    """An integer attribute as the platform reads it: integer types only, else 0."""
    if found is None or not TYPE_FIRST_INT <= found[0] <= TYPE_LAST_INT:
        return 0
    return found[1]


def read_manifest(data):
    """{"package", "split", "version_code", "version_name", "min_sdk",
    "target_sdk"} of a compiled AndroidManifest.xml, or None."""
    try:
        if len(data) < 8:
            return None
        header, size = u16(data, 2), u32(data, 4)
        end = min(size, len(data))
        pool, ids, manifest, sdk, depth = None, [], None, None, 0
        for kind, chunk_header, chunk in chunks(data, header, end):
            if kind == STRING_POOL and pool is None:
                pool = StringPool(chunk)
            elif kind == RESOURCE_MAP:
                ids = [u32(chunk, at) for at in range(chunk_header, len(chunk) - 3, 4)]
            elif kind == START_ELEMENT and pool is not None:
                depth += 1
                name = pool.get(u32(chunk, chunk_header + 4))
                if manifest is None:
                    if name != "manifest":
                        return None
                    manifest = attributes(pool, ids, chunk, chunk_header)
                elif depth == 2 and name == "uses-sdk":
                    sdk = attributes(pool, ids, chunk, chunk_header)
            elif kind == END_ELEMENT:
                depth -= 1
        if manifest is None:
            return None
        min_sdk = text(value(sdk or {}, pool, "minSdkVersion"), pool) or "1"
        code = number(value(manifest, pool, "versionCode"))
        major = number(value(manifest, pool, "versionCodeMajor"))
        return {"package": text(value(manifest, pool, "package", android=False), pool),
                "split": text(value(manifest, pool, "split", android=False), pool),
                "version_code": (major << 32) | code,
                "version_name": text(value(manifest, pool, "versionName"), pool),
                "min_sdk": min_sdk,
                "target_sdk": text(value(sdk or {}, pool, "targetSdkVersion"), pool) or min_sdk}
    except (Bad, struct.error):
        return None


# ---- writing -------------------------------------------------------------------

def string_pool(strings, utf8):
    """A UTF-16 string pool (as aapt writes manifests) or a UTF-8 one (aapt2's choice for some)."""
    offsets, body = [], b""
    for s in strings:
        offsets.append(len(body))
        if utf8:
            raw = s.encode()
            body += bytes([len(s), len(raw)]) + raw + b"\0"  # short strings only
        else:
            units = s.encode("utf-16-le")
            body += struct.pack("<H", len(units) // 2) + units + b"\0\0"
    body += b"\0" * (-len(body) % 4)
    start = 0x1C + 4 * len(strings)
    return (struct.pack("<HHIIIIII", STRING_POOL, 0x1C, start + len(body), len(strings), 0,
                        UTF8_FLAG if utf8 else 0, start, 0)
            + b"".join(struct.pack("<I", o) for o in offsets) + body)


def manifest(package, version_code=1, version_name="1.0", min_sdk=21, target_sdk=33, split=None, utf8=False):
    """A compiled AndroidManifest.xml: <manifest> with android:versionCode,
    android:versionName, package (and split), a <uses-sdk> and an empty
    <application>. Names with a resource id come first in the pool, each
    id in the resource map, as aapt2 lays them out."""
    android_attrs = [("versionCode", TYPE_INT_DEC, version_code), ("versionName", TYPE_STRING, version_name),
                     ("minSdkVersion", TYPE_INT_DEC, min_sdk), ("targetSdkVersion", TYPE_INT_DEC, target_sdk)]
    strings = [name for name, _, _ in android_attrs]
    ids = [IDS[name] for name in strings]

    def ref(s):
        if s not in strings:
            strings.append(s)
        return strings.index(s)

    def attribute(ns, name, kind, data):
        if kind == TYPE_STRING:
            index = ref(data)
            return struct.pack("<IIIHBBI", ns, ref(name), index, 8, 0, kind, index)
        return struct.pack("<IIIHBBI", ns, ref(name), NONE, 8, 0, kind, data)

    def element(name, attrs, line):
        body = struct.pack("<IIHHHHHH", NONE, ref(name), 20, 20, len(attrs), 0, 0, 0) + b"".join(attrs)
        return struct.pack("<HHIII", START_ELEMENT, 16, 16 + len(body), line, NONE) + body

    def end(name, line):
        return struct.pack("<HHIIIII", END_ELEMENT, 16, 24, line, NONE, NONE, ref(name))

    uri, prefix = ref(ANDROID), ref("android")
    values = dict((name, (kind, data)) for name, kind, data in android_attrs)
    top = [attribute(uri, name, *values[name]) for name in ("versionCode", "versionName")]
    top.append(attribute(NONE, "package", TYPE_STRING, package))
    if split:
        top.append(attribute(NONE, "split", TYPE_STRING, split))
    nodes = (struct.pack("<HHIIIII", START_NAMESPACE, 16, 24, 1, NONE, prefix, uri)
             + element("manifest", top, 1)
             + element("uses-sdk", [attribute(uri, name, *values[name])
                                    for name in ("minSdkVersion", "targetSdkVersion")], 2)
             + end("uses-sdk", 2) + element("application", [], 3) + end("application", 3)
             + end("manifest", 1)
             + struct.pack("<HHIIIII", END_NAMESPACE, 16, 24, 1, NONE, prefix, uri))
    resource_map = struct.pack("<HHI", RESOURCE_MAP, 8, 8 + 4 * len(ids)) + b"".join(struct.pack("<I", i) for i in ids)
    body = string_pool(strings, utf8) + resource_map + nodes
    return struct.pack("<HHI", XML, 8, 8 + len(body)) + body
