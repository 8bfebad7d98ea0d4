// png_writer.cpp - the screenshots encoded with stb_image_write, the viewer's one image
// encoder. Its implementation is compiled here and only here, with its warnings kept out of
// ours (src/CMakeLists.txt), without its own file functions: the caller opens the file, so
// that it decides where it goes and that nothing is overwritten.
#include "texture/png_writer.h"

#include <climits>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct Sink {
    std::FILE* file;
    bool whole;
};

void writeAll(void* context, void* data, int size) {
    Sink& sink = *static_cast<Sink*>(context);
    const size_t length = static_cast<size_t>(size);
    sink.whole = sink.whole && std::fwrite(data, 1, length, sink.file) == length;
}

}  // namespace

bool writeRgbPng(std::FILE* file, int32_t width, int32_t height, const uint8_t* rgb) {
    if (file == nullptr || rgb == nullptr || width <= 0 || height <= 0 ||
        int64_t{width} * height * 3 > INT_MAX) {
        return false;
    }
    Sink sink{file, true};
    // The encoder hands the whole file over in one call, or none when it found no memory.
    const int encoded = stbi_write_png_to_func(writeAll, &sink, width, height, 3, rgb, width * 3);
    return encoded != 0 && sink.whole && std::fflush(file) == 0;
}
