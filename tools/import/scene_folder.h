// scene_folder.h - the folder a scene is written to, and the report beside it, all at once or
// not at all: the files are staged aside and put in place only when every one of them has
// been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

class SceneFolder {
public:
    // Refuses an OUT_DIR that is not a folder, or a folder that is not empty unless `force`
    // (naming what it holds), and a report path (`reportPath`, "" for none) that is one of
    // `inputs` (by its file, whatever the path), a folder, a FIFO or a device, or whose
    // folder cannot be written. The scene is staged in a new folder beside OUT_DIR, locked
    // for the run's life so that a later run knows it from one left by a dead run; the
    // report in a temporary file beside its path, or in the staged folder when it lies in
    // OUT_DIR.
    SceneFolder(const std::string& outDir, bool force, const std::string& reportPath,
                const std::vector<std::string>& inputs);
    // Removes whatever is staged unless it was committed.
    ~SceneFolder();
    SceneFolder(const SceneFolder&) = delete;
    SceneFolder& operator=(const SceneFolder&) = delete;

    // The staged path of `name` (a path relative to OUT_DIR), its folders made.
    std::string stagedPath(const std::string& name);
    // A folder of the scene (a path relative to OUT_DIR), made empty in the staged folder, that
    // the scene owns whole: what an existing OUT_DIR holds under that name is not kept.
    std::string stagedFolder(const std::string& name);
    void write(const std::string& name, const void* bytes, size_t size);
    void write(const std::string& name, const std::string& text) {
        write(name, text.data(), text.size());
    }
    // Stages the report's text; nothing without a report path.
    void writeReport(const std::string& text);
    // Puts the scene in place in one step, then the report: a new OUT_DIR is the staged
    // folder renamed; an existing one is exchanged for the staged folder, which first gets
    // OUT_DIR's other files (hard links, or copies where a link cannot be made). Any failure
    // leaves OUT_DIR and the report as they were.
    void commit();
    // OUT_DIR as an absolute path.
    const std::string& outDir() const { return outDir_; }

private:
    void makeReportFile(const std::string& reportPath, const std::vector<std::string>& inputs);
    void keepOthers(const std::string& from, const std::string& to, const std::string& name);
    bool swapIn();
    void swapBack();
    void removeStaged();

    std::string outDir_;   // as the messages name it
    std::string folder_;   // OUT_DIR itself, where OUT_DIR is a link to it
    std::string staging_;
    int stagingLock_ = -1;
    // The folders made to hold OUT_DIR, innermost first; removed again, when empty, on failure.
    std::vector<std::string> madeParents_;
    bool existing_ = false;  // OUT_DIR is a folder already, exchanged for the staged one
    std::string aside_;      // where an existing OUT_DIR went when it could not be exchanged
    bool committed_ = false;
    std::vector<std::string> names_;
    std::vector<std::string> wholeFolders_;
    // The report: its path as given, and either its name in the staged folder or its
    // temporary file beside it, held open (and locked) until the commit.
    std::string reportPath_;
    std::string reportName_;
    std::string reportTemporary_;
    int reportFile_ = -1;
    mode_t reportMode_ = 0;
    bool reportWritten_ = false;
};

// Removes what imports no longer running left: their staging folders beside OUT_DIR and in it,
// and their reports' temporary files beside the report path ("" for none). One `note:` line
// for each, for the report's notes. What is locked by a live import, not ours, or not named
// as ours is left alone.
std::vector<std::string> removeLeftovers(const std::string& outDir, const std::string& reportPath);

// The error of a failed write to path: its reason from errno.
[[noreturn]] void throwWriteError(const std::string& path);
