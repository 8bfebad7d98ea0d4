// bitmap_font_test.cpp - glyph lists, texts and the state they leave, on a real Mesa context;
// and the shipped font image's layout.
#include "text/bitmap_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "texture/texture.h"
#include "texture/tga_reader.h"
#include "tga_fixtures.h"

namespace {

using testplatform::messageBoxes;

// A glyph's cell as the font image addresses it: column i mod 16, row i / 16 from t = 1 down.
struct Cell {
    float s0, s1, t0, t1;
};

Cell cellOf(int code) {
    const int i = code - 32;
    const float s0 = static_cast<float>(i % 16) / 16.0f;
    const float t1 = 1.0f - static_cast<float>(i / 16) / 8.0f;
    return {s0, s0 + 0.0625f, t1 - 0.125f, t1};
}

// The colour the fixture image gives glyph i's whole cell; the space is black, as in a real
// font image, and the unused cells are white so that a wrong cell shows.
struct Rgb {
    int r, g, b;
};

Rgb fixtureColour(int i) {
    if (i == 0) return {0, 0, 0};
    if (i >= 95) return {255, 255, 255};
    return {i, 100, 200};
}

// 16 x 8 cells of 4 x 4 texels, each cell one colour; the file's first row is t = 0.
std::string fixtureImage() {
    const int width = 64, height = 32;
    std::string file = tgafixtures::header(2, width, height, 24);
    for (int row = 0; row < height; ++row) {
        const int cellRow = 7 - row / 4;
        for (int x = 0; x < width; ++x) {
            const Rgb colour = fixtureColour(cellRow * 16 + x / 4);
            file += tgafixtures::bytes({colour.b, colour.g, colour.r});
        }
    }
    return file;
}

// Window coordinates come back through the float transforms, a few ulps off; texture
// coordinates come back exact.
const float windowTolerance = 1e-3f;

struct Vertex {
    float x, y, s, t;
    bool operator==(const Vertex& other) const {
        return std::fabs(x - other.x) < windowTolerance &&
               std::fabs(y - other.y) < windowTolerance && s == other.s && t == other.t;
    }
};

std::ostream& operator<<(std::ostream& out, const Vertex& v) {
    return out << "(" << v.x << ", " << v.y << " | " << v.s << ", " << v.t << ")";
}

// The triangles' vertices, three per triangle, from GL_3D_COLOR_TEXTURE feedback.
std::vector<Vertex> trianglesOf(const std::vector<float>& feedback) {
    const size_t vertexSize = 3 + 4 + 4;
    std::vector<Vertex> vertices;
    size_t at = 0;
    while (at < feedback.size()) {
        EXPECT_EQ(feedback[at], static_cast<float>(GL_POLYGON_TOKEN));
        EXPECT_EQ(feedback[at + 1], 3.0f);
        if (feedback[at] != GL_POLYGON_TOKEN || feedback[at + 1] != 3.0f) return {};
        for (size_t v = 0; v < 3; ++v) {
            const float* f = &feedback[at + 2 + v * vertexSize];
            vertices.push_back({f[0], f[1], f[7], f[8]});
        }
        at += 2 + 3 * vertexSize;
    }
    return vertices;
}

// One glyph's quad as drawn: its window rectangle and its texture rectangle.
struct Quad {
    float x0, x1, y0, y1;
    Cell cell;
};

// Every pair of triangles as the quad it covers.
std::vector<Quad> quadsOf(const std::vector<float>& feedback) {
    const std::vector<Vertex> vertices = trianglesOf(feedback);
    EXPECT_EQ(vertices.size() % 6, 0u);
    std::vector<Quad> quads;
    for (size_t q = 0; q + 6 <= vertices.size(); q += 6) {
        Quad quad{1e9f, -1e9f, 1e9f, -1e9f, {1e9f, -1e9f, 1e9f, -1e9f}};
        for (size_t v = q; v < q + 6; ++v) {
            quad.x0 = std::min(quad.x0, vertices[v].x);
            quad.x1 = std::max(quad.x1, vertices[v].x);
            quad.y0 = std::min(quad.y0, vertices[v].y);
            quad.y1 = std::max(quad.y1, vertices[v].y);
            quad.cell.s0 = std::min(quad.cell.s0, vertices[v].s);
            quad.cell.s1 = std::max(quad.cell.s1, vertices[v].s);
            quad.cell.t0 = std::min(quad.cell.t0, vertices[v].t);
            quad.cell.t1 = std::max(quad.cell.t1, vertices[v].t);
        }
        quads.push_back(quad);
    }
    return quads;
}

void expectQuad(const Quad& quad, float x0, float y0, float width, float height, int code) {
    SCOPED_TRACE(testing::Message() << "glyph '" << static_cast<char>(code) << "'");
    EXPECT_NEAR(quad.x0, x0, windowTolerance);
    EXPECT_NEAR(quad.x1, x0 + width, windowTolerance);
    EXPECT_NEAR(quad.y0, y0, windowTolerance);
    EXPECT_NEAR(quad.y1, y0 + height, windowTolerance);
    const Cell cell = cellOf(code);
    EXPECT_EQ(quad.cell.s0, cell.s0);
    EXPECT_EQ(quad.cell.s1, cell.s1);
    EXPECT_EQ(quad.cell.t0, cell.t0);
    EXPECT_EQ(quad.cell.t1, cell.t1);
}

bool matricesEqual(const GlMatrix& a, const GlMatrix& b) {
    return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m));
}

class BitmapFontTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(800, 600));
        glViewport(0, 0, 800, 600);
        writeFile("font.tga", fixtureImage());
    }

    // Some drawing state of a scene, different from what print leaves behind.
    void setSceneProjection() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 4.0 / 3.0, 1.0, 500.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 255, 120, 0, 0, 0, 0, 1, 0);
    }
};

TEST_F(BitmapFontTest, BuildRecordsNinetyFiveConsecutiveListsWithoutDrawing) {
    BitmapFont font;
    const GlMatrix modelView = readMatrix(GL_MODELVIEW_MATRIX);
    const std::vector<float> drawn =
        feedbackOf(GL_3D_COLOR_TEXTURE, [&] { font.build("font.tga", 16, 16); });
    EXPECT_TRUE(drawn.empty()) << "the lists are compiled, not executed";
    EXPECT_TRUE(matricesEqual(readMatrix(GL_MODELVIEW_MATRIX), modelView))
        << "the pen moves only when a list is called";

    ASSERT_NE(font.listBase, 0u);
    for (GLuint i = 0; i < 95; ++i) {
        EXPECT_EQ(glIsList(font.listBase + i), GL_TRUE) << "list " << i;
    }
    EXPECT_EQ(glIsList(font.listBase + 95), GL_FALSE);

    ASSERT_NE(font.texture, nullptr);
    EXPECT_TRUE(font.texture->loaded);
    EXPECT_NE(font.textureName, 0u);
    EXPECT_EQ(font.textureName, font.texture->textureId);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(font.textureName));
    EXPECT_TRUE(messageBoxes().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BitmapFontTest, UnreadableImageStillGetsTheListsAndDrawsWithNameZero) {
    BitmapFont font;
    font.build("missing.tga", 16, 16);
    EXPECT_EQ(font.textureName, 0u);
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].text, "Could not open texture file");
    EXPECT_EQ(messageBoxes()[1].text, "missing.tga");
    for (GLuint i = 0; i < 95; ++i) {
        EXPECT_EQ(glIsList(font.listBase + i), GL_TRUE) << "list " << i;
    }
    const std::vector<Quad> quads =
        quadsOf(feedbackOf(GL_3D_COLOR_TEXTURE, [&] { font.print(10, 10, "Hi"); }));
    EXPECT_EQ(quads.size(), 2u);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
}

// Each list is one strip in the order (s1, t1) at (w, h), (s0, t1) at (0, h), (s1, t0) at
// (w, 0), (s0, t0) at (0, 0), then the pen moves w to the right. A glyph taller than wide
// shows a swapped width and height.
TEST_F(BitmapFontTest, GlyphListsDrawTheirCellAndMoveThePen) {
    BitmapFont font;
    font.build("font.tga", 12, 20);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // Codes 32 to 47 fill row 0, 48 starts row 1, 126 is column 14 of row 5.
    for (int code : {32, 47, 48, 65, 95, 126}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        glLoadIdentity();
        const std::vector<Vertex> vertices = trianglesOf(feedbackOf(
            GL_3D_COLOR_TEXTURE, [&] { glCallList(font.listBase + (code - 32)); }));
        const Cell c = cellOf(code);
        const Vertex v0{12, 20, c.s1, c.t1}, v1{0, 20, c.s0, c.t1}, v2{12, 0, c.s1, c.t0},
            v3{0, 0, c.s0, c.t0};
        EXPECT_EQ(vertices, (std::vector<Vertex>{v0, v1, v2, v2, v1, v3}));
        const GlMatrix pen = readMatrix(GL_MODELVIEW_MATRIX);
        EXPECT_EQ(pen.m[12], 12.0f);
        EXPECT_EQ(pen.m[13], 0.0f);
    }
    const Cell a = cellOf('A');
    EXPECT_EQ(a.s0, 1.0f / 16);
    EXPECT_EQ(a.t1, 0.75f);
}

// Whatever the viewport, the text lives in an 800 x 600 screen: a 1280 x 960 window shows it
// 1.6 times as large. Bytes without a glyph draw nothing and leave the pen where it is.
TEST_F(BitmapFontTest, PrintSendsOneQuadPerCharacterAlongTheLine) {
    BitmapFont font;
    font.build("font.tga", 16, 16);
    struct Case {
        int viewportWidth, viewportHeight;
        float scale;
        std::string expected;
        bool fps;  // "FPS %i" with 75, else a text with bytes outside the font
    };
    const Case cases[] = {
        {800, 600, 1.0f, "FPS 75", true},
        {1280, 960, 1.6f, "FPS 75", true},
        {400, 300, 0.5f, "FPS 75", true},
        {800, 600, 1.0f, "AB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewportWidth << "x" << c.viewportHeight << " "
                                        << c.expected);
        glViewport(0, 0, c.viewportWidth, c.viewportHeight);
        const std::vector<Quad> quads = quadsOf(feedbackOf(GL_3D_COLOR_TEXTURE, [&] {
            if (c.fps) {
                font.print(10, 10, "FPS %i", 75);
            } else {
                font.print(10, 10, "A\x7f\x1f%c%s", 0x80, "B");
            }
        }));
        ASSERT_EQ(quads.size(), c.expected.size());
        for (size_t k = 0; k < quads.size(); ++k) {
            expectQuad(quads[k], (10.0f + 16.0f * k) * c.scale, 10.0f * c.scale, 16.0f * c.scale,
                       16.0f * c.scale, c.expected[k]);
        }
    }
}

// Additive blending over whatever is drawn, depth testing off: a black texel (the space)
// leaves the frame unchanged.
TEST_F(BitmapFontTest, PrintAddsTheGlyphTexelsToTheFrame) {
    BitmapFont font;
    font.build("font.tga", 16, 16);
    glClearColor(0.0f, 0.2f, 0.0f, 1.0f);
    glClearDepth(0.0);  // nothing would pass a depth test
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    font.print(10, 10, "FPS %i", 75);

    auto pixel = [](int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Rgb{rgba[0], rgba[1], rgba[2]};
    };
    const std::string text = "FPS 75";
    for (size_t k = 0; k < text.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "glyph '" << text[k] << "'");
        const Rgb texel = fixtureColour(text[k] - 32);
        const Rgb seen = pixel(10 + 16 * static_cast<int>(k) + 8, 18);
        EXPECT_EQ(seen.r, texel.r);
        EXPECT_EQ(seen.g, std::min(255, 51 + texel.g));
        EXPECT_EQ(seen.b, texel.b);
    }
    for (const auto& outside : {std::pair<int, int>{5, 18}, {10 + 16 * 6 + 3, 18}, {40, 30}}) {
        const Rgb seen = pixel(outside.first, outside.second);
        EXPECT_EQ(seen.r, 0);
        EXPECT_EQ(seen.g, 51);
        EXPECT_EQ(seen.b, 0);
    }
}

// The glyphs take the current colour, also right after a glPopAttrib has restored it (the
// frame's grid pushes the colour, draws in green and pops it again) on a context whose colour
// was never set otherwise.
TEST_F(BitmapFontTest, GlyphsTakeTheColourThatAPopRestored) {
    const Rgb texel = fixtureColour('A' - 32);
    for (const bool inScreen : {false, true}) {
        SCOPED_TRACE(inScreen ? "printInScreen" : "print");
        testplatform::reset();
        ASSERT_TRUE(testplatform::makeOffscreenContext(800, 600));
        BitmapFont font;
        font.build("font.tga", 16, 16);
        glClear(GL_COLOR_BUFFER_BIT);
        glPushAttrib(GL_CURRENT_BIT);
        glColor3ub(0, 255, 0);
        glPopAttrib();
        if (inScreen) {
            font.printInScreen(10, 10, 800, 600, "A");
        } else {
            font.print(10, 10, "A");
        }
        unsigned char rgba[4] = {};
        glReadPixels(18, 18, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(rgba[0], texel.r);
        EXPECT_EQ(rgba[1], texel.g);
        EXPECT_EQ(rgba[2], texel.b);
    }
}

struct StateBefore {
    const char* name;
    bool lighting, depthTest, blend, texturing;
    GLenum matrixMode;
};

const StateBefore statesBefore[] = {
    {"all off, projection selected", false, false, false, false, GL_PROJECTION},
    {"all on", true, true, true, true, GL_MODELVIEW},
};

void applyState(const StateBefore& state, GLuint otherTexture) {
    auto set = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_LIGHTING, state.lighting);
    set(GL_DEPTH_TEST, state.depthTest);
    set(GL_BLEND, state.blend);
    set(GL_TEXTURE_2D, state.texturing);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindTexture(GL_TEXTURE_2D, otherTexture);
    glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
    glMatrixMode(state.matrixMode);
}

struct Saved {
    GlMatrix projection, modelView;
    GLfloat colour[4];
    GLint attribDepth, projectionDepth, modelViewDepth;
};

Saved save() {
    Saved saved{readMatrix(GL_PROJECTION_MATRIX), readMatrix(GL_MODELVIEW_MATRIX), {}, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, saved.colour);
    saved.attribDepth = integer(GL_ATTRIB_STACK_DEPTH);
    saved.projectionDepth = integer(GL_PROJECTION_STACK_DEPTH);
    saved.modelViewDepth = integer(GL_MODELVIEW_STACK_DEPTH);
    return saved;
}

void expectKept(const Saved& before) {
    const Saved after = save();
    EXPECT_TRUE(matricesEqual(after.projection, before.projection));
    EXPECT_TRUE(matricesEqual(after.modelView, before.modelView));
    EXPECT_TRUE(std::equal(std::begin(after.colour), std::end(after.colour),
                           std::begin(before.colour)));
    EXPECT_EQ(after.attribDepth, before.attribDepth);
    EXPECT_EQ(after.projectionDepth, before.projectionDepth);
    EXPECT_EQ(after.modelViewDepth, before.modelViewDepth);
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BitmapFontTest, PrintLeavesItsOwnStateAndKeepsMatricesAndColour) {
    BitmapFont font;
    font.build("font.tga", 16, 16);
    GLuint otherTexture = 0;
    glGenTextures(1, &otherTexture);
    for (const StateBefore& state : statesBefore) {
        SCOPED_TRACE(state.name);
        setSceneProjection();
        applyState(state, otherTexture);
        const Saved before = save();
        font.print(10, 10, "FPS %i", 75);
        expectKept(before);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(font.textureName));
        EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    }
    glDeleteTextures(1, &otherTexture);
}

TEST_F(BitmapFontTest, PrintInScreenDrawsInItsScreenAndRestoresTheBinding) {
    BitmapFont font;
    font.build("font.tga", 16, 16);
    GLuint otherTexture = 0;
    glGenTextures(1, &otherTexture);
    for (const StateBefore& state : statesBefore) {
        SCOPED_TRACE(state.name);
        setSceneProjection();
        applyState(state, otherTexture);
        const Saved before = save();
        // A 400 x 300 screen on an 800 x 600 viewport: twice the size.
        const std::vector<Quad> quads = quadsOf(feedbackOf(
            GL_3D_COLOR_TEXTURE, [&] { font.printInScreen(5, 0, 400, 300, "%s!", "A"); }));
        ASSERT_EQ(quads.size(), 2u);
        expectQuad(quads[0], 10.0f, 0.0f, 32.0f, 32.0f, 'A');
        expectQuad(quads[1], 42.0f, 0.0f, 32.0f, 32.0f, '!');
        expectKept(before);
        // The texture attributes include the 2D enable: their pop undoes the disable before
        // it and gives back the enable made before the push.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(otherTexture));
    }
    glDeleteTextures(1, &otherTexture);
}

TEST_F(BitmapFontTest, NullFormatDrawsNothingAndTouchesNoState) {
    BitmapFont font;
    font.build("font.tga", 16, 16);
    glBindTexture(GL_TEXTURE_2D, 0);
    applyState(statesBefore[0], 0);
    const char* none = nullptr;
    const std::vector<float> drawn = feedbackOf(GL_3D_COLOR_TEXTURE, [&] {
        font.print(10, 10, none);
        font.printInScreen(10, 10, 400, 300, none);
    });
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
}

#define LETTERS_26 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
#define LETTERS_300                                                                          \
    LETTERS_26 LETTERS_26 LETTERS_26 LETTERS_26 LETTERS_26 LETTERS_26 LETTERS_26 LETTERS_26 \
        LETTERS_26 LETTERS_26 LETTERS_26 "ABCDEFGHIJKLMN"

// The text holds at most 255 characters: longer ones are cut there, whether the length comes
// from an argument or from the format itself. Glyphs 2 pixels wide keep all 255 on screen, and
// each glyph's pixels show the fixture colour that names its cell.
TEST_F(BitmapFontTest, TextsLongerThan255CharactersAreCut) {
    BitmapFont font;
    font.build("font.tga", 2, 2);
    std::string letters;
    for (int i = 0; i < 300; ++i) letters += static_cast<char>('A' + i % 26);
    const std::string cut = letters.substr(0, 255);
    const std::string exactly255 = letters.substr(0, 255), just256 = letters.substr(0, 256);
    struct Case {
        const char* name;
        std::string expected;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"255 from an argument", exactly255, [&] { font.print(0, 0, "%s", exactly255.c_str()); }},
        {"256 from an argument", cut, [&] { font.print(0, 0, "%s", just256.c_str()); }},
        {"300 from an argument", cut, [&] { font.print(0, 0, "%s", letters.c_str()); }},
        {"300 in the format", cut, [&] { font.print(0, 0, LETTERS_300); }},
        {"300 in another screen", cut,
         [&] { font.printInScreen(0, 0, 800, 600, "%s", letters.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        c.draw();
        std::vector<unsigned char> row(800 * 4);
        glReadPixels(0, 0, 800, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        // Both pixels of a glyph show its cell's colour; the first black pair ends the text.
        std::string drawn;
        size_t uneven = 0;
        for (size_t x = 0; x + 1 < 800; x += 2) {
            const int red = row[4 * x];
            if (red == 0) break;
            drawn += static_cast<char>(32 + red);
            if (row[4 * (x + 1)] != red) ++uneven;
        }
        EXPECT_EQ(drawn, c.expected);
        EXPECT_EQ(uneven, 0u);
    }
}

TEST_F(BitmapFontTest, TextureAndListLifetimes) {
    GLuint name = 0, listBase = 0;
    {
        BitmapFont font;
        font.build("font.tga", 16, 16);
        name = font.textureName;
        listBase = font.listBase;
        ASSERT_EQ(glIsTexture(name), GL_TRUE);
    }
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_EQ(glIsList(listBase), GL_TRUE) << "the lists go with the context";

    BitmapFont font;
    font.build("font.tga", 16, 16);
    font.deleteLists();
    for (GLuint i = 0; i < 95; ++i) {
        EXPECT_EQ(glIsList(font.listBase + i), GL_FALSE) << "list " << i;
    }

    // A second build (a second start-up, in a new context) replaces the texture object, which
    // the sanitizers' leak check sees, and leaves the old name alone: in a new context it
    // would be someone else's.
    const GLuint firstName = font.textureName;
    font.build("font.tga", 16, 16);
    EXPECT_NE(font.textureName, firstName);
    EXPECT_EQ(font.textureName, font.texture->textureId);
    EXPECT_EQ(glIsTexture(firstName), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- the font image the viewer ships --------------------------------------------------------

std::string repositoryRoot() {
    return std::string(TARVOK_SOURCE_DIR) + "/";
}

class ShippedFontImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        path = repositoryRoot() + "demo/Data/Font/baseFont.tga";
        ASSERT_TRUE(loadTga(path.c_str(), &image)) << path;
        bytesPerPixel = image.bitsPerPixel / 8;
        cellWidth = image.width / 16;
        cellHeight = image.height / 8;
    }
    void TearDown() override {
        std::free(image.pixels);
        image.pixels = nullptr;
        testplatform::reset();
    }

    // The brightest channel of texel (x, y), y counted from the first row in memory (t = 0).
    int level(int x, int y) const {
        const unsigned char* p =
            image.pixels + (static_cast<size_t>(y) * image.width + x) * bytesPerPixel;
        return std::max({p[0], p[1], p[2]});
    }

    // Lit texels of glyph cell i, and the lowest and highest memory row holding any.
    struct Ink {
        int lit = 0, brightest = 0, lowRow = 1 << 30, highRow = -1;
        bool litBorder = false;
    };
    Ink inkOf(int i) const {
        Ink ink;
        const int x0 = (i % 16) * cellWidth;
        const int y0 = (7 - i / 16) * cellHeight;
        for (int y = y0; y < y0 + cellHeight; ++y) {
            for (int x = x0; x < x0 + cellWidth; ++x) {
                const int value = level(x, y);
                if (value == 0) continue;
                ++ink.lit;
                ink.brightest = std::max(ink.brightest, value);
                ink.lowRow = std::min(ink.lowRow, y - y0);
                ink.highRow = std::max(ink.highRow, y - y0);
                if (x == x0 || x == x0 + cellWidth - 1 || y == y0 || y == y0 + cellHeight - 1) {
                    ink.litBorder = true;
                }
            }
        }
        return ink;
    }

    std::string path;
    Texture image;
    int bytesPerPixel = 0, cellWidth = 0, cellHeight = 0;
};

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

TEST_F(ShippedFontImageTest, HoldsLightGlyphsOnBlackInSquareCellsRowZeroOnTop) {
    // OpenGL 1.1 takes only power-of-two textures; square cells keep 16 x 16 glyphs undistorted.
    EXPECT_TRUE(powerOfTwo(image.width)) << image.width;
    EXPECT_TRUE(powerOfTwo(image.height)) << image.height;
    EXPECT_EQ(cellWidth, cellHeight);
    ASSERT_GE(cellWidth, 8);

    for (int i = 0; i < 128; ++i) {
        SCOPED_TRACE(testing::Message() << "cell " << i);
        const Ink ink = inkOf(i);
        if (i == 0 || i >= 95) {
            EXPECT_EQ(ink.lit, 0) << "the space and the unused cells are black";
            continue;
        }
        EXPECT_GT(ink.lit, 0);
        EXPECT_GT(ink.brightest, 200) << "glyphs are light";
        // Linear filtering at a cell's edge would blend in the neighbour's edge texels.
        EXPECT_FALSE(ink.litBorder);
    }
    // The picture is upright: '_' sits low in its cell (near t0, the first memory rows of the
    // cell) and '^' high.
    const Ink underscore = inkOf('_' - 32), caret = inkOf('^' - 32);
    EXPECT_LT(underscore.highRow, cellHeight / 2);
    EXPECT_GT(caret.lowRow, cellHeight / 2);
    EXPECT_TRUE(messageBoxes().empty());
}

}  // namespace
