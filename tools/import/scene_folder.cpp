// scene_folder.cpp - staging and committing a scene folder and its report.
#include "scene_folder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "import_error.h"
#include "interruption.h"

namespace fs = std::filesystem;

namespace {

// What every staged name starts with, after the name of what it stands in for.
const char stagingMark[] = ".tarvok-import-";

// The folder's own path without a trailing separator, so that its parent and name are known.
fs::path folderPath(const std::string& given) {
    fs::path path = fs::absolute(fs::path(given)).lexically_normal();
    // "/a/out/" has an empty last component and becomes "/a/out"; the root is its own parent and
    // ends the loop.
    while (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

// The umask can only be read by setting it, so it is put straight back. With a mask of 022, 0666
// becomes 0644.
mode_t newFileMode(mode_t mode) {
    const mode_t mask = umask(0);
    umask(mask);
    return mode & ~mask;
}

// Device and inode together identify a file, whatever path or link led to it.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `fd`, open on `path`, is still what `path` names: a leftover sweep may have
// removed it between its making and its lock.
bool stillThere(int fd, const std::string& path) {
    struct stat opened, named;
    // The link count catches a file that was removed; the comparison catches a name that has since
    // been given to another file. lstat keeps a symbolic link put there from passing as its
    // target.
    return fstat(fd, &opened) == 0 && opened.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
           sameFile(opened, named);
}

// An exclusive lock on `fd` for as long as it is open: true when it is held, or when the
// file system keeps no locks (and then a sweep leaves the file alone too).
bool lockForLife(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

// A new folder in `parent` named `stem` and six characters, locked for the run's life (the
// lock dies with the run, whatever ends it, so that a dead run's folder is known for one),
// that, once in place, has the mode a new folder gets. Returns its open folder.
int makeStaging(const fs::path& parent, const std::string& stem, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built afresh for each attempt, because mkdtemp overwrites the X's with the name it
        // chose.
        std::string pattern = (parent / (stem + "XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw ImportError("cannot make a folder in " + parent.string() + ": " +
                              std::strerror(errno));
        }
        const int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The lock comes before the check: once it is held no sweep can take the folder, so a
        // folder that is still there now stays. One that was swept in between is given up for
        // another attempt.
        if (fd >= 0 && lockForLife(fd) && stillThere(fd, pattern)) {
            // mkdtemp makes the folder 0700; this widens it to what mkdir would have given.
            fchmod(fd, newFileMode(0777));
            path = pattern;
            return fd;
        }
        if (fd >= 0) close(fd);
    }
    throw ImportError("cannot make a folder in " + parent.string() + " that stays");
}

// The length must match exactly. ".out.tarvok-import-a1B2c3" is a staged name for the stem
// ".out.tarvok-import-", while the "old-" names that swapIn makes are four characters longer and
// are never swept.
bool isStagedName(const std::string& name, const std::string& stem) {
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes from `folder` what a run that is no longer alive staged there: entries named `stem`
// and six characters, folders (or, for a report, regular files) of this user whose lock is
// free. The lock is held while they are removed, so that a run making one at that moment
// sees it go and makes another.
void removeDeadIn(const fs::path& folder, const std::string& stem, bool folders,
                  std::vector<std::string>& notes) {
    // The names are gathered before anything is removed, so that the removals do not disturb the
    // reading of the folder. A folder that cannot be opened has nothing to sweep.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const struct dirent* entry = readdir(dir)) {
            if (isStagedName(entry->d_name, stem)) names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = (folder / name).string();
        struct stat found;
        if (lstat(path.c_str(), &found) != 0 || found.st_uid != geteuid()) continue;
        if (folders ? !S_ISDIR(found.st_mode) : !S_ISREG(found.st_mode)) continue;
        // The entry may have been replaced since lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK
        // keeps the open from hanging on a FIFO.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK |
                                              (folders ? O_DIRECTORY : 0));
        if (fd < 0) continue;
        struct stat opened;
        // Each test guards the next: the opened file is the one examined above, no live run holds
        // its lock, and the path still names it. Unlike in lockForLife, a file system without
        // locks counts as a refusal here, since nothing then shows that the run is dead.
        if (fstat(fd, &opened) == 0 && sameFile(opened, found) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && stillThere(fd, path)) {
            std::error_code error;
            fs::remove_all(path, error);
            if (!error) {
                notes.push_back("removed " + path +
                                ", left by an import that did not finish");
            }
        }
        // Closing also releases the lock, if it was taken.
        close(fd);
    }
}

// The first names in `folder`, to say what is in the way.
std::string someNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string text;
    // Five entries read "a, b, c and 2 more".
    const size_t shown = std::min<size_t>(names.size(), 3);
    for (size_t i = 0; i < shown; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

// Makes every folder in the tree at `root` writable by its owner, so that it can be removed
// whole: the user's read-only folders in an old OUT_DIR, whose files live on in the new one.
void makeRemovable(const std::string& root) {
    std::error_code error;
    fs::recursive_directory_iterator it(root, error), end;
    // The chmod below runs before the increment that descends into the folder, so a folder the
    // owner could not read is opened up in time.
    for (; !error && it != end; it.increment(error)) {
        struct stat found;
        if (lstat(it->path().c_str(), &found) == 0 && S_ISDIR(found.st_mode)) {
            // Only folders are changed. A kept file may be a hard link that shares its mode with
            // the one in the new OUT_DIR, and removing it needs no permission on the file itself.
            chmod(it->path().c_str(), (found.st_mode & 07777) | S_IRWXU);
        }
    }
}

void removeTree(const std::string& root) {
    struct stat found;
    if (lstat(root.c_str(), &found) == 0 && S_ISDIR(found.st_mode)) {
        // The root comes first and by hand, since the iterator must be able to open it and does
        // not yield it. Failures are ignored throughout: what cannot be removed is left behind.
        chmod(root.c_str(), (found.st_mode & 07777) | S_IRWXU);
        makeRemovable(root);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// write may take only part of the text, so the rest is offered again from where it stopped. A
// write of zero bytes also fails, possibly without setting errno, which is why writeReport clears
// errno beforehand.
bool writeAll(int fd, const std::string& text) {
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Keeps the commit's renames together: a signal that comes meanwhile is taken after them.
class SignalsHeld {
public:
    // The mask from before is kept and restored whole, so a signal the caller had already blocked
    // stays blocked. One that arrived meanwhile is pending and is delivered once the mask is back.
    SignalsHeld() {
        sigset_t stopping;
        sigemptyset(&stopping);
        sigaddset(&stopping, SIGINT);
        sigaddset(&stopping, SIGTERM);
        sigaddset(&stopping, SIGHUP);
        sigprocmask(SIG_BLOCK, &stopping, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace

// Reads errno, so the failed call must be the last thing that touched it; callers that clean up
// first save and restore it.
void throwWriteError(const std::string& path) {
    throw ImportError("cannot write " + path + ": " + std::strerror(errno));
}

std::vector<std::string> removeLeftovers(const std::string& outDir, const std::string& reportPath) {
    std::vector<std::string> notes;
    std::error_code error;
    const fs::path target = folderPath(outDir);
    // Links are followed, because the constructor stages beside the real folder and not beside a
    // link to it. The weak form also accepts an OUT_DIR that does not exist yet.
    fs::path folder = fs::weakly_canonical(target, error);
    if (error) folder = target;
    removeDeadIn(folder.parent_path(), "." + folder.filename().string() + stagingMark, true,
                 notes);
    // Earlier imports staged inside an existing OUT_DIR.
    if (fs::is_directory(folder, error)) removeDeadIn(folder, stagingMark, true, notes);
    if (!reportPath.empty()) {
        const fs::path report = fs::absolute(fs::path(reportPath)).lexically_normal();
        if (report.has_filename()) {
            // The same stem as makeReportFile's pattern; the two must change together or dead
            // reports are no longer found.
            removeDeadIn(report.parent_path(), "." + report.filename().string() + stagingMark,
                         false, notes);
        }
    }
    return notes;
}

// Refusals that concern OUT_DIR come before anything is made, so they leave the disk as it was.
// Then come the report's temporary file, the missing parents and the staging folder, in that
// order.
SceneFolder::SceneFolder(const std::string& outDir, bool force, const std::string& reportPath,
                         const std::vector<std::string>& inputs) {
    const fs::path target = folderPath(outDir);
    outDir_ = target.string();
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    existing_ = fs::exists(status);
    fs::path folder = target;
    if (existing_) {
        if (!fs::is_directory(status)) throw ImportError(outDir + ": exists and is not a folder");
        if (!fs::is_empty(target, error) && !force) {
            throw ImportError(outDir + ": is not empty: it holds " + someNames(target) +
                              " (--force writes the scene into it, keeping its other files)");
        }
        // When OUT_DIR is a symbolic link, the folder it leads to is the one exchanged, and the
        // link stays.
        folder = fs::canonical(target, error);
        struct stat inside, beside;
        if (error || stat(folder.c_str(), &inside) != 0 ||
            stat(folder.parent_path().c_str(), &beside) != 0) {
            throw ImportError(outDir + ": " + (error ? error.message() : std::strerror(errno)));
        }
        // The new folder is made beside and exchanged for OUT_DIR, which a mount point
        // cannot be.
        if (inside.st_dev != beside.st_dev || folder == folder.parent_path()) {
            throw ImportError(outDir + ": is the top of a file system; the scene is built "
                              "beside OUT_DIR and swapped in, so give a folder inside it");
        }
    }
    folder_ = folder.string();
    reportPath_ = reportPath;
    // The destructor does not run for an object whose constructor throws, so what was made so far
    // is removed in the handler.
    try {
        if (!reportPath.empty()) makeReportFile(reportPath, inputs);
        const fs::path parent = folder.parent_path();
        if (!existing_) {
            // Deepest first: for a parent /a/b/c where only /a exists, this lists /a/b/c and then
            // /a/b. removeStaged relies on that order, as a folder must be empty to go. The list
            // is filled before the folders are made, while it can still be seen which are missing.
            for (fs::path missing = parent; !missing.empty() && !fs::exists(missing, error) &&
                                            missing != missing.root_path();
                 missing = missing.parent_path()) {
                madeParents_.push_back(missing.string());
            }
            removeOnSecondSignal({reportTemporary_}, madeParents_);
            fs::create_directories(parent, error);
            if (error) throw ImportError("cannot make " + parent.string() + ": " + error.message());
        }
        // Made in OUT_DIR's own parent, so that the later rename stays within one file system.
        stagingLock_ = makeStaging(parent, "." + folder.filename().string() + stagingMark,
                                   staging_);
        removeOnSecondSignal({staging_, reportTemporary_}, madeParents_);
    } catch (const ImportError&) {
        removeStaged();
        throw;
    }
}

void SceneFolder::makeReportFile(const std::string& reportPath,
                                 const std::vector<std::string>& inputs) {
    const fs::path report = fs::absolute(fs::path(reportPath)).lexically_normal();
    struct stat found;
    // A path that ends in a slash has no file name and counts as a folder, even if nothing is
    // there.
    if (!report.has_filename() || (stat(report.c_str(), &found) == 0 && S_ISDIR(found.st_mode))) {
        throw ImportError("--report " + reportPath + ": is a folder");
    }
    if (stat(report.c_str(), &found) == 0) {
        if (!S_ISREG(found.st_mode)) {
            throw ImportError("--report " + reportPath + ": not a regular file (a FIFO, a "
                              "device); the report replaces a file or makes one");
        }
        for (const std::string& input : inputs) {
            struct stat read;
            // Compared by inode, so an input reached by another spelling or a link is recognised
            // too. An input that cannot be examined is passed over here.
            if (!input.empty() && stat(input.c_str(), &read) == 0 && sameFile(read, found)) {
                throw ImportError("--report " + reportPath + ": is " + input +
                                  ", which the import reads");
            }
        }
        // A replaced report keeps its mode, which writeReport sets on the temporary file.
        reportMode_ = found.st_mode & 07777;
    } else if (errno != ENOENT) {
        throwWriteError(reportPath);
    } else {
        reportMode_ = newFileMode(0666);
    }
    // A report inside OUT_DIR is one more file of the scene, put in place with it.
    std::error_code error;
    const fs::path reportFolder = fs::weakly_canonical(report.parent_path(), error);
    // With OUT_DIR /a/out, a report /a/out/logs/r.txt gives "logs" and the name "logs/r.txt"; one
    // directly inside gives "." and "r.txt"; /a/r.txt gives ".." and is handled as a file of its
    // own further down.
    const fs::path inOut = error ? fs::path() : reportFolder.lexically_relative(
                                                    fs::weakly_canonical(folder_, error));
    if (!error && !inOut.empty() && *inOut.begin() != "..") {
        const fs::path name = (inOut / report.filename()).lexically_normal();
        struct stat holder;
        // A subfolder must already exist in OUT_DIR as a real folder, not a link. Otherwise the
        // report fails as it would outside, where missing folders are not made either.
        if (name.has_parent_path() &&
            (!existing_ || lstat((fs::path(folder_) / name.parent_path()).c_str(), &holder) != 0 ||
             !S_ISDIR(holder.st_mode))) {
            errno = ENOENT;
            throwWriteError(reportPath);
        }
        reportName_ = name.string();
        return;
    }
    // Beside the report itself, so that commit can rename it into place in one step. A folder that
    // cannot be written to is noticed here, before any of the scene is staged.
    std::string pattern =
        (report.parent_path() / ("." + report.filename().string() + stagingMark + "XXXXXX"))
            .string();
    for (int attempt = 0; attempt < 100 && reportFile_ < 0; ++attempt) {
        // A copy, because mkostemp overwrites the X's and a second attempt needs them again.
        std::string path = pattern;
        const int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) throwWriteError(reportPath);
        if (lockForLife(fd) && stillThere(fd, path)) {
            reportFile_ = fd;
            reportTemporary_ = path;
        } else {
            close(fd);
        }
    }
    if (reportFile_ < 0) {
        throw ImportError("cannot write " + reportPath + ": its temporary file keeps being taken");
    }
}

// Whatever ends the import before commit succeeds, an exception included, takes the staged files
// with it.
SceneFolder::~SceneFolder() {
    if (committed_) return;
    removeStaged();
}

void SceneFolder::removeStaged() {
    // The tree goes while its lock is still held, so that no sweep works on it at the same time.
    if (!staging_.empty()) removeTree(staging_);
    if (stagingLock_ >= 0) close(stagingLock_);
    if (!reportTemporary_.empty()) unlink(reportTemporary_.c_str());
    if (reportFile_ >= 0) close(reportFile_);
    std::error_code ignored;
    // After the staging folder, which would keep them from being empty. fs::remove takes only an
    // empty folder, so a parent that others have put something in meanwhile stays.
    for (const std::string& parent : madeParents_) fs::remove(parent, ignored);
    forgetStaging();
}

std::string SceneFolder::stagedPath(const std::string& name) {
    const fs::path path = fs::path(staging_) / name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw ImportError("cannot make " + path.parent_path().string() + ": " + error.message());
    }
    // Recorded for writeReport, which checks the report's name against those handed out so far.
    names_.push_back(name);
    return path.string();
}

std::string SceneFolder::stagedFolder(const std::string& name) {
    // The trailing slash makes the folder its own parent path, so stagedPath creates it and not
    // just what is above it. wholeFolders_ gets the name without the slash, the form keepOthers
    // compares with.
    const std::string path = stagedPath(name + "/");
    wholeFolders_.push_back(name);
    return path;
}

void SceneFolder::write(const std::string& name, const void* bytes, size_t size) {
    const std::string path = stagedPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throwWriteError(path);
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    // Buffered bytes may fail only when they are flushed, so the result of fclose counts as well.
    // It stands first in the condition, so the file is closed even after a short write.
    if (std::fclose(file) != 0 || !written) throwWriteError(path);
}

// For a report inside OUT_DIR this must come after the scene's other files are staged, as the
// check sees only the names recorded by then. Outside OUT_DIR, a further call replaces the text.
void SceneFolder::writeReport(const std::string& text) {
    if (reportPath_.empty()) return;
    if (!reportName_.empty()) {
        for (const std::string& name : names_) {
            const fs::path relative = fs::path(name).lexically_relative(reportName_);
            // The report clashes when a scene file has its name (the relative path is ".") or lies
            // beneath it: report "tiles" and file "tiles/0" give "0". An unrelated "a.bin" gives
            // "../a.bin" and passes.
            if (!relative.empty() && *relative.begin() != "..") {
                throw ImportError("--report " + reportPath_ + ": is one of the scene's files");
            }
        }
        write(reportName_, text);
        reportWritten_ = true;
        return;
    }
    errno = 0;
    // mkostemp made the file private to the user; the mode chosen in makeReportFile is set only
    // once the text is complete.
    if (lseek(reportFile_, 0, SEEK_SET) != 0 || ftruncate(reportFile_, 0) != 0 ||
        !writeAll(reportFile_, text) || fchmod(reportFile_, reportMode_) != 0) {
        throw ImportError("cannot write " + reportPath_ + ": " +
                          (errno != 0 ? std::strerror(errno) : "the write was cut short"));
    }
    reportWritten_ = true;
}

// Merges the old folder into the staged one, calling itself for each folder, with `name` as the
// path below OUT_DIR (empty at the top). It writes only to the staged side, so a failure leaves
// the old folder's contents as they were.
void SceneFolder::keepOthers(const std::string& from, const std::string& to,
                             const std::string& name) {
    std::vector<std::string> entries;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        entries.push_back(entry.path().filename().string());
    }
    if (error) throw ImportError("cannot read " + from + ": " + error.message());
    for (const std::string& entry : entries) {
        const std::string old = from + "/" + entry;
        const std::string kept = to + "/" + entry;
        const std::string shown = outDir_ + "/" + (name.empty() ? "" : name + "/") + entry;
        struct stat was, is;
        if (lstat(old.c_str(), &was) != 0) throw ImportError("cannot read " + shown + ": " +
                                                             std::strerror(errno));
        const bool staged = lstat(kept.c_str(), &is) == 0;
        // A file cannot be merged with a folder, whichever side has which, and both cannot have
        // the name.
        if (staged && S_ISDIR(was.st_mode) != S_ISDIR(is.st_mode)) {
            throw ImportError(shown + (S_ISDIR(was.st_mode)
                                           ? ": a folder where the scene writes a file"
                                           : ": not a folder, where the scene writes a folder") +
                              "; nothing was changed");
        }
        if (staged && !S_ISDIR(was.st_mode)) continue;  // one of the scene's files
        const std::string relative = name.empty() ? entry : name + "/" + entry;
        // Old entries in such a folder are not carried over, so files from an earlier import do
        // not mix with the new ones.
        if (staged && std::find(wholeFolders_.begin(), wholeFolders_.end(), relative) !=
                          wholeFolders_.end()) {
            continue;  // the scene's own, whole
        }
        if (S_ISDIR(was.st_mode)) {
            // Made writable for the owner at first, since the original may be read-only and has
            // yet to be filled; its real mode follows after the recursion.
            if (!staged && mkdir(kept.c_str(), 0700) != 0) throwWriteError(kept);
            keepOthers(old, kept, name.empty() ? entry : name + "/" + entry);
            chmod(kept.c_str(), was.st_mode & 07777);
            if (!staged) {
                // Set last, because adding entries changes the folder's modification time. A
                // folder the scene writes too keeps its new times.
                const struct timespec times[2] = {was.st_atim, was.st_mtim};
                utimensat(AT_FDCWD, kept.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
            continue;
        }
        // A hard link costs no copying and keeps mode, owner and times, as both names lead to the
        // same file. With no flags a symbolic link is itself linked, not its target.
        if (linkat(AT_FDCWD, old.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) continue;
        const int reason = errno;
        // Where linking fails, a regular file is copied, then given its old mode and times.
        // Anything else cannot be copied this way, and the error reported is that of the link.
        if (!S_ISREG(was.st_mode) ||
            !fs::copy_file(old, kept, fs::copy_options::none, error)) {
            throw ImportError("cannot keep " + shown + ": " +
                              (S_ISREG(was.st_mode) ? error.message() : std::strerror(reason)));
        }
        chmod(kept.c_str(), was.st_mode & 07777);
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        utimensat(AT_FDCWD, kept.c_str(), times, 0);
    }
}

bool SceneFolder::swapIn() {
    if (!existing_) return std::rename(staging_.c_str(), folder_.c_str()) == 0;
    // Both names change in one step, so OUT_DIR is never missing, and staging_ then names the old
    // folder.
    if (renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    // Only these errors mean that the exchange is not supported; any other is a real failure, left
    // in errno for commit to report.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // No exchange on this file system: OUT_DIR moves aside, under a name no leftover sweep
    // takes, so that a run killed between the two renames loses nothing.
    const fs::path parent = fs::path(folder_).parent_path();
    std::string aside =
        (parent / ("." + fs::path(folder_).filename().string() + stagingMark + "old-XXXXXX"))
            .string();
    // The empty folder reserves the name, and the rename below may replace it because it is empty.
    if (mkdtemp(aside.data()) == nullptr) return false;
    if (std::rename(folder_.c_str(), aside.c_str()) != 0) {
        const int reason = errno;
        rmdir(aside.c_str());
        errno = reason;
        return false;
    }
    if (std::rename(staging_.c_str(), folder_.c_str()) != 0) {
        // Saved because putting the old folder back may change errno, which commit reads for its
        // message.
        const int reason = errno;
        std::rename(aside.c_str(), folder_.c_str());
        errno = reason;
        return false;
    }
    // Left empty by the other routes, so swapBack and commit can tell from it where the old
    // OUT_DIR is.
    aside_ = aside;
    return true;
}

// Undoes whichever route swapIn took. The new scene is then under staging_ again, and that is what
// the destructor removes.
void SceneFolder::swapBack() {
    if (!existing_) {
        std::rename(folder_.c_str(), staging_.c_str());
    } else if (aside_.empty()) {
        renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE);
    } else if (std::rename(folder_.c_str(), staging_.c_str()) == 0) {
        std::rename(aside_.c_str(), folder_.c_str());
        aside_.clear();
    }
}

// Everything that is slow or likely to fail comes before the swap, while OUT_DIR is still
// untouched. After it only the report's rename can fail, and that is undone by swapBack.
void SceneFolder::commit() {
    throwIfInterrupted();
    if (!reportPath_.empty() && !reportWritten_) {
        throw ImportError("cannot write " + reportPath_ + ": nothing was given to write");
    }
    if (existing_) {
        keepOthers(folder_, staging_, "");
        struct stat was;
        if (stat(folder_.c_str(), &was) == 0) {
            // After keepOthers, since the old mode may be read-only and would have kept entries
            // from being added. The descriptor is the staging folder's, opened by makeStaging.
            fchmod(stagingLock_, was.st_mode & 07777);
            if ((was.st_uid != geteuid() || was.st_gid != getegid()) &&
                fchown(stagingLock_, was.st_uid, was.st_gid) != 0) {
                // Another user's folder keeps its owner only where we may give it.
            }
        }
    }
    // Keeping the other files may take long, so this is the last chance to stop with nothing
    // changed; from the next line on, signals wait until the function is left.
    throwIfInterrupted();
    const SignalsHeld held;
    if (!swapIn()) {
        throw ImportError("cannot move the scene to " + outDir_ + ": " + std::strerror(errno));
    }
    // The scene goes first and the report second; if the report fails, the scene is taken back, so
    // that the two change together. A report inside OUT_DIR has no temporary file and came with
    // the swap.
    if (!reportTemporary_.empty() &&
        std::rename(reportTemporary_.c_str(), fs::absolute(reportPath_).c_str()) != 0) {
        const int reason = errno;
        swapBack();
        errno = reason;
        throwWriteError(reportPath_);
    }
    // Set before the old folder is removed: the destructor must no longer clean up, as staging_
    // may now name the old OUT_DIR.
    committed_ = true;
    forgetStaging();
    // What is left beside is the old OUT_DIR, its other files now in the new one too.
    if (existing_) removeTree(aside_.empty() ? staging_ : aside_);
    // The destructor returns early after a commit, so the descriptors are closed here.
    if (stagingLock_ >= 0) close(stagingLock_);
    if (reportFile_ >= 0) close(reportFile_);
}
