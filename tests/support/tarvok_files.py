"""tarvok_files.py - the files Tarvok's programs read and write, as the tests make and read
them: the scene file's five values and its words, uncompressed true-colour TGA images, and
ESRI ASCII grids for the importer to bring in.

The end-to-end tests and the importer's tests both import this (each puts this folder on
sys.path), so it uses nothing beyond the standard library: the end-to-end tests run on
whatever interpreter CMake found, which may have no numpy.
"""

import collections
import math
import os

# --- the scene file ----------------------------------------------------------------------------

# words: the words after the five values, name to value text (a dict, or pairs; none by default).
Scene = collections.namedtuple("Scene", "heightmap width depth patch texture words",
                               defaults=((),))


def read_scene(folder):
    """folder/scene.txt: its five values, and its words after them as a dict of name to value
    text, in the file's order (a word without "=" maps to None)."""
    with open(os.path.join(folder, "scene.txt")) as f:
        words = f.read().split()
    named = {}
    for word in words[5:]:
        name, equals, value = word.partition("=")
        named.setdefault(name, value if equals else None)
    return Scene(words[0], int(words[1]), int(words[2]), int(words[3]), words[4], named)


def scene_numbers(scene, name):
    """The numbers of a word of `scene` (a Scene), such as start=X,Y,Z,TX,TY,TZ, as floats;
    None when the scene does not give the word."""
    value = dict(scene.words).get(name)
    return None if value is None else [float(v) for v in value.split(",")]


def write_scene(folder, scene):
    """Writes folder/scene.txt holding the five values of `scene`, a Scene, and its words."""
    words = "".join(" %s=%s" % item for item in dict(scene.words).items())
    with open(os.path.join(folder, "scene.txt"), "w") as f:
        f.write("%s %d %d %d %s%s\n" % (*scene[:5], words))


# --- TGA images --------------------------------------------------------------------------------

def read_tga(path, with_alpha=False):
    """(header fields, pixels) of an uncompressed true-colour TGA (type 2, 24 or 32 bits):
    the pixels as bytes r, g, b (with_alpha: r, g, b, a, a 255 where the file has none), top
    row first, whichever way the file stores its rows."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 18:
        raise ValueError("%s: %d bytes, shorter than a TGA header" % (path, len(data)))
    header = {
        "id_length": data[0], "colour_map": data[1], "type": data[2],
        "x_origin": int.from_bytes(data[8:10], "little"),
        "y_origin": int.from_bytes(data[10:12], "little"),
        "width": int.from_bytes(data[12:14], "little"),
        "height": int.from_bytes(data[14:16], "little"),
        "bits": data[16], "descriptor": data[17], "size": len(data),
    }
    if header["type"] != 2 or header["bits"] not in (24, 32):
        raise ValueError("%s: a type %d TGA of %d bits, not an uncompressed true-colour one"
                         % (path, header["type"], header["bits"]))
    w, h, step = header["width"], header["height"], header["bits"] // 8
    colour_map_bytes = (int.from_bytes(data[5:7], "little") * ((data[7] + 7) // 8)
                        if header["colour_map"] else 0)
    start = 18 + header["id_length"] + colour_map_bytes
    stored = data[start:start + w * h * step]
    if len(stored) != w * h * step:
        raise ValueError("%s: %d bytes of pixels, not %d x %d x %d"
                         % (path, len(stored), w, h, step))
    row = w * step
    rows = [stored[y * row:(y + 1) * row] for y in range(h)]
    if not header["descriptor"] & 0x20:  # stored bottom row first
        rows.reverse()
    stored = b"".join(rows)
    # Stored blue, green, red (and alpha): the same bytes as r, g, b (and a).
    channels = 4 if with_alpha else 3
    pixels = bytearray(b"\xff" * (w * h * channels))
    pixels[0::channels] = stored[2::step]
    pixels[1::channels] = stored[1::step]
    pixels[2::channels] = stored[0::step]
    if with_alpha and step == 4:
        pixels[3::4] = stored[3::4]
    return header, bytes(pixels)


def write_tga(path, width, height, pixels):
    """Writes an uncompressed 24-bit TGA of `pixels`, bytes r, g, b, top row first, stored as
    the tools write theirs: bottom row first, blue, green, red."""
    row = 3 * width
    if len(pixels) != row * height:
        raise ValueError("%d bytes of pixels for %d x %d" % (len(pixels), width, height))
    stored = bytearray()
    for y in reversed(range(height)):
        line = pixels[y * row:(y + 1) * row]
        bgr = bytearray(row)
        bgr[0::3], bgr[1::3], bgr[2::3] = line[2::3], line[1::3], line[0::3]
        stored += bgr
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    width & 0xff, width >> 8, height & 0xff, height >> 8, 24, 0])
    with open(path, "wb") as f:
        f.write(header + bytes(stored))


# --- an elevation model for the importer ---------------------------------------------------------

ASCII_GRID_SIDE = 257


def write_ascii_grid(path):
    """A 257 x 257 ESRI ASCII grid of 30 m cells: a ridge running south-west to north-east
    with a summit near the north-east corner, a valley across the south, some sea-level
    nodata in the south-west corner."""
    side = ASCII_GRID_SIDE
    rows = []
    for row in range(side):
        north = 1.0 - row / (side - 1)
        values = []
        for col in range(side):
            east = col / (side - 1)
            h = 400 + 900 * math.exp(-((east - 0.8) ** 2 + (north - 0.8) ** 2) * 12)
            h += 250 * math.sin(east * 9 + north * 5) - 200 * math.exp(-(north - 0.2) ** 2 * 40)
            values.append("-9999" if east + north < 0.08 else "%.1f" % h)
        rows.append(" ".join(values))
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner 500000\nyllcorner 5000000\n"
                "cellsize 30\nNODATA_value -9999\n" % (side, side))
        f.write("\n".join(rows) + "\n")


RIMMED_HILLS_SIDES = (129, 161)
RIMMED_HILLS_RIM = 12


def write_rimmed_hills(path):
    """A 129 x 161 ESRI ASCII grid of 30 m cells, longer north to south: hills and valleys up
    to some 700 m inside a flat rim, 12 samples wide, at 200 m, the lowest ground of the
    model, so that its edges lie straight in a picture."""
    cols, rows = RIMMED_HILLS_SIDES
    rim = RIMMED_HILLS_RIM
    lines = []
    for row in range(rows):
        values = []
        for col in range(cols):
            # 0 on the rim, rising smoothly to 1 some way inside it.
            inside = min(col, cols - 1 - col, row, rows - 1 - row) - rim
            taper = min(1.0, max(0.0, inside / 10.0))
            taper = taper * taper * (3 - 2 * taper)
            east, north = col / (cols - 1), 1.0 - row / (rows - 1)
            hills = (420 * math.exp(-((east - 0.35) ** 2 + (north - 0.6) ** 2) * 18)
                     + 300 * math.exp(-((east - 0.7) ** 2 + (north - 0.3) ** 2) * 25)
                     + 60 * (1 + math.sin(east * 17 + north * 6) * math.cos(north * 13)))
            values.append("%.2f" % (200.0 + taper * hills))
        lines.append(" ".join(values))
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner 500000\nyllcorner 5000000\n"
                "cellsize 30\nNODATA_value -9999\n" % (cols, rows))
        f.write("\n".join(lines) + "\n")
