/*
 * Implements Pay_FHN1_Update, which writes one online payment record from the first /Root/FHN1/Ie
 * row of the call's XML argument. fhn1Update settles the key and then parses and checks every
 * column value into a vector in statement order. Only after that does it insert a new row under a
 * key from db::nextKey, or update an existing one after reading it with db::forUpdate's suffix.
 * limitedText and optionalInt are the per-column readers built on the row attribute helpers. The
 * record's key is answered in the output FHN01.
 */
#include "refdb/payment_procedures.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/error.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/procedure.h"
#include "refdb/row_attributes.h"

namespace ks::refdb {

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "aé" is 3 bytes and 2
// characters, so the limits are in characters.
std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A text attribute of at most `limit` characters; null when blank.
Value limitedText(const pugi::xml_node& row, const char* name, std::size_t limit) {
    const Value v = textAttr(row, name);
    // The limit is checked on the trimmed text, so surrounding blanks do not count against it.
    if (!v.isNull() && characters(v.asString()) > limit)
        throw Error(std::string("数据过长：") + name + "最多" + std::to_string(limit) + "个字符。");
    return v;
}

// Absent or blank gives a null value; text that is not a whole number throws from intAttr.
Value optionalInt(const pugi::xml_node& row, const char* name) {
    const std::optional<long long> v = intAttr(row, name);
    return v ? Value(*v) : Value();
}

void fhn1Update(ProcedureCall& call) {
    Connection& c = call.connection();
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "在线支付记录不是有效的XML文档。");
    const pugi::xml_node row = doc.child("Root").child("FHN1").child("Ie");
    if (!row) throw Error("没有需要保存的在线支付记录。");

    // A given, non-blank FHN01 argument wins over the row's attribute; with neither, the key is 0
    // and a new record is made.
    long long key = call.has("FHN01") && !call.blankArg("FHN01") ? call.intArg("FHN01") : intAttr(row, "FHN01").value_or(0);
    if (key < 0) throw Error("在线支付记录号无效：" + std::to_string(key));
    Currency amount;
    const std::string amountText = trim(row.attribute("FHN14").value());
    // A blank amount keeps the value Currency was constructed with; requireStorable still checks
    // it.
    if (!amountText.empty() && !Currency::tryParse(amountText, amount))
        throw Error("数据格式错误：FHN14=" + amountText);
    amount.requireStorable("FHN14");

    // The columns after the key, in the order of the statements below.
    std::vector<Value> values;
    // 13 column values plus the key, which goes at the front for an insert or at the back for an
    // update.
    values.reserve(14);
    for (const char* name : {"VAA01", "VAA07", "VBL01", "ACF01"}) values.push_back(optionalInt(row, name));
    values.push_back(limitedText(row, "FHN05", 32));
    values.push_back(limitedText(row, "FHN06", 64));
    for (const char* name : {"FHN07", "FHN08", "FHN09"}) values.push_back(optionalInt(row, name));
    values.push_back(limitedText(row, "FHN12", 64));
    values.emplace_back(amount);
    values.push_back(limitedText(row, "FHN20", 256));
    values.push_back(optionalInt(row, "FHN21"));
    if (key == 0) {
        key = db::nextKey(c, "FHN1", "FHN01");
        // The key goes first to match FHN01 as the insert's first column; FHN15 takes getdate()
        // instead of a bound value.
        values.emplace(values.begin(), key);
        c.exec("INSERT INTO FHN1 (FHN01, VAA01, VAA07, VBL01, ACF01, FHN05, FHN06, FHN07, FHN08, FHN09, FHN12, FHN14,"
               " FHN20, FHN21, FHN15) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, getdate())",
               values);
    } else {
        // The record is read first with db::forUpdate's suffix, so an unknown positive key is
        // refused instead of updating nothing.
        if (c.scalar(std::string("SELECT 1 FROM FHN1 WHERE FHN01 = ?") + db::forUpdate(c), {Value(key)}).isNull())
            throw Error("在线支付记录[" + std::to_string(key) + "]不存在。");
        // The key goes last, for the WHERE clause.
        values.emplace_back(key);
        c.exec("UPDATE FHN1 SET VAA01 = ?, VAA07 = ?, VBL01 = ?, ACF01 = ?, FHN05 = ?, FHN06 = ?, FHN07 = ?,"
               " FHN08 = ?, FHN09 = ?, FHN12 = ?, FHN14 = ?, FHN20 = ?, FHN21 = ? WHERE FHN01 = ?",
               values);
    }
    call.setOutput("FHN01", Value(key));
}

}  // namespace

void registerPaymentProcedures() { ProcedureRegistry::instance().add("Pay_FHN1_Update", fhn1Update); }

}  // namespace ks::refdb
