/*
 * Converts between bytes and padded base64 with libcrypto's block calls, then trims each buffer to
 * its real length.
 */
#include "base/base64.hpp"

#include <openssl/evp.h>

namespace mrw {

std::string base64Encode(std::string_view bytes) {
    // The extra byte takes the NUL that EVP_EncodeBlock appends: 5 bytes need 8 characters, so 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

bool base64Decode(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) return false;
    out.assign(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    // Padding is decoded as zero bytes: "TQ==" yields 3, less 2, so 1.
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && pad < 2; i--) pad++;
    out.resize(static_cast<size_t>(n) - pad);
    return true;
}

}  // namespace mrw
