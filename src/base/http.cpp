/*
 * Sends HTTP requests through libcurl and follows redirects by itself. httpDo checks the address,
 * then calls performOnce for each hop until an answer is no redirect, deciding before each hop
 * which method, body and headers go along. During a hop libcurl calls onHeader and onBody, which
 * fill one exchange or pass the body to the caller's sink; performOnce turns that into an
 * httpResponse. The URL functions parse with libcurl too, so checks and transfers read an address
 * in the same way. Every public function that uses libcurl runs initCurl first.
 */
#include "base/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "base/fmt.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

// libcurl's global setup must be done before other use, and just once even when several threads
// send their first request together.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a URL parser handle and must not be copied, or the handle would be freed twice. h is null
// when memory ran out, so users test it first.
struct urlHandle {
    CURLU* h = curl_url();
    ~urlHandle() { curl_url_cleanup(h); }
};

// The codes whose Location is followed. Others of the 300 range, such as 304, are final answers.
bool isRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

using bodySink = std::function<bool(int, int64_t, std::string_view)>;

// The state of one exchange, filled by libcurl's callbacks.
struct exchange {
    // The most body bytes accepted, measured against body or, with a sink, against sunk.
    size_t cap = 0;
    const bodySink* sink = nullptr;
    size_t sunk = 0;        // bytes handed to the sink
    int64_t declared = -1;  // Content-Length of the latest response
    // Filled only when there is no sink.
    std::string body;
    // Tells a transfer ended on purpose at the cap from one that failed.
    bool capHit = false;
    int code = 0;
    std::string reason;
    bool headersDone = false;  // the header block of the latest response is complete
    bool location = false;     // the latest response names a redirect target
};

// Returning anything but len makes libcurl end the transfer with a write error; performOnce tells
// the reasons apart by capHit. At the cap the two ways differ: a sink is not given the piece that
// would pass it, while the collected body is filled up to it. With a cap of 10 and 8 bytes taken,
// a piece of 5 gives the sink nothing more and the body 2 bytes.
size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<exchange*>(user);
    size_t len = size * n;
    if (ex->sink) {
        if (ex->location && isRedirect(ex->code)) return len;  // the redirect's own page, not the answer
        // The min keeps the unsigned subtraction from wrapping around.
        if (len > ex->cap - std::min(ex->cap, ex->sunk)) {
            ex->capHit = true;
            return 0;
        }
        ex->sunk += len;
        // A sink that returns false stops the transfer. As the cap was not hit, this ends up in
        // BodyError.
        return (*ex->sink)(ex->code, ex->declared, std::string_view(data, len)) ? len : 0;
    }
    size_t room = ex->cap > ex->body.size() ? ex->cap - ex->body.size() : 0;
    if (len > room) {
        ex->body.append(data, room);
        ex->capHit = true;
        return 0;  // ends the transfer: the rest stays unread
    }
    ex->body.append(data, len);
    return len;
}

// libcurl passes one complete header line at a time. Header names are compared in lower case, as
// HTTP ignores their case.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<exchange*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        // A new response (an interim one, or the next one after a redirect) starts over.
        ex->headersDone = false;
        ex->location = false;
        ex->reason.clear();
        ex->code = 0;
        ex->declared = -1;
        // "HTTP/1.1 404 Not Found" gives code 404 and reason "Not Found". "HTTP/2 200" leaves the
        // reason empty, and performOnce fills it in from its table.
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string rest = trimChars(line.substr(sp + 1), " \r\n");
            size_t k = 0;
            while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') k++;
            // More than three digits are no status code; the code then stays 0.
            if (k > 0 && k <= 3) ex->code = std::atoi(rest.substr(0, k).c_str());
            ex->reason = trimChars(std::string_view(rest).substr(k), " ");
        }
    } else if (line == "\r\n" || line == "\n") {
        ex->headersDone = true;
    } else if (asciiLower(line.substr(0, 9)) == "location:") {
        ex->location = true;
    } else if (asciiLower(line.substr(0, 15)) == "content-length:") {
        std::string v = trimChars(line.substr(15), " \t\r\n");
        // Up to 18 digits always fit into an int64_t, so stoll cannot throw. Any other value
        // leaves the length unknown, at -1.
        if (!v.empty() && v.size() <= 18 && v.find_first_not_of("0123456789") == std::string::npos)
            ex->declared = std::stoll(v);
    }
    return size * n;
}

using headerList = std::vector<std::pair<std::string, std::string>>;

// One request without following redirects; Redirect holds the absolute target of a redirect answer.
struct hopAnswer {
    httpResponse Resp;
    std::optional<std::string> Redirect;
};

// Sends one request and blocks until it ends. An error is returned only when no final answer came;
// once its headers are complete, a broken body is reported in BodyError beside the bytes that did
// arrive.
Result<hopAnswer> performOnce(const std::string& url, const std::string& method, const std::optional<std::string>& body,
                              const headerList& headers, long timeoutMS, size_t cap, const bodySink* sink) {
    exchange ex;
    ex.cap = cap;
    // A pointer to an empty function counts as no sink; httpDo always passes the address of its
    // own, set or not.
    ex.sink = sink && *sink ? sink : nullptr;
    char errbuf[CURL_ERROR_SIZE] = "";
    CURL* c = curl_easy_init();
    if (!c) return fail("curl: cannot create a handle");
    // Frees the handle and the header list on every way out. ex and errbuf are declared before it,
    // so they outlive the handle that points to them.
    struct cleanup {
        CURL* c;
        curl_slist* headers = nullptr;
        ~cleanup() {
            curl_slist_free_all(headers);
            curl_easy_cleanup(c);
        }
    } guard{c};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Other protocols libcurl may know, such as file, are refused by the transfer itself too.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by httpDo itself, which decides per target what goes along.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The path goes out as built: an id of ".." must not turn into another endpoint.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    // At least 1, because libcurl takes 0 as no time limit at all.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(timeoutMS, 1L));
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    // As most HTTP stacks do, the loopback addresses are never sent through a proxy.
    if (!getenv("NO_PROXY") && !getenv("no_proxy")) curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
    } else if (method != "GET") {
        // Changes only the method's word in the request line.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
        // The size is given because the body may hold zero bytes. libcurl does not copy the body,
        // so it must stay unchanged until the transfer is done.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    }
    for (const auto& [k, v] : headers) guard.headers = curl_slist_append(guard.headers, (k + ": " + v).c_str());
    // No header beyond the caller's: libcurl would add "Expect: 100-continue" to larger bodies.
    guard.headers = curl_slist_append(guard.headers, "Expect:");
    // For a POST libcurl would add a form content type of its own. A name with nothing after the
    // colon removes that header, unless the caller gave one.
    if (body && method == "POST") {
        bool typed = false;
        for (const auto& h : headers) typed = typed || asciiLower(h.first) == "content-type";
        if (!typed) guard.headers = curl_slist_append(guard.headers, "Content-Type:");
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, guard.headers);

    CURLcode rc = curl_easy_perform(c);
    // A failure after the answer's headers is a failed read of the body: what arrived is kept.
    bool answered = rc == CURLE_OK || ex.capHit || (ex.headersDone && ex.code >= 200);
    // The buffer holds the more exact message, when libcurl wrote one; otherwise the general text
    // for the code serves.
    if (!answered) {
        std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return fail(trimSpace(why));
    }
    hopAnswer a;
    httpResponse& r = a.Resp;
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    r.Code = code > 0 ? static_cast<int>(code) : ex.code;
    // A reason is used only with the code it came with. Without one, 200 becomes "200 OK", and a
    // code the table does not know stands alone.
    std::string reason = ex.code == r.Code ? ex.reason : std::string();
    if (reason.empty()) reason = httpStatusText(r.Code);
    r.Status = reason.empty() ? std::to_string(r.Code) : std::to_string(r.Code) + " " + reason;
    r.Body = std::move(ex.body);
    r.Truncated = ex.capHit;
    // Reaching the cap also makes libcurl report an error, but that is told by Truncated alone.
    if (rc != CURLE_OK && !ex.capHit)
        r.BodyError = trimSpace(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
    // libcurl has already resolved a relative Location against the request's URL. The text belongs
    // to the handle, so it is copied into Redirect before the guard frees it.
    char* target = nullptr;
    if (ex.location && isRedirect(r.Code) && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
        a.Redirect = target;
    return a;
}

}  // namespace

// Succeeds for an http or https address that names a host. httpDo applies it to the first address
// and again to each redirect target.
Status httpCheckURL(const std::string& url) {
    initCurl();
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return fail("URL holds a control character");
    urlHandle u;
    if (!u.h) return fail("out of memory");
    if (CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
        return fail(curl_url_strerror(rc));
    char* scheme = nullptr;
    if (curl_url_get(u.h, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return fail("URL without a scheme");
    std::string s = asciiLower(scheme);
    curl_free(scheme);
    if (s != "http" && s != "https") return fail("unsupported protocol scheme \"" + s + "\"");
    if (!httpURLHost(url)) return fail("URL without a host");
    return {};
}

namespace {

// A host written after "scheme://": the URL parser reads one into "http:///p" and "http:/p" as well
// (the first path word), but the address the user wrote names none.
bool writesHost(const std::string& url) {
    size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0) return false;
    size_t start = sep + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#\\", start) - start);
    // The last "@" ends the user part, so an earlier one inside it does no harm.
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // An IPv6 address needs something between its brackets: "[::1]:8080" passes, "[]" does not.
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        return close != std::string::npos && close > 1;
    }
    // ":80" is a port without a host.
    return !authority.empty() && authority[0] != ':';
}

}  // namespace

std::optional<std::string> httpURLHost(const std::string& url) {
    if (!writesHost(url)) return std::nullopt;
    initCurl();
    urlHandle u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* host = nullptr;
    if (curl_url_get(u.h, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return std::nullopt;
    std::string h = host;
    curl_free(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h.empty()) return std::nullopt;
    return h;
}

std::optional<std::string> httpOrigin(const std::string& url) {
    initCurl();
    urlHandle u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // libcurl allocates each part; it is copied and freed here.
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* v = nullptr;
        if (curl_url_get(u.h, which, &v, flags) != CURLUE_OK || !v) return std::nullopt;
        std::string s = v;
        curl_free(v);
        return s;
    };
    auto scheme = part(CURLUPART_SCHEME, 0), host = part(CURLUPART_HOST, 0), port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty() || !port) return std::nullopt;
    return asciiLower(*scheme) + "://" + asciiLower(*host) + ":" + *port;
}

// Returns the first answer that is no redirect, whatever its status code: a 404 is a response, not
// an error. Errors are refused addresses, failed transfers, too many redirects and the timeout.
Result<httpResponse> httpDo(const httpRequest& req) {
    initCurl();
    if (auto st = httpCheckURL(req.URL); !st) return std::unexpected(st.error());
    constexpr int maxRedirects = 10;
    using clock = std::chrono::steady_clock;
    // One deadline covers all hops together, so a chain of slow redirects cannot stretch the
    // timeout. Each hop gets only what is left: after 700 of 1000 ms the next one has 300. A
    // timeout of 0 fails before anything is sent.
    const auto deadline = clock::now() + std::chrono::milliseconds(req.TimeoutMS);
    const auto origin = httpOrigin(req.URL);

    std::string url = req.URL, method = req.Method;
    std::optional<std::string> body = req.Body;
    headerList headers = req.Headers;
    for (int redirects = 0;; redirects++) {
        long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return fail(sfmt("Operation timed out after %d milliseconds", req.TimeoutMS));
        // Built anew for each hop from the common headers, so that the origin's headers added for
        // one target do not stay for the next.
        headerList sent = headers;
        // Credentials stay with the origin they were meant for: another scheme, host or port gets none.
        if (origin && httpOrigin(url) == origin) sent.insert(sent.end(), req.OriginHeaders.begin(), req.OriginHeaders.end());
        auto hop = performOnce(url, method, body, sent, left, req.BodyCap, &req.BodySink);
        if (!hop) return std::unexpected(hop.error());
        if (!hop->Redirect) return std::move(hop->Resp);
        // Ten redirects are followed, so up to eleven requests go out; a redirect in the eleventh
        // answer is the error.
        if (redirects == maxRedirects) return fail(sfmt("stopped after %d redirects", maxRedirects));
        if (auto st = httpCheckURL(*hop->Redirect); !st) return fail("redirect refused: " + st.error().Message);
        // The caller's own check sees only targets that passed the general one. Without it, every
        // such target is followed.
        if (req.AllowRedirect && !req.AllowRedirect(*hop->Redirect)) return fail("redirect refused: " + *hop->Redirect);
        int code = hop->Resp.Code;
        // After a 303, or a 301 or 302 to a POST, the next request is a GET without body, as
        // browsers do; HEAD stays HEAD. The content type goes with the body it described. A 307 or
        // 308 repeats method and body unchanged.
        if (code == 303 || ((code == 301 || code == 302) && method == "POST")) {
            if (method != "HEAD") method = "GET";
            body.reset();
            std::erase_if(headers, [](const auto& h) { return asciiLower(h.first) == "content-type"; });
        }
        // Moved last, as the checks above still read the target.
        url = std::move(*hop->Redirect);
    }
}

// The usual reason for a code, used when the server sent none. An empty text means unknown, and
// performOnce then shows the number alone.
std::string httpStatusText(int code) {
    switch (code) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Request Entity Too Large";
        case 414: return "Request URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Requested Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "";
    }
}

}  // namespace mrw
