"""What the phone's package manager reads from an APK, and a builder of
APKs for tests.

The package, split, versionCode, versionName and SDK levels come from the
compiled AndroidManifest.xml (phone_axml); for test files without one, a
plain `package="NAME"` (and `versionCode="N"`) anywhere in the bytes
stands in. The signer stands in for the certificate: the bytes of the
first META-INF/*.RSA, *.DSA or *.EC entry (a v1 signature block), None for
an APK without one; two APKs have the same signer when those bytes are
equal."""
import io
import re
import zipfile
from dataclasses import dataclass
from typing import Optional

import phone_axml

MANIFEST_MAX = 1 << 20


@dataclass
class ApkInfo:
    package: Optional[str] = None
    split: Optional[str] = None
    version_code: int = 0
    version_name: Optional[str] = None
    min_sdk: str = "1"
    target_sdk: str = "1"
    signer: Optional[bytes] = None
    binary: bool = False  # read from a compiled manifest


def read_apk(data):
    info = ApkInfo()
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            names = archive.namelist()
            if "AndroidManifest.xml" in names and archive.getinfo("AndroidManifest.xml").file_size <= MANIFEST_MAX:
                found = phone_axml.read_manifest(archive.read("AndroidManifest.xml"))
                if found:
                    info = ApkInfo(**found, binary=True)
            certificate = next((n for n in names if re.fullmatch(r"META-INF/[^/]+\.(RSA|DSA|EC)", n)), None)
            if certificate and archive.getinfo(certificate).file_size <= MANIFEST_MAX:
                info.signer = archive.read(certificate)
    except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError, EOFError):
        pass
    if not info.binary:
        named = re.search(rb'package="?([A-Za-z][A-Za-z0-9_]*(?:\.[A-Za-z0-9_]+)+)', data)
        code = re.search(rb'versionCode="(\d+)"', data)
        info.package = named.group(1).decode() if named else None
        info.version_code = int(code.group(1)) if code else 0
    return info


def make_apk(package, version_code=1, signer=b"test key", version_name="1.0", min_sdk=21, target_sdk=33,
             split=None, files=None):
    """An APK's bytes: a ZIP with a compiled manifest, META-INF/CERT.RSA
    holding signer (none when signer is None) and files ({name: bytes})."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        archive.writestr("AndroidManifest.xml", phone_axml.manifest(package, version_code, version_name, min_sdk,
                                                                    target_sdk, split))
        for name, content in (files or {}).items():
            archive.writestr(name, content)
        if signer is not None:
            archive.writestr("META-INF/CERT.RSA", signer)
    return data.getvalue()
