#pragma once
// What a sandbox shows besides its one writable folder: every entry the host has is bound at its own
// path below the sandbox's root (a symbolic link is copied as a link), in the views it is marked for.
// Self-contained like the protocol header: the helper links nothing of mrw_core.

namespace mrw::platform::runner {

enum class viewKind { folder, file, device };

struct viewEntry {
    const char* Path;
    viewKind Kind;
    bool Programs;   // in the view of judged programs
    bool Compilers;  // in the view of compilers
};

// Everything is bound read-only (a device stays writable as a device); only the devices' mounts allow
// device files.
inline constexpr viewEntry viewEntries[] = {
    // The loader and the system's libraries: what a compiled C or C++ program needs.
    {"/lib", viewKind::folder, true, true},
    {"/lib64", viewKind::folder, true, true},
    {"/lib32", viewKind::folder, true, true},
    {"/libx32", viewKind::folder, true, true},
    {"/usr/lib", viewKind::folder, true, false},
    {"/usr/lib64", viewKind::folder, true, false},
    {"/usr/lib32", viewKind::folder, true, false},
    {"/usr/libx32", viewKind::folder, true, false},
    {"/usr/local/lib", viewKind::folder, true, false},
    {"/usr/local/lib64", viewKind::folder, true, false},
    // A compiler needs the rest of /usr too (and /bin, /sbin, where those are links into it).
    {"/usr", viewKind::folder, false, true},
    {"/bin", viewKind::folder, false, true},
    {"/sbin", viewKind::folder, false, true},
    {"/etc/alternatives", viewKind::folder, false, true},
    {"/etc/ld.so.cache", viewKind::file, true, true},
    {"/dev/null", viewKind::device, true, true},
    {"/dev/zero", viewKind::device, true, true},
    {"/dev/full", viewKind::device, true, true},
    {"/dev/random", viewKind::device, true, true},
    {"/dev/urandom", viewKind::device, true, true},
};

}  // namespace mrw::platform::runner
