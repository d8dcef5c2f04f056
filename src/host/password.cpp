/*
 * Hashes, checks and creates user passwords with OpenSSL's PBKDF2-HMAC-SHA256. hashPassword and
 * verifyPassword share derive and the four-part '$'-separated text, so a hash made by one is read
 * back field by field by the other. verifyPassword answers false rather than throwing for any text
 * it cannot read. randomPassword and readPasswordFile supply the plain passwords that go in.
 */
#include "host/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <iostream>
#include <vector>

#include "base/error.h"
#include "base/hex.h"
#include "host/crypto.h"

namespace ks::host {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kHashBytes = 32;

std::string derive(std::string_view password, const Bytes& salt, int iterations) {
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw Error("口令散列计算失败.");
    return out;
}

}  // namespace

std::string hashPassword(std::string_view password, int iterations) {
    if (password.empty()) throw Error("口令不能为空.");
    if (iterations < 1) throw Error("口令散列的迭代次数无效.");
    const Bytes salt = fromHex(randomHex(16));
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + toHex(salt) + "$" +
           toHex(derive(password, salt, iterations));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t bar = stored.find('$', at);
        parts.push_back(stored.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
        if (bar == std::string_view::npos) break;
        at = bar + 1;
    }
    // The split keeps empty pieces, so "a$$b" gives three parts, and a missing field fails the
    // count of four.
    if (parts.size() != 4 || parts[0] != kScheme || password.empty()) return false;
    int iterations = 0;
    for (char c : parts[1]) {
        // The bound is checked before multiplying: a value of at most 100000000 grows to at most
        // 1000000009, which still fits an int. An empty field leaves 0 and is refused below.
        if (c < '0' || c > '9' || iterations > 100000000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    if (iterations < 1) return false;
    try {
        const Bytes salt = fromHex(parts[2]);
        const Bytes want = fromHex(parts[3]);
        if (salt.empty() || want.size() != kHashBytes) return false;
        const std::string got = derive(password, salt, iterations);
        // CRYPTO_memcmp takes the same time wherever the bytes differ.
        return CRYPTO_memcmp(got.data(), want.data(), kHashBytes) == 0;
    } catch (const Error&) {
        return false;
    }
}

std::string randomPassword() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    constexpr unsigned kSize = sizeof kAlphabet - 1;  // 56
    std::string out;
    while (out.size() < 16) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1) throw Error("无法取得随机数.");
        // With 56 symbols, 256 % 56 = 32, so bytes 224 to 255 are dropped, and each symbol is hit
        // by exactly four of the 224 kept values.
        if (b < 256 - 256 % kSize) out += kAlphabet[b % kSize];  // no bias
    }
    return out;
}

std::string readPasswordFile(const std::string& path) {
    std::string line;
    if (path == "-") {
        std::getline(std::cin, line);
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Error("无法读取口令文件 " + path + ".");
        std::getline(in, line);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw Error("口令为空.");
    return line;
}

}  // namespace ks::host
