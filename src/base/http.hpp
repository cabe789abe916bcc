#pragma once
// The program's one HTTP client (libcurl): one exchange at a time per call, safe from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace mrw {

struct httpRequest {
    std::string Method = "GET";  // GET or POST
    std::string URL;             // http or https only
    std::vector<std::pair<std::string, std::string>> Headers;
    // Sent only to the origin of URL (scheme, host and port): a redirect elsewhere goes without them.
    std::vector<std::pair<std::string, std::string>> OriginHeaders;
    std::optional<std::string> Body;
    long TimeoutMS = 15000;         // the whole exchange: connecting, redirects, the answer
    size_t BodyCap = size_t{1} << 20;  // bytes of the answer kept; the rest is left unread
    // When set, the final answer's body (a redirect's own is not) goes here piece by piece instead of
    // into Body, with the status code and the declared length (-1 without one); BodyCap still bounds
    // it, and returning false stops the transfer.
    std::function<bool(int code, int64_t declared, std::string_view piece)> BodySink;
    // When set, a redirect to an address it refuses ends the exchange as a refused redirect.
    std::function<bool(const std::string& url)> AllowRedirect;
};

struct httpResponse {
    int Code = 0;
    std::string Status;  // "404 Not Found"
    std::string Body;
    bool Truncated = false;  // the body went on beyond BodyCap
    std::string BodyError;   // why the body ended early (a cut connection, the time-out); empty when whole
};

// Why a URL cannot be requested (no scheme, no host, a scheme other than http/https, control characters).
Status httpCheckURL(const std::string& url);
// The host name of a URL, without port and without the brackets of an IPv6 address.
std::optional<std::string> httpURLHost(const std::string& url);
// "scheme://host:port" of a URL, lower-cased, the port always written (80 and 443 by default).
std::optional<std::string> httpOrigin(const std::string& url);
// Sends the request and reads the answer, following at most 10 redirects to http and https addresses
// (303, and 301/302 after a POST, continue as a GET without the body). An error means no answer
// arrived (connection, time-out before the status line, a refused redirect); a failure while the
// body is read keeps what was read.
Result<httpResponse> httpDo(const httpRequest& req);
// The standard reason phrase of a status code ("Not Found"), empty for an unknown code.
std::string httpStatusText(int code);

}  // namespace mrw
