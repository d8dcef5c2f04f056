// Key=value texts: what devices and services answer and what requests carry.
#include "base/keyvalue.h"
#include "fuzz_input.h"
#include "module/devices/device_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = ks::fuzz::text(data, size);
    // Parsing may refuse the input; whatever it accepts is then checked for a round trip and read
    // as typed values.
    ks::fuzz::refusing([&] {
        const ks::KeyValueText parsed = ks::KeyValueText::parse(input);
        // What was read writes back to a text that reads the same.
        ks::KeyValueText again;
        // A refusal while writing the entries back passes, but a rewrite that succeeds must reread
        // to the same count of entries, with the same names and values in the same order.
        ks::fuzz::refusing([&] {
            for (const auto& e : parsed.entries()) again.add(e.name, e.value);
            const ks::KeyValueText reread = ks::KeyValueText::parse(again.text());
            ks::fuzz::require(reread.size() == parsed.size());
            for (std::size_t i = 0; i < parsed.size(); ++i) {
                ks::fuzz::require(reread.entries()[i].name == parsed.entries()[i].name);
                ks::fuzz::require(reread.entries()[i].value == parsed.entries()[i].value);
            }
        });
        // Every parsed name is also read as an integer and as currency, so values of neither kind
        // must be refused, not crashed on.
        for (const auto& e : parsed.entries()) {
            ks::fuzz::refusing([&] { (void)parsed.intValue(e.name); });
            ks::fuzz::refusing([&] { (void)parsed.currencyValue(e.name); });
        }
    });
    ks::fuzz::refusing([&] {
        // Each entry of the device reply goes through both reply readers with the defaults and
        // error texts given, where only refusals may come out.
        const ks::KeyValueText reply = ksc::ReadDeviceReply(input);
        for (const auto& e : reply.entries()) {
            ks::fuzz::refusing([&] { (void)ksc::ReplyAmount(reply, e.name, ks::Currency(), "金额错误"); });
            ks::fuzz::refusing([&] { (void)ksc::ReplyInteger(reply, e.name, 0, "整数错误"); });
        }
    });
    // The raw input is also fed to the GBK hex decoder and encoder, where only refusals may come
    // out.
    ks::fuzz::refusing([&] { (void)ksc::GbkFromHex(input); });
    ks::fuzz::refusing([&] { (void)ksc::GbkHex(input); });
    return 0;
}
