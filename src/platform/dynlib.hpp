#pragma once
// Shared libraries opened at run time, on first use, so that commands which never need them never pay
// for loading them (libcurl alone pulls in some thirty libraries). src/platform/lazy_*.cpp define the
// functions of libcurl, libzip and libcrypto that this program calls; each file builds its table once
// (a function-local static, so the first calls may race), and a function newly called must join its
// file's list: until it does, the link fails.
#include <string>

namespace mrw::platform {

struct dynLib {
    void* Handle = nullptr;
    std::string Failure;  // translated; empty while the library and every function looked up are there
    bool ok() const { return Handle && Failure.empty(); }
};

// Opens a library by its versioned name (the one the headers we compile against belong to), resolving
// all its references at once so that a broken installation fails here and not halfway through a call.
dynLib openDynLib(const char* soname);

// A function of an opened library; nullptr, with Failure set, when the library lacks it.
void* dynSymbol(dynLib& lib, const char* name);

template <class F>
void dynFunction(dynLib& lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dynSymbol(lib, name));
}

}  // namespace mrw::platform

// For a table of a library's functions: a field typed from the library's own declaration, and the
// lookup that fills it from the dynLib named Lib beside it in the table `api`.
#define MRW_DYN_FIELD(f) decltype(&::f) f = nullptr;
#define MRW_DYN_LOOKUP(f) ::mrw::platform::dynFunction(api.Lib, #f, api.f);
// The definitions replace the libraries' own inside this executable only: a library loaded later (or a
// window module) must never bind to them.
#define MRW_DYN_SHIM extern "C" __attribute__((visibility("hidden")))
