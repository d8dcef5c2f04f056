#pragma once
// Digests and keyed hashing of the services library (OpenSSL libcrypto).
#include <string>
#include <string_view>

namespace ks::host {

// MD5 of the bytes of text as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view text);

// HMAC-SHA256 of message under key, 64 upper-case hexadecimal digits.
std::string hmacSha256Hex(std::string_view key, std::string_view message);

// The services library's EncryptText: a one-way keyed digest of (key, text) under
// the site secret; the same (secret, key, text) always gives the same result, and
// key and text cannot be shifted into each other ("ab"+"c" differs from "a"+"bc").
// Throws ks::Error when the site secret is empty.
std::string encryptText(std::string_view siteSecret, std::string_view key, std::string_view text);

// count random bytes from the system's generator as hexadecimal text.
std::string randomHex(std::size_t count);

// The site secret kept in a file readable only by its owner: read when the file
// exists, otherwise created with 32 random bytes (mode 0600). Throws ks::Error
// when the file cannot be read or written, or when it is readable by others.
std::string loadOrCreateSecretFile(const std::string& path);

}  // namespace ks::host
