"""Reads back a QR code that the program drew with half blocks, as a phone
would: the blocks become an image, which zbarimg (zbar-tools) decodes."""
import re
import subprocess
import tempfile

from PIL import Image

# The upper and the lower module each character draws.
BLOCKS = {" ": (False, False), "\u2580": (True, False), "\u2584": (False, True), "\u2588": (True, True)}
PAYLOAD = re.compile(r"WIFI:T:ADB;S:(vantrel-[A-Za-z0-9]{10});P:([A-Za-z0-9]{10,});;")


def drawn_rows(text, before="Waiting for the phone to scan it"):
    """The rows of the code: the lines between the one that asks to scan it
    and before; any colour escapes taken out."""
    lines = re.sub(r"\x1b\[[0-9;]*m", "", text).replace("\r", "").split("\n")
    start = next(i for i, line in enumerate(lines) if line.endswith("scan this QR code:")) + 1
    end = next(i for i, line in enumerate(lines) if line.startswith(before))
    return lines[start:end]


def decode(rows, ink):
    """The text of the code; ink "dark" when the characters draw its dark
    modules (black on white), "light" when they draw the light ones."""
    assert rows and all(len(row) == len(rows[0]) and set(row) <= set(BLOCKS) for row in rows), rows
    scale = 6
    image = Image.new("L", (len(rows[0]), 2 * len(rows)), 255)
    for y, row in enumerate(rows):
        for x, character in enumerate(row):
            for half, drawn in enumerate(BLOCKS[character]):
                image.putpixel((x, 2 * y + half), 0 if drawn == (ink == "dark") else 255)
    image = image.resize((image.width * scale, image.height * scale), Image.NEAREST)
    with tempfile.NamedTemporaryFile(suffix=".png") as picture:
        image.save(picture.name)
        result = subprocess.run(["zbarimg", "--quiet", "--raw", picture.name], capture_output=True)
    assert result.returncode == 0, f"zbarimg read no QR code: {result.stderr!r}"
    return result.stdout.decode().rstrip("\n")


def invitation(text, ink):
    """(service name, password) of the code drawn in the program's output."""
    payload = decode(drawn_rows(text), ink)
    found = PAYLOAD.fullmatch(payload)
    assert found, payload
    return found.groups()
