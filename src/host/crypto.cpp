/*
 * Computes MD5 and HMAC-SHA256 digests through OpenSSL, builds the keyed EncryptText digest on top
 * of HMAC, and keeps each database's site secret in a private file. loadDatabaseSecret picks the
 * file: a named file goes straight to loadOrCreateSecretFile; otherwise the default path is read,
 * a key file beside the database is moved there, or a new secret is created. Creation writes a
 * temporary file and renames it without replacing, so when two processes race, the later one reads
 * the first one's secret. Reading checks the file's type, owner, mode and content before its text
 * is used.
 */
#include "host/crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/hex.h"
#include "base/private_files.h"
#include "base/text_codec.h"

namespace ks::host {

namespace {

// Lower-cases toHex's output, so md5Hex gives lower-case digits whatever case toHex uses.
std::string lowerHex(const unsigned char* p, std::size_t n) {
    return toLowerAscii(toHex(std::string_view(reinterpret_cast<const char*>(p), n)));
}

}  // namespace

std::string md5Hex(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // For MD5, len comes back as 16, which gives 32 hex digits.
    if (EVP_Digest(text.data(), text.size(), out, &len, EVP_md5(), nullptr) != 1)
        throw Error("MD5 计算失败.");
    return lowerHex(out, len);
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // HMAC answers null on failure; the key length is narrowed to int.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len))
        throw Error("HMAC 计算失败.");
    return toHex(std::string_view(reinterpret_cast<const char*>(out), len));
}

std::string encryptText(std::string_view siteSecret, std::string_view key, std::string_view text) {
    if (siteSecret.empty()) throw Error("未配置站点密钥，无法加密.");
    // The key's length goes first so that the boundary between key and text is fixed.
    std::string message = "KsEncryptText";
    // Example: key "ab" appends bytes 00 00 00 02 after the prefix, and key "a" appends 00 00 00
    // 01. So ("ab","c") and ("a","bc") hash different messages even though key plus text reads
    // "abc" in both.
    const auto keyLen = static_cast<std::uint32_t>(key.size());
    for (int shift = 24; shift >= 0; shift -= 8) message.push_back(static_cast<char>((keyLen >> shift) & 0xFF));
    message.append(key);
    message.append(text);
    return hmacSha256Hex(siteSecret, message);
}

std::string randomHex(std::size_t count) {
    // Fills count bytes from the system generator; the hex result is twice as long as count.
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw Error("无法取得随机数.");
    return toHex(bytes);
}

namespace {

// 64 hex digits are 32 bytes, which is why creation asks randomHex for half this length.
constexpr std::size_t kSecretHexLength = 64;

[[noreturn]] void secretError(const std::string& path, const std::string& what) {
    throw Error("站点密钥文件 " + path + " " + what + ".");
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool isHexText(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Reads an existing secret file; false when there is none.
bool readSecretFile(const std::string& path, std::string& secret) {
    // With O_NOFOLLOW a symbolic link fails with ELOOP, which gets its own message. O_NONBLOCK
    // keeps open from waiting on a FIFO, which S_ISREG then rejects.
    const int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (raw < 0) {
        if (errno == ENOENT) return false;
        if (errno == ELOOP) secretError(path, "是符号链接, 不予读取");
        secretError(path, "无法打开");
    }
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) secretError(path, "无法读取");
    if (!S_ISREG(st.st_mode)) secretError(path, "不是普通文件");
    if (st.st_uid != ::geteuid()) secretError(path, "不属于当前用户");
    if (st.st_mode & (S_IRWXG | S_IRWXO)) secretError(path, "的权限过宽（应仅属主可读写）");
    // Holds 67 bytes: 64 digits, CR LF and one more. Content longer than 66 bytes therefore keeps
    // a wrong length after stripping and fails the check instead of being cut to 64 valid digits.
    char buf[kSecretHexLength + 3];
    std::size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::read(fd.get(), buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) secretError(path, "无法读取");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string_view text(buf, got);
    // Only one final line break is removed; "\n\n" leaves 65 characters and is rejected.
    if (text.ends_with("\r\n")) text.remove_suffix(2);
    else if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.size() != kSecretHexLength || !isHexText(text))
        secretError(path, "的内容无效（应为 64 个十六进制字符）");
    secret.assign(text);
    return true;
}

// Writes `secret` to `path` through a temporary file renamed into place; false
// when the file appeared meanwhile (another process was first).
bool writeSecretFile(const std::string& path, const std::string& secret) {
    createPrivateFolders(std::filesystem::path(path).parent_path());
    // The random suffix keeps writers from sharing a temporary name; O_EXCL fails if the name
    // exists anyway.
    const std::string temp = path + ".tmp-" + randomHex(8);
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) secretError(path, "无法创建");
        const std::string line = secret + "\n";
        // A short write or a failed fsync both count as failure, and the temporary file is removed
        // before the error.
        const bool ok = ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                        ::fsync(fd.get()) == 0;
        if (!ok) {
            ::unlink(temp.c_str());
            secretError(path, "无法写入");
        }
    }
    // Renamed without replacing: a secret already in use is never overwritten.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int err = errno;
    ::unlink(temp.c_str());
    // EEXIST means another process placed the file first; the caller then reads that file.
    if (err == EEXIST) return false;
    secretError(path, "无法写入");
}

}  // namespace

std::string loadOrCreateSecretFile(const std::string& path) {
    std::string secret;
    if (readSecretFile(path, secret)) return secret;
    secret = randomHex(kSecretHexLength / 2);
    if (writeSecretFile(path, secret)) return secret;
    // The writer lost the race, so the secret on disk wins over the one just generated.
    if (readSecretFile(path, secret)) return secret;  // another process was first
    secretError(path, "无法创建");
}

std::string defaultSecretFile(const std::string& databasePath) {
    std::filesystem::path dir;
    // Precedence: KESTREL_KEY_DIR, then XDG_CONFIG_HOME, then HOME; an empty variable counts as
    // unset.
    if (const char* d = std::getenv("KESTREL_KEY_DIR"); d && *d) {
        dir = d;
    } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        dir = std::filesystem::path(x) / "kestrel" / "keys";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = std::filesystem::path(h) / ".config" / "kestrel" / "keys";
    } else {
        throw Error("找不到存放站点密钥的文件夹: 请设置 KESTREL_KEY_DIR 或 HOME.");
    }
    // The database file's name; a PostgreSQL address gives its database name.
    std::string name = std::filesystem::path(databasePath).filename().string();
    // Example: "/data/my db.sqlite" becomes "my_db.sqlite", giving the file "my_db.sqlite.key".
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
    // A databasePath of "" or "/" has an empty filename, so it falls back to "kestrel.key".
    if (name.empty() || name == "." || name == "..") name = "kestrel";
    return (dir / (name + ".key")).string();
}

std::string loadDatabaseSecret(const std::string& databasePath, const std::string& secretFile) {
    if (!secretFile.empty()) return loadOrCreateSecretFile(secretFile);
    const std::string file = defaultSecretFile(databasePath);
    std::string secret;
    if (readSecretFile(file, secret)) return secret;
    const std::string beside = databasePath + ".key";
    if (readSecretFile(beside, secret)) {
        // If the default file appeared meanwhile, the secret already there is used and the file
        // beside the database is left in place.
        if (!writeSecretFile(file, secret)) return loadOrCreateSecretFile(file);
        ::unlink(beside.c_str());
        return secret;
    }
    return loadOrCreateSecretFile(file);
}

}  // namespace ks::host
