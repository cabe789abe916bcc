#include "base/json_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/fmt.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

// A file's blocks in order, from a start offset: read on the caller's thread as asked, and, once a large
// file is read past its first block, on a thread of its own a few blocks ahead, so that reading the next
// block and parsing this one overlap. A reading that stops within the first block (a look-up) starts no
// thread. Each block has one spare byte after its bytes. The file is the source's: it is closed once the
// reading thread has ended.
class blockSource {
public:
    blockSource(int fd, off_t start, off_t size) : fd_(fd), offset_(start), size_(size) {
        first_.data.resize(smallBlock + 1);
    }
    ~blockSource() {
        if (reader_.joinable()) {
            {
                std::lock_guard lock(mu_);
                stop_ = true;
            }
            changed_.notify_all();
            reader_.join();
        }
        close(fd_);
    }
    blockSource(const blockSource&) = delete;
    blockSource& operator=(const blockSource&) = delete;

    struct block {
        char* data;
        size_t size;
        bool last;  // the end of the file, or a failed read, comes after it
    };
    // The block after the one given before, which the caller is done with.
    block next() {
        if (!reader_.joinable()) {
            if (!firstTaken_ || size_ - offset_ < aheadFrom) {
                firstTaken_ = true;
                fill(first_);
                return {first_.data.data(), first_.filled, first_.last};
            }
            slots_.resize(aheadSlots);
            for (slot& s : slots_) s.data.resize(largeBlock + 1);
            reader_ = std::thread([this] { readAhead(); });
        }
        std::unique_lock lock(mu_);
        if (taken_) {
            slots_[(consumed_ - 1) % slots_.size()].ready = false;
            taken_ = false;
            changed_.notify_all();
        }
        slot& s = slots_[consumed_ % slots_.size()];
        changed_.wait(lock, [&] { return s.ready; });
        ++consumed_;
        taken_ = true;
        return {s.data.data(), s.filled, s.last};
    }
    // The system's error of a failed read, 0 when every read worked; known once a last block is taken.
    int error() const { return error_.load(); }

private:
    static constexpr off_t aheadFrom = off_t{4} << 20;
    static constexpr size_t smallBlock = size_t{1} << 16, largeBlock = size_t{1} << 20, aheadSlots = 4;

    struct slot {
        std::vector<char> data;
        size_t filled = 0;
        bool last = false, ready = false;
    };

    // Fills the slot from the file's current offset: whole, or up to the end or a failed read.
    void fill(slot& s) {
        s.filled = 0;
        s.last = false;
        size_t room = s.data.size() - 1;
        while (s.filled < room) {
            ssize_t n = pread(fd_, s.data.data() + s.filled, room - s.filled, offset_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_.store(errno);
            if (n <= 0) {
                s.last = true;
                return;
            }
            s.filled += static_cast<size_t>(n);
            offset_ += n;
        }
    }

    void readAhead() {
        for (size_t i = 0;; i++) {
            slot& s = slots_[i % slots_.size()];
            {
                std::unique_lock lock(mu_);
                changed_.wait(lock, [&] { return stop_ || !s.ready; });
                if (stop_) return;
            }
            fill(s);
            {
                std::lock_guard lock(mu_);
                s.ready = true;
            }
            changed_.notify_all();
            if (s.last) return;
        }
    }

    int fd_;
    off_t offset_, size_;
    slot first_;
    bool firstTaken_ = false;
    std::vector<slot> slots_;
    std::atomic<int> error_{0};
    std::thread reader_;
    std::mutex mu_;
    std::condition_variable changed_;
    size_t consumed_ = 0;
    bool taken_ = false, stop_ = false;
};

// A file read block by block, as RapidJSON reads a stream: Peek and Take one byte, 0 at the end. The file
// is closed with it.
class blockStream {
public:
    using Ch = char;
    blockStream(int fd, off_t start, off_t size) : source_(fd, start, size) { advance(); }

    Ch Peek() const { return *cur_; }
    Ch Take() {
        Ch c = *cur_;
        advance();
        return c;
    }
    size_t Tell() const { return count_ + static_cast<size_t>(cur_ - begin_); }
    // Blanks skipped inside the block at once rather than byte by byte through Take. Most calls meet
    // none, or the few of a line break and its indentation.
    __attribute__((always_inline)) void skipBlanks() {
        if (!isBlank(*cur_)) return;
        for (int k = 0; k < 4 && cur_ < last_; k++) {
            if (!isBlank(*++cur_)) return;
        }
        skipMoreBlanks();
    }
    void skipMoreBlanks() {
        for (;;) {
#ifdef __SSE2__
            while (last_ - cur_ >= 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur_));
                __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
                unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blank));
                if (mask != 0xFFFF) {
                    cur_ += __builtin_ctz(~mask);
                    return;
                }
                cur_ += 16;
            }
#endif
            while (cur_ < last_ && isBlank(*cur_)) ++cur_;
            if (!isBlank(*cur_)) return;
            advance();
        }
    }
    // The system's error of a failed read, 0 when every read worked.
    int error() const { return source_.error(); }

    // Writing is never asked of an input stream.
    void Put(Ch) {}
    void Flush() {}
    Ch* PutBegin() { return nullptr; }
    size_t PutEnd(Ch*) { return 0; }

private:
    static bool isBlank(Ch c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // cur_ moves on; past the block's last byte the next block is taken, and at the end it rests on a 0.
    void advance() {
        if (cur_ < last_) {
            ++cur_;
            return;
        }
        if (eof_) return;
        count_ += filled_;
        // A block is full, or the last one (empty when the file ends on a block's edge).
        blockSource::block b = source_.next();
        filled_ = b.size;
        eof_ = b.last;
        begin_ = cur_ = b.data;
        if (eof_) {
            b.data[filled_] = '\0';
            last_ = b.data + filled_;
        } else {
            last_ = b.data + filled_ - 1;
        }
    }

    blockSource source_;
    char* begin_ = nullptr;
    char* cur_ = nullptr;
    char* last_ = nullptr;  // the block's last byte, or the 0 after the file's last byte
    size_t filled_ = 0, count_ = 0;
    bool eof_ = false;
};

}  // namespace

}  // namespace mrw

namespace rapidjson {
template <>
inline __attribute__((always_inline)) void SkipWhitespace(mrw::blockStream& is) {
    is.skipBlanks();
}
}  // namespace rapidjson

namespace mrw {

namespace {

// Exact numbers; no recursion however deep the document nests. UTF-8 is checked by the router, on
// the texts that hold anything but ASCII.
constexpr unsigned parseFlags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;

// The plain events: the handler bounds the depth (see jsonEventsFile).
constexpr unsigned eventFlags = rapidjson::kParseFullPrecisionFlag;

bool asciiOnly(std::string_view s) {
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Routes the reader's events to the open frames; a container no frame reads is counted through.
class router {
public:
    explicit router(jsonFrame& root) : root_(root) {}

    bool Null() { return value(jsonValue{}); }
    bool Bool(bool b) {
        jsonValue v;
        v.Kind = jsonValue::kind::Boolean;
        v.Bool = b;
        return value(v);
    }
    // As the document parser classes them: whole numbers of 0 or more are unsigned.
    bool Int(int i) { return signedValue(i); }
    bool Int64(int64_t i) { return signedValue(i); }
    bool Uint(unsigned u) { return unsignedValue(u); }
    bool Uint64(uint64_t u) { return unsignedValue(u); }
    bool Double(double d) {
        jsonValue v;
        v.Kind = jsonValue::kind::Float;
        v.Float = d;
        return value(v);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }  // numbers are never kept as text
    // A text that is not UTF-8 ends the reading as a syntax error, as the document parser has it.
    bool String(const char* s, rapidjson::SizeType n, bool) {
        jsonValue v;
        v.Kind = jsonValue::kind::String;
        v.Text = std::string_view(s, n);
        if (!wellFormed(v.Text)) return false;
        return value(v);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        std::string_view name(s, n);
        if (!wellFormed(name)) return false;
        if (skip_ == 0) stack_.back()->key(name);
        return true;
    }
    bool StartObject() { return start(true); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray() { return start(false); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    // The outcome once the whole document was read.
    Status outcome() { return std::move(outcome_); }
    bool badText() const { return badText_; }

private:
    bool wellFormed(std::string_view text) {
        if (asciiOnly(text) || validUtf8(text)) return true;
        badText_ = true;
        return false;
    }
    bool signedValue(int64_t i) {
        jsonValue v;
        if (i >= 0) {
            v.Kind = jsonValue::kind::Unsigned;
            v.Uint = static_cast<uint64_t>(i);
        } else {
            v.Kind = jsonValue::kind::Integer;
            v.Int = i;
        }
        return value(v);
    }
    bool unsignedValue(uint64_t u) {
        jsonValue v;
        v.Kind = jsonValue::kind::Unsigned;
        v.Uint = u;
        return value(v);
    }
    bool value(const jsonValue& v) {
        if (skip_ > 0) return true;
        if (stack_.empty()) outcome_ = std::unexpected(jsonTypeError("json", "an object", v));
        else stack_.back()->scalar(v);
        return true;
    }
    bool start(bool object) {
        if (skip_ > 0) {
            skip_++;
            return true;
        }
        if (stack_.empty()) {
            if (object) {
                stack_.push_back(&root_);
            } else {
                jsonValue list;
                list.Kind = jsonValue::kind::List;
                outcome_ = std::unexpected(jsonTypeError("json", "an object", list));
                skip_ = 1;
            }
            return true;
        }
        if (jsonFrame* f = stack_.back()->open(object)) stack_.push_back(f);
        else skip_ = 1;
        return true;
    }
    bool end() {
        if (skip_ > 0) {
            skip_--;
            return true;
        }
        jsonFrame* f = stack_.back();
        stack_.pop_back();
        Status st = f->finish();
        if (stack_.empty()) outcome_ = std::move(st);
        else stack_.back()->closed(std::move(st));
        return true;
    }

    jsonFrame& root_;
    std::vector<jsonFrame*> stack_;
    int skip_ = 0;
    bool badText_ = false;
    Status outcome_;
};

// Counts lines and columns over the text before an error, fed in pieces.
struct textPosition {
    size_t line = 1, column = 0;
    void feed(std::string_view text) {
        for (char ch : text) {
            if (ch == '\n') {
                line++;
                column = 0;
            } else {
                column++;
            }
        }
    }
    // As the document parser words its positions.
    std::string text() const { return sfmt("line %d, column %d", line, column + 1); }
};

template <class Stream>
Status parse(Stream& in, jsonFrame& root, const std::function<std::string(size_t)>& where) {
    router r(root);
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<parseFlags>(in, r);
    if (ok.IsError()) {
        const char* why = r.badText() ? "Invalid encoding in string." : rapidjson::GetParseError_En(ok.Code());
        return fail(sfmt("json: parse error at %s: %s", where(ok.Offset()), why));
    }
    return r.outcome();
}

bool startsWithBOM(const char* p, size_t n) {
    return n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF';
}

// The length of the byte-order mark at the file's start: 3, or 0 without one.
off_t bomLength(int fd) {
    char head[3];
    ssize_t got = pread(fd, head, sizeof head, 0);
    return startsWithBOM(head, got > 0 ? static_cast<size_t>(got) : 0) ? 3 : 0;
}

}  // namespace

namespace {

// rapidjson's handler calls turned into jsonEvents; stopped tells a handler's stop from a syntax error.
struct eventRouter {
    jsonEvents& to;
    bool stopped = false;
    bool go(bool more) {
        if (!more) stopped = true;
        return more;
    }
    bool Null() { return go(to.null()); }
    bool Bool(bool b) { return go(to.boolean(b)); }
    bool Int(int i) { return i >= 0 ? go(to.whole(static_cast<uint64_t>(i))) : go(to.negative(i)); }
    bool Int64(int64_t i) { return i >= 0 ? go(to.whole(static_cast<uint64_t>(i))) : go(to.negative(i)); }
    bool Uint(unsigned u) { return go(to.whole(u)); }
    bool Uint64(uint64_t u) { return go(to.whole(u)); }
    bool Double(double d) { return go(to.number(d)); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }
    bool String(const char* s, rapidjson::SizeType n, bool) { return go(to.text(std::string_view(s, n))); }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return go(to.key(std::string_view(s, n))); }
    bool StartObject() { return go(to.open(true)); }
    bool EndObject(rapidjson::SizeType) { return go(to.close()); }
    bool StartArray() { return go(to.open(false)); }
    bool EndArray(rapidjson::SizeType) { return go(to.close()); }
};

}  // namespace

jsonEventsEnd jsonEventsFile(const std::string& path, jsonEvents& events) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return jsonEventsEnd::failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return jsonEventsEnd::failed;
    }
    off_t skip = bomLength(fd);
    eventRouter r{events};
    blockStream in(fd, skip, st.st_size);
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<eventFlags>(in, r);
    if (r.stopped) return jsonEventsEnd::stopped;
    if (ok.IsError() || in.error() != 0) return jsonEventsEnd::failed;
    return jsonEventsEnd::done;
}

Status jsonStreamText(std::string_view text, jsonFrame& root) {
    // A byte-order mark in front is skipped, as the document parser does.
    size_t skip = startsWithBOM(text.data(), text.size()) ? 3 : 0;
    rapidjson::MemoryStream in(text.data() + skip, text.size() - skip);
    return parse(in, root, [&](size_t at) {
        textPosition pos;
        pos.feed(text.substr(skip, at));
        return pos.text();
    });
}

Status jsonStreamFile(const std::string& path, jsonFrame& root, bool* readFailed) {
    bool ignored = false;
    bool& osFailed = readFailed ? *readFailed : ignored;
    osFailed = true;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failErrno("open", path, errno);
    struct stat st;
    if (fstat(fd, &st) != 0) st.st_size = 0;
    else if (S_ISDIR(st.st_mode)) {
        close(fd);
        return failErrno("read", path, EISDIR);
    }
    off_t skip = bomLength(fd);
    blockStream in(fd, skip, st.st_size);
    // Positions are worked out only for an error, reading the file again up to it.
    Status out = parse(in, root, [&](size_t at) {
        textPosition pos;
        std::vector<char> block(size_t{1} << 16);
        off_t offset = skip;
        for (size_t left = at; left > 0;) {
            ssize_t n = pread(fd, block.data(), std::min(left, block.size()), offset);
            if (n <= 0) break;
            pos.feed(std::string_view(block.data(), static_cast<size_t>(n)));
            left -= static_cast<size_t>(n);
            offset += n;
        }
        return pos.text();
    });
    if (in.error() != 0) return failErrno("read", path, in.error());
    osFailed = false;
    return out;
}

}  // namespace mrw
