// message_line.cpp - the one-line form of a message box, and the standard-error report.
#include "base/message_line.h"

#include <cstdarg>
#include <string>

namespace {

void appendPlain(std::string& line, const char* text) {
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        line.push_back(byte < 0x20 || byte == 0x7f ? ' ' : static_cast<char>(byte));
    }
}

std::string messageLineOf(const char* text, const char* caption) {
    std::string line;
    appendPlain(line, caption);
    line += ": ";
    appendPlain(line, text);
    line.push_back('\n');
    return line;
}

}  // namespace

void writeMessageLine(std::FILE* stream, const char* text, const char* caption) {
    // One write: standard error is unbuffered, and a line written byte by byte could be
    // interleaved with another writer's.
    const std::string line = messageLineOf(text, caption);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void writeBoxLine(std::FILE* stream, const char* text, const char* caption) {
    const std::string line = "Tarvok: " + messageLineOf(text, caption);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void reportProblem(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    writeMessageLine(stderr, text, "Tarvok");
}
