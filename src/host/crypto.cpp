#include "host/crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/hex.h"
#include "base/text_codec.h"

namespace ks::host {

namespace {

std::string lowerHex(const unsigned char* p, std::size_t n) {
    return toLowerAscii(toHex(std::string_view(reinterpret_cast<const char*>(p), n)));
}

}  // namespace

std::string md5Hex(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), out, &len, EVP_md5(), nullptr) != 1)
        throw Error("MD5 计算失败.");
    return lowerHex(out, len);
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len))
        throw Error("HMAC 计算失败.");
    return toHex(std::string_view(reinterpret_cast<const char*>(out), len));
}

std::string encryptText(std::string_view siteSecret, std::string_view key, std::string_view text) {
    if (siteSecret.empty()) throw Error("未配置站点密钥，无法加密.");
    // The key's length goes first so that the boundary between key and text is fixed.
    std::string message = "KsEncryptText";
    const auto keyLen = static_cast<std::uint32_t>(key.size());
    for (int shift = 24; shift >= 0; shift -= 8) message.push_back(static_cast<char>((keyLen >> shift) & 0xFF));
    message.append(key);
    message.append(text);
    return hmacSha256Hex(siteSecret, message);
}

std::string randomHex(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw Error("无法取得随机数.");
    return toHex(bytes);
}

std::string loadOrCreateSecretFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            throw Error("站点密钥文件 " + path + " 的权限过宽（应仅属主可读写）.");
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in) throw Error("无法读取站点密钥文件 " + path + ".");
        std::string secret = trim(ss.str());
        if (secret.empty()) throw Error("站点密钥文件 " + path + " 为空.");
        return secret;
    }
    const std::string secret = randomHex(32);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) return loadOrCreateSecretFile(path);  // another process was first
    if (fd < 0) throw Error("无法创建站点密钥文件 " + path + ".");
    const std::string line = secret + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!ok) throw Error("无法写入站点密钥文件 " + path + ".");
    return secret;
}

}  // namespace ks::host
