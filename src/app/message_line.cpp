// message_line.cpp - the one-line form of a message box.
#include "app/message_line.h"

namespace {

// Passes caption and text through one byte filter, which takes null as empty.
void writePlain(std::FILE* stream, const char* text) {
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        // Where char is signed, UTF-8 bytes would be negative, hence below 0x20, and turn into
        // blanks.
        const unsigned char byte = static_cast<unsigned char>(*c);
        std::fputc(byte < 0x20 || byte == 0x7f ? ' ' : byte, stream);
    }
}

}  // namespace

void writeMessageLine(std::FILE* stream, const char* text, const char* caption) {
    writePlain(stream, caption);
    std::fputs(": ", stream);
    writePlain(stream, text);
    std::fputc('\n', stream);
    std::fflush(stream);
}
