#!/usr/bin/python3
"""readme-model.py - the elevation model of the imported-model picture in docs/importer.md,
made here (no downloaded data): a GeoTIFF of 1025 x 1025 samples of one arc-second
(about 22 x 32 km) around 46.6 N, a fractal mountain range with ridges from 600 to 2980 m and
a lake whose surface is no-data.

    /usr/bin/python3 scripts/readme-model.py OUT.tif

The picture is the viewer's first, unflown, of the scene the importer makes of it with its
defaults, in an 800 x 600 window:

    tarvok-import OUT.tif scene && cd scene && tarvok scene.txt

Debian's python3 has the GDAL bindings and numpy (python3-gdal, python3-numpy).
"""

import sys

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()

SIDE = 1025
ARC_SECOND = 1.0 / 3600.0
NO_DATA = -9999.0


def noise(rng, exponent, low_cut=0.0):
    """SIDE x SIDE fractal noise of unit deviation, its amplitude falling as the frequency to
    the power -exponent, the waves longer than 1 / low_cut damped."""
    fy = np.fft.fftfreq(SIDE)[:, None]
    fx = np.fft.rfftfreq(SIDE)[None, :]
    radius = np.sqrt(fy * fy + fx * fx)
    radius[0, 0] = 1.0
    amplitude = radius ** -exponent
    amplitude[0, 0] = 0.0
    if low_cut > 0.0:
        long = radius < low_cut
        amplitude[long] *= (radius[long] / low_cut) ** 4
    waves = (rng.standard_normal(amplitude.shape)
             + 1j * rng.standard_normal(amplitude.shape)) * amplitude
    surface = np.fft.irfft2(waves, s=(SIDE, SIDE))
    return surface / surface.std()


def mountains(seed=3):
    """Heights in metres: broad massifs, crests where a second noise crosses zero, and a
    little roughness that grows with height."""
    rng = np.random.default_rng(seed)
    base = noise(rng, 2.4)
    base = (base - base.min()) / np.ptp(base)
    crests = np.clip(1.0 - np.abs(noise(rng, 2.5, low_cut=0.003)) / 2.0, 0.0, 1.0) ** 2
    rough = noise(rng, 2.0)
    heights = base ** 1.3 * (0.5 + 0.5 * crests) + 0.02 * rough * base
    heights = (heights - heights.min()) / np.ptp(heights)
    return 480.0 + 2500.0 * heights


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    heights = mountains()
    heights[heights < 600.0] = NO_DATA  # the lake
    dataset = gdal.GetDriverByName("GTiff").Create(argv[0], SIDE, SIDE, 1, gdal.GDT_Float32)
    dataset.SetGeoTransform([9.5, ARC_SECOND, 0.0, 46.5 + SIDE * ARC_SECOND / 2, 0.0,
                             -ARC_SECOND])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    dataset.SetProjection(srs.ExportToWkt())
    band = dataset.GetRasterBand(1)
    band.SetNoDataValue(NO_DATA)
    band.SetUnitType("m")
    band.WriteArray(heights.astype(np.float32))
    dataset = None


if __name__ == "__main__":
    main(sys.argv[1:])
