#pragma once
// A remote judge for the tests: a real HTTP server on 127.0.0.1 (random port) that records every
// request and answers through a function the test sets.
#include <httplib.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mrwtest {

struct seenRequest {
    std::string method;
    std::string target;  // as sent, escapes kept
    std::string body;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    bool has(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class testJudge {
public:
    using answerFn = std::function<void(const seenRequest&, httplib::Response&)>;

    testJudge() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            seenRequest s{req.method, req.target, req.body, {}};
            for (const auto& [k, v] : req.headers) {
                std::string name;
                for (char c : k) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // The server's own notes about the connection, not headers of the client.
                if (name == "remote_addr" || name == "remote_port" || name == "local_addr" || name == "local_port")
                    continue;
                s.headers.emplace(name, v);
            }
            answerFn fn;
            {
                std::lock_guard lk(mu_);
                seen_.push_back(s);
                fn = answer_;
            }
            if (fn) fn(s, res);
            else res.status = 404;
        };
        svr_.Get(".*", handle);
        svr_.Post(".*", handle);
        port_ = svr_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { svr_.listen_after_bind(); });
        // stop() does nothing until the accept loop runs.
        while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~testJudge() {
        svr_.stop();
        thread_.join();
    }
    testJudge(const testJudge&) = delete;
    testJudge& operator=(const testJudge&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The same server under another address: a token stored for base() must never reach it.
    std::string otherBase() const { return "http://localhost:" + std::to_string(port_); }

    void answer(answerFn fn) {
        std::lock_guard lk(mu_);
        answer_ = std::move(fn);
    }
    std::vector<seenRequest> seen() const {
        std::lock_guard lk(mu_);
        return seen_;
    }
    void clear() {
        std::lock_guard lk(mu_);
        seen_.clear();
    }

private:
    httplib::Server svr_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<seenRequest> seen_;
    answerFn answer_;
};

inline void answerJSON(httplib::Response& res, const std::string& body, int status = 200) {
    res.status = status;
    res.set_content(body, "application/json");
}

}  // namespace mrwtest
