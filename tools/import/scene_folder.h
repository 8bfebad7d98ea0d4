// scene_folder.h - the folder a scene is written to, all at once or not at all: the files are
// staged aside and moved into place only when every one of them has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SceneFolder {
public:
    // Refuses an OUT_DIR that is not a folder, or a folder that is not empty unless `force`.
    // A new OUT_DIR is staged beside it and renamed into place whole; an existing one gets
    // its files staged inside it and each renamed over its namesake, other files kept.
    SceneFolder(const std::string& outDir, bool force);
    // Removes whatever is staged unless it was committed.
    ~SceneFolder();
    SceneFolder(const SceneFolder&) = delete;
    SceneFolder& operator=(const SceneFolder&) = delete;

    // The staged path of `name` (a path relative to OUT_DIR), its folders made.
    std::string stagedPath(const std::string& name);
    void write(const std::string& name, const void* bytes, size_t size);
    void write(const std::string& name, const std::string& text) {
        write(name, text.data(), text.size());
    }
    void commit();
    const std::string& outDir() const { return outDir_; }

private:
    void removeMadeParents();

    std::string outDir_;
    std::string staging_;
    // The folders made to hold OUT_DIR, innermost first; removed again, when empty, on failure.
    std::vector<std::string> madeParents_;
    bool inside_ = false;
    bool committed_ = false;
    std::vector<std::string> names_;
};

// The error of a failed write to path: its reason from errno.
[[noreturn]] void throwWriteError(const std::string& path);
