#include "judging/output_match.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/text.hpp"

namespace mrw {

bool outputMatch::unit::operator==(const unit& o) const {
    return len == o.len && memcmp(bytes, o.bytes, len) == 0;
}

namespace {

// The length a lead byte announces, as decodeRune reads it; 1 for a byte that starts no sequence.
size_t sequenceLength(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

// How many bytes from the start are equal in both and plain ASCII other than CR: eight at a time while
// they can be.
size_t plainPrefix(const char* out, const char* ans, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t a, b;
        memcpy(&a, out + k, 8);
        memcpy(&b, ans + k, 8);
        uint64_t cr = a ^ (ones * '\r');
        // Any byte that differs, has its high bit set, or is a CR stops the fast stride.
        if ((a ^ b) | (a & highs) | ((cr - ones) & ~cr & highs)) break;
    }
    while (k < n && static_cast<unsigned char>(out[k]) < 0x80 && out[k] != '\r' && out[k] == ans[k]) k++;
    return k;
}

outputMatch::unit makeUnit(const unsigned char* b, size_t n, bool space) {
    outputMatch::unit u{};
    memcpy(u.bytes, b, n);
    u.len = static_cast<unsigned char>(n);
    u.space = space;
    return u;
}

}  // namespace

template <class Sink>
void outputMatch::decoder::flushPending(Sink& sink, bool atEnd) {
    // pending_ holds a lead byte and the bytes read after it so far.
    while (pendingLen_ > 0) {
        size_t need = sequenceLength(pending_[0]);
        if (need == 1) {
            sink(makeUnit(pending_, 1, isUnicodeSpace(pending_[0] < 0x80 ? pending_[0] : 0xFFFD)));
        } else {
            size_t have = 1;
            while (have < pendingLen_ && (pending_[have] & 0xC0) == 0x80 && have < need) have++;
            if (have < need && have == pendingLen_ && !atEnd) return;  // wait for more bytes
            if (have == need) {
                size_t len = 0;
                std::string_view seq(reinterpret_cast<const char*>(pending_), need);
                char32_t cp = decodeRune(seq, 0, &len);
                if (len == need) {
                    sink(makeUnit(pending_, need, isUnicodeSpace(cp)));
                    memmove(pending_, pending_ + need, pendingLen_ - need);
                    pendingLen_ -= need;
                    continue;
                }
            }
            sink(makeUnit(pending_, 1, false));  // a stray byte: U+FFFD, never white space
        }
        memmove(pending_, pending_ + 1, pendingLen_ - 1);
        pendingLen_--;
    }
}

template <class Sink>
void outputMatch::decoder::decode(unsigned char c, Sink& sink) {
    if (pendingLen_ == 0 && c < 0x80) {
        sink(makeUnit(&c, 1, isUnicodeSpace(c)));
        return;
    }
    pending_[pendingLen_++] = c;
    flushPending(sink, false);
}

template <class Sink>
void outputMatch::decoder::push(std::string_view bytes, Sink&& sink) {
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (heldCR_) {
            heldCR_ = false;
            if (c == '\n') {
                decode('\n', sink);
                continue;
            }
            decode('\r', sink);
        }
        if (c == '\r') {
            heldCR_ = true;
            continue;
        }
        decode(c, sink);
    }
}

template <class Sink>
void outputMatch::decoder::end(Sink&& sink) {
    if (heldCR_) {
        heldCR_ = false;
        decode('\r', sink);
    }
    flushPending(sink, true);
}

void outputMatch::keptText::add(const unit& u) {
    if (full()) return;
    // Bytes beyond cap + 1 are never kept: the one byte more only says that the text goes on.
    size_t room = cap + 1 - kept.size();
    if (u.space) {
        if (!started) return;
        if (run.size() < room) run.append(u.bytes, std::min<size_t>(u.len, room - run.size()));
        runLen += u.len;
        return;
    }
    started = true;
    if (runLen > 0) {
        kept += run;  // the run's first bytes, as many as fit
        room = cap + 1 - kept.size();
        run.clear();
        runLen = 0;
    }
    kept.append(u.bytes, std::min<size_t>(u.len, room));
}

void outputMatch::keptText::addByte(char c) {
    auto b = static_cast<unsigned char>(c);
    add(makeUnit(&b, 1, isUnicodeSpace(b)));
}

namespace {

bool asciiSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void outputMatch::keptText::addAscii(std::string_view s) {
    // What add does byte by byte, a stretch without white space at a time.
    while (!s.empty() && !full()) {
        size_t room = cap + 1 - kept.size();
        size_t k = 0;
        while (k < s.size() && !asciiSpace(s[k])) k++;
        if (k == 0) {
            if (started) {
                if (run.size() < room) run.push_back(s[0]);
                runLen++;
            }
            s.remove_prefix(1);
            continue;
        }
        started = true;
        if (runLen > 0) {
            kept += run;
            room = cap + 1 - kept.size();
            run.clear();
            runLen = 0;
        }
        kept.append(s.data(), std::min(k, room));
        s.remove_prefix(k);
    }
}

outputMatch::outputMatch(const std::string& answerPath, size_t keep) {
    answer_.cap = keep;
    output_.cap = keep;
    // Only a regular file is read (a FIFO or a device must not block or feed the judge forever); anything
    // else, like a file that cannot be opened, reads as empty.
    fd_ = open(answerPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) fileEnded_ = true;
}

outputMatch::~outputMatch() {
    if (fd_ >= 0) close(fd_);
}

bool outputMatch::fillAnswer() {
    if (rawPos_ < rawLen_) return true;
    if (fileEnded_) return false;
    ssize_t n;
    while ((n = read(fd_, raw_, sizeof raw_)) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
        fileEnded_ = true;
        close(fd_);
        fd_ = -1;
        return false;
    }
    rawPos_ = 0;
    rawLen_ = static_cast<size_t>(n);
    return true;
}

bool outputMatch::decodeAnswerByte() {
    auto take = [this](const unit& u) {
        answer_.add(u);
        if (queueing_) queue_.push_back(u);
    };
    if (fillAnswer()) {
        answerDecoder_.push(std::string_view(raw_ + rawPos_, 1), take);
        rawPos_++;
        return true;
    }
    if (!decoderEnded_) {
        decoderEnded_ = true;
        answerDecoder_.end(take);
        return true;
    }
    return false;
}

const outputMatch::unit* outputMatch::peekAnswer() {
    if (queueHead_ >= queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
        while (queue_.empty())
            if (!decodeAnswerByte()) return nullptr;
    }
    return &queue_[queueHead_];
}

void outputMatch::onOutput(const unit& u) {
    output_.add(u);
    if (mismatch_) return;
    if (!outputStarted_) {
        if (u.space) return;  // leading white space is dropped
        outputStarted_ = true;
    }
    if (!answerSkipped_) {
        while (const unit* a = peekAnswer()) {
            if (!a->space) break;
            queueHead_++;
        }
        answerSkipped_ = true;
    }
    if (u.space) {
        // Trailing white space may end the output, so a run that differs only matters if more follows.
        if (runMismatch_) return;
        const unit* a = peekAnswer();
        if (a && *a == u) queueHead_++;
        else runMismatch_ = true;
        return;
    }
    const unit* a = runMismatch_ ? nullptr : peekAnswer();
    if (a && *a == u) {
        queueHead_++;
        return;
    }
    mismatch_ = true;
    queueing_ = false;
    queue_.clear();
    queueHead_ = 0;
}

bool outputMatch::plain() const {
    return outputStarted_ && answerSkipped_ && !runMismatch_ && !mismatch_ && queueHead_ >= queue_.size() &&
           outputDecoder_.clean() && answerDecoder_.clean();
}

void outputMatch::feed(std::string_view bytes) {
    auto slow = [this](const unit& u) { onOutput(u); };
    size_t i = 0;
    while (i < bytes.size()) {
        // Once they differ and both kept texts are full, the rest changes nothing.
        if (mismatch_ && output_.full()) return;
        if (plain()) {
            // Equal ASCII bytes (no CR) leave every state as it is: they are taken as they stand.
            while (i < bytes.size() && fillAnswer()) {
                size_t lim = std::min(bytes.size() - i, rawLen_ - rawPos_);
                const char* out = bytes.data() + i;
                const char* ans = raw_ + rawPos_;
                size_t k = plainPrefix(out, ans, lim);
                if (!output_.full()) output_.addAscii(std::string_view(out, k));
                if (!answer_.full()) answer_.addAscii(std::string_view(ans, k));
                i += k;
                rawPos_ += k;
                if (k < lim) break;
            }
            if (i >= bytes.size()) return;
        }
        outputDecoder_.push(bytes.substr(i, 1), slow);
        i++;
    }
}

void outputMatch::skipAnswerSpace() {
    while (queueHead_ >= queue_.size() && answerDecoder_.clean() && fillAnswer()) {
        while (rawPos_ < rawLen_) {
            char c = raw_[rawPos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f') return;
            if (!answer_.full()) answer_.addByte(c);
            rawPos_++;
        }
    }
}

void outputMatch::finish(bool cut) {
    outputDecoder_.end([this](const unit& u) { onOutput(u); });
    if (cut) mismatch_ = true;
    if (!mismatch_) {
        // What is left of the answer must be white space.
        for (;;) {
            skipAnswerSpace();
            const unit* a = peekAnswer();
            if (!a) break;
            if (!a->space) {
                mismatch_ = true;
                break;
            }
            queueHead_++;
        }
    }
    queueing_ = false;
    queue_.clear();
    queueHead_ = 0;
    // The answer is read on only as far as its kept text needs.
    while (!answer_.full()) {
        skipAnswerSpace();
        if (!decodeAnswerByte()) break;
    }
    finished_ = true;
}

}  // namespace mrw
