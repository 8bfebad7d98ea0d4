// texture.cpp - uploads a decoded TGA image as an OpenGL texture and owns its name.
#include "texture/texture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/platform/platform.h"
#include "texture/tga_reader.h"

namespace {

// glGetError hands back one recorded flag per call; a context that is gone may never run out.
const int maxErrorFlags = 16;

// Clears every recorded GL error flag and returns the first, or GL_NO_ERROR.
GLenum takeGlError() {
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < maxErrorFlags; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = error;
    }
    return first;
}

void showError(const char* text) { platformMessageBox(text, "ERROR"); }

bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// For value >= 1; doubling only while the result stays within value, so it cannot overflow.
int32_t largestPowerOfTwoUpTo(int32_t value) {
    int32_t power = 1;
    while (power <= value / 2) power *= 2;
    return power;
}

// A whole word of the extension string; a plain substring search would also match a longer
// name that begins with this one.
bool hasExtension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (list == nullptr) return false;
    const size_t length = strlen(name);
    for (const char* at = strstr(list, name); at != nullptr; at = strstr(at + length, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

int glMajorVersion() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) return 0;
    int major = 0;
    for (; *version >= '0' && *version <= '9' && major < 1000; ++version) {
        major = major * 10 + (*version - '0');
    }
    return major;
}

struct Limits {
    GLint maxSize;
    // Sides that are not powers of two: core from 2.0, an extension before.
    bool nonPowerOfTwo;
};

Limits queryLimits() {
    Limits limits;
    limits.maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.maxSize);
    limits.nonPowerOfTwo =
        glMajorVersion() >= 2 || hasExtension("GL_ARB_texture_non_power_of_two");
    return limits;
}

enum class Fit { takes, refuses, glError };

// Asks the proxy texture whether the GL would take a width x height image, without uploading.
// Sizes the GL cannot have are answered here first: a GL 1.1 raises GL_INVALID_VALUE for them
// even on the proxy instead of just leaving it empty.
Fit proxyFit(const Limits& limits, GLint components, GLenum format, int32_t width,
             int32_t height, GLenum& error) {
    if (width > limits.maxSize || height > limits.maxSize) return Fit::refuses;
    if (!limits.nonPowerOfTwo && !(isPowerOfTwo(width) && isPowerOfTwo(height))) {
        return Fit::refuses;
    }
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE,
                 nullptr);
    GLint proxyWidth = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxyWidth);
    error = takeGlError();
    if (error != GL_NO_ERROR) return Fit::glError;
    return proxyWidth != 0 ? Fit::takes : Fit::refuses;
}

// The size to upload, in width and height: the image's own when the GL takes it as it stands,
// otherwise the largest power-of-two size not above it that the GL takes (never larger: that
// would only invent texels, and the scaled copy then never needs more memory than the image).
// From the powers of two within the image, the longer side is halved until the GL takes the
// size: while a side is beyond the largest texture the longer one is, so that side comes down
// to the largest power of two within the limit first, and a size within it that the GL still
// refuses (a proxy that counts memory) goes on down the same way.
Fit fitSize(GLint components, GLenum format, int32_t& width, int32_t& height, GLenum& error) {
    const Limits limits = queryLimits();
    const Fit asItStands = proxyFit(limits, components, format, width, height, error);
    if (asItStands != Fit::refuses || limits.maxSize < 1) return asItStands;
    width = largestPowerOfTwoUpTo(width);
    height = largestPowerOfTwoUpTo(height);
    for (;;) {
        const Fit fit = proxyFit(limits, components, format, width, height, error);
        if (fit != Fit::refuses) return fit;
        if (width == 1 && height == 1) return Fit::refuses;
        // Halving the longer side keeps the picture's proportions as near as powers of two allow.
        if (width >= height) {
            width /= 2;
        } else {
            height /= 2;
        }
    }
}

// Replaces the image by its copy scaled to width x height.
bool scalePixels(Texture* texture, GLint components, int32_t width, int32_t height) {
    const uint64_t size = static_cast<uint64_t>(components) * static_cast<uint64_t>(width) *
                          static_cast<uint64_t>(height);
    if (size > SIZE_MAX) return false;
    unsigned char* scaled = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (scaled == nullptr) return false;
    if (gluScaleImage(texture->pixelFormat, texture->width, texture->height, GL_UNSIGNED_BYTE,
                      texture->pixels, width, height, GL_UNSIGNED_BYTE, scaled) != 0) {
        free(scaled);
        return false;
    }
    free(texture->pixels);
    texture->pixels = scaled;
    return true;
}

// Our buffers are tightly packed rows and nothing more: the caller's pixel store could make the
// GL or GLU read or write past them (row length, skips) or shear the rows (alignment 4 on an RGB
// row that is not a multiple of 4 bytes long).
void usePackedPixelStore() {
    const GLenum alignments[] = {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT};
    for (GLenum name : alignments) glPixelStorei(name, 1);
    const GLenum zeroes[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                             GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,  GL_PACK_ROW_LENGTH,
                             GL_PACK_SKIP_ROWS,    GL_PACK_SKIP_PIXELS,  GL_PACK_SWAP_BYTES,
                             GL_PACK_LSB_FIRST};
    for (GLenum name : zeroes) glPixelStorei(name, 0);
}

// Makes the GL texture from texture->pixels, scaled first when the GL cannot take the image as
// it stands. On failure says why (unless there is no context at all) and leaves no texture name
// behind and the binding as it was.
bool makeGlTexture(Texture* texture) {
    // Without a current context there is no GL to ask, and the start-up has already said why.
    if (glGetString(GL_VERSION) == nullptr) {
        takeGlError();
        return false;
    }
    const GLint components = texture->pixelFormat == GL_RGBA ? 4 : 3;
    const GLenum format = texture->pixelFormat;
    int32_t width = texture->width;
    int32_t height = texture->height;
    char text[160];
    GLenum error = GL_NO_ERROR;
    const Fit fit = fitSize(components, format, width, height, error);
    if (fit == Fit::refuses) {
        snprintf(text, sizeof text, "Texture too large for this OpenGL: %d x %d",
                 static_cast<int>(texture->width), static_cast<int>(texture->height));
        showError(text);
        return false;
    }
    if (fit == Fit::glError) {
        snprintf(text, sizeof text, "OpenGL refused texture: %d x %d (error 0x%04X)",
                 static_cast<int>(width), static_cast<int>(height), static_cast<unsigned>(error));
        showError(text);
        return false;
    }
    if ((width != texture->width || height != texture->height) &&
        !scalePixels(texture, components, width, height)) {
        snprintf(text, sizeof text, "Could not scale texture: %d x %d to %d x %d",
                 static_cast<int>(texture->width), static_cast<int>(texture->height),
                 static_cast<int>(width), static_cast<int>(height));
        showError(text);
        return false;
    }

    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    GLint gluError = 0;
    if (texture->mipmapped) {
        gluError = gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format,
                                     GL_UNSIGNED_BYTE, texture->pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE,
                     texture->pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    error = takeGlError();
    if (gluError != 0) error = static_cast<GLenum>(gluError);
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        snprintf(text, sizeof text, "OpenGL refused texture: %d x %d (error 0x%04X)",
                 static_cast<int>(width), static_cast<int>(height), static_cast<unsigned>(error));
        showError(text);
        return false;
    }
    texture->textureId = name;
    texture->width = width;
    texture->height = height;
    return true;
}

}  // namespace

void spreadIntoClearTexels(unsigned char* rgba, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width);
    const size_t count = w * static_cast<size_t>(height);
    // 1: holds a colour (data, or given one); 2: in the layer being coloured; 0: neither.
    std::vector<uint8_t> state(count, 0);
    for (size_t i = 0; i < count; ++i) state[i] = rgba[4 * i + 3] >= 128 ? 1 : 0;
    std::vector<size_t> layer;
    std::vector<size_t> next;
    const auto neighbours = [&](size_t i, auto visit) {
        const size_t x = i % w;
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (i >= w) visit(i - w);
        if (i + w < count) visit(i + w);
    };
    for (size_t i = 0; i < count; ++i) {
        if (state[i] != 0) continue;
        bool touches = false;
        neighbours(i, [&](size_t j) { touches = touches || state[j] == 1; });
        if (touches) {
            state[i] = 2;
            layer.push_back(i);
        }
    }
    while (!layer.empty()) {
        for (const size_t i : layer) {
            unsigned sum[3] = {0, 0, 0};
            unsigned n = 0;
            neighbours(i, [&](size_t j) {
                if (state[j] != 1) return;
                for (int c = 0; c < 3; ++c) sum[c] += rgba[4 * j + c];
                ++n;
            });
            for (int c = 0; c < 3; ++c) rgba[4 * i + c] = static_cast<unsigned char>(sum[c] / n);
        }
        next.clear();
        for (const size_t i : layer) state[i] = 1;
        for (const size_t i : layer) {
            neighbours(i, [&](size_t j) {
                if (state[j] != 0) return;
                state[j] = 2;
                next.push_back(j);
            });
        }
        layer.swap(next);
    }
}

Texture::Texture()
    : loaded(false),
      pixels(nullptr),
      bitsPerPixel(0),
      width(0),
      height(0),
      textureId(0),
      pixelFormat(0),
      mipmapped(false),
      colourClearTexels(false) {}

Texture::~Texture() {
    glDeleteTextures(1, &textureId);
}

GLuint createTexture(int32_t kind, const char* path, Texture* texture) {
    if (kind != textureKindTga || !loadTga(path, texture)) return 0;
    if (texture->colourClearTexels && texture->pixelFormat == GL_RGBA) {
        spreadIntoClearTexels(texture->pixels, texture->width, texture->height);
    }

    // Flags left by earlier calls are not this texture's: kept, they would refuse a sound one.
    takeGlError();
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    usePackedPixelStore();
    const bool made = makeGlTexture(texture);
    glPopClientAttrib();

    free(texture->pixels);
    texture->pixels = nullptr;
    if (!made) return 0;
    texture->loaded = true;
    return texture->textureId;
}
