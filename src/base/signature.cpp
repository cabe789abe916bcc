#include "base/signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/base64.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

constexpr size_t keySize = 32, signatureSize = 64;
// The DER header of an Ed25519 SubjectPublicKeyInfo; the raw key follows it.
constexpr std::string_view derPrefix("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);

// The file's bytes, mapped read-only: an archive need not be copied into memory to be verified.
struct mappedFile {
    void* Data = MAP_FAILED;
    size_t Size = 0;
    ~mappedFile() {
        if (Data != MAP_FAILED) munmap(Data, Size);
    }
};

Status mapFile(const std::string& path, mappedFile& m) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failErrno("open", path, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return failErrno("stat", path, e);
    }
    m.Size = static_cast<size_t>(st.st_size);
    // An empty file cannot be mapped; it is verified as the empty message.
    if (m.Size > 0) {
        m.Data = mmap(nullptr, m.Size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (m.Data == MAP_FAILED) {
            int e = errno;
            close(fd);
            return failErrno("mmap", path, e);
        }
    }
    close(fd);
    return {};
}

}  // namespace

std::optional<std::string> decodeEd25519PublicKey(std::string_view base64) {
    std::string raw;
    if (!base64Decode(trimSpace(base64), raw)) return std::nullopt;
    if (raw.size() == derPrefix.size() + keySize && raw.starts_with(derPrefix)) raw.erase(0, derPrefix.size());
    if (raw.size() != keySize) return std::nullopt;
    return raw;
}

Result<bool> fileSignatureValid(const std::string& path, std::string_view signature, std::string_view rawKey) {
    if (signature.size() != signatureSize || rawKey.size() != keySize) return false;
    mappedFile m;
    if (auto st = mapFile(path, m); !st) return std::unexpected(st.error());

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey.data()),
                                    rawKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    static const unsigned char empty = 0;
    const auto* data = m.Size > 0 ? static_cast<const unsigned char*>(m.Data) : &empty;
    // 1 is a valid signature; 0 a wrong one and anything else a failure, neither of which is accepted.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(), data,
                            m.Size) == 1;
}

}  // namespace mrw
