// http_winhttp.cpp - HttpFetcher on WinHTTP (Windows): one session a fetcher, whose connection
// pool keeps the server's connection alive between requests; requests are synchronous, each
// on its loader thread.
#include <windows.h>
#include <winhttp.h>

#include "net/http_fetch.h"

#include <cwchar>

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a string
// of that length. The text's size is passed explicitly, so no terminator is counted: the two bytes
// of "é" give a length of 1. A failed measurement yields an empty string.
std::wstring wide(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                            length);
    }
    return out;
}

// A header's value as ASCII, or empty when the response has none (validators are ASCII).
std::string headerOf(HINTERNET request, DWORD query) {
    // Room for 255 characters and the terminator. A longer value makes the query fail and is
    // reported as absent, never as a shortened validator.
    wchar_t buffer[256];
    DWORD size = sizeof buffer;
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::string();
    }
    std::string out;
    // On success `size` is in bytes without the terminator, hence the division: a value of 6
    // characters comes back as 12.
    for (DWORD i = 0; i < size / sizeof(wchar_t); ++i) {
        out += buffer[i] < 128 ? static_cast<char>(buffer[i]) : '?';
    }
    return out;
}

// The phrase for FetchReply::why. It plays no part in choosing the outcome, which transient()
// decides from the same code.
std::string systemError(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT: return "cannot connect to the server";
    case ERROR_WINHTTP_TIMEOUT: return "the request timed out";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was lost";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name cannot be resolved";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate is not trusted";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "no secure connection can be made";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect cannot be followed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's response is not HTTP";
    default: return "WinHTTP error " + std::to_string(code);
    }
}

// Separates failures worth trying again (unreachable) from the rest (refused). Certificate, secure
// channel and redirect failures are left out, and so is every code not listed here.
bool transient(DWORD code) {
    return code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_TIMEOUT ||
           code == ERROR_WINHTTP_CONNECTION_ERROR || code == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
           code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
}

// Closes the request handle on every return path of fetch(). The session and the connection are
// not held this way, since they outlive a single request.
struct Handle {
    HINTERNET h = nullptr;
    ~Handle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
};

}  // namespace

// What lasts from one fetch to the next. `host` and `port` record what `connection` was opened
// for, so the three change together; a null `session` means the constructor's WinHttpOpen failed.
struct HttpFetcher::State {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    std::wstring host;
    INTERNET_PORT port = 0;
};

HttpFetcher::HttpFetcher() : state(new State()) {
    // The final 0 leaves out the asynchronous flag, so each later call blocks until it has its
    // result. A failure is not reported here: fetch() finds the null session and answers refused.
    state->session = WinHttpOpen(L"Tarvok", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (state->session != nullptr) {
        const int connectMs = static_cast<int>(connectSeconds * 1000);
        const int stallMs = static_cast<int>(stallSeconds * 1000);
        // The four limits are for resolving the name, connecting, sending and receiving, in
        // milliseconds: 5000, 5000, 10000 and 10000. They bound single steps; the limit on the
        // whole request is kept by the read loop in fetch().
        WinHttpSetTimeouts(state->session, connectMs, connectMs, stallMs, stallMs);
        // This stops only the step down from https to http; the opposite change of scheme is
        // caught in fetch() once the response is in.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
        WinHttpSetOption(state->session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        DWORD redirects = mostRedirects;
        WinHttpSetOption(state->session, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                         sizeof redirects);
    }
}

HttpFetcher::~HttpFetcher() {
    // The connection was opened from the session, so it is closed first.
    if (state->connection != nullptr) WinHttpCloseHandle(state->connection);
    if (state->session != nullptr) WinHttpCloseHandle(state->session);
}

void HttpFetcher::fetch(const FetchRequest& request, FetchReply& reply,
                        const std::atomic<bool>& cancel) {
    reply = FetchReply();
    // Refused is the preset, so the early returns below that set only `why` report it. Paths with
    // another result must set the outcome themselves.
    reply.outcome = FetchOutcome::refused;
    if (state->session == nullptr) {
        reply.why = "the HTTP client could not be started";
        return;
    }
    const std::wstring url = wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl for a pointer into `url` itself.
    // Those parts have no terminator of their own, so they are copied below by pointer and length.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        reply.why = "not an http:// or https:// address";
        return;
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (path.empty()) path = L"/";
    // The scheme is not compared, because secure or plain is chosen for each request by
    // WINHTTP_FLAG_SECURE. A connection that failed to open stays null, so the next fetch tries
    // again even for the same host and port.
    if (state->connection == nullptr || host != state->host || parts.nPort != state->port) {
        if (state->connection != nullptr) WinHttpCloseHandle(state->connection);
        state->connection = WinHttpConnect(state->session, host.c_str(), parts.nPort, 0);
        state->host = host;
        state->port = parts.nPort;
    }
    if (state->connection == nullptr) {
        reply.outcome = FetchOutcome::unreachable;
        reply.why = systemError(GetLastError());
        return;
    }
    Handle call;
    call.h = WinHttpOpenRequest(state->connection, L"GET", path.c_str(), nullptr,
                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                secure ? WINHTTP_FLAG_SECURE : 0);
    if (call.h == nullptr) {
        reply.why = systemError(GetLastError());
        return;
    }
    // Windows 8.1 and later; older ones ask for no compression, which is as good. A range is
    // asked for as it is (http_curl.cpp says why).
    if (request.rangeCount <= 0) {
        DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
        WinHttpSetOption(call.h, WINHTTP_OPTION_DECOMPRESSION, &decompression,
                         sizeof decompression);
    }
    std::string headers;
    if (request.rangeCount > 0) {
        // Both ends of a Range are inclusive, hence the - 1: first 100 and count 50 give
        // "bytes=100-149".
        headers += "Range: bytes=" + std::to_string(request.rangeFirst) + "-" +
                   std::to_string(request.rangeFirst + request.rangeCount - 1) + "\r\n";
    }
    if (!request.ifNoneMatch.empty()) headers += "If-None-Match: " + request.ifNoneMatch + "\r\n";
    if (!request.ifModifiedSince.empty()) {
        headers += "If-Modified-Since: " + request.ifModifiedSince + "\r\n";
    }
    const std::wstring extra = wide(headers);
    const DWORD started = GetTickCount();
    // A length of -1 tells WinHTTP to measure the headers by their terminator.
    if (!WinHttpSendRequest(call.h, extra.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra.c_str(),
                            extra.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA,
                            0, 0, 0) ||
        !WinHttpReceiveResponse(call.h, nullptr)) {
        // Taken before anything else runs, since later calls may overwrite the thread's last
        // error.
        const DWORD code = GetLastError();
        reply.outcome = transient(code) ? FetchOutcome::unreachable : FetchOutcome::refused;
        reply.why = systemError(code);
        return;
    }
    // WinHTTP follows redirects from http to https on its own: refused here, as libcurl
    // refuses them, so that both programs keep to the request's scheme.
    wchar_t finalUrl[2048];
    DWORD finalSize = sizeof finalUrl;
    if (WinHttpQueryOption(call.h, WINHTTP_OPTION_URL, finalUrl, &finalSize) &&
        (std::wcsncmp(finalUrl, L"https://", 8) == 0) != secure) {
        reply.why = "redirected to another scheme";
        return;
    }
    // Stays 0 if the query fails, which ends as serverError below.
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    WinHttpQueryHeaders(call.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                        WINHTTP_NO_HEADER_INDEX);
    reply.status = static_cast<int>(status);
    // Read before the status is judged, so that a 304 also brings back its validators.
    reply.etag = headerOf(call.h, WINHTTP_QUERY_ETAG);
    reply.lastModified = headerOf(call.h, WINHTTP_QUERY_LAST_MODIFIED);
    // A server may ignore Range and send the whole resource with 200. That is accepted too, so a
    // caller that asked for a range must look at reply.status. A 206 nobody asked for is a
    // serverError.
    if (!(status == 200 || (status == 206 && request.rangeCount > 0))) {
        reply.why = "HTTP status " + std::to_string(status);
        reply.outcome = status == 304   ? FetchOutcome::notModified
                        : status == 404 || status == 410 ? FetchOutcome::notFound
                                                         : FetchOutcome::serverError;
        return;
    }
    for (;;) {
        // Checked once a pass, so a blocking call in progress finishes or times out first. The
        // unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        if (cancel.load() || GetTickCount() - started > DWORD(requestSeconds * 1000)) {
            reply.outcome = FetchOutcome::unreachable;
            reply.why = cancel.load() ? "cancelled" : "the request timed out";
            reply.body.clear();
            return;
        }
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(call.h, &available)) {
            const DWORD code = GetLastError();
            reply.outcome = transient(code) ? FetchOutcome::unreachable : FetchOutcome::refused;
            reply.why = systemError(code);
            reply.body.clear();
            return;
        }
        // Zero bytes available after a successful query marks the end of the body.
        if (available == 0) break;
        // Tested before the buffer grows, so the body never exceeds `most`. With most = 100 and 60
        // bytes held, 40 more are taken and 41 end the fetch. The default of 0 refuses any body
        // that is not empty.
        if (reply.body.size() + available > request.most) {
            reply.outcome = FetchOutcome::tooLarge;
            reply.why = "the response is longer than the " + std::to_string(request.most) +
                        " bytes it may hold; cut off";
            reply.body.clear();
            return;
        }
        const size_t at = reply.body.size();
        reply.body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(call.h, reply.body.data() + at, available, &read)) {
            const DWORD code = GetLastError();
            reply.outcome = transient(code) ? FetchOutcome::unreachable : FetchOutcome::refused;
            reply.why = systemError(code);
            reply.body.clear();
            return;
        }
        // A read may deliver less than was announced. Trimming to what came keeps the next piece
        // adjoining: 8192 announced and 5000 read leaves 5000, and the next pass writes from
        // there.
        reply.body.resize(at + read);
    }
    reply.wireBytes = static_cast<int64_t>(reply.body.size());
    reply.outcome = FetchOutcome::ok;
}
