#pragma once
// Our JSON files read in one streaming pass straight into records, never held whole: RapidJSON's
// event reader over the file in 64 KiB blocks, with the reading rules of base/json.hpp. Members match
// in any letter case and the last one counts (a later null sets the field back to its default, a
// later valid value clears an earlier wrong one), unknown members are skipped, and the error of a
// record is that of its first failing field in field order, with its path ("problems[0].tests[1]:
// expected an object, found a number") -- what decoding the parsed document gives. A syntax error
// anywhere wins over every other error.
//
// A record is read by a jsonRecordFrame that lists its members; a list member by a jsonListFrame,
// which fills a vector or hands each element to a consumer as soon as it is read. A frame reads one
// open object or list at a time and is reused for the next, so the frames of a document are built
// once, on the caller's stack.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace mrw {

// One open object or list of a document being read.
class jsonFrame {
public:
    virtual ~jsonFrame() = default;
    // The name of the member whose value comes next (objects only).
    virtual void key(std::string_view name) { (void)name; }
    // A scalar member or element.
    virtual void scalar(const jsonValue& v) = 0;
    // An object or list starts as the next member or element: the frame that reads it, or nullptr
    // to skip it.
    virtual jsonFrame* open(bool object) = 0;
    // The frame that open gave has read its container, with this outcome.
    virtual void closed(Status st) = 0;
    // This frame's container has ended: its outcome.
    virtual Status finish() = 0;
};

// Reads a whole document into root, whose frame reads the root object; the root must be an object.
// Errors are untranslated: the file system's ("open PATH: no such file or directory"), a syntax
// error ("json: parse error at line L, column C: ..."), a root of another type ("json: expected an
// object, found a list"), or root's own. readFailed, when given, tells the file system's errors from
// the others.
Status jsonStreamFile(const std::string& path, jsonFrame& root, bool* readFailed = nullptr);
Status jsonStreamText(std::string_view text, jsonFrame& root);

// The plain events of a document, for a reader that knows the form it was written in and keeps only what
// it needs: texts and keys as they stand (their UTF-8 unchecked, valid only during the call), numbers as
// the document parser classes them (whole numbers of 0 or more unsigned). Each returns false to stop.
class jsonEvents {
public:
    virtual ~jsonEvents() = default;
    virtual bool null() = 0;
    virtual bool boolean(bool b) = 0;
    virtual bool negative(int64_t i) = 0;
    virtual bool whole(uint64_t u) = 0;
    virtual bool number(double d) = 0;
    virtual bool text(std::string_view s) = 0;
    virtual bool key(std::string_view name) = 0;
    virtual bool open(bool object) = 0;
    virtual bool close() = 0;
};

enum class jsonEventsEnd {
    done,     // the whole document was read
    stopped,  // a handler returned false
    failed,   // it could not be opened or read, or it is no JSON
};
// Reads the file at path in one pass as jsonStreamFile does (blocks, a leading byte-order mark skipped).
// It recurses once per open container, which is faster than the frames' iterative reading: the handler
// bounds the depth, returning false from open past the depth of the form it reads.
jsonEventsEnd jsonEventsFile(const std::string& path, jsonEvents& events);

template <class T>
class jsonRecordFrame;

// The elements of one list member: texts (null ones empty), or records read by an element frame
// (null ones default records).
template <class E>
class jsonListFrame final : public jsonFrame {
public:
    using consumer = std::function<void(E&&)>;
    // key names the member in errors ("tests[2]: ...").
    explicit jsonListFrame(std::string_view key, jsonRecordFrame<E>* elements = nullptr)
        : key_(key), elements_(elements) {}
    // Elements go to a consumer instead of a vector: restart is called whenever the list begins
    // again (another occurrence of the member, or a null one), take once per element read.
    void streamTo(std::function<void()> restart, consumer take) {
        restart_ = std::move(restart);
        take_ = std::move(take);
    }
    // The list starts (again) with no elements, read into out unless a consumer takes them.
    void start(std::vector<E>& out) {
        index_ = 0;
        failed_ = false;
        error_ = {};
        if (restart_) {
            restart_();
        } else {
            out.clear();
            // Lists of one member tend to have one length: room for as many as the last one held.
            out.reserve(lastLength_);
        }
        out_ = &out;
    }

    void scalar(const jsonValue& v) override {
        if constexpr (std::is_same_v<E, std::string>) {
            if (v.Kind == jsonValue::kind::String) add(std::string(v.Text));
            else if (v.Kind == jsonValue::kind::Null) add(std::string());
            else note(jsonTypeError(position(), "a string", v));
        } else {
            if (v.Kind == jsonValue::kind::Null) add(E{});
            else note(jsonTypeError(position(), "an object", v));
        }
        index_++;
    }
    jsonFrame* open(bool object) override;
    void closed(Status st) override {
        if (!st) note(Error{position() + "." + st.error().Message});
        if (take_) take_(std::move(scratch_));
        index_++;
    }
    Status finish() override {
        lastLength_ = index_;
        if (failed_) return std::unexpected(error_);
        return {};
    }

private:
    std::string position() const { return std::string(key_) + "[" + std::to_string(index_) + "]"; }
    // Only the first failing element counts, as reading the parsed list stops there.
    void note(Error e) {
        if (failed_) return;
        failed_ = true;
        error_ = std::move(e);
    }
    void add(E&& item) {
        if (take_) take_(std::move(item));
        else out_->push_back(std::move(item));
    }

    std::string_view key_;
    jsonRecordFrame<E>* elements_;
    std::function<void()> restart_;
    consumer take_;
    std::vector<E>* out_ = nullptr;
    E scratch_{};
    size_t index_ = 0;
    size_t lastLength_ = 0;
    bool failed_ = false;
    Error error_;
};

// The members of one record type (at most 64).
template <class T>
class jsonRecordFrame final : public jsonFrame {
public:
    // A member read by jsonTake.
    template <class V>
    jsonRecordFrame& field(std::string_view key, V T::*member) {
        members_.push_back({key,
                            [key, member](T& rec, const jsonValue& v) -> Status {
                                if (v.Kind == jsonValue::kind::Null) {
                                    rec.*member = V{};
                                    return {};
                                }
                                return jsonTake(v, key, rec.*member);
                            },
                            nullptr});
        return *this;
    }
    // A member whose value is checked by jsonTake's rules, as a V, and not kept.
    template <class V>
    jsonRecordFrame& check(std::string_view key) {
        members_.push_back({key,
                            [key](T&, const jsonValue& v) -> Status {
                                V ignored{};
                                return jsonTake(v, key, ignored);
                            },
                            nullptr});
        return *this;
    }
    // A list member read by its own frame.
    template <class E>
    jsonRecordFrame& list(std::string_view key, std::vector<E> T::*member, jsonListFrame<E>& frame) {
        members_.push_back({key,
                            [key, member, &frame](T& rec, const jsonValue& v) -> Status {
                                if (v.Kind == jsonValue::kind::Null) {
                                    frame.start(rec.*member);
                                    return {};
                                }
                                return std::unexpected(jsonTypeError(key, "a list", v));
                            },
                            [member, &frame](T& rec) -> jsonFrame* {
                                frame.start(rec.*member);
                                return &frame;
                            }});
        return *this;
    }
    // The record read from here on; its fields not read keep their values.
    void bind(T& rec) {
        rec_ = &rec;
        pending_ = -1;
        next_ = 0;
        failed_ = 0;
    }

    void key(std::string_view name) override {
        // Members mostly come in the written order and form: the next one, byte for byte, first.
        const size_t n = members_.size();
        for (size_t k = 0, i = next_; k < n; k++, i = i + 1 == n ? 0 : i + 1) {
            if (members_[i].Key == name) return pend(i);
        }
        for (size_t i = 0; i < n; i++) {
            if (jsonSameKey(name, members_[i].Key)) return pend(i);
        }
        pending_ = -1;
    }
    void scalar(const jsonValue& v) override {
        if (pending_ >= 0) settle(members_[static_cast<size_t>(pending_)].Take(*rec_, v));
    }
    jsonFrame* open(bool object) override {
        if (pending_ < 0) return nullptr;
        const memberReader& m = members_[static_cast<size_t>(pending_)];
        if (m.Open && !object) return m.Open(*rec_);
        jsonValue container;
        container.Kind = object ? jsonValue::kind::Object : jsonValue::kind::List;
        settle(m.Take(*rec_, container));
        return nullptr;
    }
    void closed(Status st) override { settle(std::move(st)); }
    Status finish() override {
        if (failed_ == 0) return {};
        return std::unexpected(errors_[static_cast<size_t>(__builtin_ctzll(failed_))]);
    }

private:
    struct memberReader {
        std::string_view Key;
        std::function<Status(T&, const jsonValue&)> Take;  // a scalar, or the kind of a container
        std::function<jsonFrame*(T&)> Open;                 // list members: their frame, started
    };
    void pend(size_t i) {
        pending_ = static_cast<int>(i);
        next_ = i + 1 == members_.size() ? 0 : i + 1;
    }
    // The latest occurrence of the pending member decides its outcome.
    void settle(Status st) {
        size_t i = static_cast<size_t>(pending_);
        if (st) {
            failed_ &= ~(uint64_t{1} << i);
            return;
        }
        if (errors_.size() < members_.size()) errors_.resize(members_.size());
        failed_ |= uint64_t{1} << i;
        errors_[i] = std::move(st.error());
    }

    std::vector<memberReader> members_;
    T* rec_ = nullptr;
    int pending_ = -1;
    size_t next_ = 0;
    uint64_t failed_ = 0;  // one bit per member, in member order
    std::vector<Error> errors_;
};

template <class E>
jsonFrame* jsonListFrame<E>::open(bool object) {
    if constexpr (std::is_same_v<E, std::string>) {
        jsonValue container;
        container.Kind = object ? jsonValue::kind::Object : jsonValue::kind::List;
        note(jsonTypeError(position(), "a string", container));
        index_++;
        return nullptr;
    } else {
        if (!object || !elements_) {
            jsonValue container;
            container.Kind = object ? jsonValue::kind::Object : jsonValue::kind::List;
            note(jsonTypeError(position(), "an object", container));
            index_++;
            return nullptr;
        }
        if (take_) {
            scratch_ = E{};
            elements_->bind(scratch_);
        } else {
            out_->emplace_back();
            elements_->bind(out_->back());
        }
        return elements_;
    }
}

}  // namespace mrw
