#pragma once
// Passwords of the host's users, kept only as a slow salted hash
// (PBKDF2-HMAC-SHA256 of OpenSSL): "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#include <string>
#include <string_view>

namespace ks::host {

// The work factor of new hashes.
inline constexpr int kPasswordIterations = 600000;

// A new hash of password with a fresh random salt. Throws ks::Error for an
// empty password or when the system has no randomness.
std::string hashPassword(std::string_view password, int iterations = kPasswordIterations);

// Whether password matches the stored hash; compares in constant time. A
// stored text that is not a hash of this form matches nothing.
bool verifyPassword(std::string_view password, std::string_view stored);

// A random initial password a person can type: 16 letters and digits.
std::string randomPassword();

// The first line of a password file or of standard input, without its line end.
// Throws ks::Error when the file cannot be read or the password is empty.
std::string readPasswordFile(const std::string& path);

}  // namespace ks::host
