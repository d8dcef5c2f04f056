/*
 * Reads the service replies with pugixml. Each refund reader first requires a non-empty body that
 * parses and has a root element, then picks values by fixed XPath paths, so an unreadable body
 * answers none rather than throwing. ReadPrePayRecords parses without that emptiness check and
 * throws on failure instead.
 */
#include "module/refunds/service_replies.h"

#include <charconv>
#include <pugixml.hpp>

#include "base/error.h"

namespace ksc {

namespace {

bool Load(const std::string& body, pugi::xml_document& doc) {
    return !body.empty() && doc.load_string(body.c_str()) && doc.document_element();
}

// A present node answers its text, which is empty when it has none; only a missing node answers
// none, so callers can tell an empty element from an absent one.
std::optional<std::string> NodeText(const pugi::xml_document& doc, const char* path) {
    const pugi::xpath_node node = doc.select_node(path);
    if (!node) return std::nullopt;
    return std::string(node.node().text().get());
}

// Text that does not parse, including a missing attribute's empty value, gives a zero amount
// rather than an error.
ks::Currency MoneyOf(const char* text) {
    ks::Currency c;
    return ks::Currency::tryParse(text, c) ? c : ks::Currency();
}

}  // namespace

bool IsXmlReply(const std::string& Body) {
    pugi::xml_document doc;
    return Load(Body, doc);
}

std::optional<TRefundReplyA> ReadRefundReplyA(const std::string& Body) {
    pugi::xml_document doc;
    if (!Load(Body, doc)) return std::nullopt;
    TRefundReplyA reply;
    // Comparing against an optional makes an absent return_code false without a separate check.
    reply.ReturnSuccess = NodeText(doc, "/xml/return_code") == std::optional<std::string>("SUCCESS");
    const std::optional<std::string> result = NodeText(doc, "/xml/result_code");
    reply.ResultCode = result.value_or(std::string());
    reply.ResultSuccess = result && *result == "SUCCESS";
    reply.RefundId = NodeText(doc, "/xml/refund_id");
    return reply;
}

std::optional<std::optional<std::string>> ReadRefundReplyB(const std::string& Body) {
    pugi::xml_document doc;
    if (!Load(Body, doc)) return std::nullopt;
    return NodeText(doc, "/Root/Data/Ie/Errmsg");
}

std::vector<TPrePayRecord> ReadPrePayRecords(const std::string& Answer) {
    pugi::xml_document doc;
    if (!doc.load_string(Answer.c_str())) throw ks::Error("预充值记录不是有效的XML文档。");
    std::vector<TPrePayRecord> records;
    // Each Ie element under Data becomes one record, in document order; with no Ie elements the
    // list is empty.
    for (const pugi::xpath_node& n : doc.select_nodes("/Root/Data/Ie")) {
        const pugi::xml_node ie = n.node();
        TPrePayRecord record;
        record.Money = MoneyOf(ie.attribute("base_balance").value());
        record.GiftMoney = MoneyOf(ie.attribute("sent_balance").value());
        record.Memo = ie.attribute("remark").value();
        record.PrePayId = ie.attribute("id").value();
        const std::string by = ie.attribute("created_by").value();
        if (!by.empty()) {
            long long id = 0;
            // The whole text must be a decimal integer: "12" passes, while "12a", " 12" or a value
            // beyond the range of long long throws.
            const auto [end, ec] = std::from_chars(by.data(), by.data() + by.size(), id);
            if (ec != std::errc() || end != by.data() + by.size()) throw ks::Error("'" + by + "'不是有效的整数值。");
            record.CreatedBy = id;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace ksc
