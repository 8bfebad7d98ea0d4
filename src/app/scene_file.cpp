// scene_file.cpp - a bounded scan of "%s %d %d %d %s", the words after it, and the writer.
#include "app/scene_file.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/message_line.h"
#include "base/regular_file.h"
#include "base/text_file.h"
#include "base/whole_number.h"

namespace {

// Reads one word of at most 254 characters. A word that goes on past the buffer, or that
// holds a NUL byte, is refused rather than cut: a cut path would silently name another file.
// Returns 1, 0 (refused) or EOF.
int scanPath(std::FILE* file, char* buffer) {
    int length = 0;
    if (std::fscanf(file, " ") == EOF) {
        return EOF;
    }
    const int result = std::fscanf(file, "%254s%n", buffer, &length);
    if (result != 1) {
        return result;
    }
    if (std::strlen(buffer) != static_cast<size_t>(length)) {
        return 0;
    }
    const int next = std::fgetc(file);
    if (next == EOF) {
        return 1;
    }
    std::ungetc(next, file);
    return std::isspace(next) ? 1 : 0;
}

// The three sizes, each a 32-bit whole number; they reach the scene only all together.
bool scanSizes(std::FILE* file, SceneFile& scene) {
    int32_t sizes[3];
    for (int32_t& size : sizes) {
        if (scanWholeNumber(file, size) != 1) return false;
    }
    scene.w = sizes[0];
    scene.h = sizes[1];
    scene.s = sizes[2];
    return true;
}

// A word longer than this is named by its first characters and ignored.
const int wordBufferSize = 256;

// Reads the next white-space-separated word into buffer, cut at wordBufferSize - 1 characters
// (the rest of a longer word is skipped and `cut` set). False at the end of the file.
bool scanWord(std::FILE* file, char (&buffer)[wordBufferSize], bool& cut) {
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c)) c = std::fgetc(file);
    if (c == EOF) return false;
    int length = 0;
    cut = false;
    for (; c != EOF && !std::isspace(c); c = std::fgetc(file)) {
        if (length < wordBufferSize - 1) {
            // A NUL would end the word early in every message that names it.
            buffer[length++] = c == '\0' ? ' ' : static_cast<char>(c);
        } else {
            cut = true;
        }
    }
    buffer[length] = '\0';
    return true;
}

// A decimal number and nothing else: digits with an optional sign, point and exponent. No
// hexadecimal, infinity or NaN, which strtod would also take; and a finite double.
bool parseDouble(const char* text, size_t length, double& value) {
    size_t i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i, ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
    }
    if (i != length) return false;
    const std::string number(text, length);
    const double parsed = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// The same, and a finite float once rounded.
bool parseNumber(const char* text, size_t length, float& value) {
    double parsed = 0.0;
    if (!parseDouble(text, length, parsed)) return false;
    const float rounded = static_cast<float>(parsed);
    if (!std::isfinite(rounded)) return false;
    value = rounded;
    return true;
}

// count numbers separated by commas.
bool parseNumbers(const char* text, float* values, int count) {
    const char* at = text;
    for (int k = 0; k < count; ++k) {
        const char* comma = std::strchr(at, ',');
        const bool last = k == count - 1;
        if ((comma == nullptr) != last) return false;
        const size_t length = last ? std::strlen(at) : static_cast<size_t>(comma - at);
        if (!parseNumber(at, length, values[k])) return false;
        if (!last) at = comma + 1;
    }
    return true;
}

bool parsePositive(const char* text, float& value) {
    float parsed = 0.0f;
    if (!parseNumber(text, std::strlen(text), parsed) || !(parsed > 0.0f)) return false;
    value = parsed;
    return true;
}

// A whole number from `least` up, digits only, within 32 bits.
bool parseWhole(const char* text, int least, int& value) {
    int64_t parsed = 0;
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        parsed = parsed * 10 + (text[i] - '0');
        if (parsed > INT32_MAX) return false;
    }
    if (i == 0 || parsed < least) return false;
    value = static_cast<int>(parsed);
    return true;
}

// The start camera must have a direction to look in that is not straight up or down: the
// look-at transform has no side vector there.
bool usableStart(const float* start) {
    const double dx = double(start[3]) - start[0];
    const double dz = double(start[5]) - start[2];
    return dx != 0.0 || dz != 0.0;
}

// Map coordinates want more digits than a float holds (an easting of 512345.5 m).
bool parseMap(const char* text, SceneFile& scene) {
    double values[5];
    const char* at = text;
    for (int k = 0; k < 5; ++k) {
        const char* comma = std::strchr(at, ',');
        const bool last = k == 4;
        if ((comma == nullptr) != last) return false;
        const size_t length = last ? std::strlen(at) : static_cast<size_t>(comma - at);
        if (!parseDouble(at, length, values[k])) return false;
        if (!last) at = comma + 1;
    }
    if (!(values[2] > 0.0) || !(values[4] > 0.0)) return false;
    std::memcpy(scene.map, values, sizeof values);
    scene.hasMap = true;
    return true;
}

enum Word {
    heightsWord,
    verticalWord,
    startWord,
    speedWord,
    lodWord,
    tilesWord,
    cacheWord,
    clearanceWord,
    holesWord,
    mapWord,
    trianglesWord,
    wordCount
};

// The one list of the words' names: the reader looks words up in it, the writer writes by it
// and the message for an unknown word lists it.
const char* const wordNames[wordCount] = {"heights", "vertical",  "start", "speed",
                                          "lod",     "tiles",     "cache", "clearance",
                                          "holes",   "map",       "triangles"};
const char* const wordRules[wordCount] = {
    "8 or 16",
    "a finite number above 0",
    "six finite numbers X,Y,Z,TX,TY,TZ with the point looked at not straight above or below",
    "a finite number above 0",
    "a finite number of pixels above 0",
    "a folder, or an http:// or https:// address",
    "a whole number of MB, at least 16",
    "a finite number above 0",
    "1",
    "five finite numbers X0,Y0,CELL,Z0,ZSTEP with CELL and ZSTEP above 0",
    "a whole number, at least 1000",
};

// "heights=, vertical=, ... and lod=".
std::string wordListText() {
    std::string list;
    for (int k = 0; k < wordCount; ++k) {
        if (k > 0) list += k == wordCount - 1 ? " and " : ", ";
        list += std::string(wordNames[k]) + "=";
    }
    return list;
}

// " name=value": word `word` as the writer puts it on the line.
std::string wordText(Word word, const std::string& value) {
    return std::string(" ") + wordNames[word] + "=" + value;
}

// Sets the field of word `word` from its value; false, with the field left alone, when the
// value is not one the word takes.
bool applyWord(Word word, const char* value, SceneFile& scene) {
    switch (word) {
        case heightsWord:
            if (std::strcmp(value, "8") == 0) {
                scene.heightBits = 8;
            } else if (std::strcmp(value, "16") == 0) {
                scene.heightBits = 16;
            } else {
                return false;
            }
            return true;
        case verticalWord:
            return parsePositive(value, scene.vertical);
        case startWord: {
            float start[6];
            if (!parseNumbers(value, start, 6) || !usableStart(start)) return false;
            std::memcpy(scene.start, start, sizeof start);
            return true;
        }
        case speedWord:
            return parsePositive(value, scene.speed);
        case lodWord:
            return parsePositive(value, scene.lodPixels);
        case tilesWord: {
            // The word's buffer is shorter than the path's, so any value fits.
            const size_t length = std::strlen(value);
            if (length == 0 || length >= sizeof scene.tilesPath) return false;
            std::memcpy(scene.tilesPath, value, length + 1);
            return true;
        }
        case cacheWord:
            return parseWhole(value, smallestCacheMegabytes, scene.cacheMegabytes);
        case clearanceWord:
            return parsePositive(value, scene.clearance);
        case holesWord:
            if (std::strcmp(value, "1") != 0) return false;
            scene.holes = true;
            return true;
        case mapWord:
            return parseMap(value, scene);
        case trianglesWord:
            return parseWhole(value, smallestTriangleBudget, scene.triangleBudget);
        case wordCount:
            break;
    }
    return false;
}

// The words after the fifth value, each used or named on standard error and ignored.
void scanWords(std::FILE* file, const char* path, SceneFile& scene) {
    bool seen[wordCount] = {};
    char word[wordBufferSize];
    bool cut = false;
    while (scanWord(file, word, cut)) {
        if (cut) {
            reportProblem("scene file %s: word %s... is too long; ignored", path, word);
            continue;
        }
        char* equals = std::strchr(word, '=');
        int known = wordCount;
        if (equals != nullptr) {
            *equals = '\0';
            for (int k = 0; k < wordCount; ++k) {
                if (std::strcmp(word, wordNames[k]) == 0) known = k;
            }
            *equals = '=';
        }
        if (known == wordCount) {
            reportProblem("scene file %s: unknown word %s; ignored (the words are %s)", path,
                          word, wordListText().c_str());
        } else if (seen[known]) {
            reportProblem("scene file %s: %s given again; ignored, the first %s= stands", path,
                          word, wordNames[known]);
        } else if (!applyWord(static_cast<Word>(known), equals + 1, scene)) {
            seen[known] = true;
            reportProblem("scene file %s: %s ignored; %s= takes %s", path, word, wordNames[known],
                          wordRules[known]);
        } else {
            seen[known] = true;
        }
    }
}

// The shortest decimal form that reads back as the same float.
std::string numberText(float value) {
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace

void assignSceneDefaults(SceneFile& scene) {
    scene.heightBits = defaultHeightBits;
    scene.vertical = defaultVertical;
    std::memcpy(scene.start, defaultStart, sizeof scene.start);
    scene.speed = defaultSpeed;
    scene.lodPixels = 0.0f;
    scene.tilesPath[0] = '\0';
    scene.cacheMegabytes = 0;
    scene.clearance = 0.0f;
    scene.holes = false;
    scene.hasMap = false;
    std::memset(scene.map, 0, sizeof scene.map);
    scene.triangleBudget = 0;
}

SceneRead readSceneFile(const char* path, SceneFile& scene) {
    std::FILE* file = openRegularFile(path, "r");
    if (file == nullptr) {
        return SceneRead::unreadable;
    }
    SceneRead read = SceneRead::incomplete;
    int result = scanPath(file, scene.heightmapPath);
    if (result == 0) {
        read = SceneRead::unreadable;
    } else if (result == 1 && scanSizes(file, scene)) {
        result = scanPath(file, scene.texturePath);
        if (result == 0) {
            read = SceneRead::unreadable;
        } else if (result == 1) {
            read = SceneRead::complete;
            assignSceneDefaults(scene);
            scanWords(file, path, scene);
        }
    }
    // A read error is a file that could not be read, not one that ended early.
    if (std::ferror(file) != 0) {
        read = SceneRead::unreadable;
    }
    std::fclose(file);
    if (read == SceneRead::incomplete) {
        reportProblem("scene file %s does not hold a heightmap path, three 32-bit whole numbers "
                      "and a texture path; no terrain",
                      path);
    }
    return read;
}

std::string sceneFileText(const SceneFile& scene) {
    std::string text = std::string(scene.heightmapPath) + " " + std::to_string(scene.w) + " " +
                       std::to_string(scene.h) + " " + std::to_string(scene.s) + " " +
                       scene.texturePath;
    if (scene.heightBits != defaultHeightBits) {
        text += wordText(heightsWord, std::to_string(scene.heightBits));
    }
    if (scene.vertical != defaultVertical) {
        text += wordText(verticalWord, numberText(scene.vertical));
    }
    if (std::memcmp(scene.start, defaultStart, sizeof defaultStart) != 0) {
        std::string start;
        for (int k = 0; k < 6; ++k) start += (k > 0 ? "," : "") + numberText(scene.start[k]);
        text += wordText(startWord, start);
    }
    if (scene.speed != defaultSpeed) text += wordText(speedWord, numberText(scene.speed));
    if (scene.lodPixels > 0.0f) text += wordText(lodWord, numberText(scene.lodPixels));
    if (scene.tilesPath[0] != '\0') text += wordText(tilesWord, scene.tilesPath);
    if (scene.cacheMegabytes > 0) {
        text += wordText(cacheWord, std::to_string(scene.cacheMegabytes));
    }
    if (scene.clearance > 0.0f) text += wordText(clearanceWord, numberText(scene.clearance));
    if (scene.holes) text += wordText(holesWord, "1");
    if (scene.hasMap) {
        std::string map;
        for (int k = 0; k < 5; ++k) {
            char number[40];
            // 17 significant digits read back as the same double.
            std::snprintf(number, sizeof number, "%.17g", scene.map[k]);
            map += (k > 0 ? "," : "") + std::string(number);
        }
        text += wordText(mapWord, map);
    }
    if (scene.triangleBudget > 0) {
        text += wordText(trianglesWord, std::to_string(scene.triangleBudget));
    }
    return text + "\n";
}

bool writeSceneFile(const char* path, const SceneFile& scene) {
    return writeTextFile(path, sceneFileText(scene));
}
