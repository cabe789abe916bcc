#pragma once
// printf-style formatting with the verbs the texts use: %s %d %v %q %x %X %f %e %g %c %t %%,
// with the flags - + # 0 and blank, widths and precisions (also "*"). Padding counts code points.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace mrw {

struct FmtArg {
    enum class Kind { Int, Uint, Float, Str, Bool, Err };
    Kind kind;
    long long i = 0;
    unsigned long long u = 0;
    double f = 0;
    std::string_view s;

    FmtArg(bool v) : kind(Kind::Bool), i(v) {}
    FmtArg(char v) : kind(Kind::Int), i(v) {}
    template <std::signed_integral T>
    FmtArg(T v) : kind(Kind::Int), i(v) {}
    template <std::unsigned_integral T>
    FmtArg(T v) : kind(Kind::Uint), u(v) {}
    FmtArg(double v) : kind(Kind::Float), f(v) {}
    FmtArg(float v) : kind(Kind::Float), f(v) {}
    FmtArg(const char* v) : kind(Kind::Str), s(v) {}
    FmtArg(const std::string& v) : kind(Kind::Str), s(v) {}
    FmtArg(std::string_view v) : kind(Kind::Str), s(v) {}
    FmtArg(const Error& e) : kind(Kind::Err), s(e.Message) {}
};

std::string vformat(std::string_view format, std::initializer_list<FmtArg> args);

template <class... A>
std::string sfmt(std::string_view format, const A&... args) {
    return vformat(format, {FmtArg(args)...});
}

// Go's %q of a text: double quotes, with special and non-printable characters escaped.
std::string quoteText(std::string_view s);

}  // namespace mrw
