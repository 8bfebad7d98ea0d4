// remote_tiles.cpp - the pyramid's address checked, its files from the disk cache or the
// server, and the back-off while the server cannot be reached.
//
// A file's key in the disk cache is its address's origin and path (and its byte range),
// never text the server sent; the path is built from the index's numbers by tile_layout.h.
#include "terrain/remote_tiles.h"

#include <algorithm>
#include <cstring>

namespace {

// The first wait after the server is lost, and the longest between two tries.
const auto firstBackOff = std::chrono::milliseconds(500);
// With the doubling in lost(), the waits run 0.5, 1, 2, 4, 8 and 16 seconds, then stay at 16.
const auto longestBackOff = std::chrono::seconds(16);

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

bool isTileUrl(const char* text) {
    return std::strncmp(text, "http://", 7) == 0 || std::strncmp(text, "https://", 8) == 0;
}

std::string urlWithoutCredentials(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t hostStart = scheme + 3;
    const size_t pathStart = std::min(url.find('/', hostStart), url.size());
    const size_t at = url.rfind('@', pathStart - 1);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + "...@" + url.substr(at + 1);
}

bool parseTileUrl(const std::string& url, std::string& base, std::string& origin,
                  std::string& error) {
    // Doubles as the scheme test: 0 means that neither prefix matched. The match is
    // case-sensitive, as in isTileUrl.
    const size_t hostStart = startsWith(url, "http://") ? 7 : startsWith(url, "https://") ? 8 : 0;
    if (hostStart == 0) {
        error = "only http:// and https:// addresses are fetched";
        return false;
    }
    for (const char c : url) {
        // Holds whether char is signed or not: a byte above 127 is either negative, and so below
        // the space, or greater than '~'.
        if (c <= ' ' || c > '~') {
            error = "the address holds a space or a character outside printable ASCII";
            return false;
        }
    }
    const size_t pathStart = std::min(url.find('/', hostStart), url.size());
    const std::string host = url.substr(hostStart, pathStart - hostStart);
    // Tested before the host's characters, which exclude '@' too, so that credentials get a
    // message of their own.
    if (host.find('@') != std::string::npos) {
        error = "the address holds a user name or password, which are not sent";
        return false;
    }
    if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "0123456789.-:[]") != std::string::npos) {
        error = "the address names no host";
        return false;
    }
    // get() appends "/" and the file's path to the base; after a query or a fragment that text
    // would no longer be part of the path.
    if (url.find_first_of("?#", pathStart) != std::string::npos) {
        error = "the address holds a query or a fragment";
        return false;
    }
    base = url;
    while (base.size() > pathStart && base.back() == '/') base.pop_back();
    origin = url.substr(0, pathStart);
    // Only the letters' case changes, never the length: get() relies on that to swap this origin
    // for the head of an address.
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return true;
}

void RemoteTiles::open(const std::string& base, const std::string& origin,
                       const std::string& folder, int64_t diskBound) {
    this->base = base;
    this->origin = origin;
    disk.open(folder, diskBound);
}

RemoteTiles::Got RemoteTiles::get(HttpFetcher& fetcher, const std::string& relative,
                                  int64_t first, int64_t count, size_t most, bool fresh,
                                  Part& part, std::string& why) {
    const std::string url = base + "/" + relative;
    part = Part();
    part.key = origin + url.substr(origin.size());
    if (count > 0) {
        part.key += "#" + std::to_string(first) + "+" + std::to_string(count);
    }
    ++lookups;
    DiskEntry held;
    const bool onDisk = !fresh && disk.read(part.key, most, held);
    // An empty generation matches nothing, so until the index's validators are set even a copy on
    // disk is confirmed with the server.
    if (onDisk && !generation.empty() && held.generation == generation) {
        ++diskHits;
        part.entry = std::move(held);
        return Got::ok;
    }
    if (!waitTurn()) {
        why = "cancelled";
        return Got::later;
    }
    FetchRequest request;
    request.url = url;
    request.rangeFirst = first;
    request.rangeCount = count;
    request.most = most;
    if (onDisk) {
        request.ifNoneMatch = held.etag;
        request.ifModifiedSince = held.lastModified;
    }
    FetchReply reply;
    fetcher.fetch(request, reply, cancelling);
    ++requests;
    wireBytes += reply.wireBytes;
    // An error status also proves that the server can be reached, so this comes before the
    // outcomes are told apart.
    if (reply.outcome != FetchOutcome::unreachable) answered();
    switch (reply.outcome) {
    case FetchOutcome::ok:
        part.fetched = true;
        part.entry.bytes = std::move(reply.body);
        part.entry.etag = reply.etag;
        part.entry.lastModified = reply.lastModified;
        if (count > 0 && part.entry.bytes.size() != static_cast<size_t>(count)) {
            why = "the server sent " + std::to_string(part.entry.bytes.size()) +
                  " bytes for a range of " + std::to_string(count);
            return Got::refused;
        }
        return Got::ok;
    case FetchOutcome::notModified:
        if (!onDisk) {
            why = "the server answered 304 to a request without validators";
            return Got::refused;
        }
        // Counts as fetched so that keep() stamps the old bytes with the current generation; the
        // next get() then needs no request.
        part.fetched = true;
        part.entry = std::move(held);
        if (!reply.etag.empty()) part.entry.etag = reply.etag;
        return Got::ok;
    case FetchOutcome::notFound:
        why = "not on the server (" + reply.why + ")";
        return Got::missing;
    case FetchOutcome::unreachable:
        // A request ended by cancel() says nothing about the server, so it must not reach lost()
        // and start a back-off.
        if (cancelling.load()) {
            why = "cancelled";
            return Got::later;
        }
        lost(reply.why);
        if (onDisk) {
            // `fetched` stays false: keep() then leaves the copy under its old generation, and it
            // is still confirmed once the server is back.
            part.entry = std::move(held);
            return Got::ok;
        }
        why = reply.why;
        return Got::later;
    case FetchOutcome::serverError:
    case FetchOutcome::tooLarge:
    case FetchOutcome::refused: break;
    }
    why = reply.why;
    return Got::refused;
}

void RemoteTiles::keep(const Part& part) {
    if (!part.fetched) return;
    DiskEntry entry = part.entry;
    entry.generation = generation;
    disk.write(part.key, entry);
}

void RemoteTiles::forget(const Part& part) { disk.forget(part.key); }

void RemoteTiles::cancel() {
    cancelling = true;
    // The flag alone could change between a waiter's test of it and its sleep, and the wake-up
    // would be missed; taking the mutex closes that gap.
    const std::lock_guard<std::mutex> lock(mutex);
    wake.notify_all();
}

// Until this is called, waitTurn() returns false even with the server reachable, and get() answers
// `later` for whatever the disk cannot settle.
void RemoteTiles::resume() { cancelling = false; }

bool RemoteTiles::takeNews(std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (news.empty()) return false;
    line = news.front();
    news.pop_front();
    return true;
}

// backOff and nextTry may keep old values: they are read only while the server is unreachable, and
// lost() sets both on entering that state.
void RemoteTiles::resetState() {
    const std::lock_guard<std::mutex> lock(mutex);
    reachable = true;
    probing = false;
    news.clear();
}

// Returns at once while the server is reachable; false only means cancelled.
bool RemoteTiles::waitTurn() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!reachable && !cancelling.load()) {
        const Clock::time_point now = Clock::now();
        if (now >= nextTry) {
            // This thread tries; the others wait for what it finds.
            nextTry = now + backOff;
            probing = true;
            return true;
        }
        // A wake-up may come from the time limit, answered(), cancel() or nothing at all, so the
        // loop tests everything again.
        wake.wait_until(lock, nextTry);
    }
    return !cancelling.load();
}

void RemoteTiles::lost(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (reachable) {
        reachable = false;
        backOff = firstBackOff;
        news.push_back("the server cannot be reached (" + why +
                       "); the flight goes on at the detail held");
        nextTry = Clock::now() + backOff;
    } else if (probing) {
        // Only a try made after the loss lengthens the wait: the requests already in flight
        // when the server went fail too, and say nothing new.
        probing = false;
        // The template argument is needed because the two durations have different types.
        backOff = std::min<Clock::duration>(backOff * 2, longestBackOff);
        nextTry = Clock::now() + backOff;
    }
}

void RemoteTiles::answered() {
    const std::lock_guard<std::mutex> lock(mutex);
    probing = false;
    if (reachable) return;
    reachable = true;
    news.push_back("the server answers again");
    // Without this the waiting threads would sleep on until nextTry, up to 16 seconds away.
    wake.notify_all();
}
