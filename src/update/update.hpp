#pragma once
// Self-update: which release is the latest, and fetching, verifying and installing its executables.
// Every address is https (see updateConfig for tests); a release archive is installed only when its
// detached Ed25519 signature verifies against the key built into the program. Errors are translated.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace mrw {

// The release archive and, beside it under the same address plus ".sig", its signature.
inline constexpr const char* updateArchiveName = "mrw-linux-amd64.zip";
inline constexpr const char* updateSignatureSuffix = ".sig";
// Caps: the archive, one executable inside it, the signature file.
inline constexpr int64_t updateArchiveCap = int64_t{256} << 20;
inline constexpr int64_t updateEntryCap = int64_t{128} << 20;
inline constexpr int64_t updateSignatureCap = 4096;

// What the engine works with: the build's settings, or those a test put in place.
struct updateConfig {
    std::string ReleaseAPI;       // the latest-release record (direct address)
    std::string VersionFile;      // the version document
    std::string MirrorPrefix;     // put in front of a complete direct address; empty: no mirror
    std::string ReleaseDownload;  // archives lie at "<this>/<version>/<archive name>"
    std::string PublicKey;        // base64 Ed25519 key of the release signatures; empty: nothing installs
    long CheckTimeoutMS = 5000;     // one request of the check
    long DownloadTimeoutMS = 600000;  // one download, body included
    // Test settings, never set by a build: http to a loopback address is accepted, and the running
    // executable, its process id and the system temporary folder are the ones given (empty or 0: the real ones).
    bool AllowLoopbackHTTP = false;
    std::string Executable;
    int ProcessID = 0;
    std::string TempDir;
};
// The build's settings (src/base/version.hpp).
updateConfig buildUpdateConfig();
// The settings in force: a test's when one was set, else the build's.
updateConfig activeUpdateConfig();
// Tests only: replaces the build's settings until called again; nullopt puts them back.
void setUpdateConfigForTests(std::optional<updateConfig> config);
// Whether an address may be asked: https, or loopback http when the settings in force allow it; never
// a placeholder under the reserved domain "example".
bool updateAddressAllowed(const std::string& url);

// A version text read as numbers; Valid false when it is no version.
struct semver {
    bool Valid = false;
    uint64_t Major = 0, Minor = 0, Patch = 0;
};
semver parseSemver(std::string_view text);
// True when both are versions and the candidate's first differing number is the larger.
bool isNewerVersion(std::string_view candidate, std::string_view current);

// The tag of the latest-release record at address, trimmed; empty on any failure.
std::string fetchGitHubUpdateFrom(const std::string& address);
// The same through the mirror prefix (empty without one), and directly.
std::string fetchGitHubUpdate();
std::string fetchGitHubUpdateFallback();
struct updateCheck {
    std::string Version;  // empty when nothing was learnt
    std::string Link;     // the release page the version document names; empty from the release record
};
// The version document's version and link, both trimmed; both empty on any failure.
updateCheck fetchMirrorUpdate();
// The mirrored release record, then the version document, then the direct release record.
updateCheck fetchLatestUpdate();

// The running executable, when it is a release entry that can replace itself.
struct updateExecutable {
    std::string Path, Name, Folder;
};
// The system temporary folder (cleaned): the settings' TempDir, else TMPDIR when absolute, else /tmp.
std::string updateTempDir();
Result<updateExecutable> currentUpdateExecutable();

// A new private folder (0700) "mrw-update-*" in the system temporary folder.
Result<std::string> makeUpdatePackageFolder();

// Files an update carries (compared without regard to case): the two entries, the judge helper and
// the window module.
bool isUpdateBinaryName(std::string_view name);

// Progress of a download: bytes so far and the declared total (-1 when none was declared).
using updateProgress = std::function<void(int64_t done, int64_t total)>;

// Counts the streamed pieces of a download and reports each.
struct updateProgressReader {
    int64_t total = -1;
    int64_t done = 0;
    updateProgress progress;
    void read(std::string_view piece);
};

struct updatePackage {
    std::string dir;                           // the private package folder
    std::map<std::string, std::string> files;  // extracted file name, as the archive spells it -> path
    void cleanup() const;                      // removes dir with everything in it
};

// The download addresses of a version's archive: through the mirror, then directly.
std::vector<std::string> updateAssetURLs(std::string_view version);
// Downloads, verifies and extracts the version's archive into a new package folder; on failure the
// folder is gone and only the error comes back.
Result<updatePackage> downloadAndExtractUpdate(std::string_view version, const updateProgress& progress);
// Tries the addresses in order until one gives an archive whose signature verifies.
Status downloadUpdateArchive(const std::vector<std::string>& addresses, const std::string& destination,
                             const updateProgress& progress);
// One archive download into destination (created or truncated), status 200 only, capped.
Status downloadOneUpdate(const std::string& address, const std::string& destination, const updateProgress& progress);
// The signature that lies beside the archive at address, downloaded into destination.
Status downloadUpdateSignature(const std::string& address, const std::string& destination);
// Whether the archive's signature verifies against the settings' public key.
Status verifyUpdateArchive(const std::string& archive, const std::string& signature);
// The executables of the archive, extracted into folder by their base names.
Result<std::map<std::string, std::string>> extractUpdateArchive(const std::string& archive, const std::string& folder);
Result<std::map<std::string, std::string>> extractUpdateZip(const std::string& archive, const std::string& folder);
Status writeUpdateBinary(const std::string& folder, const std::string& name, std::string_view data);
// Checks the running executable again and that the package holds it, then hands over to update.sh.
Status installUpdatePackage(const updatePackage& package);
// Writes update.sh into the package folder and starts it detached with this process's id, the package
// folder and the install folder; it waits for the process to end, then replaces the executables.
Status finishUpdateInstall(const std::string& installFolder, const std::string& packageFolder);
// The text of update.sh.
std::string updateScriptText();

}  // namespace mrw
