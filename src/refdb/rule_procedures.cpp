/*
 * Implements four procedures on the membership rule tables SAD1 and SAM1. Each update checks its
 * references against SAA1, SAB1, SAC1, BCH1 or BBY1 through exists and builds the column values in
 * statement order. It then inserts when the key is not positive, answering the new key from
 * lastInsertId, or updates by key. Updates and deletes that change no row refuse, so a row removed
 * by another desk is reported instead of ignored.
 */
#include "refdb/rule_procedures.h"

#include <charconv>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "base/error.h"
#include "db/connection.h"
#include "db/procedure.h"
#include "refdb/row_attributes.h"

namespace ks::refdb {

namespace {

// True when the query answers a non-null first value for the key, as a "SELECT 1 ... WHERE key =
// ?" does when the row exists.
bool exists(Connection& c, const char* sql, const Value& key) { return !c.scalar(sql, {key}).isNull(); }

void sad1Update(ProcedureCall& call) {
    Connection& c = call.connection();
    const Value memberType(call.intArg("SAA01"));
    const Value ruleType(call.intArg("SAB01"));
    const Value rule(call.intArg("SAC01"));
    const long long key = call.intArg("SAD01");
    // Rules apply to one real member type, never to "any" (0).
    if (memberType.asInt() <= 0 || !exists(c, "SELECT 1 FROM SAA1 WHERE SAA01 = ?", memberType))
        throw Error("会员类型不存在。");
    if (!exists(c, "SELECT 1 FROM SAB1 WHERE SAB01 = ?", ruleType)) throw Error("会员规则类型不存在。");
    // Reading the rule's SAB01 checks with one query both that the rule exists and that it belongs
    // to the chosen rule type.
    const Value ruleOwner = c.scalar("SELECT SAB01 FROM SAC1 WHERE SAC01 = ?", {rule});
    if (ruleOwner.isNull()) throw Error("会员规则不存在。");
    if (ruleOwner.asInt() != ruleType.asInt()) throw Error("会员规则不属于所选的规则类型。");
    // The order matches the INSERT's columns and the UPDATE's SET list; the key is appended for
    // the WHERE.
    const std::vector<Value> values{memberType, ruleType, rule, Value(call.textArg("SAD05")), Value(call.textArg("SAD06")),
                                    Value(call.textArg("SAD07"))};
    if (key <= 0) {
        c.exec("INSERT INTO SAD1 (SAA01, SAB01, SAC01, SAD05, SAD06, SAD07) VALUES (?, ?, ?, ?, ?, ?)", values);
        call.setOutput("SAD01", Value(static_cast<long long>(c.lastInsertId())));
        return;
    }
    std::vector<Value> args = values;
    args.emplace_back(key);
    // Zero changed rows means no row had this key.
    if (c.exec("UPDATE SAD1 SET SAA01 = ?, SAB01 = ?, SAC01 = ?, SAD05 = ?, SAD06 = ?, SAD07 = ? WHERE SAD01 = ?",
               args) == 0)
        throw Error("会员规则应用不存在，可能已被删除。");
}

void sad1Delete(ProcedureCall& call) {
    if (call.connection().exec("DELETE FROM SAD1 WHERE SAD01 = ?", {Value(call.intArg("SAD01"))}) == 0)
        throw Error("会员规则应用不存在，可能已被删除。");
}

void sam1Update(ProcedureCall& call) {
    Connection& c = call.connection();
    pugi::xml_document doc;
    call.xmlArg("XML", doc, "会员账户使用范围数据不是有效的XML文档。");
    const pugi::xml_node row = doc.child("Root").child("SAM1").child("Ie");
    if (!row) throw Error("没有需要保存的会员账户使用范围。");

    const std::optional<long long> memberType = intAttr(row, "SAA01");
    const std::optional<long long> accountType = intAttr(row, "SAM03");
    const std::optional<long long> businessType = intAttr(row, "ACF01");
    const std::optional<long long> chargeItem = intAttr(row, "BBY01");
    // BCH01 is not trimmed, unlike the integer attributes; empty means no fee class.
    const std::string feeClass = row.attribute("BCH01").value();
    // Unlike the SAD1 update, a member type of 0 or below passes here as long as SAA1 has it.
    if (!memberType || !exists(c, "SELECT 1 FROM SAA1 WHERE SAA01 = ?", Value(*memberType)))
        throw Error("会员类型不存在。");
    // Account type must be 0..3 and business type 0..4; an absent value fails as well.
    if (!accountType || *accountType < 0 || *accountType > 3) throw Error("账户类型无效。");
    if (!businessType || *businessType < 0 || *businessType > 4) throw Error("业务类型无效。");
    if (!feeClass.empty() && !exists(c, "SELECT 1 FROM BCH1 WHERE BCH01 = ?", Value(feeClass)))
        throw Error("折扣费别不存在。");
    if (chargeItem && !exists(c, "SELECT 1 FROM BBY1 WHERE BBY01 = ?", Value(*chargeItem)))
        throw Error("收费项目不存在。");
    // Only 1 sets a flag: absent, blank, 0 or any other number stores 0 (SAM07="2" stores 0);
    // non-numeric text still throws from intAttr.
    auto flag = [&](const char* name) { return Value(intAttr(row, name).value_or(0) == 1 ? 1 : 0); };

    const std::vector<Value> values{Value(*memberType),
                                    Value(*accountType),
                                    Value(*businessType),
                                    feeClass.empty() ? Value() : Value(feeClass),
                                    chargeItem ? Value(*chargeItem) : Value(),
                                    flag("SAM07"),
                                    flag("SAM08")};
    // The key is the SAM01 argument; the row's attributes do not supply it.
    const long long key = call.intArg("SAM01");
    if (key <= 0) {
        c.exec("INSERT INTO SAM1 (SAA01, SAM03, ACF01, BCH01, BBY01, SAM07, SAM08) VALUES (?, ?, ?, ?, ?, ?, ?)",
               values);
        call.setOutput("SAM01", Value(static_cast<long long>(c.lastInsertId())));
        return;
    }
    std::vector<Value> args = values;
    args.emplace_back(key);
    if (c.exec("UPDATE SAM1 SET SAA01 = ?, SAM03 = ?, ACF01 = ?, BCH01 = ?, BBY01 = ?, SAM07 = ?, SAM08 = ? "
               "WHERE SAM01 = ?",
               args) == 0)
        throw Error("会员账户使用范围不存在，可能已被删除。");
    // An update answers the key it was given, so SAM01 is set on both paths.
    call.setOutput("SAM01", Value(key));
}

void sam1Delete(ProcedureCall& call) {
    if (call.connection().exec("DELETE FROM SAM1 WHERE SAM01 = ?", {Value(call.intArg("SAM01"))}) == 0)
        throw Error("会员账户使用范围不存在，可能已被删除。");
}

}  // namespace

void registerRuleProcedures() {
    ProcedureRegistry& registry = ProcedureRegistry::instance();
    registry.add("Customer_SAD1_Update", sad1Update);
    registry.add("Customer_SAD1_Delete", sad1Delete);
    registry.add("Customer_SAM1_Update", sam1Update);
    registry.add("Customer_SAM1_Delete", sam1Delete);
}

}  // namespace ks::refdb
