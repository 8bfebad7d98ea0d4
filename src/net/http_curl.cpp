// http_curl.cpp - HttpFetcher on libcurl (Linux): one easy handle a fetcher, reused so that
// its connection is kept alive.
#include "net/http_fetch.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

// Runs one blocking HTTP request per fetch call and sorts the result into an outcome with a
// reason. fetch sets the handle up afresh and starts the transfer; meanwhile libcurl calls back
// into the functions below, which share one Transfer on fetch's stack. They fill the reply, or
// stop the transfer when the body outgrows its limit or cancel is set. Afterwards libcurl's own
// result is judged first, and the HTTP status only if the transfer succeeded. A handle serves one
// transfer at a time, so calls on one fetcher must not overlap.
std::once_flag curlStarted;

// Borrows the reply and the cancel flag from fetch's caller; it owns nothing and is needed only
// while the transfer runs.
struct Transfer {
    FetchReply* reply;
    size_t most;
    const std::atomic<bool>* cancel;
    // Set by takeBody alone, so that fetch can tell its own size limit from another write error.
    bool cut;
};

size_t takeBody(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Tested before anything is appended: with a limit of 1000 and 900 bytes held, a piece of 200
    // is dropped whole. Reaching the limit exactly is allowed.
    if (t.reply->body.size() + length > t.most) {
        t.cut = true;
        // Taking fewer bytes than offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
        return 0;
    }
    t.reply->body.insert(t.reply->body.end(), data, data + length);
    return length;
}

// Header lines of every response on the way (a redirect's too): a status line starts the
// validators afresh, so that the final response's are kept.
size_t takeHeader(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // libcurl's header data is not null-terminated, so the length must be passed.
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        t.reply->etag.clear();
        t.reply->lastModified.clear();
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos && line.size() < 512) {
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive, so ETag and etag must match alike.
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        size_t at = colon + 1;
        while (at < line.size() && line[at] == ' ') ++at;
        // The value is kept as sent, quotes included, the form If-None-Match needs.
        if (name == "etag") t.reply->etag = line.substr(at);
        if (name == "last-modified") t.reply->lastModified = line.substr(at);
    }
    // Ignored lines also count as taken; a shorter count would abort the transfer.
    return length;
}

int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Transfer& t = *static_cast<const Transfer*>(user);
    // Non-zero ends the transfer with CURLE_ABORTED_BY_CALLBACK, which fetch reports as
    // unreachable.
    return t.cancel->load() ? 1 : 0;
}

}  // namespace

struct HttpFetcher::State {
    // Stays null if curl_easy_init fails; fetch then answers refused.
    CURL* curl = nullptr;
};

HttpFetcher::HttpFetcher() : state(new State()) {
    // The global set-up must come before the first handle and run once, even when fetchers are
    // built on several threads.
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    state->curl = curl_easy_init();
}

HttpFetcher::~HttpFetcher() {
    if (state->curl != nullptr) curl_easy_cleanup(state->curl);
}

void HttpFetcher::fetch(const FetchRequest& request, FetchReply& reply,
                        const std::atomic<bool>& cancel) {
    reply = FetchReply();
    CURL* curl = state->curl;
    if (curl == nullptr) {
        reply.outcome = FetchOutcome::refused;
        reply.why = "the HTTP client could not be started";
        return;
    }
    const bool secure = request.url.compare(0, 8, "https://") == 0;
    // Drops the options of the previous fetch, such as its range, but keeps open connections for
    // reuse.
    curl_easy_reset(curl);
    Transfer transfer{&reply, request.most, &cancel, false};
    char errors[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // A libcurl before 7.85 knows neither: without them no redirect is followed at all.
    const bool schemesKept =
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http") ==
            CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, schemesKept ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long{mostRedirects});
    // A compressed answer to a range would be of the compressed bytes, and a server that
    // compresses a file may answer the whole of it instead: ranges are asked for as they are.
    if (request.rangeCount <= 0) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    // Less than one byte a second for stallSeconds ends the transfer, while requestSeconds bounds
    // the whole of it however steadily it runs.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, requestSeconds);
    // Acts on a length the server declares; takeBody covers responses that declare none or grow
    // when decompressed.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.most));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Without this libcurl never calls checkCancel.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    std::string range;
    if (request.rangeCount > 0) {
        // Both ends are inclusive: first 100 and count 50 ask for 100-149.
        range = std::to_string(request.rangeFirst) + "-" +
                std::to_string(request.rangeFirst + request.rangeCount - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    }
    curl_slist* headers = nullptr;
    if (!request.ifNoneMatch.empty()) {
        headers = curl_slist_append(headers, ("If-None-Match: " + request.ifNoneMatch).c_str());
    }
    if (!request.ifModifiedSince.empty()) {
        headers = curl_slist_append(
            headers, ("If-Modified-Since: " + request.ifModifiedSince).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode done = curl_easy_perform(curl);
    // The list must outlive the transfer and is detached before it is freed, so that the handle
    // keeps no pointer to it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    curl_off_t header = 0;
    curl_off_t body = 0;
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &header);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &body);
    // Filled in before the result is judged, so failed transfers report their traffic too.
    reply.wireBytes = static_cast<int64_t>(header) + static_cast<int64_t>(body);
    // The error buffer holds the more detailed text; when it is empty, the general text for the
    // code stands in.
    const std::string said = errors[0] != '\0' ? errors : curl_easy_strerror(done);
    switch (done) {
    case CURLE_OK: break;
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR:
        reply.outcome = transfer.cut || done == CURLE_FILESIZE_EXCEEDED
                            ? FetchOutcome::tooLarge
                            : FetchOutcome::refused;
        reply.why = reply.outcome == FetchOutcome::tooLarge
                        ? "the response is longer than the " + std::to_string(request.most) +
                              " bytes it may hold; cut off"
                        : said;
        // A partial body is dropped here and on each other failure, so only an ok reply carries
        // one.
        reply.body.clear();
        return;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_ABORTED_BY_CALLBACK:
        reply.outcome = FetchOutcome::unreachable;
        reply.why = said;
        reply.body.clear();
        return;
    // Results such as a malformed URL, too many redirects or a failed certificate check end here.
    default:
        reply.outcome = FetchOutcome::refused;
        reply.why = said;
        reply.body.clear();
        return;
    }
    // A server may ignore the range and send the whole file with 200; that is ok too, so
    // reply.status tells which came. A 206 that was not asked for is not accepted.
    if (status == 200 || (status == 206 && request.rangeCount > 0)) {
        reply.outcome = FetchOutcome::ok;
        return;
    }
    reply.body.clear();
    reply.why = "HTTP status " + std::to_string(status);
    // A redirect that was not followed also arrives here and becomes serverError, with its status
    // in why.
    reply.outcome = status == 304   ? FetchOutcome::notModified
                    : status == 404 || status == 410 ? FetchOutcome::notFound
                                                     : FetchOutcome::serverError;
}
