// json_text.cpp - rendering JSON by hand: the report is small and needs nothing more.
#include "json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0: no overlong forms, no surrogates,
// nothing past U+10FFFF.
size_t utf8Length(const std::string& text, size_t i) {
    // Reads through unsigned char, since a plain char may be signed and bytes from 0x80 up would
    // then compare as negative.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte sequences begin at
    // 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte under 0xA0 would encode less than U+0800, an overlong form;
        // after 0xED one above 0x9F would be a surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Likewise 0xF0 needs 0x90 or more to reach U+10000, and 0xF4 at most 0x8F to stay within
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this must come before the bytes after
    // the lead are read.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = utf8Length(text, i);
            if (length == 0) {
                out += "\\ufffd";
                // Only the one byte is passed over, so the next is judged afresh: E2 82 41 gives
                // two U+FFFD and then the letter A.
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    // 17 significant digits bring back any double, so the loop ends with a text that reads back
    // the same; fewer are tried first, so that 0.1 stays 0.1 while 0.1 + 0.2 needs all 17.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string jsonNumber(int64_t value) { return std::to_string(value); }

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string jsonArray(const std::vector<std::string>& rendered) {
    std::string out = "[";
    for (size_t i = 0; i < rendered.size(); ++i) out += (i > 0 ? ", " : "") + rendered[i];
    return out + "]";
}

std::string jsonStrings(const std::vector<std::string>& texts) {
    std::vector<std::string> rendered;
    for (const std::string& text : texts) rendered.push_back(jsonString(text));
    return jsonArray(rendered);
}

std::string jsonNumbers(const std::vector<double>& values) {
    std::vector<std::string> rendered;
    for (double value : values) rendered.push_back(jsonNumber(value));
    return jsonArray(rendered);
}

// Names are escaped here, but the values go in as they are and must already be JSON. The multiline
// form ends with a newline, while an empty object is {} without one in either form.
std::string jsonObject(const JsonFields& fields, bool multiline) {
    if (fields.empty()) return "{}";
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        out += i > 0 ? "," : "";
        out += multiline ? "\n  " : (i > 0 ? " " : "");
        out += jsonString(fields[i].first) + ": " + fields[i].second;
    }
    return out + (multiline ? "\n}\n" : "}");
}
