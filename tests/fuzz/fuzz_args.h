// fuzz_args.h - the command line a fuzz target hands on to libFuzzer, changed in its
// LLVMFuzzerInitialize, which libFuzzer calls before it reads its flags and arguments: a flag
// the target wants by default, and paths made absolute for a target that moves its working
// directory.
#pragma once

#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fuzzargs {

// The arguments as changed, kept for the whole run: libFuzzer reads them after the call, and
// its -fork and -jobs modes hand them on to the processes they start.
struct Line {
    std::vector<std::string> words;
    std::vector<char*> pointers;
};

inline Line& line() {
    static Line kept;
    return kept;
}

// Points argv at the kept words (with a null after the last, as main's argv has).
inline void use(int* argc, char*** argv) {
    Line& l = line();
    l.pointers.clear();
    for (std::string& word : l.words) l.pointers.push_back(&word[0]);
    l.pointers.push_back(nullptr);
    *argc = static_cast<int>(l.words.size());
    *argv = l.pointers.data();
}

// Copies the line in; the program's name stays first even where the system gave none.
inline void take(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    if (words.empty()) words.emplace_back("fuzzer");
    line().words = std::move(words);
}

inline bool startsWith(const std::string& word, const char* prefix) {
    return word.compare(0, std::strlen(prefix), prefix) == 0;
}

// Adds flag + value (flag as "-max_len=") after the other flags unless the line gives it.
inline void addUnlessGiven(int* argc, char*** argv, const char* flag, const std::string& value) {
    take(*argc, *argv);
    for (const std::string& word : line().words) {
        if (startsWith(word, flag)) return;
    }
    line().words.insert(line().words.begin() + 1, std::string(flag) + value);
    use(argc, argv);
}

// The working directory, with a '/' at its end; empty when it cannot be had.
inline std::string workingDirectory() {
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
    std::string dir = buffer.data();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The artifacts libFuzzer writes while an input runs (crash, leak, timeout, out of memory)
// named by absolute paths: a relative -artifact_prefix or -exact_artifact_path made absolute,
// and without either the working directory as the prefix, which is where libFuzzer would
// write them. So a target may move its working directory while an input runs.
inline bool absoluteArtifacts(int* argc, char*** argv) {
    const std::string here = workingDirectory();
    if (here.empty()) return false;
    take(*argc, *argv);
    const char* const flags[] = {"-artifact_prefix=", "-exact_artifact_path="};
    bool named = false;
    for (std::string& word : line().words) {
        for (const char* flag : flags) {
            const size_t at = std::strlen(flag);
            // An empty value is libFuzzer's own default: no path.
            if (!startsWith(word, flag) || word.size() == at) continue;
            named = true;
            if (word[at] != '/') word.insert(at, here);
        }
    }
    if (!named) line().words.insert(line().words.begin() + 1, "-artifact_prefix=" + here);
    use(argc, argv);
    return true;
}

}  // namespace fuzzargs
