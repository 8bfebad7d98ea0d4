// bitmap_font.cpp - glyph display lists cut from the font image, and texts drawn by one
// glCallLists in an orthographic overlay.
#include "text/bitmap_font.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "texture/texture.h"

namespace {

const GLsizei numGlyphs = 95;
const GLuint firstCode = 32;
const int cellColumns = 16;
const int cellRows = 8;

// 255 characters and the terminator.
const size_t textSize = 256;

// Cuts at the buffer's end; a format the library cannot apply leaves the text empty.
void formatText(char (&text)[textSize], const char* format, va_list arguments) {
    if (std::vsnprintf(text, textSize, format, arguments) < 0) {
        text[0] = '\0';
    }
}

// The glyphs take the current colour. Mesa 22 can go on drawing in a colour that a
// glPopAttrib has just replaced (the frame's grid pushes the colour, draws in green and pops
// it) while reporting the restored one, when no colour was ever set outside a push; sending
// the reported colour again, before any other state change, makes the two agree. Elsewhere
// this sets the colour to what it already is.
void resendCurrentColour() {
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glColor4fv(colour);
}

// Steps shared by both prints: a width x height orthographic screen, the pen at (x, y), and
// every character's list called at once; both matrices come back as they were.
void drawText(GLuint listBase, double width, double height, int x, int y, const char* text) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(x, y, 0.0);
    // Offset so that a character code names its own glyph's list; unsigned wrap-around is
    // meant when listBase is below 32.
    glListBase(listBase - firstCode);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace

BitmapFont::~BitmapFont() {
    delete texture;
}

void BitmapFont::build(const char* path, int glyphWidth, int glyphHeight) {
    if (texture != nullptr) {
        // The viewer builds its font once per rendering context, so a second build comes
        // with a new one (a second start-up in the same process), in which the old texture
        // name means nothing or names another owner's texture: only the record goes.
        texture->textureId = 0;
        delete texture;
    }
    texture = new Texture;
    textureName = createTexture(textureKindTga, path, texture);
    listBase = glGenLists(numGlyphs);
    glBindTexture(GL_TEXTURE_2D, textureName);
    for (GLsizei i = 0; i < numGlyphs; ++i) {
        // Exact in single precision: sixteenths and eighths.
        const float s0 = static_cast<float>(i % cellColumns) / cellColumns;
        const float s1 = s0 + 1.0f / cellColumns;
        const float t1 = 1.0f - static_cast<float>(i / cellColumns) / cellRows;
        const float t0 = t1 - 1.0f / cellRows;
        glNewList(listBase + static_cast<GLuint>(i), GL_COMPILE);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(s1, t1);
        glVertex2i(glyphWidth, glyphHeight);
        glTexCoord2f(s0, t1);
        glVertex2i(0, glyphHeight);
        glTexCoord2f(s1, t0);
        glVertex2i(glyphWidth, 0);
        glTexCoord2f(s0, t0);
        glVertex2i(0, 0);
        glEnd();
        glTranslated(glyphWidth, 0.0, 0.0);
        glEndList();
    }
}

void BitmapFont::print(int x, int y, const char* format, ...) {
    if (format == nullptr) return;
    char text[textSize];
    va_list arguments;
    va_start(arguments, format);
    formatText(text, format, arguments);
    va_end(arguments);

    resendCurrentColour();
    glPushAttrib(GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    // Additive: black texels leave the frame as it is, so the glyphs need no alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    drawText(listBase, 800.0, 600.0, x, y, text);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glPopAttrib();
}

void BitmapFont::printInScreen(int x, int y, int screenWidth, int screenHeight,
                               const char* format, ...) {
    if (format == nullptr) return;
    char text[textSize];
    va_list arguments;
    va_start(arguments, format);
    formatText(text, format, arguments);
    va_end(arguments);

    resendCurrentColour();
    glEnable(GL_TEXTURE_2D);
    glPushAttrib(GL_TEXTURE_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glDisable(GL_DEPTH_TEST);
    drawText(listBase, screenWidth, screenHeight, x, y, text);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glPopAttrib();
}

void BitmapFont::deleteLists() {
    glDeleteLists(listBase, numGlyphs);
}
