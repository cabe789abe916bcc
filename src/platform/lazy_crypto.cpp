// libcrypto's functions as this program calls them, forwarded to the library opened at the first call.
// Without the library every call fails through OpenSSL's own failure values (0 or null).
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/dynlib.hpp"

// The library name opened below is fixed while the function types come from the headers, so a
// build against another major version must stop here instead of calling through mismatched
// pointers.
static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto.so.3 belongs to OpenSSL 3");

namespace {

// One list drives both the fields and the lookups. A forwarder whose name is not listed does not
// compile, because the table has no such field.
#define MRW_CRYPTO_API(X)                                                                                   \
    X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new) X(EVP_DecodeBlock)                  \
    X(EVP_DecryptFinal_ex) X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_EncodeBlock)                    \
    X(EVP_EncryptFinal_ex) X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate) X(EVP_aes_256_gcm) X(RAND_bytes)    \
    X(EVP_DigestVerify) X(EVP_DigestVerifyInit) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_PKEY_free)      \
    X(EVP_PKEY_new_raw_public_key)

struct cryptoApi {
    mrw::platform::dynLib Lib;
    // The fields bear the library's own names: inside a forwarder the bare name would call the
    // forwarder itself again, so calls must go through the table.
    MRW_CRYPTO_API(MRW_DYN_FIELD)
};

const cryptoApi& crypto() {
    // The initialiser runs once even when several threads arrive first, and the others wait for
    // it. A failed open is kept as well, so no later call tries again.
    static const cryptoApi loaded = [] {
        cryptoApi api;
        api.Lib = mrw::platform::openDynLib("libcrypto.so.3");
        // Needs no test of the open: dynSymbol returns null once Lib has a Failure. If
        // EVP_CIPHER_CTX_new, third in the list, were missing, the two before it would be filled,
        // the rest would stay null and Failure would still describe that first miss.
        MRW_CRYPTO_API(MRW_DYN_LOOKUP)
        return api;
    }();
    return loaded;
}

// All or nothing: one missing function makes this false for every forwarder, so none has to test
// its own pointer for null.
bool ready() { return crypto().Lib.ok(); }

}  // namespace

MRW_DYN_SHIM int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
    return ready() ? crypto().EVP_CIPHER_CTX_ctrl(ctx, type, arg, ptr) : 0;
}

MRW_DYN_SHIM void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx) {
    // Without the library no context was ever handed out, so there is nothing to free.
    if (ready()) crypto().EVP_CIPHER_CTX_free(ctx);
}

MRW_DYN_SHIM EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) { return ready() ? crypto().EVP_CIPHER_CTX_new() : nullptr; }

// Without the library nothing decodes (a negative count is OpenSSL's "invalid input") and nothing
// encodes (an empty text).
MRW_DYN_SHIM int EVP_DecodeBlock(unsigned char* t, const unsigned char* f, int n) {
    return ready() ? crypto().EVP_DecodeBlock(t, f, n) : -1;
}

MRW_DYN_SHIM int EVP_EncodeBlock(unsigned char* t, const unsigned char* f, int n) {
    if (ready()) return crypto().EVP_EncodeBlock(t, f, n);
    // Ends the text at once, so that a caller reading the buffer as a string does not see old
    // bytes.
    if (t) *t = '\0';
    return 0;
}

MRW_DYN_SHIM int EVP_DecryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                                    const unsigned char* key, const unsigned char* iv) {
    return ready() ? crypto().EVP_DecryptInit_ex(ctx, cipher, impl, key, iv) : 0;
}

MRW_DYN_SHIM int EVP_DecryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                                   int inl) {
    // On this failure outl is not written, so the result must be tested before the count is used.
    // The same holds for the other update and final calls.
    return ready() ? crypto().EVP_DecryptUpdate(ctx, out, outl, in, inl) : 0;
}

MRW_DYN_SHIM int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
    // A GCM tag that does not match also gives 0, so callers meet a missing library on the path
    // they already need for altered data.
    return ready() ? crypto().EVP_DecryptFinal_ex(ctx, out, outl) : 0;
}

MRW_DYN_SHIM int EVP_EncryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                                    const unsigned char* key, const unsigned char* iv) {
    return ready() ? crypto().EVP_EncryptInit_ex(ctx, cipher, impl, key, iv) : 0;
}

MRW_DYN_SHIM int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                                   int inl) {
    return ready() ? crypto().EVP_EncryptUpdate(ctx, out, outl, in, inl) : 0;
}

MRW_DYN_SHIM int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
    return ready() ? crypto().EVP_EncryptFinal_ex(ctx, out, outl) : 0;
}

// A null cipher passed on to an init call does no harm without the library, since that call
// returns 0 too.
MRW_DYN_SHIM const EVP_CIPHER* EVP_aes_256_gcm(void) { return ready() ? crypto().EVP_aes_256_gcm() : nullptr; }

// On 0 the buffer keeps its old contents, which must not be used as random bytes.
MRW_DYN_SHIM int RAND_bytes(unsigned char* buf, int num) { return ready() ? crypto().RAND_bytes(buf, num) : 0; }

MRW_DYN_SHIM EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* e, const unsigned char* pub, size_t len) {
    return ready() ? crypto().EVP_PKEY_new_raw_public_key(type, e, pub, len) : nullptr;
}

MRW_DYN_SHIM void EVP_PKEY_free(EVP_PKEY* key) {
    if (ready()) crypto().EVP_PKEY_free(key);
}

MRW_DYN_SHIM EVP_MD_CTX* EVP_MD_CTX_new(void) { return ready() ? crypto().EVP_MD_CTX_new() : nullptr; }

MRW_DYN_SHIM void EVP_MD_CTX_free(EVP_MD_CTX* ctx) {
    if (ready()) crypto().EVP_MD_CTX_free(ctx);
}

MRW_DYN_SHIM int EVP_DigestVerifyInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e,
                                      EVP_PKEY* pkey) {
    return ready() ? crypto().EVP_DigestVerifyInit(ctx, pctx, type, e, pkey) : 0;
}

// Without the library no signature verifies.
MRW_DYN_SHIM int EVP_DigestVerify(EVP_MD_CTX* ctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs,
                                  size_t tbslen) {
    // OpenSSL reports a valid signature as 1, so callers should compare with 1: other failures can
    // be negative, which a plain truth test would accept.
    return ready() ? crypto().EVP_DigestVerify(ctx, sig, siglen, tbs, tbslen) : 0;
}
