// json_text.h - the few pieces of JSON the importer's report is written in: strings, numbers,
// arrays and objects, each rendered to text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A JSON string: quotes, backslashes and control characters escaped, UTF-8 kept, and each
// byte that is not part of valid UTF-8 (a path may hold any) as U+FFFD, so that every reader
// takes the file.
std::string jsonString(const std::string& text);
// The shortest text that reads back as the same double; null for NaN and the infinities,
// which JSON has no word for.
std::string jsonNumber(double value);
std::string jsonNumber(int64_t value);
inline std::string jsonNumber(int32_t value) { return jsonNumber(static_cast<int64_t>(value)); }
std::string jsonBool(bool value);
// Values already rendered, in brackets.
std::string jsonArray(const std::vector<std::string>& rendered);
std::string jsonStrings(const std::vector<std::string>& texts);
std::string jsonNumbers(const std::vector<double>& values);

// An object of fields already rendered, in order: on one line, or one field a line (for the
// outermost object, so that the file reads well).
using JsonFields = std::vector<std::pair<std::string, std::string>>;
std::string jsonObject(const JsonFields& fields, bool multiline = false);
