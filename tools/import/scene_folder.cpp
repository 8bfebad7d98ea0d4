// scene_folder.cpp - staging and committing a scene folder.
#include "scene_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "import_error.h"
#include "interruption.h"

namespace fs = std::filesystem;

namespace {

// The folder's own path without a trailing separator, so that its parent and name are known.
fs::path folderPath(const std::string& given) {
    fs::path path = fs::absolute(fs::path(given)).lexically_normal();
    while (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

// A private temporary folder in `parent` that, once in place, has the mode a new folder gets.
std::string makeStaging(const fs::path& parent, const std::string& stem) {
    std::string pattern = (parent / (stem + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw ImportError("cannot make a folder in " + parent.string() + ": " +
                          std::strerror(errno));
    }
    const mode_t mask = umask(0);
    umask(mask);
    chmod(pattern.c_str(), 0777 & ~mask);
    return pattern;
}

}  // namespace

void throwWriteError(const std::string& path) {
    throw ImportError("cannot write " + path + ": " + std::strerror(errno));
}

SceneFolder::SceneFolder(const std::string& outDir, bool force) : outDir_(outDir) {
    const fs::path target = folderPath(outDir);
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) throw ImportError(outDir + ": exists and is not a folder");
        if (!fs::is_empty(target, error) && !force) {
            throw ImportError(outDir + ": is not empty (--force writes the scene into it, "
                              "keeping its other files)");
        }
        inside_ = true;
        staging_ = makeStaging(target, ".tarvok-import-");
        removeOnSecondSignal(staging_, madeParents_);
    } else {
        const fs::path parent = target.parent_path();
        for (fs::path missing = parent; !missing.empty() && !fs::exists(missing, error) &&
                                        missing != missing.root_path();
             missing = missing.parent_path()) {
            madeParents_.push_back(missing.string());
        }
        removeOnSecondSignal("", madeParents_);
        fs::create_directories(parent, error);
        try {
            if (error) throw ImportError("cannot make " + parent.string() + ": " + error.message());
            staging_ = makeStaging(parent, "." + target.filename().string() + ".tarvok-import-");
            removeOnSecondSignal(staging_, madeParents_);
        } catch (const ImportError&) {
            removeMadeParents();
            forgetStaging();
            throw;
        }
    }
    outDir_ = target.string();
}

SceneFolder::~SceneFolder() {
    if (committed_ || staging_.empty()) return;
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    removeMadeParents();
    forgetStaging();
}

void SceneFolder::removeMadeParents() {
    std::error_code ignored;
    for (const std::string& parent : madeParents_) fs::remove(parent, ignored);
}

std::string SceneFolder::stagedPath(const std::string& name) {
    const fs::path path = fs::path(staging_) / name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) throw ImportError("cannot make " + path.parent_path().string() + ": " + error.message());
    names_.push_back(name);
    return path.string();
}

void SceneFolder::write(const std::string& name, const void* bytes, size_t size) {
    const std::string path = stagedPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throwWriteError(path);
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) throwWriteError(path);
}

void SceneFolder::commit() {
    throwIfInterrupted();
    if (!inside_) {
        if (std::rename(staging_.c_str(), outDir_.c_str()) != 0) {
            throw ImportError("cannot move the scene to " + outDir_ + ": " + std::strerror(errno));
        }
        committed_ = true;
        forgetStaging();
        return;
    }
    for (const std::string& name : names_) {
        const fs::path to = fs::path(outDir_) / name;
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        if (error || std::rename((fs::path(staging_) / name).c_str(), to.c_str()) != 0) {
            throw ImportError("cannot move " + name + " into " + outDir_ + ": " +
                              (error ? error.message() : std::strerror(errno)));
        }
    }
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    committed_ = true;
    forgetStaging();
}
