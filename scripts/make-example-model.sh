#!/bin/sh
# make-example-model.sh - the example elevation model that comes with tarvok-import,
# examples/dem.tif, made here (no downloaded data): make_terrain's fractal landscape, 769 x 769
# 16-bit samples, put by GDAL's own tools on 20 m cells of UTM zone 33 north (a made-up place
# in the eastern Alps) as heights from 400 to 2200 m, a deflated GeoTIFF of about 330 KB.
#     scripts/make-example-model.sh build/linux/tools/terrain/make_terrain examples/dem.tif
# It needs GDAL's command-line tools (Debian: gdal-bin); Debian 12's GDAL 3.6 gives the
# committed file byte for byte.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 MAKE_TERRAIN OUT.tif" >&2; exit 2; }
make_terrain=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_terrain" "$work/heights.raw" - 769 0 7 16 >/dev/null
# The raw samples as GDAL reads them, placed; make_terrain's heights 12 to 150 (stored times
# 256) become 400 to 2200 m.
cat > "$work/heights.vrt" <<'VRT'
<VRTDataset rasterXSize="769" rasterYSize="769">
  <SRS>EPSG:32633</SRS>
  <GeoTransform>440000, 20, 0, 5190000, 0, -20</GeoTransform>
  <VRTRasterBand dataType="UInt16" band="1" subClass="VRTRawRasterBand">
    <SourceFilename relativeToVRT="1">heights.raw</SourceFilename>
    <ByteOrder>LSB</ByteOrder>
  </VRTRasterBand>
</VRTDataset>
VRT
gdal_translate -q -ot Int16 -scale 3072 38400 400 2200 -co COMPRESS=DEFLATE -co PREDICTOR=2 \
    -co ZLEVEL=9 -a_nodata -32768 "$work/heights.vrt" "$work/dem.tif"
mv "$work/dem.tif" "$out"
