"""test_ground.py - the ground on the real program: with clearance= the camera flown into the
terrain for 18 s slides over it and the picture stays full (without the word it goes under the
ground and the picture goes black), on the patch and the lod= paths; with holes=1 a no-data
rectangle of the texture's alpha shows the black clear colour and the green grid through it,
and nothing of the clear colour inside the data.
"""

import math

from harness import CONFIG, ViewerTestCase, is_grid_green

FOCAL = 300 / math.tan(math.radians(22.5))  # pixels a unit at depth 1: a 600-high client


def heightmap(side, top, hole=None):
    """Bytes of a side² map of rolling hills up to `top`; with hole = (x0, x1, z0, x1, cell),
    the samples whose every cell lies inside the rectangle at 0, the lowest (no-data)."""
    rows = bytearray()
    for z in range(side):
        for x in range(side):
            h = top * (0.55 + 0.25 * math.sin(x / 9.0) + 0.2 * math.cos(z / 7.0))
            if hole and (x - hole[4] >= hole[0] and x + hole[4] <= hole[1]
                         and z - hole[4] >= hole[2] and z + hole[4] <= hole[3]):
                h = 0
            rows.append(max(0, min(255, int(h))))
    return bytes(rows)


def texture(bits, hole_texels=None):
    """A 64² TGA in reds and browns; at 32 bits alpha 255, and 0 (over grey) in the texels
    hole_texels = (column0, column1, row0, row1) holds (file rows, the first one the far z
    edge)."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, bits, 0])
    pixels = bytearray()
    for row in range(64):
        for column in range(64):
            hole = hole_texels and (hole_texels[0] <= column < hole_texels[1]
                                    and hole_texels[2] <= row < hole_texels[3])
            bgr = (128, 128, 128) if hole else (30 + column // 2, 40 + row // 2, 170 + column)
            pixels += bytes(bgr) + (bytes([0 if hole else 255]) if bits == 32 else b"")
    return header + bytes(pixels)


def lit(r, g, b):
    return r or g or b


class Ground(ViewerTestCase):

    # The two paths: the patches of s = 4 over 0 to 124 of a 257² map, or the whole map by
    # level of detail, 0 to 256.
    PATHS = [("patches", 124.0, "", 2.0), ("lod", 256.0, " lod=1", 1.0)]

    def open_scene(self, scene):
        self.write("scene.txt", scene)
        return self.start_flying()

    def close_between(self):
        """Closes the viewer, checks its exit code and leaves the test ready for the next."""
        self.close()
        self.assertEqual(self.exit_code(), 0)
        self.log.close()
        self.log = None
        self.viewer = None
        if CONFIG["program"] == "wine":
            self.stop_wineserver()

    def test_flown_into_the_ground_for_18_s_the_camera_slides_over_it(self):
        self.write("map.raw", heightmap(257, 70))
        self.write("map.tga", texture(24))
        for name, extent, word, _ in self.PATHS + [("lod, no clearance", 256.0, " lod=1", 0)]:
            with self.subTest(name):
                # Looking down at the middle from above the near edge, at a speed that in 18 s
                # flies 1.2 extents: without the ground, far below it; with it, a quarter of the
                # map short of its far edge.
                e = extent
                clearance = " clearance=2" if "no clearance" not in name else ""
                first = self.open_scene(
                    "map.raw 257 257 4 map.tga%s%s start=%g,%g,%g,%g,0,%g speed=%g\n"
                    % (word, clearance, e / 2, 0.6 * e, 1.2 * e, e / 2, e / 2, e / 15))
                x, y, w, h = self.view
                self.assertGreater(first.count(self.view, lit), w * h // 2)
                self.hold("w", 18)
                # Once the last key message is taken and the camera stands still.
                shot = self.steady_picture()
                self.screenshot(keep_as="ground-" + name.replace(", ", "-").replace(" ", "-"))
                if clearance:
                    self.assertGreater(shot.count(self.view, lit), w * h // 2,
                                       "the camera went into the ground")
                else:
                    self.assertLess(shot.count(self.view, lit), w * h // 100,
                                    "the flight should have gone under the ground")
                self.close_between()

    def test_a_no_data_hole_shows_the_clear_colour_and_the_grid_and_the_data_none(self):
        for name, extent, word, cell in self.PATHS:
            with self.subTest(name):
                e = extent
                # The hole's texels: columns 10 to 40 (x from e * 10/64 to e * 40/64), rows 26
                # to 54 (z, from the far edge, between e * 10/64 and e * 38/64): a corner of it
                # over the grid, which stands from 0 to 50.
                texels = (10, 40, 26, 54)
                hole = (e * 10 / 64, e * 40 / 64, e * (64 - 54) / 64, e * (64 - 26) / 64)
                self.write("map.raw", heightmap(257, 30, hole + (cell,)))
                self.write("holed.tga", texture(32, texels))
                # Straight down (a hair off) on the middle, the whole map in view.
                height = 1.3 * e
                self.open_scene("map.raw 257 257 4 holed.tga holes=1%s start=%g,%g,%g,%g,0,%g\n"
                                % (word, e / 2, height, e / 2 + 0.01, e / 2, e / 2))
                shot = self.screenshot(keep_as="holes-" + name)
                x0, y0, w, h = self.geometry()

                def on_screen(wx, wz, wy):
                    depth = height - wy
                    return (x0 + w / 2 + (wx - e / 2) * FOCAL / depth,
                            y0 + h / 2 + (wz - e / 2) * FOCAL / depth)

                # The hole's floor (the grid's plane) seen at height 0, its rim at the data's
                # highest, 30; 6 pixels' margin from each.
                inner = on_screen(hole[0], hole[2], 0), on_screen(hole[1], hole[3], 0)
                outer = on_screen(hole[0], hole[2], 30), on_screen(hole[1], hole[3], 30)
                rim0, rim1 = on_screen(0, 0, 0), on_screen(e, e, 0)
                clear_in_data = drawn_in_hole = grid = hole_pixels = data_pixels = 0
                for py in range(y0, y0 + 2 * h // 3):
                    for px in range(x0, x0 + w):
                        r, g, b = shot.pixel(px, py)
                        in_hole = (inner[0][0] + 6 < px < inner[1][0] - 6
                                   and inner[0][1] + 6 < py < inner[1][1] - 6)
                        near_hole = (outer[0][0] - 6 < px < outer[1][0] + 6
                                     and outer[0][1] - 6 < py < outer[1][1] + 6)
                        in_map = (rim0[0] + 6 < px < rim1[0] - 6 and rim0[1] + 6 < py < rim1[1] - 6)
                        if in_hole:
                            hole_pixels += 1
                            if is_grid_green(r, g, b):
                                grid += 1
                            elif lit(r, g, b):
                                drawn_in_hole += 1
                        elif in_map and not near_hole:
                            data_pixels += 1
                            clear_in_data += not lit(r, g, b)
                self.assertGreater(hole_pixels, 5000)
                self.assertGreater(data_pixels, 50000)
                self.assertEqual(drawn_in_hole, 0, "terrain drawn inside the hole")
                self.assertGreater(grid, 100, "no grid seen through the hole")
                self.assertEqual(clear_in_data, 0, "the clear colour inside the data")
                self.close_between()
