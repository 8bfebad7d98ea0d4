// texture.cpp - uploads a decoded TGA image as an OpenGL texture and owns its name.
#include "texture/texture.h"

#include <cstdlib>

#include "texture/tga_reader.h"

namespace {

const int32_t kindTga = 1;

}  // namespace

Texture::Texture()
    : loaded(false),
      pixels(nullptr),
      bitsPerPixel(0),
      width(0),
      height(0),
      textureId(0),
      pixelFormat(0),
      mipmapped(false) {}

Texture::~Texture() {
    glDeleteTextures(1, &textureId);
}

GLuint createTexture(int32_t kind, const char* path, Texture* texture) {
    if (kind != kindTga || !loadTga(path, texture)) return 0;

    glGenTextures(1, &texture->textureId);
    glBindTexture(GL_TEXTURE_2D, texture->textureId);
    const GLint components = texture->pixelFormat == GL_RGBA ? 4 : 3;
    // The rows are packed without gaps; at the default 4-byte unpack alignment OpenGL would
    // read past the end of an RGB image whose row length is not a multiple of 4.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture->mipmapped) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, texture->width, texture->height,
                          texture->pixelFormat, GL_UNSIGNED_BYTE, texture->pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, components, texture->width, texture->height, 0,
                     texture->pixelFormat, GL_UNSIGNED_BYTE, texture->pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glPopClientAttrib();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    free(texture->pixels);
    texture->pixels = nullptr;
    texture->loaded = true;
    return texture->textureId;
}
