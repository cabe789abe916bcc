#pragma once
// The program's own addresses and its release signing key, fixed when it is built (the CMake settings
// MRW_HOME_URL, MRW_RELEASE_API_URL, MRW_VERSION_FILE_URL, MRW_MIRROR_PREFIX, MRW_RELEASE_DOWNLOAD_URL,
// MRW_RELEASES_PAGE_URL and MRW_RELEASE_PUBLIC_KEY).
#include <string>
#include <string_view>

namespace mrw {

// The version, as "v1.2.3".
extern const char* const mrwVersion;

// The home page, always ending in "/".
std::string homeURL();
// A page below it: homeURLFor("source") is the source repository, homeURLFor("protocol") the protocol.
std::string homeURLFor(std::string_view page);

// The latest-release record of the program's repository (JSON with "tag_name").
std::string releaseMetadataURL();
// The version document on the program's own site (JSON with "version" and "github").
std::string versionFileURL();
// Put in front of a complete address to fetch it through the mirror proxy; empty: no mirror.
std::string mirrorProxyPrefix();
// The folder of the release archives: the archive of a version lies at "<this>/<version>/<archive>".
std::string releaseDownloadURL();
// The repository's releases page.
std::string releasesPageURL();
// The Ed25519 public key the release archives are signed with, in base64; empty when none is built in.
std::string releasePublicKey();

}  // namespace mrw
