// texture_test.cpp - createTexture and the Texture lifetime on a real Mesa context.
#include "texture/texture.h"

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

GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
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

}  // namespace
