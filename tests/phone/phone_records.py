"""What the simulated phone records for tests to check."""
from dataclasses import dataclass, field


@dataclass
class Install:
    kind: str  # "install" or "install-multiple"
    options: list = field(default_factory=list)
    apks: list = field(default_factory=list)  # [(name, bytes)]
    package: str = ""  # the package name the phone gave it


@dataclass
class Module:
    manager: str  # "magisk", "apatch" or "kernelsu"
    zip: bytes
    path: str
