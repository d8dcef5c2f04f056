// What the refund service and the pre-charge service answer, read whatever it is.
#include "fuzz_input.h"
#include "module/refunds/service_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(ks::fuzz::text(data, size));
    const bool xml = ksc::IsXmlReply(input);
    const auto a = ksc::ReadRefundReplyA(input);
    ks::fuzz::require(a.has_value() == xml);
    if (a) ks::fuzz::require(!a->ResultSuccess || a->ResultCode == "SUCCESS");
    const auto b = ksc::ReadRefundReplyB(input);
    ks::fuzz::require(b.has_value() == xml);
    ks::fuzz::refusing([&] { (void)ksc::ReadPrePayRecords(input); });
    return 0;
}
