#pragma once
// Ed25519 signatures of whole files (OpenSSL), as `openssl pkeyutl -sign -rawin` makes them.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace mrw {

// The 32 raw bytes of a public key written in base64: either those bytes themselves or the DER public
// key ("openssl pkey -pubout -outform DER") that ends in them; none for anything else.
std::optional<std::string> decodeEd25519PublicKey(std::string_view base64);
// Whether signature (64 raw bytes) is the key's (32 raw bytes) Ed25519 signature of the file's bytes.
// An error (the system's own text) only when the file cannot be read.
Result<bool> fileSignatureValid(const std::string& path, std::string_view signature, std::string_view rawKey);

}  // namespace mrw
