/*
 * Computes the MD5 of a text with OpenSSL's one-shot EVP digest and writes each digest byte as two
 * lower-case hexadecimal digits, high nibble first; a failed digest throws.
 */
#include "refdb/card_digest.h"

#include <openssl/evp.h>

#include "base/error.h"

namespace ks::refdb {

std::string md5Hex(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), out, &len, EVP_md5(), nullptr) != 1) throw Error("MD5 failed.");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

}  // namespace ks::refdb
