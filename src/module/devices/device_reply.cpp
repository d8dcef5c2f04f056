/*
 * Parses device replies into a key/value set and turns single lines into checked amounts and
 * integers, throwing a refusal text for values that cannot be read. The GBK hex helpers convert
 * memo and voucher texts for the device.
 */
#include "module/devices/device_reply.h"

#include <charconv>
#include <limits>

#include "base/error.h"
#include "base/hex.h"
#include "base/text_codec.h"

namespace ksc {

ks::KeyValueText ReadDeviceReply(std::string_view text) {
    ks::KeyValueText reply;
    std::size_t pos = 0;
    // Example "A=1\r\nB=2": the CR ends "A=1", the empty piece between CR and LF has no '=' and is
    // skipped, then "B=2" runs to the end. A trailing line break leaves pos at the size, which
    // gives one empty piece before the loop stops.
    while (pos <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        const std::size_t eq = line.find('=');
        // eq > 0 drops lines that start with '='. The value keeps everything after the first '=',
        // further '=' signs included.
        if (eq != std::string_view::npos && eq > 0) reply.add(line.substr(0, eq), line.substr(eq + 1));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return reply;
}

ks::Currency ReplyAmount(const ks::KeyValueText& reply, std::string_view name, ks::Currency fallback,
                         std::string_view refusal) {
    const std::string* value = reply.find(name);
    if (!value || ks::trim(*value).empty()) return fallback;
    ks::Currency amount;
    if (!ks::Currency::tryParse(*value, amount)) throw ks::Error(std::string(refusal) + "[" + *value + "]");
    return amount.round(4);
}

int ReplyInteger(const ks::KeyValueText& reply, std::string_view name, int fallback, std::string_view refusal) {
    const std::string* value = reply.find(name);
    if (!value) return fallback;
    const std::string text = ks::trim(*value);
    if (text.empty()) return fallback;
    int out = 0;
    // from_chars takes only digits with an optional '-'. "12a" stops at 'a', and a value beyond 32
    // bits reports out of range; both are thrown as Refusal[value], with the untrimmed value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size()) throw ks::Error(std::string(refusal) + "[" + *value + "]");
    return out;
}

std::string GbkHex(std::string_view text) { return ks::toHex(ks::utf8ToGbk(text)); }

std::string GbkFromHex(std::string_view hex) { return ks::gbkToUtf8(ks::hexToString(hex)); }

}  // namespace ksc
