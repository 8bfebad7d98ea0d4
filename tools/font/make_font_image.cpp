// make_font_image.cpp - renders the printable ASCII glyphs of a TrueType font into the
// viewer's font image: 16 x 8 cells, light glyphs on black, a run-length-encoded TGA.
//
//   make_font_image FONT.ttf OUTPUT.tga
//
// Cell i (character code 32 + i) is column i mod 16 of row i / 16, row 0 at the top of the
// picture. The viewer's reader keeps rows in file order and makes the first one t = 0, so the
// file stores the bottom row first, as a TGA with zero origin fields does anyway.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "tga_writer.h"
#include "tool_command_line.h"

namespace {

const int columns = 16;
const int rows = 8;
const int cellSize = 32;
const int imageWidth = columns * cellSize;
const int imageHeight = rows * cellSize;
const int firstCode = 32;
const int lastCode = 126;
// Black kept around every glyph: linear filtering at a cell's edge then reads only black
// from the neighbour cell, so no glyph bleeds into the next one on screen.
const int margin = 2;
// The name it was started by, for its messages.
const char* programName = "make_font_image";
// The glyphs are drawn into square cells; at the font's own proportions a monospaced glyph
// fills little more than half its cell and a text looks spaced out. Rendering somewhat wider
// than tall closes the gaps without distorting the shapes too much.
const int pixelWidth = 36;
const int pixelHeight = 27;

struct InkBox {
    int top = 0;     // rows above the baseline
    int bottom = 0;  // rows below the baseline
    int left = 0;    // from the pen position
    int right = 0;
};

bool loadGlyph(FT_Face face, int code) {
    const FT_Error error = FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER);
    if (error != 0) {
        std::fprintf(stderr, "%s: glyph %d cannot be rendered (FreeType %d)\n", programName,
                     code, error);
        return false;
    }
    if (face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        std::fprintf(stderr, "%s: glyph %d is not a grey-level bitmap\n", programName, code);
        return false;
    }
    return true;
}

// The union of all glyphs' ink, so that every glyph shares one baseline and one pen position.
bool measure(FT_Face face, InkBox& box) {
    for (int code = firstCode; code <= lastCode; ++code) {
        if (!loadGlyph(face, code)) return false;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->bitmap.rows == 0 || slot->bitmap.width == 0) continue;
        box.top = std::max(box.top, slot->bitmap_top);
        box.bottom = std::max(box.bottom, static_cast<int>(slot->bitmap.rows) - slot->bitmap_top);
        box.left = std::min(box.left, slot->bitmap_left);
        box.right = std::max(box.right,
                             slot->bitmap_left + static_cast<int>(slot->bitmap.width));
    }
    return true;
}

// Grey levels, row 0 at the top of the picture.
bool render(FT_Face face, const InkBox& box, std::vector<uint8_t>& grey) {
    const int inner = cellSize - 2 * margin;
    const int inkWidth = box.right - box.left;
    const int inkHeight = box.top + box.bottom;
    if (inkWidth > inner || inkHeight > inner) {
        std::fprintf(stderr, "%s: the glyphs need %d x %d pixels, a cell holds %d\n", programName,
                     inkWidth, inkHeight, inner);
        return false;
    }
    const int penX = margin + (inner - inkWidth) / 2 - box.left;
    const int baseline = margin + (inner - inkHeight) / 2 + box.top;
    grey.assign(static_cast<size_t>(imageWidth) * imageHeight, 0);
    for (int code = firstCode; code <= lastCode; ++code) {
        if (!loadGlyph(face, code)) return false;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int index = code - firstCode;
        const int cellX = (index % columns) * cellSize;
        const int cellY = (index / columns) * cellSize;
        const int x0 = cellX + penX + slot->bitmap_left;
        const int y0 = cellY + baseline - slot->bitmap_top;
        for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                grey[static_cast<size_t>(y0 + y) * imageWidth + static_cast<size_t>(x0 + x)] =
                    source[x];
            }
        }
    }
    return true;
}

// B, G, R of each grey level, the bottom row first.
std::vector<uint8_t> pixelsOf(const std::vector<uint8_t>& grey) {
    std::vector<uint8_t> pixels;
    pixels.reserve(3 * grey.size());
    for (int y = imageHeight - 1; y >= 0; --y) {
        const uint8_t* row = &grey[static_cast<size_t>(y) * imageWidth];
        for (int x = 0; x < imageWidth; ++x) pixels.insert(pixels.end(), {row[x], row[x], row[x]});
    }
    return pixels;
}


const char* const synopsis = "FONT.ttf OUTPUT.tga";
const char* const description =
    "Renders the printable ASCII glyphs (codes 32 to 126) of a TrueType or OpenType font\n"
    "into the Tarvok viewer's font image: 16 x 8 cells of 32 x 32 pixels, light glyphs on\n"
    "black, a run-length-encoded 24-bit TGA. The viewer reads it as ";
const char* const options =
    ".\n"
    "\n"
    "  -h, --help    this text\n"
    "  --version     the version\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string help = std::string(description) + fontImagePath + options;
    const int answered = answerToolOptions(argc, argv, synopsis, help.c_str());
    if (answered >= 0) return answered;
    const std::string name = toolName(argv[0]);
    programName = name.c_str();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s (%s --help tells more)\n", name.c_str(), synopsis,
                     name.c_str());
        return 2;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "%s: FreeType does not start\n", name.c_str());
        return 1;
    }
    FT_Face face = nullptr;
    bool done = false;
    if (FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "%s: cannot open the font %s\n", name.c_str(), argv[1]);
    } else if (FT_Set_Pixel_Sizes(face, pixelWidth, pixelHeight) != 0) {
        std::fprintf(stderr, "%s: the font has no %d x %d size\n", name.c_str(), pixelWidth,
                     pixelHeight);
    } else {
        InkBox box;
        std::vector<uint8_t> grey;
        done = measure(face, box) && render(face, box, grey) &&
               writeWholeFile(name.c_str(), argv[2],
                              tgaFile(imageWidth, imageHeight, pixelsOf(grey),
                                      TgaStorage::runLength));
    }
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return done ? 0 : 1;
}
