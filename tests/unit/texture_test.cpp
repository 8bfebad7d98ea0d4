// texture_test.cpp - createTexture and the Texture lifetime on a real Mesa context.
#include "texture/texture.h"

#include <cstring>
#include <vector>

#include "app/platform/platform.h"
#include "test_support.h"
#include "tga_fixtures.h"

namespace {

using testplatform::messageBoxes;
using tgafixtures::bytes;
using tgafixtures::header;

class TextureTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
    }
};

GLint levelParameter(GLint level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

GLint textureParameter(GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The base level as the given format, rows packed without gaps.
std::string levelZero(GLenum format, int width, int height, int components) {
    std::string out(static_cast<size_t>(width * height * components), '\0');
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, &out[0]);
    return out;
}

struct UploadCase {
    const char* name;
    std::string file;
    int width, height;
    GLenum format;
    int components;
    std::string pixels;
};

// 3 x 2 at 24 bits has 9-byte rows: read at the default 4-byte alignment it would shear.
TEST_F(TextureTest, UploadsTheDecodedImageWithLinearFilters) {
    const UploadCase cases[] = {
        {"24 bits", header(2, 3, 2, 24) + bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                 15, 16, 17, 18}),
         3, 2, GL_RGB, 3,
         bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16})},
        {"32 bits", header(10, 2, 2, 32) + bytes({1, 1, 2, 3, 0, 4, 5, 6, 128, 129, 7, 8, 9, 255}),
         2, 2, GL_RGBA, 4, bytes({3, 2, 1, 0, 6, 5, 4, 128, 9, 8, 7, 255, 9, 8, 7, 255})},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("image.tga", c.file);
        Texture texture;
        const GLuint name = createTexture(1, "image.tga", &texture);

        EXPECT_NE(name, 0u);
        EXPECT_EQ(name, texture.textureId);
        EXPECT_TRUE(texture.loaded);
        EXPECT_EQ(texture.pixels, nullptr);
        EXPECT_TRUE(messageBoxes().empty());
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), c.height);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.components);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_ALPHA_SIZE) > 0, c.components == 4);
        EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), 0) << "only the base level is made";
        EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(levelZero(c.format, c.width, c.height, c.components), c.pixels);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4) << "the caller's unpack state is restored";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, MissingFileMakesNoTexture) {
    Texture texture;
    EXPECT_EQ(createTexture(1, "missing.tga", &texture), 0u);
    EXPECT_FALSE(texture.loaded);
    EXPECT_EQ(texture.textureId, 0u);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].text, "Could not open texture file");
    EXPECT_EQ(messageBoxes()[0].caption, "ERROR");
    EXPECT_EQ(messageBoxes()[1].text, "missing.tga");
    EXPECT_EQ(messageBoxes()[1].caption, "ERROR");
}

TEST_F(TextureTest, UnknownKindMakesNoTextureAndSaysNothing) {
    writeFile("image.tga", header(2, 1, 1, 24) + bytes({1, 2, 3}));
    Texture texture;
    EXPECT_EQ(createTexture(2, "image.tga", &texture), 0u);
    EXPECT_FALSE(texture.loaded);
    EXPECT_EQ(texture.pixels, nullptr);
    EXPECT_TRUE(messageBoxes().empty());
}

TEST_F(TextureTest, DestructorDeletesTheTexture) {
    writeFile("image.tga", header(2, 1, 1, 24) + bytes({1, 2, 3}));
    GLuint name = 0;
    {
        Texture texture;
        name = createTexture(1, "image.tga", &texture);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(glIsTexture(name), GL_TRUE);
    }
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    {
        Texture failed;
        EXPECT_EQ(createTexture(1, "missing.tga", &failed), 0u);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "deleting name 0 is ignored";
}

TEST_F(TextureTest, MipmappedTextureGetsTheWholeChain) {
    writeFile("image.tga", header(10, 4, 2, 24) + bytes({135, 10, 20, 30}));
    Texture texture;
    texture.mipmapped = true;
    ASSERT_NE(createTexture(1, "image.tga", &texture), 0u);
    EXPECT_EQ(texture.pixels, nullptr);
    EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(2, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(levelParameter(2, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(levelZero(GL_RGB, 4, 2, 3), tgafixtures::bytes({30, 20, 10, 30, 20, 10, 30, 20, 10,
                                                              30, 20, 10, 30, 20, 10, 30, 20, 10,
                                                              30, 20, 10, 30, 20, 10}));
}

// The cases where the GL cannot take an image as it stands. They hold on any GL, so ctest also
// runs them with non-power-of-two textures switched off in Mesa (tests/CMakeLists.txt).
class TextureFitTest : public TextureTest {};

struct Rgba {
    int r, g, b, a;
};

// An uncompressed TGA of width x height pixels coloured by colourAt(x, y), and the bytes the
// reader makes of it (R, G, B[, A], rows in file order).
struct Image {
    std::string file;
    std::string pixels;
};

template <typename ColourAt>
Image makeImage(int width, int height, int bitsPerPixel, ColourAt colourAt) {
    Image image{header(2, width, height, bitsPerPixel), std::string()};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colourAt(x, y);
            image.file += bytes({c.b, c.g, c.r});
            image.pixels += bytes({c.r, c.g, c.b});
            if (bitsPerPixel == 32) {
                image.file += bytes({c.a});
                image.pixels += bytes({c.a});
            }
        }
    }
    return image;
}

std::string repeated(Rgba c, int components, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += components == 4 ? bytes({c.r, c.g, c.b, c.a}) : bytes({c.r, c.g, c.b});
    }
    return out;
}

int largestPowerOfTwoUpTo(int value) {
    int power = 1;
    while (power <= value / 2) power *= 2;
    return power;
}

// Asked of the GL itself, apart from the code under test: whether a real 3 x 3 upload fails.
bool glRefusesNonPowerOfTwo() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const unsigned char pixels[27] = {};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const bool refused = glGetError() != GL_NO_ERROR || levelParameter(0, GL_TEXTURE_WIDTH) != 3;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    return refused;
}

bool nonPowerOfTwoSwitchedOff() {
    const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    return override != nullptr && std::strstr(override, "-GL_ARB_texture_non_power_of_two");
}

// 16385 x 1 on llvmpipe, whose largest texture is 16384: uploaded as it stands, the GL answers
// GL_INVALID_VALUE and leaves level 0 empty, and the terrain would draw white.
TEST_F(TextureFitTest, ImageBeyondTheLargestSizeIsScaledToAPowerOfTwo) {
    const int maxSize = integer(GL_MAX_TEXTURE_SIZE);
    if (maxSize >= 65535) GTEST_SKIP() << "this GL takes every width a TGA file can hold";
    const int scaledWidth = largestPowerOfTwoUpTo(maxSize);
    const Rgba left{200, 40, 10, 255}, right{5, 90, 250, 255};
    const struct {
        int height, scaledHeight;
    } cases[] = {{1, 1}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        testplatform::reset();
        ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
        const int width = maxSize + 1;
        const Image image = makeImage(width, c.height, 24, [&](int x, int) {
            return x < width / 2 ? left : right;
        });
        writeFile("wide.tga", image.file);
        Texture texture;
        const GLuint name = createTexture(1, "wide.tga", &texture);

        ASSERT_NE(name, 0u);
        EXPECT_TRUE(texture.loaded);
        EXPECT_EQ(texture.pixels, nullptr);
        EXPECT_TRUE(messageBoxes().empty());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
        ASSERT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), scaledWidth);
        ASSERT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), c.scaledHeight);
        EXPECT_EQ(texture.width, scaledWidth);
        EXPECT_EQ(texture.height, c.scaledHeight);
        const std::string texels = levelZero(GL_RGB, scaledWidth, c.scaledHeight, 3);
        const size_t row = static_cast<size_t>(scaledWidth) * 3;
        for (int y = 0; y < c.scaledHeight; ++y) {
            EXPECT_EQ(texels.substr(y * row, 3), repeated(left, 3, 1)) << "row " << y;
            EXPECT_EQ(texels.substr(y * row + row - 3, 3), repeated(right, 3, 1)) << "row " << y;
        }
    }
}

// More than twice the largest size: the longer side is halved until the GL takes it, down to
// the largest power of two within the limit, the other side kept at its own power of two.
TEST_F(TextureFitTest, ImageBeyondTwiceTheLargestSizeIsHalvedAlongItsLongerSide) {
    const int maxSize = integer(GL_MAX_TEXTURE_SIZE);
    if (2 * maxSize + 1 > 65535) GTEST_SKIP() << "a TGA file holds no image twice this GL's size";
    const int limit = largestPowerOfTwoUpTo(maxSize);
    const Rgba first{200, 40, 10, 255}, last{5, 90, 250, 255};
    const struct {
        const char* name;
        int width, height, scaledWidth, scaledHeight;
    } cases[] = {
        {"wide", 2 * maxSize + 1, 3, limit, 2},
        {"tall", 3, 2 * maxSize + 1, 2, limit},
        {"the widest a TGA file holds", 65535, 1, limit, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
        // The first half of the image in one colour, the second in the other, along its length.
        const bool wide = c.width > c.height;
        const Image image = makeImage(c.width, c.height, 24, [&](int x, int y) {
            return (wide ? x < c.width / 2 : y < c.height / 2) ? first : last;
        });
        writeFile("long.tga", image.file);
        Texture texture;
        ASSERT_NE(createTexture(1, "long.tga", &texture), 0u);
        EXPECT_TRUE(messageBoxes().empty());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), c.scaledWidth);
        ASSERT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), c.scaledHeight);
        EXPECT_EQ(texture.width, c.scaledWidth);
        EXPECT_EQ(texture.height, c.scaledHeight);
        const std::string texels = levelZero(GL_RGB, c.scaledWidth, c.scaledHeight, 3);
        EXPECT_EQ(texels.substr(0, 3), repeated(first, 3, 1));
        EXPECT_EQ(texels.substr(texels.size() - 3), repeated(last, 3, 1));
    }
}

// Where the GL has non-power-of-two textures every image here goes up as it is, byte for byte;
// where it has not (an OpenGL 1.1 such as Windows' own) the odd ones are scaled down to powers
// of two, rows still in file order, instead of being refused and drawn white.
TEST_F(TextureFitTest, NonPowerOfTwoImageIsScaledOnlyWhereTheGlRefusesIt) {
    const bool refuses = glRefusesNonPowerOfTwo();
    if (nonPowerOfTwoSwitchedOff()) {
        ASSERT_TRUE(refuses) << "MESA_EXTENSION_OVERRIDE no longer makes Mesa refuse 3 x 3";
    }
    const Rgba grey{10, 20, 30, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const Rgba seeThrough{1, 2, 3, 77};
    const struct {
        const char* name;
        Image image;
        int width, height, components;
        int scaledWidth, scaledHeight;
        std::string scaled;
    } cases[] = {
        {"3 x 3", makeImage(3, 3, 24, [&](int, int) { return grey; }), 3, 3, 3, 2, 2,
         repeated(grey, 3, 4)},
        {"1 x 6, red rows over blue rows",
         makeImage(1, 6, 24, [&](int, int y) { return y < 3 ? red : blue; }), 1, 6, 3, 1, 4,
         repeated(red, 3, 2) + repeated(blue, 3, 2)},
        {"6 x 2 with alpha", makeImage(6, 2, 32, [&](int, int) { return seeThrough; }), 6, 2, 4,
         4, 2, repeated(seeThrough, 4, 8)},
        {"4 x 2, every pixel its own",
         makeImage(4, 2, 24, [](int x, int y) { return Rgba{x * 60, y * 200, 7 + x + y, 255}; }),
         4, 2, 3, 4, 2, std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("image.tga", c.image.file);
        Texture texture;
        ASSERT_NE(createTexture(1, "image.tga", &texture), 0u);
        EXPECT_TRUE(texture.loaded);
        EXPECT_TRUE(messageBoxes().empty());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        const bool scaled = refuses && (c.width != c.scaledWidth || c.height != c.scaledHeight);
        const int width = scaled ? c.scaledWidth : c.width;
        const int height = scaled ? c.scaledHeight : c.height;
        ASSERT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), width);
        ASSERT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), height);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.components);
        const GLenum format = c.components == 4 ? GL_RGBA : GL_RGB;
        EXPECT_EQ(levelZero(format, width, height, c.components),
                  scaled ? c.scaled : c.image.pixels);
    }
}

// A GL the image fits can still refuse the upload. Here a pixel unpack buffer left bound makes
// the image pointer an offset far past its end; a buffer too small even for the proxy's offset 0
// makes the proxy itself fail. Either way the box says so, and the texture is left as for an
// unreadable file: no name kept, the previous binding back, so the terrain is drawn green.
TEST_F(TextureFitTest, TextureTheGlRefusesIsLeftAsUnreadable) {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr || !std::strstr(extensions, "GL_ARB_pixel_buffer_object")) {
        GTEST_SKIP() << "no pixel unpack buffer to make the upload fail with";
    }
    auto genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(platformGetProcAddress("glGenBuffers"));
    auto bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(platformGetProcAddress("glBindBuffer"));
    auto bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(platformGetProcAddress("glBufferData"));
    auto deleteBuffers =
        reinterpret_cast<PFNGLDELETEBUFFERSPROC>(platformGetProcAddress("glDeleteBuffers"));
    ASSERT_TRUE(genBuffers && bindBuffer && bufferData && deleteBuffers);

    writeFile("image.tga", header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    const GLsizeiptr bufferSizes[] = {1, 4096};
    for (GLsizeiptr bufferSize : bufferSizes) {
        SCOPED_TRACE(bufferSize);
        testplatform::reset();
        ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
        GLuint previous = 0;
        glGenTextures(1, &previous);
        glBindTexture(GL_TEXTURE_2D, previous);
        GLuint buffer = 0;
        genBuffers(1, &buffer);
        bindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        bufferData(GL_PIXEL_UNPACK_BUFFER, bufferSize, nullptr, GL_STATIC_DRAW);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        Texture texture;
        EXPECT_EQ(createTexture(1, "image.tga", &texture), 0u);
        bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        deleteBuffers(1, &buffer);

        EXPECT_FALSE(texture.loaded);
        EXPECT_EQ(texture.textureId, 0u);
        EXPECT_EQ(texture.pixels, nullptr);
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].text, "OpenGL refused texture: 2 x 2 (error 0x0502)");
        EXPECT_EQ(messageBoxes()[0].caption, "ERROR");
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(previous));
        for (GLuint name = 1; name <= 64; ++name) {
            if (name != previous) {
                EXPECT_EQ(glIsTexture(name), GL_FALSE) << "leaked name " << name;
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(SpreadIntoClearTexelsTest, ClearTexelsTakeTheNearestDataColourAndKeepTheirAlpha) {
    // Rows of texels: R, G, B, A. The clear ones' colour is what the test writes, 9.
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {"a row: each clear texel the colour of the data next to it, layer by layer",
         4, 1,
         {200, 10, 20, 255, 9, 9, 9, 0, 9, 9, 9, 127, 9, 9, 9, 0},
         {200, 10, 20, 255, 200, 10, 20, 0, 200, 10, 20, 127, 200, 10, 20, 0}},
        {"between two data texels: their mean; alpha 128 is data",
         3, 1,
         {100, 0, 50, 128, 9, 9, 9, 0, 200, 100, 50, 255},
         {100, 0, 50, 128, 150, 50, 50, 0, 200, 100, 50, 255}},
        {"a column: neighbours above and below count",
         1, 3,
         {9, 9, 9, 0, 40, 50, 60, 200, 9, 9, 9, 0},
         {40, 50, 60, 0, 40, 50, 60, 200, 40, 50, 60, 0}},
        {"no data at all: left alone",
         2, 1,
         {9, 9, 9, 0, 8, 8, 8, 3},
         {9, 9, 9, 0, 8, 8, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> texels(c.in.begin(), c.in.end());
        spreadIntoClearTexels(texels.data(), c.width, c.height);
        EXPECT_EQ(std::vector<int>(texels.begin(), texels.end()), c.out);
    }
}

}  // namespace
