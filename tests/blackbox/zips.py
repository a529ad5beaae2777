"""ZIP archives that the tests make."""
import zipfile


def make_zip(path, *entries, comment=b""):
    """A ZIP archive at path holding the named entries (a name ending in '/'
    is a folder) and the archive comment; returns path."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w") as archive:
        for entry in entries:
            if entry.endswith("/"):
                archive.mkdir(entry)
            else:
                archive.writestr(entry, "id=test\n")
        archive.comment = comment
    return path
