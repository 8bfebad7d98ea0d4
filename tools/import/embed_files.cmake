# Writes OUTPUT, a C++ source defining fontFiles from FONT and LICENSE (cmake -P), each named
# by its path in a scene folder: FONT_PATH and LICENSE_PATH.
function(tarvok_bytes file name)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  set(${name}_bytes "${bytes}" PARENT_SCOPE)
  set(${name}_size ${size} PARENT_SCOPE)
endfunction()
tarvok_bytes(${FONT} font)
tarvok_bytes(${LICENSE} licence)
file(WRITE ${OUTPUT} "// Made by embed_files.cmake from the demo's font files; not edited.
#include \"embedded_files.h\"

namespace {
const unsigned char fontImage[] = {
${font_bytes}};
const unsigned char fontLicence[] = {
${licence_bytes}};
}  // namespace

const EmbeddedFile fontFiles[2] = {
    {\"${FONT_PATH}\", fontImage, ${font_size}},
    {\"${LICENSE_PATH}\", fontLicence, ${licence_size}},
};
")
