"""ZIP archives that the tests make."""
import zipfile


def make_zip(path, *entries):
    """A ZIP archive at path holding the named entries; returns path."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w") as archive:
        for entry in entries:
            archive.writestr(entry, "id=test\n")
    return path
