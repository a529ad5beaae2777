"""What the simulated phone records for tests to check."""
from dataclasses import dataclass, field
from typing import Optional


@dataclass
class Install:
    kind: str  # "install" or "install-multiple"
    options: list = field(default_factory=list)
    apks: list = field(default_factory=list)  # [(name, bytes)]
    package: str = ""  # the package name the phone gave it
    version_code: int = 0
    signer: Optional[bytes] = None
    outcome: str = "Success"  # or the text in Failure [...]


@dataclass
class Package:
    """An installed package; after `uninstall -k` it stays with installed
    False, so that its signer still binds a reinstall."""
    name: str
    version_code: int = 0
    version_name: Optional[str] = None
    min_sdk: str = "1"
    target_sdk: str = "1"
    signer: Optional[bytes] = None
    apks: list = field(default_factory=list)  # [(name, bytes)]
    installed: bool = True
    # The Android users that have it ("0" the owner, "10" a work profile...);
    # None: every user. One copy serves them all: its signer and version bind
    # an install for any of them.
    users: Optional[set] = None


@dataclass
class Module:
    manager: str  # "magisk", "apatch" or "kernelsu"
    zip: bytes
    path: str
    id: str = ""
    staged: bool = True  # False when fail_stage kept the files away


@dataclass
class Busy:
    """One device service: kind "shell", "sync", "install" or "reboot"."""
    kind: str
    what: str
    began: float  # time.monotonic()
    ended: float = None


@dataclass
class Pairing:
    """A pairing screen open on the phone: "Pair device with QR code" once it
    scanned a code (name and password from the code), or "Pair device with
    pairing code" (name None: the phone names its service; password: the
    six digits it shows). refusal: a hostile peer's text, with which every
    pairing fails."""
    password: str
    name: Optional[str] = None
    port: int = 37015
    refusal: Optional[str] = None
