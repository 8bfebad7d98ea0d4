// regular_file_test.cpp - openRegularFile refuses what is not a plain file without opening it:
// opening a FIFO, a terminal or a tape drive has effects of its own (a FIFO's waiting writer
// goes on). inotify tells whether anything opened the file.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/regular_file.h"
#include "test_support.h"

namespace {

class RegularFileTest : public ScratchDirTest {
protected:
    // How many times `path` was opened while `action` ran, as inotify saw it.
    template <typename Action>
    int opensOf(const std::string& path, Action action) {
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watcher, 0);
        EXPECT_GE(inotify_add_watch(watcher, path.c_str(), IN_OPEN), 0) << path;
        action();
        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t got = read(watcher, events, sizeof events);
            if (got <= 0) {
                EXPECT_EQ(errno, EAGAIN);
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watcher);
        return opens;
    }
};

TEST_F(RegularFileTest, WhatIsNotARegularFileIsRefusedWithoutBeingOpened) {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(symlink("fifo", "link-to-fifo"), 0);
    struct Case {
        const char* path;
        const char* watched;  // the file itself, whatever name reaches it
    };
    const Case cases[] = {{"fifo", "fifo"}, {"folder", "folder"}, {"link-to-fifo", "fifo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* mode : {"r", "rb"}) {
            std::FILE* file = nullptr;
            EXPECT_EQ(opensOf(c.watched, [&] { file = openRegularFile(c.path, mode); }), 0);
            EXPECT_EQ(file, nullptr);
            if (file != nullptr) {
                std::fclose(file);
            }
        }
    }
}

TEST_F(RegularFileTest, ARegularFileIsOpenedOnceAndReadsItsBytes) {
    writeFile("plain.txt", "800 600");
    std::FILE* file = nullptr;
    EXPECT_EQ(opensOf("plain.txt", [&] { file = openRegularFile("plain.txt", "r"); }), 1);
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 7u);
    EXPECT_STREQ(text, "800 600");
    std::fclose(file);
}

}  // namespace
