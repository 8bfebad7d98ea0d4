// tga_reader_test.cpp - TGA decoding: hand-made files, bad input, and files from ImageMagick.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "test_support.h"
#include "texture/texture.h"
#include "texture/tga_reader.h"
#include "tga_fixtures.h"

namespace {

using testplatform::messageBoxes;
using tgafixtures::bgrQuad;
using tgafixtures::bytes;
using tgafixtures::header;
using tgafixtures::rgbQuad;

size_t imageBytes(const Texture& texture) {
    return static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) *
           static_cast<size_t>(texture.bitsPerPixel / 8);
}

// The decoded bytes; frees them, since only createTexture would.
std::string takePixels(Texture& texture) {
    std::string out;
    if (texture.pixels != nullptr) {
        out.assign(reinterpret_cast<const char*>(texture.pixels), imageBytes(texture));
    }
    free(texture.pixels);
    texture.pixels = nullptr;
    return out;
}

int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

class TgaReaderTest : public ScratchDirTest {};

struct DecodeCase {
    const char* name;
    std::string file;
    int width, height, bitsPerPixel;
    GLenum pixelFormat;
    std::string pixels;
};

TEST_F(TgaReaderTest, DecodesEachCodingInFileOrder) {
    const std::string bgra1 = bytes({1, 2, 3, 200});
    const std::string rgba1 = bytes({3, 2, 1, 200});
    const DecodeCase cases[] = {
        {"type 2", header(2, 2, 2, 24) + bgrQuad(), 2, 2, 24, GL_RGB, rgbQuad()},
        {"type 10 run packet", header(10, 2, 2, 24) + bytes({131, 1, 2, 3}), 2, 2, 24, GL_RGB,
         repeat(bytes({3, 2, 1}), 4)},
        {"type 10 raw packet", header(10, 2, 2, 24) + bytes({3}) + bgrQuad(), 2, 2, 24, GL_RGB,
         rgbQuad()},
        // 3 x 2: raw 2, a run of 3 across the row boundary, raw 1.
        {"type 10 packets crossing rows",
         header(10, 3, 2, 24) + bytes({1, 1, 2, 3, 4, 5, 6, 130, 7, 8, 9, 0, 10, 11, 12}), 3, 2,
         24, GL_RGB, bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 9, 8, 7, 9, 8, 7, 12, 11, 10})},
        {"longest run and longest raw packet",
         header(10, 256, 1, 24) + bytes({255, 1, 2, 3, 127}) + repeat(bytes({4, 5, 6}), 128),
         256, 1, 24, GL_RGB, repeat(bytes({3, 2, 1}), 128) + repeat(bytes({6, 5, 4}), 128)},
        {"type 2, 32 bits keeps alpha", header(2, 2, 1, 32) + bgra1 + bytes({4, 5, 6, 0}), 2, 1,
         32, GL_RGBA, rgba1 + bytes({6, 5, 4, 0})},
        {"type 10, 32 bits keeps alpha",
         header(10, 1, 3, 32) + bytes({129}) + bgra1 + bytes({0, 4, 5, 6, 255}), 1, 3, 32,
         GL_RGBA, rgba1 + rgba1 + bytes({6, 5, 4, 255})},
        // The descriptor's top-left bit is not read: rows never move.
        {"top-left descriptor", header(2, 1, 2, 24, 0x20) + bytes({1, 2, 3, 4, 5, 6}), 1, 2, 24,
         GL_RGB, bytes({3, 2, 1, 6, 5, 4})},
        {"bottom-left descriptor", header(2, 1, 2, 24, 0x00) + bytes({1, 2, 3, 4, 5, 6}), 1, 2,
         24, GL_RGB, bytes({3, 2, 1, 6, 5, 4})},
        {"type 2 with footer", header(2, 2, 2, 24) + bgrQuad() + tgafixtures::tga2Footer(), 2,
         2, 24, GL_RGB, rgbQuad()},
        {"type 10 with footer",
         header(10, 2, 2, 24) + bytes({131, 1, 2, 3}) + tgafixtures::tga2Footer(), 2, 2, 24,
         GL_RGB, repeat(bytes({3, 2, 1}), 4)},
    };
    const int descriptorsBefore = openDescriptors();
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        writeFile("image.tga", c.file);
        Texture texture;
        ASSERT_TRUE(loadTga("image.tga", &texture));
        EXPECT_EQ(openDescriptors(), descriptorsBefore) << "the file is closed after the read";
        EXPECT_TRUE(messageBoxes().empty());
        EXPECT_EQ(texture.width, c.width);
        EXPECT_EQ(texture.height, c.height);
        EXPECT_EQ(texture.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(texture.pixelFormat, c.pixelFormat);
        EXPECT_EQ(takePixels(texture), c.pixels);
    }
}

struct RefusalCase {
    std::string name;
    std::string file;
    const char* message;
};

// Each row starts from a texture that already holds a decoded image, so a failure must both
// free that memory and leave pixels null.
TEST_F(TgaReaderTest, RefusesBadInputWithItsMessageAndLeavesNothingOpen) {
    const char* const fileHeader = "Could not read file header";
    const char* const infoHeader = "Could not read info header";
    const char* const invalidInfo = "Invalid texture information";
    const char* const imageData = "Could not read image data";
    const char* const rleHeader = "Could not read RLE header";
    const char* const runPixel = "Could not read from file";
    const char* const tooMany = "Too many pixels read";
    const char* const typeMessage = "TGA file be type 2 or type 10 ";

    const std::string type2 = header(2, 2, 2, 24);
    const std::string type10 = header(10, 2, 2, 24);
    const std::string pixel = bytes({1, 2, 3});
    auto patched = [](std::string file, size_t offset, int value) {
        file[offset] = static_cast<char>(value);
        return file;
    };

    std::vector<RefusalCase> cases = {
        {"0 bytes", "", fileHeader},
        {"1 byte", bytes({0}), fileHeader},
        {"11 bytes", type2.substr(0, 11), fileHeader},
        {"12 bytes", type2.substr(0, 12), infoHeader},
        {"17 bytes, type 2", type2.substr(0, 17), infoHeader},
        {"17 bytes, type 10", type10.substr(0, 17), infoHeader},
        {"image ID length 1", patched(type2 + "x" + bgrQuad(), 0, 1), typeMessage},
        {"colour-map type 1", patched(type2 + bgrQuad(), 1, 1), typeMessage},
        {"colour-map length", patched(type2 + bgrQuad(), 5, 1), typeMessage},
        {"colour-map entry size", patched(type2 + bgrQuad(), 7, 24), typeMessage},
        {"x origin", patched(type2 + bgrQuad(), 8, 1), typeMessage},
        {"y origin at the height, top-left", patched(header(2, 2, 2, 24, 0x20) + bgrQuad(), 10, 2),
         typeMessage},
        {"width 0, type 2", header(2, 0, 2, 24) + bgrQuad(), invalidInfo},
        {"height 0, type 2", header(2, 2, 0, 24) + bgrQuad(), invalidInfo},
        {"width 0, type 10", header(10, 0, 2, 24) + bytes({131, 1, 2, 3}), invalidInfo},
        {"height 0, type 10", header(10, 2, 0, 24) + bytes({131, 1, 2, 3}), invalidInfo},
        // Refused before any allocation (HugeImagesUnderAnAddressSpaceLimit shows that).
        {"65535 x 65535 x 32, no payload, type 2", header(2, 65535, 65535, 32), imageData},
        {"65535 x 65535 x 32, no payload, type 10", header(10, 65535, 65535, 32), rleHeader},
        {"type 2 short by one byte", type2 + bgrQuad().substr(0, 11), imageData},
        {"type 2 short by half", type2 + bgrQuad().substr(0, 6), imageData},
        // The type-10 rows are long enough to hold one packet per 128 pixels, so the decoder
        // itself meets the cut.
        {"type 10 packet header missing", type10 + bytes({0}) + pixel + bytes({0}) + pixel,
         rleHeader},
        {"type 10 cut after a raw header", type10 + bytes({0}) + pixel + bytes({0}), imageData},
        {"type 10 cut inside a raw pixel", type10 + bytes({0}) + pixel + bytes({1}) + pixel +
                                               bytes({4, 5}),
         imageData},
        {"type 10 cut after a run header", type10 + bytes({0}) + pixel + bytes({128}), runPixel},
        {"type 10 cut inside a run pixel", type10 + bytes({0}) + pixel + bytes({129, 4, 5}),
         runPixel},
        {"type 10 run reaches one pixel past", type10 + bytes({1}) + pixel + pixel + bytes({130}) +
                                                   pixel,
         tooMany},
        {"type 10 raw packet reaches one pixel past",
         type10 + bytes({4}) + repeat(pixel, 5), tooMany},
        {"1 x 1 with a 128-pixel run", header(10, 1, 1, 24) + bytes({255}) + pixel, tooMany},
    };
    for (int type : {0, 1, 3, 9, 11}) {
        const std::string file = header(type, 2, 2, 24) + bgrQuad();
        cases.push_back({"image type " + std::to_string(type), file, typeMessage});
    }
    for (int bits : {0, 8, 16, 31, 33, 255}) {
        const std::string bitsName = std::to_string(bits) + " bits per pixel, type ";
        cases.push_back({bitsName + "2", header(2, 2, 2, bits) + repeat(pixel, 16), invalidInfo});
        cases.push_back({bitsName + "10", header(10, 2, 2, bits) + bytes({131}) + repeat(pixel, 16),
                         invalidInfo});
    }

    writeFile("good.tga", header(2, 2, 2, 24) + bgrQuad());
    const int descriptorsBefore = openDescriptors();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("bad.tga", c.file);
        Texture texture;
        ASSERT_TRUE(loadTga("good.tga", &texture));
        testplatform::reset();

        EXPECT_FALSE(loadTga("bad.tga", &texture));
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].text, c.message);
        EXPECT_EQ(messageBoxes()[0].caption, c.message == typeMessage ? "Invalid Image" : "ERROR");
        EXPECT_EQ(texture.pixels, nullptr);
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
        free(texture.pixels);
    }
}

TEST_F(TgaReaderTest, RefusedImageKeepsTheValuesItRead) {
    writeFile("image.tga", header(10, 7, 5, 16) + bytes({132, 1, 2}));
    Texture texture;
    EXPECT_FALSE(loadTga("image.tga", &texture));
    EXPECT_EQ(texture.width, 7);
    EXPECT_EQ(texture.height, 5);
    EXPECT_EQ(texture.bitsPerPixel, 16);
}

// A FIFO, a device or a directory is a file that cannot be opened, as a missing one is. A
// FIFO with no writer would hold the open for good: the alarm ends the run instead.
TEST_F(TgaReaderTest, MissingFileShowsTheMessageThenThePath) {
    ASSERT_EQ(mkfifo("fifo.tga", 0600), 0);
    ASSERT_EQ(mkdir("dir.tga", 0755), 0);
    for (const char* path : {"no/such/image.tga", "fifo.tga", "dir.tga", "/dev/null"}) {
        SCOPED_TRACE(path);
        testplatform::reset();
        Texture texture;
        alarm(10);
        EXPECT_FALSE(loadTga(path, &texture));
        alarm(0);
        ASSERT_EQ(messageBoxes().size(), 2u);
        EXPECT_EQ(messageBoxes()[0].text, "Could not open texture file");
        EXPECT_EQ(messageBoxes()[0].caption, "ERROR");
        EXPECT_EQ(messageBoxes()[1].text, path);
        EXPECT_EQ(messageBoxes()[1].caption, "ERROR");
        EXPECT_EQ(texture.pixels, nullptr);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define TARVOK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVOK_UNDER_ASAN 1
#endif
#endif

// A failed malloc, and the 17 GB allocation a bare header must not cause, can only be seen in a
// child whose address space is held to 1 GB above what it already uses. The huge file is
// sparse: it really holds a 65535 x 65535 x 32 image without taking the disk.
TEST_F(TgaReaderTest, HugeImagesUnderAnAddressSpaceLimit) {
#ifdef TARVOK_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#else
    // Re-executing the test binary keeps the child clear of the GL driver's threads.
    const std::string previousStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const off_t hugeImage = 65535ll * 65535ll * 4ll;
    auto loadUnderLimit = [&](int imageType, off_t payload) {
        writeFile("huge.tga", header(imageType, 65535, 65535, 32));
        if (truncate("huge.tga", 18 + payload) != 0) {
            std::fprintf(stderr, "no sparse file");
            std::_Exit(2);
        }
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) +
                             (rlim_t(1) << 30);
        const rlimit addressSpace = {limit, limit};
        setrlimit(RLIMIT_AS, &addressSpace);
        Texture texture;
        const bool loaded = loadTga("huge.tga", &texture);
        // The child ends here, so the scratch directory it made is its own to remove.
        unlink("huge.tga");
        if (chdir("/") == 0) rmdir(dir.c_str());
        for (const testplatform::MessageBox& box : messageBoxes()) {
            std::fprintf(stderr, "[%s|%s]", box.text.c_str(), box.caption.c_str());
        }
        std::_Exit(!loaded && texture.pixels == nullptr ? 0 : 1);
    };
    EXPECT_EXIT(loadUnderLimit(2, hugeImage), ::testing::ExitedWithCode(0),
                "^\\[Could not allocate memory for image\\|ERROR\\]$");
    EXPECT_EXIT(loadUnderLimit(2, 0), ::testing::ExitedWithCode(0),
                "^\\[Could not read image data\\|ERROR\\]$");
    EXPECT_EXIT(loadUnderLimit(10, 0), ::testing::ExitedWithCode(0),
                "^\\[Could not read RLE header\\|ERROR\\]$");
    GTEST_FLAG_SET(death_test_style, previousStyle);
#endif
}

// --- files written by ImageMagick ----------------------------------------------------------

const char* const imageMagick = "/usr/bin/convert";

class TgaReaderImageMagickTest : public ScratchDirTest {
protected:
    void SetUp() override {
        if (access(imageMagick, X_OK) != 0) GTEST_SKIP() << imageMagick << " is not installed";
        ScratchDirTest::SetUp();
    }

    // Long enough for runs longer than 128 pixels, with solid rows, a gradient and noise.
    static std::string picture(int channels) {
        std::string out;
        uint32_t noise = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                noise = noise * 1103515245u + 12345u;
                const int n = static_cast<int>((noise >> 8) & 0xff);
                const int solid[4] = {200, 30, 90, 255};
                const int gradient[4] = {x, 255 - x, y * 40, x / 2};
                const int noisy[4] = {n, (n * 7) & 0xff, n ^ 0x5a, 255 - n};
                const int* rgba = y < 2 ? solid : y < 4 ? gradient : noisy;
                for (int i = 0; i < channels; ++i) out.push_back(static_cast<char>(rgba[i]));
            }
        }
        return out;
    }

    // Runs the encoder over a raw picture; its exit status is returned.
    static int encode(int channels, const std::string& options, const std::string& output) {
        std::ofstream("picture.raw", std::ios::binary) << picture(channels);
        std::ostringstream command;
        command << imageMagick << " -size " << width << "x" << height << " -depth 8 "
                << (channels == 4 ? "rgba" : "rgb") << ":picture.raw " << options << " "
                << output;
        return std::system(command.str().c_str());
    }

    static constexpr int width = 150;
    static constexpr int height = 6;
};

struct EncoderCase {
    int bitsPerPixel;
    const char* compression;
    int imageType;
};

TEST_F(TgaReaderImageMagickTest, DecodesWhatTheEncoderWrote) {
    const EncoderCase cases[] = {
        {24, "None", 2}, {24, "RLE", 10}, {32, "None", 2}, {32, "RLE", 10}};
    for (const EncoderCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitsPerPixel) + " bits, " + c.compression);
        testplatform::reset();
        const int channels = c.bitsPerPixel / 8;
        // A top-left file stores the picture's first row first, the order the reader keeps.
        const std::string options = std::string("-orient TopLeft -type ") +
                                    (channels == 4 ? "TrueColorAlpha" : "TrueColor") +
                                    " -compress " + c.compression;
        ASSERT_EQ(encode(channels, options, "image.tga"), 0);
        const std::string file = readWholeFile("image.tga");
        ASSERT_GE(file.size(), 18u);
        ASSERT_EQ(file[2], c.imageType);
        ASSERT_EQ(static_cast<unsigned char>(file[16]), c.bitsPerPixel);
        if (c.imageType == 10) {
            EXPECT_LT(file.size(), 18u + picture(channels).size()) << "no run packets to decode";
        }
        // A TGA 2.0 footer (which this encoder does not write) must change nothing.
        writeFile("footer.tga", file + tgafixtures::tga2Footer());

        for (const char* path : {"image.tga", "footer.tga"}) {
            SCOPED_TRACE(path);
            Texture texture;
            ASSERT_TRUE(loadTga(path, &texture));
            EXPECT_TRUE(messageBoxes().empty());
            EXPECT_EQ(texture.width, width);
            EXPECT_EQ(texture.height, height);
            EXPECT_EQ(texture.pixelFormat, channels == 4 ? GL_RGBA : GL_RGB);
            EXPECT_TRUE(takePixels(texture) == picture(channels));
        }
    }
}

struct EncoderRefusal {
    const char* name;
    const char* options;
    bool setYOrigin;
};

// Headers this encoder writes that fall outside the accepted subset: refusing them is right.
TEST_F(TgaReaderImageMagickTest, RefusesTheEncodersOtherHeaders) {
    const EncoderRefusal cases[] = {
        {"top-left with the y origin set to the height", "-orient TopLeft -type TrueColor", true},
        {"comment written as an image ID", "-type TrueColor -set comment made-by-a-test", false},
        {"colour-mapped", "-type Palette", false},
    };
    for (const EncoderRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        ASSERT_EQ(encode(3, std::string(c.options) + " -compress None", "image.tga"), 0);
        if (c.setYOrigin) {
            // This encoder leaves the origin at 0; other writers put the height there.
            std::string file = readWholeFile("image.tga");
            file[10] = static_cast<char>(height);
            writeFile("image.tga", file);
        }
        Texture texture;
        EXPECT_FALSE(loadTga("image.tga", &texture));
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].text, "TGA file be type 2 or type 10 ");
        EXPECT_EQ(messageBoxes()[0].caption, "Invalid Image");
    }
}

}  // namespace
