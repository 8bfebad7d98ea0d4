// http_fetch.h - one HTTP GET on the system's own client: libcurl on Linux (http_curl.cpp),
// WinHTTP on Windows (http_winhttp.cpp); CMake builds the one of the system. The tile
// pyramid's loader threads fetch through it; nothing else of the viewer speaks HTTP.
//
// Both keep to one policy: only http and https, the certificates of an https server checked
// against the system's store (no setting turns that off), redirects followed within the
// request's own scheme and at most mostRedirects of them, gzip taken where the server offers
// it, and every request bounded in time (a connection within connectSeconds, some progress
// every stallSeconds, the whole within requestSeconds) and in size (`most` bytes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int mostRedirects = 3;
inline constexpr long connectSeconds = 5;
inline constexpr long stallSeconds = 10;
inline constexpr long requestSeconds = 30;

struct FetchRequest {
    std::string url;                  // http:// or https://, no user name or password
    int64_t rangeFirst = -1;          // with rangeCount > 0: only these bytes (a Range request)
    int64_t rangeCount = 0;
    std::string ifNoneMatch;          // validators of a copy held: a 304 keeps it
    std::string ifModifiedSince;
    size_t most = 0;                  // a body longer than this is cut off and refused
};

enum class FetchOutcome {
    ok,           // 200, or 206 for a range
    notModified,  // 304: the copy held is current
    notFound,     // 404 or 410
    serverError,  // another status (a 500, a 403, a redirect not followed)
    tooLarge,     // the body passed `most`
    unreachable,  // no connection, a connection lost or a request timed out: try again later
    refused,      // a certificate not trusted, a redirect to another scheme, a bad address
};

struct FetchReply {
    FetchOutcome outcome = FetchOutcome::unreachable;
    int status = 0;
    std::vector<uint8_t> body;
    std::string etag;          // the response's validators, when it gave them
    std::string lastModified;
    std::string why;           // when not ok: a phrase for the user's line
    int64_t wireBytes = 0;     // bytes received, headers and compressed body
};

// One client: each loader thread keeps its own, whose connection is kept alive from one
// request to the next. Not shared between threads.
class HttpFetcher {
public:
    HttpFetcher();
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // Fetches; `cancel`, when it turns true, ends the request soon (reply unreachable).
    void fetch(const FetchRequest& request, FetchReply& reply, const std::atomic<bool>& cancel);

private:
    struct State;
    std::unique_ptr<State> state;
};
