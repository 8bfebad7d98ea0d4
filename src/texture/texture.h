// texture.h - one OpenGL 2D texture made from a TGA file, and the image fields its reader fills.
#pragma once

#include <cstdint>

#include "app/opengl.h"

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
};

// Kind 1, a TGA file, is the only kind. Reads the image at path into texture, uploads it with
// linear filtering, frees the pixels and leaves the new texture bound to GL_TEXTURE_2D.
// Returns textureId, or 0 when no texture was made (the reader has said why; any other kind
// makes nothing and says nothing). Needs a current rendering context.
GLuint createTexture(int32_t kind, const char* path, Texture* texture);
