// texture.h - one OpenGL 2D texture made from a TGA file, and the image fields its reader fills.
#pragma once

#include <cstdint>

#include "base/opengl.h"

class Texture {
public:
    Texture();
    // Deletes textureId; with no current context (at process exit) the call has no effect.
    ~Texture();

    // Copies would delete the same OpenGL texture twice.
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    bool loaded;
    // From malloc, between reading and upload only; null otherwise.
    unsigned char* pixels;
    int32_t bitsPerPixel;
    int32_t width;
    int32_t height;
    GLuint textureId;
    GLenum pixelFormat;
    // Asks createTexture for a mipmap chain; false unless a caller sets it.
    bool mipmapped;
    // Asks createTexture to give the texels of alpha below 128 of a 32-bit image the colour of
    // the nearest ones above (spreadIntoClearTexels), for an alpha test that cuts them out:
    // filtered across the cut, the edge then shows the data's colour and none of what the
    // clear texels held. False unless a caller sets it.
    bool colourClearTexels;
};

// Gives every texel of alpha below 128 in `rgba` (width x height texels, 4 bytes each) the
// colour of the texels of alpha 128 or more nearest to it (the mean of its neighbours a step
// nearer them), layer by layer outwards; alpha stays as it is. An image with no such texel
// is left alone.
void spreadIntoClearTexels(unsigned char* rgba, int32_t width, int32_t height);

// The image kinds createTexture reads: a TGA file is the only one. Callers pass the name, so
// that a second kind is added here and nowhere else.
constexpr int32_t textureKindTga = 1;

// Reads the image at path into texture, uploads it with linear filtering, frees the pixels
// and leaves the new texture bound to GL_TEXTURE_2D.
// An image the GL cannot take as it stands (too large, or sides that are not powers of two
// where the GL has no such textures) is first scaled to the largest power-of-two size, not
// above its own, that the GL takes; width and height then hold that size.
// Returns textureId, or 0 when no texture was made: the reader, or an "ERROR" box when the GL
// refuses the image, has said why (any kind but textureKindTga makes nothing and says
// nothing); the texture is then left as for an unreadable file, with no GL name made and the
// binding unchanged.
// Needs a current rendering context.
GLuint createTexture(int32_t kind, const char* path, Texture* texture);
