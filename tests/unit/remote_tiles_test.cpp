// remote_tiles_test.cpp - the pyramid's address checked and shown without credentials, and the
// disk cache of fetched tiles: its bound, its order of use, and the files it will not use.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "terrain/remote_tiles.h"
#include "terrain/tile_disk_cache.h"
#include "test_support.h"

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RemoteTilesTest, AddressesAreCheckedAndShownWithoutCredentials) {
    struct Case {
        const char* url;
        const char* base;  // null: refused
        const char* origin;
        const char* shown;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/tiles/", "http://127.0.0.1:8080/tiles", "http://127.0.0.1:8080",
         "http://127.0.0.1:8080/tiles/"},
        {"https://Maps.Example.org/a/b", "https://Maps.Example.org/a/b",
         "https://maps.example.org", "https://Maps.Example.org/a/b"},
        {"http://[::1]:81/p", "http://[::1]:81/p", "http://[::1]:81", "http://[::1]:81/p"},
        {"http://host", "http://host", "http://host", "http://host"},
        {"http://user:secret@host/p", nullptr, nullptr, "http://...@host/p"},
        {"https://secret@host/p@x", nullptr, nullptr, "https://...@host/p@x"},
        {"http://host/p?signature=1", nullptr, nullptr, "http://host/p?signature=1"},
        {"http://host/p#top", nullptr, nullptr, "http://host/p#top"},
        {"http://host/a b", nullptr, nullptr, "http://host/a b"},
        {"http:///p", nullptr, nullptr, "http:///p"},
        {"http://ho$t/p", nullptr, nullptr, "http://ho$t/p"},
        {"file:///etc/p", nullptr, nullptr, "file:///etc/p"},
        {"ftp://host/p", nullptr, nullptr, "ftp://host/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string base;
        std::string origin;
        std::string error;
        EXPECT_EQ(urlWithoutCredentials(c.url), c.shown);
        const bool taken = parseTileUrl(c.url, base, origin, error);
        EXPECT_EQ(taken, c.base != nullptr) << error;
        if (taken) {
            EXPECT_EQ(base, c.base);
            EXPECT_EQ(origin, c.origin);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find("secret"), std::string::npos);
        }
    }
    EXPECT_TRUE(isTileUrl("https://h/p"));
    EXPECT_FALSE(isTileUrl("HTTP://h/p"));
    EXPECT_FALSE(isTileUrl("tiles"));
}

class TileDiskCacheTest : public ScratchDirTest {
protected:
    static DiskEntry entry(size_t bytes, char fill) {
        DiskEntry e;
        e.bytes.assign(bytes, static_cast<uint8_t>(fill));
        e.etag = "\"e-" + std::string(1, fill) + "\"";
        e.lastModified = "Mon, 21 Dec 2026 10:00:00 GMT";
        e.generation = "g1";
        return e;
    }
};

TEST_F(TileDiskCacheTest, KeepsWithinItsBoundTheLeastRecentlyUsedGoingFirstAcrossRuns) {
    const int64_t header = 200;  // about a file's first lines
    {
        TileDiskCache cache;
        ASSERT_TRUE(cache.open("c", 3 * (1000 + header)));
        cache.write("http://h/a", entry(1000, 'a'));
        cache.write("http://h/b", entry(1000, 'b'));
        cache.write("http://h/c", entry(1000, 'c'));
        DiskEntry got;
        ASSERT_TRUE(cache.read("http://h/a", 4096, got));  // a is now the latest used
        EXPECT_EQ(got.bytes, entry(1000, 'a').bytes);
        EXPECT_EQ(got.etag, "\"e-a\"");
        EXPECT_EQ(got.lastModified, "Mon, 21 Dec 2026 10:00:00 GMT");
        EXPECT_EQ(got.generation, "g1");
        cache.write("http://h/d", entry(1000, 'd'));
        EXPECT_FALSE(cache.read("http://h/b", 4096, got));
        EXPECT_TRUE(cache.read("http://h/c", 4096, got));
        EXPECT_LE(cache.bytes(), 3 * (1000 + header));
        // Longer than the reader takes: not used.
        EXPECT_FALSE(cache.read("http://h/c", 999, got));
    }
    // The order of use outlives the run in the files' times, which a use sets (set here an
    // hour apart, as the clock's ticks may not part writes made in one): the next run counts
    // what is there, and a smaller bound evicts the oldest (c, then a) and keeps d.
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    const auto pathOf = [](const char* key) { return "c/" + TileDiskCache::fileName(key); };
    fs::last_write_time(pathOf("http://h/c"), now - std::chrono::hours(3));
    fs::last_write_time(pathOf("http://h/a"), now - std::chrono::hours(2));
    fs::last_write_time(pathOf("http://h/d"), now - std::chrono::hours(4));
    {
        TileDiskCache next;
        ASSERT_TRUE(next.open("c", 3 * (1000 + header)));
        DiskEntry got;
        ASSERT_TRUE(next.read("http://h/d", 4096, got));
        EXPECT_GT(fs::last_write_time(pathOf("http://h/d")), now - std::chrono::hours(1));
    }
    TileDiskCache last;
    ASSERT_TRUE(last.open("c", 1000 + header));
    DiskEntry got;
    EXPECT_FALSE(last.read("http://h/a", 4096, got));
    EXPECT_FALSE(last.read("http://h/c", 4096, got));
    EXPECT_TRUE(last.read("http://h/d", 4096, got));
    size_t files = 0;
    for (const auto& f : fs::directory_iterator("c")) files += f.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(TileDiskCacheTest, AFileOfAnotherKeyOrNotWholeIsNotUsed) {
    TileDiskCache cache;
    ASSERT_TRUE(cache.open("c", TileDiskCache::defaultBound));
    cache.write("http://h/a", entry(100, 'a'));
    const std::string path = "c/" + TileDiskCache::fileName("http://h/a");
    const std::string whole = readWhole(path);
    ASSERT_FALSE(whole.empty());
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"another key under the same name", [&] {
             std::string f = whole;
             f.replace(f.find("http://h/a"), 10, "http://h/z");
             return f;
         }()},
        {"cut short", whole.substr(0, whole.size() - 1)},
        {"another first line", "tarvok-cache 2" + whole.substr(14)},
        {"a length that is no number", [&] {
             std::string f = whole;
             f.replace(f.find("\n100\n"), 5, "\n1x0\n");
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        DiskEntry got;
        EXPECT_FALSE(cache.read("http://h/a", 4096, got));
    }
    writeFile(path, whole);
    DiskEntry got;
    EXPECT_TRUE(cache.read("http://h/a", 4096, got));
    cache.forget("http://h/a");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(TileDiskCacheFolderTest, IsTheUsersCacheFolder) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string kept = xdg != nullptr ? xdg : "";
    setenv("XDG_CACHE_HOME", "/var/tmp/c", 1);
    EXPECT_EQ(tileCacheFolder(), "/var/tmp/c/tarvok/tiles");
    // Not an absolute path: the rule's fallback, the home folder's.
    setenv("XDG_CACHE_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        EXPECT_EQ(tileCacheFolder(), std::string(home) + "/.cache/tarvok/tiles");
    }
    if (xdg != nullptr) {
        setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
}

}  // namespace
