#pragma once
// A program's output compared with an answer file as normalizeOutput compares them (every CR LF as LF,
// white space trimmed at both ends of the whole text), both read as streams: neither is ever held whole,
// whatever their sizes. The answer file is read only as far as the comparison and the kept texts need.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mrw {

class outputMatch {
public:
    // keep: how many bytes of each normalised text to keep for the report (see expected(), actual()).
    outputMatch(const std::string& answerPath, size_t keep);
    ~outputMatch();
    outputMatch(const outputMatch&) = delete;
    outputMatch& operator=(const outputMatch&) = delete;

    // The program's output, in pieces, in order.
    void feed(std::string_view bytes);
    // After the last piece. A cut output never matches.
    void finish(bool cut);

    bool equal() const { return finished_ && !mismatch_; }
    // The first keep bytes of the normalised answer and output, and one byte more when the text is longer.
    const std::string& expected() const { return answer_.kept; }
    const std::string& actual() const { return output_.kept; }

    // One unit of the normalised stream: a UTF-8 sequence (or a stray byte) and whether it is white space.
    struct unit {
        char bytes[4];
        unsigned char len;
        bool space;
        bool operator==(const unit& o) const;
    };

    // Turns bytes into units: CR LF becomes LF first, then the bytes are decoded as decodeRune does.
    class decoder {
    public:
        // Calls sink(unit) for every unit complete so far.
        template <class Sink>
        void push(std::string_view bytes, Sink&& sink);
        template <class Sink>
        void end(Sink&& sink);
        bool clean() const { return !heldCR_ && pendingLen_ == 0; }

    private:
        template <class Sink>
        void decode(unsigned char c, Sink& sink);
        template <class Sink>
        void flushPending(Sink& sink, bool atEnd);
        bool heldCR_ = false;
        unsigned char pending_[4];
        size_t pendingLen_ = 0;
    };

private:
    // The text kept for the report: leading white space dropped, a white-space run kept only once
    // something follows it.
    struct keptText {
        void addByte(char c);
        // Plain ASCII bytes without CR, as addByte takes them one by one.
        void addAscii(std::string_view s);
        std::string kept;
        std::string run;        // white space not yet known to be inner, its first bytes as far as they fit
        size_t runLen = 0;      // its whole length
        bool started = false;
        size_t cap = 0;
        void add(const unit& u);
        bool full() const { return kept.size() > cap; }
    };

    // The answer's next unit, read as the comparison needs it; null at its end.
    const unit* peekAnswer();
    // Decodes one more byte of the answer; false at its end.
    bool decodeAnswerByte();
    // Makes raw answer bytes available; false at the file's end.
    bool fillAnswer();
    // Takes plain ASCII white space of the answer in bulk, as far as it goes.
    void skipAnswerSpace();
    void onOutput(const unit& u);
    // Both streams at a plain point, where equal ASCII bytes can be taken in bulk.
    bool plain() const;

    int fd_ = -1;
    bool fileEnded_ = false, decoderEnded_ = false;
    bool queueing_ = true;  // decoded answer units are kept for the comparison
    decoder answerDecoder_, outputDecoder_;
    std::vector<unit> queue_;  // decoded answer units not yet compared
    size_t queueHead_ = 0;
    char raw_[1 << 15];
    size_t rawPos_ = 0, rawLen_ = 0;

    keptText answer_, output_;
    bool outputStarted_ = false;  // past the output's leading white space
    bool answerSkipped_ = false;  // past the answer's leading white space
    bool runMismatch_ = false;    // the output's current white-space run differs from the answer
    bool mismatch_ = false;
    bool finished_ = false;
};

}  // namespace mrw
