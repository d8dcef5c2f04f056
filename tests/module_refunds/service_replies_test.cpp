// The refund and pre-charge services' replies read from their text alone.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "module/refunds/service_replies.h"

namespace ksc::test {
namespace {

// Only bodies that parse as XML give a reply at all, and the codes are read only under an xml
// root. For the Root case the reply exists, but both flags are false and the code is empty.
TEST(ServiceReplies, FormatAReadsItsCodesAndRefundNumber) {
    // The xml flag is expected from IsXmlReply and also from whether ReadRefundReplyA returns a
    // reply, so the two checks must agree case by case.
    struct Case {
        std::string body;
        bool xml, returned, refunded;
        std::string resultCode;
        std::optional<std::string> refundId;
    };
    const Case cases[] = {
        {"<xml><return_code>SUCCESS</return_code><result_code>SUCCESS</result_code><refund_id>R9</refund_id></xml>",
         true, true, true, "SUCCESS", "R9"},
        {"<xml><return_code>SUCCESS</return_code><result_code>SUCCESS</result_code></xml>", true, true, true,
         "SUCCESS", std::nullopt},
        {"<xml><return_code>SUCCESS</return_code><result_code>FAIL</result_code></xml>", true, true, false, "FAIL",
         std::nullopt},
        {"<xml><return_code>FAIL</return_code></xml>", true, false, false, "", std::nullopt},
        // The codes of another root do not count.
        {"<Root><return_code>SUCCESS</return_code><result_code>SUCCESS</result_code></Root>", true, false, false, "",
         std::nullopt},
        {"", false, false, false, "", std::nullopt},
        {"SUCCESS", false, false, false, "", std::nullopt},
        {"<xml><return_code>SUCCESS</return_code>", false, false, false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(IsXmlReply(c.body), c.xml);
        const std::optional<TRefundReplyA> reply = ReadRefundReplyA(c.body);
        // This ties the reply's presence to the xml flag. Plain text such as "SUCCESS", an empty
        // body and an unclosed xml element give no reply, not a failed reply.
        ASSERT_EQ(reply.has_value(), c.xml);
        if (!reply) continue;
        EXPECT_EQ(reply->ReturnSuccess, c.returned);
        // ResultSuccess needs a SUCCESS result code. When the return code is FAIL, no result code
        // is read, so the flag stays false and ResultCode is empty.
        EXPECT_EQ(reply->ResultSuccess, c.refunded);
        EXPECT_EQ(reply->ResultCode, c.resultCode);
        EXPECT_EQ(reply->RefundId, c.refundId);
    }
}

// ReadRefundReplyB answers on two levels. The outer optional is empty when the body is no
// document, as with "" and an unclosed Root. The inner one is empty when the service raised no
// error (Code 0), and it holds the Errmsg text when the service refused.
TEST(ServiceReplies, FormatBAnswersTheServiceErrorWhenItGaveOne) {
    EXPECT_FALSE(ReadRefundReplyB("").has_value());
    EXPECT_FALSE(ReadRefundReplyB("<Root>").has_value());
    const auto ok = ReadRefundReplyB("<Root><Data><Ie><Code>0</Code></Ie></Data></Root>");
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(ok->has_value());
    const auto refused = ReadRefundReplyB("<Root><Data><Ie><Errmsg>余额不足</Errmsg></Ie></Data></Root>");
    // Both levels are asserted before the double dereference below, so a missing message stops the
    // test instead of reading an empty optional.
    ASSERT_TRUE(refused && *refused);
    EXPECT_EQ(**refused, "余额不足");
}

TEST(ServiceReplies, PreChargeRecordsAreReadOrRefusedWhole) {
    // Only Ie elements under Root/Data become records. The Ie under Other is ignored, which is why
    // three Ie elements give two records.
    const std::vector<TPrePayRecord> records = ReadPrePayRecords(
        "<Root><Data><Ie base_balance=\"100\" sent_balance=\"5.5\" remark=\"a=b\" id=\"P1\" created_by=\"3\"/>"
        "<Ie base_balance=\"x\" id=\"P2\"/></Data><Other><Ie id=\"P3\"/></Other></Root>");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Money, ks::Currency::fromUnits(100));
    EXPECT_EQ(records[0].GiftMoney.toString(), "5.5");
    EXPECT_EQ(records[0].Memo, "a=b");
    EXPECT_EQ(records[0].PrePayId, "P1");
    EXPECT_EQ(records[0].CreatedBy, 3);
    // An amount that is no number reads as 0; a blank creator is none.
    EXPECT_EQ(records[1].Money, ks::Currency());
    EXPECT_FALSE(records[1].CreatedBy.has_value());

    // A root with no Data element yields an empty list rather than a refusal.
    EXPECT_TRUE(ReadPrePayRecords("<Root/>").empty());
    const struct {
        const char* answer;
        const char* refusal;
    } refusals[] = {
        {"", "预充值记录不是有效的XML文档。"},
        {"<Root><Data>", "预充值记录不是有效的XML文档。"},
        {"<Root><Data><Ie id=\"P1\"/><Ie created_by=\"12a\"/></Data></Root>", "'12a'不是有效的整数值。"},
        {"<Root><Data><Ie created_by=\"99999999999999999999\"/></Data></Root>",
         "'99999999999999999999'不是有效的整数值。"},
    };
    // Each refusal must surface as a ks::Error whose text matches exactly. A bad created_by
    // refuses the whole answer even after a good record, and a number beyond the integer range is
    // refused like non-numeric text.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.answer);
        try {
            ReadPrePayRecords(r.answer);
            // This line is reached only if the read did not throw.
            ADD_FAILURE() << "read";
        } catch (const ks::Error& e) {
            EXPECT_STREQ(e.what(), r.refusal);
        }
    }
}

}  // namespace
}  // namespace ksc::test
