// bitmap_font.h - the 95 printable ASCII glyphs as display lists over one font texture, and
// short formatted texts drawn with them, added over the finished frame.
#pragma once

#include "base/opengl.h"

class Texture;

// Lets GCC and clang check the formats and their arguments; other compilers go without.
#if defined(__GNUC__)
#define TARVOK_PRINTF_LIKE(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define TARVOK_PRINTF_LIKE(formatIndex, firstArgument)
#endif

class BitmapFont {
public:
    BitmapFont() = default;
    // Deletes the texture object, and with it the OpenGL texture when a context is current.
    // The display lists go with the rendering context.
    ~BitmapFont();

    // The font owns its texture object; a copy would delete it twice.
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Loads the font image at path (16 x 8 cells, codes 32 to 126 from the top-left cell on)
    // and records one display list per glyph: a glyphWidth x glyphHeight textured quad, then
    // the pen moved glyphWidth to the right. An image that cannot be read still gets its
    // lists, drawn with texture name 0. Needs a current rendering context.
    void build(const char* path, int glyphWidth, int glyphHeight);

    // Formats like printf (at most 255 characters; the rest is cut) and draws the text with
    // its bottom-left corner at (x, y) of an 800 x 600 screen stretched over the viewport,
    // added to the frame with depth testing off. A null format draws nothing. The GL state it
    // changes and leaves is recorded in docs/ARCHITECTURE.md.
    void print(int x, int y, const char* format, ...) TARVOK_PRINTF_LIKE(4, 5);

    // Draws like print in a screenWidth x screenHeight virtual screen; it keeps the texture
    // binding (docs/ARCHITECTURE.md).
    void printInScreen(int x, int y, int screenWidth, int screenHeight, const char* format, ...)
        TARVOK_PRINTF_LIKE(6, 7);

    // Deletes the 95 glyph lists.
    void deleteLists();

    GLuint listBase = 0;  // the first of 95 consecutive list names, code 32 first
    Texture* texture = nullptr;
    GLuint textureName = 0;  // as createTexture returned it: 0 when the image was not read
};
