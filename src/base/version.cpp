/*
 * Hands out the version, addresses and signing key that the build passes in as macros. The compile
 * stops when one of the macros tested below is undefined.
 */
#include "base/version.hpp"

#if !defined(MRW_HOME_URL) || !defined(MRW_RELEASE_API_URL) || !defined(MRW_VERSION_FILE_URL) ||          \
    !defined(MRW_MIRROR_PREFIX) || !defined(MRW_RELEASE_DOWNLOAD_URL) || !defined(MRW_RELEASES_PAGE_URL) || \
    !defined(MRW_RELEASE_PUBLIC_KEY)
#error "the program's addresses come from the build (CMakeLists.txt)"
#endif

namespace mrw {

const char* const mrwVersion = MRW_VERSION;

std::string homeURL() {
    std::string url = MRW_HOME_URL;
    // homeURLFor appends the page directly, so the slash has to be there and page should not start
    // with one.
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

std::string homeURLFor(std::string_view page) { return homeURL() + std::string(page); }

std::string releaseMetadataURL() { return MRW_RELEASE_API_URL; }
std::string versionFileURL() { return MRW_VERSION_FILE_URL; }
std::string mirrorProxyPrefix() { return MRW_MIRROR_PREFIX; }

// Trailing slashes go, because the version is joined on with its own "/".
std::string releaseDownloadURL() {
    std::string url = MRW_RELEASE_DOWNLOAD_URL;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string releasesPageURL() { return MRW_RELEASES_PAGE_URL; }
std::string releasePublicKey() { return MRW_RELEASE_PUBLIC_KEY; }

}  // namespace mrw
