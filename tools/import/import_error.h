// import_error.h - how the importer's steps fail.
#pragma once

#include <stdexcept>
#include <string>

// A failure the user can act on: the command prints "tarvok-import: " and the text and exits
// with 1, and whatever was staged is removed. The text is one line.
struct ImportError : std::runtime_error {
    explicit ImportError(const std::string& what) : std::runtime_error(what) {}
};
