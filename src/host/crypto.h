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

// The site secret kept in a file of its owner's: read when the file exists,
// otherwise 32 random bytes are written to a temporary file beside it and renamed
// into place (mode 0600; folders the host creates on the way get 0700). The file
// is opened without following a symbolic link and must be a regular file of the
// current user that no one else may read or write, holding exactly 64
// hexadecimal characters (a final line break is allowed). Throws ks::Error naming
// the file and the rule it breaks.
std::string loadOrCreateSecretFile(const std::string& path);

// Where a database's site secret is kept unless a file is named: outside the
// database's folder, so that a copy of the database never carries its key —
// $KESTREL_KEY_DIR, else $XDG_CONFIG_HOME/kestrel/keys, else
// $HOME/.config/kestrel/keys, in a file named after the database file
// ("demo.db" -> "demo.db.key"). Throws ks::Error when no folder can be found.
std::string defaultSecretFile(const std::string& databasePath);

// The secret of a database: from `secretFile` when given, else from
// defaultSecretFile. A key file that an older version kept beside the database
// (databasePath + ".key") is moved to the default place on first use.
std::string loadDatabaseSecret(const std::string& databasePath, const std::string& secretFile);

}  // namespace ks::host
