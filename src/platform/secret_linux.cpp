/*
 * Seals short texts with AES-256-GCM under a key kept in a file, and opens them again. A sealed
 * value is the prefix followed by the base64 of nonce, ciphertext and tag in that order, so
 * opening it needs nothing but the text and the key file. Sealing makes the key file when there is
 * none; unsealing only reads it, since a fresh key could not open an older value. Both get their
 * key through readKey, which enforces its size.
 */
#include "platform/secret.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"

namespace mrw {

const char* const sealedPrefix = "mrwsec:v1:";

namespace {

// A sealed body is 28 bytes longer than its plain text: a 5-byte text gives 12 + 5 + 16 = 33 bytes
// before base64.
constexpr size_t keySize = 32, nonceSize = 12, tagSize = 16;

using cipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<std::string> readKey(const std::string& keyFile) {
    auto key = readFile(keyFile, 4096);
    if (!key) return key;
    // OpenSSL takes the key as a bare pointer and reads 32 bytes from it, so a shorter one must
    // not get further than this.
    if (key->size() != keySize) return failErrno("read", keyFile, EINVAL);
    return key;
}

// The key is written whole under a temporary name and linked into place, so two processes making it at
// once end up sharing the first one and nobody reads a partial key.
Result<std::string> loadOrMakeKey(const std::string& keyFile) {
    struct stat st;
    // lstat sees a link to nothing as present, and an error other than ENOENT does not prove
    // absence; in both cases no new key is made.
    if (lstat(keyFile.c_str(), &st) == 0 || errno != ENOENT) return readKey(keyFile);
    if (auto r = makeDirs(dirName(keyFile)); !r) return std::unexpected(r.error());
    std::string key(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(keySize)) != 1)
        return failErrno("random", keyFile, EIO);
    std::string tmp = keyFile + ".XXXXXX";
    // The temporary file lies beside the key because a hard link cannot cross file systems.
    int fd = mkstemp(tmp.data());  // mode 0600
    if (fd < 0) return failErrno("create", tmp, errno);
    close(fd);
    auto written = writeFile(tmp, key, 0600);
    if (!written) {
        unlink(tmp.c_str());
        return std::unexpected(written.error());
    }
    // Unlike rename, link fails with EEXIST instead of replacing, so a key that is already in use
    // is not overwritten.
    int linked = link(tmp.c_str(), keyFile.c_str());
    // Saved at once, since the unlink below may change errno.
    int err = errno;
    unlink(tmp.c_str());
    if (linked != 0 && err != EEXIST) return failErrno("link", keyFile, err);
    // Read back rather than returning key: after EEXIST the file holds another process's key, and
    // sealing with ours would give a value that nobody can open.
    return readKey(keyFile);
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

bool isSealedText(std::string_view text) { return text.starts_with(sealedPrefix); }

std::string keyFileProblem(const std::string& keyFile) {
    struct stat st;
    if (lstat(keyFile.c_str(), &st) != 0) return {};
    // What the file is, never whether it can be opened now: a key the user made unreadable for a while
    // still holds the tokens' key.
    if (stat(keyFile.c_str(), &st) != 0) return osErrorText("", "", errno);  // a link to nothing
    // The second stat followed links, so a link to a regular file of 32 bytes passes these tests.
    if (S_ISDIR(st.st_mode)) return osErrorText("", "", EISDIR);
    if (!S_ISREG(st.st_mode)) return tr("不是普通文件");
    if (static_cast<size_t>(st.st_size) != keySize)
        return sfmt(tr("长度为 %d 字节，密钥应为 %d 字节"), static_cast<int64_t>(st.st_size), static_cast<int64_t>(keySize));
    return {};
}

Result<std::string> sealText(const std::string& keyFile, std::string_view plain) {
    auto key = loadOrMakeKey(keyFile);
    if (!key) return std::unexpected(key.error());
    // Fresh for each call: GCM loses its protection when a nonce repeats under one key.
    std::string nonce(nonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(nonceSize)) != 1)
        return failErrno("random", keyFile, EIO);
    cipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out = nonce + std::string(plain.size() + tagSize, '\0');
    auto* body = reinterpret_cast<unsigned char*>(out.data() + nonceSize);
    int len = 0, fin = 0;
    // The nonce length must be set before key and nonce are given, and the tag exists only after
    // the final step. GCM adds no padding, so the ciphertext is as long as plain and the tag
    // starts right behind it.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(*key), bytes(nonce)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), body + len, &fin) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, body + plain.size()) == 1;
    if (!ok) return failErrno("encrypt", keyFile, EIO);
    return std::string(sealedPrefix) + base64Encode(out);
}

Result<std::string> unsealText(const std::string& keyFile, std::string_view sealed) {
    std::string raw;
    if (!isSealedText(sealed) || !base64Decode(sealed.substr(std::string_view(sealedPrefix).size()), raw) ||
        raw.size() < nonceSize + tagSize)
        return failErrno("decrypt", keyFile, EINVAL);
    auto key = readKey(keyFile);
    if (!key) return std::unexpected(key.error());
    // The size check above keeps this from wrapping below zero. With 40 raw bytes n is 12 and the
    // tag starts at byte 24.
    size_t n = raw.size() - nonceSize - tagSize;
    std::string plain(n, '\0');
    std::string tag = raw.substr(nonceSize + n);
    cipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int len = 0, fin = 0;
    // The tag is set before the final step, which compares it. Until that succeeds the decrypted
    // bytes are unverified, so plain is returned only when the whole chain holds.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(*key), bytes(raw)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &len, bytes(raw) + nonceSize, static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + len, &fin) == 1;
    // A wrong key and altered text both fail the tag comparison and cannot be told apart here.
    if (!ok) return failErrno("decrypt", keyFile, EBADMSG);
    return plain;
}

}  // namespace mrw
