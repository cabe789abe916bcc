#pragma once
// The remote judge client: JSON over HTTP under "/mrw/v1" of a judge's base address (PROTOCOL.md).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "projects/project.hpp"

namespace mrw {

struct remoteSample {
    std::string Input;
    std::string Output;
};

struct remoteProblem {
    std::string ID;
    std::string Title;
    std::string SiteName;
    std::string Statement;
    int64_t TimeLimitMS = 0;
    double MemoryLimitMB = 0;
    std::vector<remoteSample> Samples;
};

struct remoteSubmission {
    std::string Problem;
    std::string Language = "cpp";
    std::string Source;
};

struct remoteSubmissionID {
    std::string ID;
};

struct remoteTestPoint {
    int64_t Index = 0;
    std::string Verdict;
    int64_t Score = 0;
    int64_t TimeMS = 0;
    int64_t MemoryKB = 0;
    std::string Detail;
};

struct remoteVerdict {
    std::string ID;
    std::string Verdict;
    int64_t Score = 0;
    int64_t MaxScore = 0;
    int64_t TimeMS = 0;
    int64_t MemoryKB = 0;
    std::string Detail;
    std::vector<remoteTestPoint> Points;
};

struct submitResult {
    std::string ID;
    std::string Problem;
    std::string Base;
    remoteVerdict Verdict;
    std::string Last;
    bool Timeout = false;
    bool Stopped = false;
};

// The wire forms. Decoding matches keys in any letter case; a value of the wrong type fails the whole answer.
Status decodeRemoteProblem(const json& doc, remoteProblem& out);
Status decodeRemoteSubmissionID(const json& doc, remoteSubmissionID& out);
Status decodeRemoteVerdict(const json& doc, remoteVerdict& out);
json encodeRemoteSubmission(const remoteSubmission& s);
// Compact JSON text, strings escaped as in our own files; fails for a number that is not finite.
Result<std::string> compactJSON(const json& value);

// An id as one escaped path segment.
std::string escapePathSegment(const std::string& s);
// The base address without its trailing slashes.
std::string trimBase(std::string base);
// A verdict as it is compared and shown: trimmed and upper-cased.
std::string verdictWord(std::string_view verdict);
// Runs of white space as one blank, both ends trimmed (titles and site names).
std::string collapseSpace(std::string_view s);

// The global key remote, else the first configured remote's address, else "".
std::string defaultRemoteBase();
// MRW_TOKEN when set; else the token stored with the remote whose address is exactly this base; else "".
std::string tokenForBase(const std::string& base);

using remoteDecoder = std::function<Status(const json&)>;
// One exchange: body (optional) sent as JSON, a 2xx answer decoded by out (optional).
Status remoteDo(const std::string& method, const std::string& url, const std::string& token, const json* body,
                const remoteDecoder& out);

// The folder name of a cloned problem: the host's first label, "-" and the id, cleaned.
Result<std::string> cloneDirName(const std::string& base, const std::string& id);

struct cloneResult {
    project Project;
    remoteProblem Problem;
    sampleSyncResult Samples;
};
Result<cloneResult> cloneProblem(const std::string& parent, const std::string& base, const std::string& id);

using verdictCallback = std::function<void(const remoteVerdict&)>;
using remoteStop = std::function<bool()>;
struct submitOutcome {
    submitResult Result;
    std::optional<Error> Err;
};
submitOutcome submitSolution(const project& p, bool wait, const verdictCallback& progress, const remoteStop& stop);

// The pause between verdict polls, the longest wait and the time-out of one exchange; tests shorten them.
struct remoteWaitTiming {
    std::chrono::milliseconds Pause{2000};
    std::chrono::milliseconds Limit{120000};
    std::chrono::milliseconds Exchange{15000};
};
remoteWaitTiming remoteWait();
void setRemoteWait(remoteWaitTiming t);

}  // namespace mrw
