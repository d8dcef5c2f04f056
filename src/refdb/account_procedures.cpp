/*
 * Implements six member-account procedures and registers them by name with the process-wide
 * ProcedureRegistry. Each handler takes its Connection from the ProcedureCall and locks the
 * account row through lockAccount before reading the values it decides on. It then checks its
 * arguments or XML document attributes and refuses by throwing Error with a message for the
 * operator. Balance changes go through postBill; the secondary-account charge also checks and
 * records a request key, so a retried request books nothing twice. The stored* and attr* helpers
 * turn stored values and document attributes into the same text form, so the staleness checks
 * compare like with like.
 */
#include "refdb/account_procedures.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/procedure.h"
#include "refdb/deposits.h"
#include "refdb/ledger.h"
#include "refdb/request_keys.h"
#include "refdb/row_attributes.h"
#include "refdb/sql_files.h"

namespace ks::refdb {

namespace {

// infoUpdate throws this message when any Old* attribute sent no longer matches what is stored.
constexpr const char* kStaleInfo = "资料已被其他操作员修改，请重新打开。";

// The account row, locked until the call commits.
RowSet lockAccount(Connection& c, std::int64_t account) {
    // Handlers read these twelve columns by name through RowSet::at, so a column a handler reads
    // must be listed here. db::forUpdate appends the engine's row-lock clause, so the row stays
    // locked until the call's transaction ends.
    RowSet r = c.select(
        std::string("SELECT VBU01, VAA01, VBU21, VBU01A, VBU16, VBU30, VBU08, VBU22, VBU27, VBU28, VBU11, VBU01B"
                    " FROM VBU1 WHERE VBU01 = ?") +
            db::forUpdate(c),
        {account});
    // A missing row throws here, so callers can use rows[0] and at(0, ...) without checking for
    // empty.
    if (r.empty()) throw Error("会员帐户" + std::to_string(account) + "已被删除或从未建立。");
    return r;
}

// Strips only space, tab, CR and LF: first from the end with pop_back, then from the front by
// index. For example "  ab \n" gives "ab", and a text of blanks gives "".
std::string trimmed(std::string s) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// Characters (not bytes) of a UTF-8 text.
std::size_t charCount(const std::string& s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-ideograph name
    // of six bytes counts as 2. The input must be valid UTF-8.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// Refuses only when the count is above the limit; a text of exactly limit characters passes.
void refuseLonger(const std::string& text, std::size_t limit, const char* caption) {
    if (charCount(text) > limit) throw Error(std::string(caption) + "不能超过" + std::to_string(limit) + "个字。");
}

// from_chars must use up the whole text. "12" gives 12, while "12a", " 12", "+12", an empty text
// and values outside long long all give nullopt.
std::optional<long long> wholeNumber(const std::string& text) {
    long long v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// ---- comparable texts of stored values and document attributes --------------

std::string storedText(const Value& v) { return v.isNull() ? std::string() : trimmed(v.asString()); }
// NULL gives "" and zero gives "0", so a NULL column and a stored 0 do not compare equal.
std::string storedInt(const Value& v) { return v.isNull() ? std::string() : std::to_string(v.asInt()); }
// Both stored forms end as YYYY-MM-DD text: a DateTime value is formatted, and a text value keeps
// only its first 10 characters after trimming, which drops any time part.
std::string storedDate(const Value& v) {
    if (v.isNull()) return {};
    if (v.kind() == Value::Kind::DateTime) return v.asDateTime().toDateText();
    return trimmed(v.asString()).substr(0, 10);
}

// pugixml returns an empty value for a missing attribute, so a missing attribute and an empty one
// both give "".
std::string attrText(const pugi::xml_node& row, const char* name) { return trimmed(row.attribute(name).value()); }

// An integer attribute as text ("" when empty); text that is no whole number
// refuses the document.
std::string attrInt(const pugi::xml_node& row, const char* name) {
    // The parsed number is written back with to_string, so "007" becomes "7" and matches what
    // storedInt produces.
    const std::string text = attrText(row, name);
    if (text.empty()) return {};
    if (const auto v = wholeNumber(text)) return std::to_string(*v);
    // A number column of a list may come as "35.0".
    Currency c;
    // This accepts a decimal only when its scaled raw value divides evenly by kScale. "35.0" gives
    // "35", while "35.5" falls through and refuses the document.
    if (Currency::tryParse(text, c) && c.raw() % Currency::kScale == 0) return std::to_string(c.raw() / Currency::kScale);
    throw Error(std::string("数据格式错误：") + name + "=" + text);
}

// A date attribute as "YYYY-MM-DD" ("" when empty).
std::string attrDate(const pugi::xml_node& row, const char* name) {
    // Only the first 10 characters are parsed, so a trailing time is ignored. A text shorter than
    // 10 characters is refused. The result is reformatted with toDateText so it compares equal to
    // storedDate.
    const std::string text = attrText(row, name);
    if (text.empty()) return {};
    DateTime d;
    if (text.size() < 10 || !DateTime::tryParse(text.substr(0, 10), d)) throw Error(std::string("日期格式错误：") + name + "=" + text);
    return d.toDateText();
}

// An empty text becomes SQL NULL rather than an empty string.
Value orNull(const std::string& s) { return s.empty() ? Value() : Value(s); }
// Dereferences wholeNumber without checking, so callers pass only "" or text that attrInt has
// already normalized.
Value intOrNull(const std::string& s) { return s.empty() ? Value() : Value(*wholeNumber(s)); }

// Indexes the caption table by card status; any status outside 0..5 gets the fallback caption.
const char* cardStatusCaption(long long s) {
    static const char* const names[] = {"建卡", "制卡", "发卡", "挂失", "注销", "作废"};
    return s >= 0 && s <= 5 ? names[s] : "未知";
}

// ---- Customer_VCB1_Status ------------------------------------------------------

void cardStatus(ProcedureCall& call) {
    // Changes one card's VCB12 to issued (2) or void (5) without writing any ledger entry.
    Connection& c = call.connection();
    const long long card = call.intArg("VCB01");
    const long long status = call.intArg("Status");
    // Only 2 and 5 are accepted as target states.
    if (status != 2 && status != 5) throw Error("卡状态只能改为发卡或作废。");
    // This first read is unlocked. It only finds which account to lock, so the account row is
    // locked before the card row.
    RowSet owner = c.select("SELECT VBU01 FROM VCB1 WHERE VCB01 = ?", {card});
    if (owner.empty()) throw Error("会员卡已被删除，请刷新后重试。");
    const Value account = owner.rows[0][0];
    if (!account.isNull()) lockAccount(c, account.asInt());
    // The card is read again under lock, and its owner is compared with the owner read before the
    // lock. If another desk re-issued the card in between, the call refuses. storedInt turns NULL
    // into "", so two NULL owners still match.
    RowSet now = c.select(std::string("SELECT VBU01, VCB12 FROM VCB1 WHERE VCB01 = ?") + db::forUpdate(c), {card});
    if (now.empty() || storedInt(now.rows[0][0]) != storedInt(account))
        throw Error("会员卡已被其他操作员修改，请刷新后重试。");
    const long long current = now.rows[0][1].asInt();
    // Voiding fails only for a card that is already void; a card in any other state, including
    // lost, can be voided.
    if (status == 5 && current == 5) throw Error("该卡已经作废。");
    // Re-enabling needs the card to be lost (3) or void (5) and owned by an account.
    if (status == 2) {
        if (current != 3 && current != 5)
            throw Error(std::string("只有挂失或作废的卡才能启用，该卡当前状态为[") + cardStatusCaption(current) + "]。");
        if (account.isNull()) throw Error("该卡没有发给会员帐户，不能启用。");
    }
    c.exec("UPDATE VCB1 SET VCB12 = ? WHERE VCB01 = ?", {status, card});
}

// ---- Customer_Main_Card -----------------------------------------------------------

void logBinding(ProcedureCall& call, long long account, long long main, int kind, const std::string& memo) {
    // Writes one VBM1 history row for the binding change. kind is 0 for a bind and 1 for a
    // release. An operator id of 0 or less is stored as NULL, and the time comes from the server
    // clock.
    Connection& c = call.connection();
    const long long employee = call.intArg("BCE01");
    c.exec("INSERT INTO VBM1 (VBU01, VBU01A, VBM04, VBM05, BCE01, BCE03, VBM08) VALUES (?, ?, ?, ?, ?, ?, ?)",
           {account, main, kind, orNull(memo), employee > 0 ? Value(employee) : Value(), orNull(call.textArg("BCE03")),
            c.serverTime().toDateTimeText()});
}

// Status 1 releases the account's main-card binding; Status 0 binds the account to the account
// VBU01A. Both paths log to VBM1 through logBinding.
void mainCard(ProcedureCall& call) {
    Connection& c = call.connection();
    const long long account = call.intArg("VBU01");
    const long long main = call.intArg("VBU01A");
    const long long status = call.intArg("Status");
    // The reason is kept as typed (only blank lines around it go).
    const std::string memo = call.arg("Memo").isNull() ? std::string() : call.arg("Memo").asString();
    // The reason may be up to 256 characters, counted as UTF-8 characters.
    refuseLonger(memo, 256, "解除原因");
    if (status == 1) {
        RowSet a = lockAccount(c, account);
        // VBU01A on the account row holds the bound main account; 0 or less means none.
        const long long bound = a.at(0, "VBU01A").asInt();
        if (bound <= 0) throw Error("该帐户没有绑定主卡。");
        // If the caller sends a main id, it must match the current binding. A main id of 0 or less
        // releases whatever is bound.
        if (main > 0 && main != bound) throw Error("主卡绑定已被其他操作员修改，请刷新后重试。");
        // Releasing writes 0, not NULL, to match the "bound <= 0" test used here and when binding.
        c.exec("UPDATE VBU1 SET VBU01A = 0 WHERE VBU01 = ?", {account});
        // The log records the binding read under lock, not the id the caller sent.
        logBinding(call, account, bound, 1, memo);
        return;
    }
    // Any Status other than 0 or 1 is refused.
    if (status != 0) throw Error("主卡绑定状态无效。");
    if (main <= 0) throw Error("所刷的卡没有发给会员帐户，不能作为主卡。");
    if (main == account) throw Error("不能把帐户绑定到它自己的卡上。");
    // Both rows locked, always the lower key first: two desks binding the same
    // pair the other way round wait for each other instead of deadlocking.
    RowSet first = lockAccount(c, std::min(account, main));
    RowSet second = lockAccount(c, std::max(account, main));
    // This maps the two locked rows back to their roles. For account 20 and main 7, first locks 7
    // and second locks 20; since account < main is false, a is second and m is first.
    const RowSet& a = account < main ? first : second;
    const RowSet& m = account < main ? second : first;
    const long long bound = a.at(0, "VBU01A").asInt();
    if (bound == main) throw Error("该帐户已绑定此主卡。");
    if (bound > 0) throw Error("该帐户已绑定其他主卡，请先解除绑定。");
    // The account must not be invalid (2). The main account must be in use (1) and must not itself
    // be bound, so a binding is never more than one level deep.
    if (a.at(0, "VBU21").asInt() == 2) throw Error("该帐户已失效，不能绑定主卡。");
    if (m.at(0, "VBU21").asInt() != 1) throw Error("主卡帐户不在使用状态，不能绑定。");
    if (m.at(0, "VBU01A").asInt() > 0) throw Error("所刷的卡是副卡，不能作为主卡。");
    // The account must not already serve as another account's main card. Together with the check
    // on m, this keeps main-to-secondary chains from forming.
    if (!c.scalar("SELECT 1 FROM VBU1 WHERE VBU01A = ?", {account}).isNull())
        throw Error("该帐户已有副卡，不能再绑定到主卡。");
    c.exec("UPDATE VBU1 SET VBU01A = ? WHERE VBU01 = ?", {main, account});
    logBinding(call, account, main, 0, memo);
}

// ---- Customer_Accout_Change ------------------------------------------------------

void accountChange(ProcedureCall& call) {
    // Clears the account's whole points balance by posting one ledger bill.
    Connection& c = call.connection();
    const long long account = call.intArg("VBU01");
    // Only Style 1 is supported.
    if (call.intArg("Style") != 1) throw Error("账户变动类型无效。");
    const RowSet a = lockAccount(c, account);
    const Currency points = a.at(0, "VBU30").asCurrency();
    if (points.isZero()) return;  // nothing to clear (a repeated clear changes nothing)
    BillEntry bill;
    bill.account = account;
    // The bill posts the negation of the points read under lock. For example, a balance of 120
    // posts -120 and leaves 0.
    bill.points = -points;
    bill.memo = "清空积分";
    bill.employeeId = call.intArg("EmpId");
    bill.employeeName = call.textArg("EmpName");
    postBill(c, bill);
}

// ---- Customer_PrePay_Change ---------------------------------------------------------

BillEntry depositReturn(ProcedureCall& call, long long account, const Deposit& d) {
    // Builds a bill that returns one held deposit: returns names the deposit bill, deposit takes
    // the negated amount, and the memo shows the amount to 2 decimals. Callers then set the target
    // (basic or type), the memo, and post it.
    BillEntry b;
    b.account = account;
    b.card = d.card;
    b.returns = d.bill;
    b.deposit = -d.amount;
    b.depositMemo = "退押金:-" + d.amount.format(2);
    b.employeeId = call.intArg("EmpId");
    b.employeeNo = call.textArg("EmpNo");
    b.employeeName = call.textArg("EmpName");
    return b;
}

// Atype 0 moves the whole deposit into the basic balance. Atype 1 pays back the deposits ticked in
// the XML document. Every bill is posted after the account lock.
void prepayChange(ProcedureCall& call) {
    Connection& c = call.connection();
    const long long account = call.intArg("VBU01");
    // Atype is optional and defaults to 0 when absent.
    const long long kind = call.has("Atype") ? call.intArg("Atype") : 0;
    if (kind != 0 && kind != 1) throw Error("押金处理类型无效。");
    const RowSet a = lockAccount(c, account);
    // heldDeposits is keyed by deposit bill id, so the loop below returns deposits in ascending
    // bill id order.
    const std::map<std::int64_t, Deposit> held = heldDeposits(c, account);

    if (kind == 0) {
        // The whole deposit into the basic balance: each deposit bill returned
        // into the balance, and what the account holds beyond them in one more.
        const Currency total = a.at(0, "VBU16").asCurrency();
        // VBU16, read under lock, is the total to move; zero or negative refuses.
        if (total <= Currency()) throw Error("该帐户没有可以转入余额的押金。");
        Currency moved;
        for (const auto& [bill, d] : held) {
            BillEntry b = depositReturn(call, account, d);
            // The same amount leaves the deposit and enters the basic balance in one bill, so the
            // account's total holdings stay the same.
            b.basic = d.amount;
            b.memo = "押金转余额";
            postBill(c, b);
            moved += d.amount;
        }
        if (total > moved) {
            // Posts the part of VBU16 not covered by named deposit bills as one more bill, from a
            // Deposit built only from that amount. For example, a total of 300 with held bills of
            // 200 and 50 posts a third bill of 50. Nothing is posted when moved reaches total.
            BillEntry b = depositReturn(call, account, Deposit{0, 0, {}, total - moved});
            b.basic = total - moved;
            b.memo = "押金转余额";
            postBill(c, b);
        }
        return;
    }

    pugi::xml_document doc;
    // xmlArg parses the Xml argument into doc or throws the given message.
    call.xmlArg("Xml", doc, "押金数据不是有效的XML文档。");
    std::vector<const Deposit*> chosen;
    std::set<std::int64_t> seen;
    for (pugi::xml_node row : doc.child("Root").child("VBL1").children("Ie")) {
        // Only rows with selected="1" count; every other row is skipped.
        if (attrText(row, "selected") != "1") continue;
        const std::string key = attrInt(row, "VBL01");
        const std::int64_t bill = key.empty() ? 0 : *wholeNumber(key);
        // A bill id that appears twice in the document is returned only once.
        if (!seen.insert(bill).second) continue;
        auto it = held.find(bill);
        // An unknown or already returned bill refuses the whole call. Nothing has been posted yet,
        // because posting waits until every row is checked.
        if (it == held.end()) throw Error("押金[" + attrText(row, "VBL02") + "]已退还或不属于该帐户，请重新打开。");
        const std::string shown = attrText(row, "VBL13");
        Currency amount;
        // If VBL13 is sent, it must equal the held amount when both are rounded to 2 places. If it
        // is absent, the amount is not checked.
        if (!shown.empty() && (!Currency::tryParse(shown, amount) || amount.round(2) != it->second.amount.round(2)))
            throw Error("押金[" + it->second.number + "]的金额已变化，请重新打开。");
        // These pointers point into held, which is not changed again, so they stay valid through
        // the posting loop.
        chosen.push_back(&it->second);
    }
    if (chosen.empty()) throw Error("请选择需要退押金的记录。");
    for (const Deposit* d : chosen) {
        BillEntry b = depositReturn(call, account, *d);
        b.type = 1;  // "退预交": paid back to the member
        b.memo = "退押金";
        postBill(c, b);
    }
}

// ---- Customer_VBU1_Updata (script 6461) ---------------------------------------------------

void infoUpdate(ProcedureCall& call) {
    // Saves the info editor's row. Argument 0 is not read here; argument 1 is the XML text.
    Connection& c = call.connection();
    if (call.argCount() < 2) throw Error("会员资料保存需要版本和资料两个参数。");
    const Value& text = call.argAt(1);
    pugi::xml_document doc;
    if (text.isNull() || !doc.load_string(text.asString().c_str())) throw Error("会员资料不是有效的XML文档。");
    const pugi::xml_node row = doc.child("Root").child("VBU1").child("Ie");
    if (!row) throw Error("没有需要保存的会员资料。");
    // The account id goes through attrInt, so "35.0" is accepted and a non-number refuses.
    const std::string key = attrInt(row, "VBU01");
    if (key.empty()) throw Error("会员资料缺少帐户ID。");
    const long long account = *wholeNumber(key);

    const RowSet a = lockAccount(c, account);
    // VAA01 may be NULL. Then p stays empty, and both the patient checks and the patient update
    // are skipped.
    const Value patient = a.at(0, "VAA01");
    RowSet p;
    // The patient row is locked after the account row, so its values are stable for the comparison
    // and the update.
    if (!patient.isNull())
        p = c.select(std::string("SELECT VAA03, VAA04, VAA05, ABW01, VAA10, VAA12, VAA33, VAA35 FROM VAA1 WHERE VAA01 = ?") +
                         db::forUpdate(c),
                     {patient});

    // What the editor loaded must still be what is stored.
    struct Loaded {
        const char* attr;
        std::string stored;
        bool date;
        bool integer;
    };
    // Each entry pairs an Old* attribute with the stored value in comparable text, and says how to
    // normalize the attribute sent (as a date, an integer, or plain text).
    std::vector<Loaded> loaded = {
        {"OldVBU08", storedInt(a.at(0, "VBU08")), false, true},
        {"OldVBU22", storedDate(a.at(0, "VBU22")), true, false},
        {"OldVBU27", storedDate(a.at(0, "VBU27")), true, false},
        {"OldVBU28", storedText(a.at(0, "VBU28")), false, false},
        {"OldVBU11", storedText(a.at(0, "VBU11")), false, false},
        {"OldVBU01B", storedInt(a.at(0, "VBU01B")), false, true},
    };
    if (!p.empty()) {
        loaded.push_back({"OldVAA05", storedText(p.at(0, "VAA05")), false, false});
        loaded.push_back({"OldABW01", storedText(p.at(0, "ABW01")), false, false});
        loaded.push_back({"OldVAA10", storedInt(p.at(0, "VAA10")), false, true});
        loaded.push_back({"OldVAA12", storedDate(p.at(0, "VAA12")), true, false});
        loaded.push_back({"OldVAA33", storedText(p.at(0, "VAA33")), false, false});
        loaded.push_back({"OldVAA35", storedText(p.at(0, "VAA35")), false, false});
    }
    for (const Loaded& l : loaded) {
        // A missing Old* attribute skips that check; only the values the editor sent are compared.
        if (!row.attribute(l.attr)) continue;
        std::string sent = l.date ? attrDate(row, l.attr) : l.integer ? attrInt(row, l.attr) : attrText(row, l.attr);
        // An empty introducer is 0.
        if (std::string(l.attr) == "OldVBU01B" && sent.empty()) sent = "0";
        // The first mismatch refuses before any row is written.
        if (sent != l.stored) throw Error(kStaleInfo);
    }

    const std::string type = attrInt(row, "VBU08");
    const std::string validUntil = attrDate(row, "VBU22");
    const std::string invalidFrom = attrDate(row, "VBU27");
    const std::string memo = attrText(row, "VBU28");
    const std::string salesman = attrText(row, "VBU11");
    const std::string introducerText = attrInt(row, "VBU01B");
    // An absent introducer becomes 0, which is also what gets stored.
    const long long introducer = introducerText.empty() ? 0 : *wholeNumber(introducerText);
    refuseLonger(memo, 256, "备注");
    refuseLonger(salesman, 20, "业务员");
    // An empty type is allowed and stored as NULL. Otherwise it must be positive and must exist in
    // SAA1.
    if (!type.empty() && (*wholeNumber(type) <= 0 || c.scalar("SELECT 1 FROM SAA1 WHERE SAA01 = ?", {intOrNull(type)}).isNull()))
        throw Error("会员类型无效。");
    // 0 means no introducer. A negative id, the account itself, or an id with no VBU1 row is
    // refused.
    if (introducer < 0 || introducer == account ||
        (introducer > 0 && c.scalar("SELECT 1 FROM VBU1 WHERE VBU01 = ?", {introducer}).isNull()))
        throw Error("介绍人帐户无效。");

    if (!p.empty()) {
        const std::string name = attrText(row, "VAA05");
        const std::string sex = attrText(row, "ABW01");
        const std::string age = attrInt(row, "VAA10");
        const std::string birth = attrDate(row, "VAA12");
        const std::string address = attrText(row, "VAA33");
        const std::string mobile = attrText(row, "VAA35");
        // Name and sex are required whenever the account has a patient; sex must also exist in
        // ABW1.
        if (name.empty()) throw Error("姓名不能为空.");
        if (sex.empty()) throw Error("性别不能为空.");
        refuseLonger(name, 64, "姓名");
        refuseLonger(address, 128, "常住地址");
        refuseLonger(mobile, 20, "移动电话");
        if (c.scalar("SELECT 1 FROM ABW1 WHERE ABW01 = ?", {sex}).isNull()) throw Error("性别无效。");
        // A non-empty VAA03 or VAA04 marks the patient as having visited. From then on, only the
        // address may change.
        const bool visited = !storedText(p.at(0, "VAA03")).empty() || !storedText(p.at(0, "VAA04")).empty();
        // Compares the normalized sent values with the stored ones, so "" matches NULL. The
        // address is left out of this comparison.
        const bool personalChanged = name != storedText(p.at(0, "VAA05")) || sex != storedText(p.at(0, "ABW01")) ||
                                     age != storedInt(p.at(0, "VAA10")) || birth != storedDate(p.at(0, "VAA12")) ||
                                     mobile != storedText(p.at(0, "VAA35"));
        if (visited && personalChanged)
            throw Error("病人已就诊，不允许修改姓名、性别、年龄、出生日期和移动电话。");
        // After a visit, only VAA33 is written. Before a visit, all six personal fields are
        // written, with empty values as NULL.
        if (visited)
            c.exec("UPDATE VAA1 SET VAA33 = ? WHERE VAA01 = ?", {orNull(address), patient});
        else
            c.exec("UPDATE VAA1 SET VAA05 = ?, ABW01 = ?, VAA10 = ?, VAA12 = ?, VAA33 = ?, VAA35 = ? WHERE VAA01 = ?",
                   {name, sex, intOrNull(age), orNull(birth), orNull(address), orNull(mobile), patient});
    }
    // The account row is always updated: an empty type is written as NULL and an absent introducer
    // as 0.
    c.exec("UPDATE VBU1 SET VBU08 = ?, VBU22 = ?, VBU27 = ?, VBU28 = ?, VBU11 = ?, VBU01B = ? WHERE VBU01 = ?",
           {intOrNull(type), orNull(validUntil), orNull(invalidFrom), orNull(memo), orNull(salesman), introducer, account});
}

// ---- Customer_VBU3_Charge ------------------------------------------------------------

// An amount of the bill document: empty is 0; anything that is not a money
// amount refuses the document.
Currency attrMoney(const pugi::xml_node& row, const char* name, const char* caption) {
    // Passes through to moneyAttr with the caption used in its refusal message.
    return moneyAttr(row, name, caption);
}

// The refund or after-pay of a secondary account (Atype 2 refund, 1 after-pay):
// one /Root/VBL1/Ie row decided on the account as it stands once locked.
void attachCharge(ProcedureCall& call) {
    // Handles Atype 2 (refund) or 1 (after-pay) for a secondary account. Each path books one bill
    // and records the request key together with the outcome.
    Connection& c = call.connection();
    const long long account = call.intArg("VBU01");
    const long long kind = call.intArg("Atype");
    if (kind != 1 && kind != 2) throw Error("副卡收费类型无效。");
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "副卡收费数据不是有效的XML文档。");
    const pugi::xml_node row = doc.child("Root").child("VBL1").child("Ie");
    if (!row) throw Error("没有需要保存的副卡收费数据。");
    // A retry under the key of a charge already booked books nothing more.
    const std::string key = requestKey(doc.child("Root"));
    // doneBefore finds the key already recorded for this procedure, so the retry returns without
    // booking anything.
    if (doneBefore(c, key, "Customer_VBU3_Charge")) return;
    const auto book = [&](const BillEntry& bill) {
        const Posted p = postBill(c, bill);
        // The recorded outcome holds the account, no patient, and the posted bill's id and number.
        remember(c, key, RequestOutcome{Value(account), Value(), Value(p.id), Value(p.number)});
    };

    // The account is locked first. The next select reads the extra columns and the VEB1 contract
    // amount through a join without a lock clause.
    lockAccount(c, account);
    RowSet a = c.select("SELECT a.VBU01A, a.VBU07, a.VBU12, a.VBU14, a.VBU15, e.VEB09"
                        " FROM VBU1 a LEFT JOIN VEB1 e ON e.VBU01 = a.VBU01 WHERE a.VBU01 = ?",
                        {account});
    // Only an account bound to a main card (VBU01A > 0) qualifies.
    if (a.at(0, "VBU01A").isNull() || a.at(0, "VBU01A").asInt() <= 0)
        throw Error("该帐户不是副卡，请刷新后重试。");

    const std::string payMethod = attrText(row, "VBL14");
    const std::string payClass = attrText(row, "VBL15");
    // The memo is used untrimmed; its length is still limited below.
    const std::string memo = row.attribute("AMemo").value();
    if (payMethod.empty()) throw Error("请输入支付方式。");
    refuseLonger(payMethod, 64, "支付方式");
    refuseLonger(memo, 256, "备注");

    BillEntry bill;
    bill.account = account;
    bill.payMethod = payMethod;
    bill.payClass = payClass;
    bill.memo = memo;
    bill.employeeId = call.has("EmpId") ? call.intArg("EmpId") : 0;
    const std::string empId = attrInt(row, "EmpId");
    // An EmpId in the document overrides the EmpId argument.
    if (!empId.empty()) bill.employeeId = *wholeNumber(empId);
    bill.employeeNo = attrText(row, "EmpNo");
    bill.employeeName = attrText(row, "EmpName");

    const Currency basicBalance = a.at(0, "VBU14").asCurrency();
    // A NULL gift balance counts as 0.
    const Currency giftBalance = a.at(0, "VBU15").isNull() ? Currency() : a.at(0, "VBU15").asCurrency();
    const Currency amount = attrMoney(row, "VBL13", kind == 2 ? "退费金额" : "补交金额");
    if (kind == 2) {
        const Currency gift = attrMoney(row, "VBU15", "退回赠送金额");
        if (amount <= Currency()) throw Error("退费金额不能小于等于0。");
        // The refund may reach but not exceed the basic balance rounded to 2 places.
        if (amount > basicBalance.round(2)) throw Error("退费金额不能大于基本余额。");
        if (gift < Currency()) throw Error("退回赠送金额不能小于0。");
        // The gift money that goes back with the refund is what the account
        // still holds at most.
        if (gift > giftBalance.round(2)) throw Error("退回赠送金额不能大于赠送余额。");
        // With the site's fixed-refund rule on (script 6506), what script 6507
        // gives for the account as it now stands is the most that goes back.
        if (!c.select(std::string(scriptText(6506, c.engine()))).empty()) {
            const RowSet fixed = c.select(format(scriptText(6507, c.engine()), {Value(account)}));
            const Value most = fixed.empty() ? Value() : fixed.at(0, "RefundMoney");
            const Currency limit = most.isNull() ? Currency() : Currency::fromDouble(most.asDouble()).round(2);
            if (amount > limit) throw Error("退费金额不能大于可退金额" + limit.format(2) + "。");
        }
        // A refund is bill type 4 with negative basic and gift amounts.
        bill.type = 4;
        bill.basic = -amount;
        bill.gift = -gift;
        book(bill);
        return;
    }
    const Currency gift = attrMoney(row, "VBL13B", "赠送金额");
    // After-pay applies only to consumption cards, where VBU07 = 3.
    if (a.at(0, "VBU07").isNull() || a.at(0, "VBU07").asInt() != 3) throw Error("只有消费卡才能补交。");
    // A zero amount passes here; it is refused below only when the gift is also zero.
    if (amount < Currency()) throw Error("补交金额不能小于等于0.");
    if (gift < Currency()) throw Error("赠送金额不能小于0。");
    if (amount.isZero() && gift.isZero()) throw Error("基本账户与赠送账户不能同时为零。");
    const Currency contract = a.at(0, "VEB09").isNull() ? Currency() : a.at(0, "VEB09").asCurrency();
    // No VEB1 row gives a contract of 0. For example, with a contract of 1000, VBU12 of 900 and an
    // amount of 150, the sum 1050 is refused.
    if (amount + a.at(0, "VBU12").asCurrency() > contract) throw Error("补交金额+基本账户不能大于合同金额。");
    bill.basic = amount;
    bill.gift = gift;
    book(bill);
}

}  // namespace

// These names are the ones clients call the procedures by.
void registerAccountProcedures() {
    ProcedureRegistry& registry = ProcedureRegistry::instance();
    registry.add("Customer_VCB1_Status", cardStatus);
    registry.add("Customer_Main_Card", mainCard);
    registry.add("Customer_Accout_Change", accountChange);
    registry.add("Customer_PrePay_Change", prepayChange);
    registry.add("Customer_VBU1_Updata", infoUpdate);
    registry.add("Customer_VBU3_Charge", attachCharge);
}

}  // namespace ks::refdb
