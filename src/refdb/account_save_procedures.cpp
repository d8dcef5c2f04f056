/*
 * Implements the member editor's saves, recharges and refunds, automatic charging of pending
 * charges, and the pre-event rule lookup, and registers them. accountSave reads the XML document
 * and runs one of issue, replace, reportLoss, giveBack or changePassword, chosen by State (or by
 * Root/@Mode when State is 4). Each of these locks the account row through lockAccount before
 * checking, and may post a bill through the ledger. accountCharge posts one recharge or refund
 * bill and links refund numbers to it. Both look up the request key with doneBefore and return the
 * stored Outcome on a repeat, or run and then store their own with remember. autoCharge pays a
 * patient's pending charges from that patient's accounts; eventsBefore returns the best-matching
 * event rule.
 */
#include "refdb/account_save_procedures.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/error.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/procedure.h"
#include "refdb/deposits.h"
#include "refdb/ledger.h"
#include "refdb/request_keys.h"
#include "refdb/row_attributes.h"

namespace ks::refdb {

namespace {

// Used both as registered procedure names and as the scope under which doneBefore and remember
// keep request keys.
constexpr const char* kSaveName = "Customer_VBU1_Save";
constexpr const char* kChargeName = "Customer_VBU1_Charge";
constexpr const char* kStale = "资料已被其他操作员修改，请重新打开。";

// ---- document pieces -------------------------------------------------------------

std::size_t characters(const std::string& utf8) {
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx).
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A text attribute without surrounding blanks, at most `limit` characters.
std::string textOf(const pugi::xml_node& node, const char* name, std::size_t limit, const char* caption) {
    // A missing attribute gives "". The length limit is checked after trimming.
    std::string text = trim(node.attribute(name).value());
    if (characters(text) > limit) throw Error(std::string(caption) + "不能超过" + std::to_string(limit) + "个字。");
    return text;
}

Value textOrNull(const std::string& s) { return s.empty() ? Value() : Value(s); }
// Ids of 0 or less are stored as NULL.
Value idOrNull(long long v) { return v > 0 ? Value(v) : Value(); }
Value intOrNull(const std::optional<long long>& v) { return v ? Value(*v) : Value(); }
Value dateOrNull(const std::optional<DateTime>& d) { return d ? Value(d->toDateText()) : Value(); }

// The operator from Root/OperInfo. readBill and issueCard fall back to it when the bill or card
// row names no employee.
struct Operator {
    long long id = 0;
    std::string number, name;
};

// If OperInfo is missing, textOf gives empty texts for the number and name.
Operator operatorOf(const pugi::xml_node& root) {
    const pugi::xml_node o = root.child("OperInfo");
    Operator op;
    op.id = intAttr(o, "EmpId").value_or(0);
    op.number = textOf(o, "EmpNo", 16, "操作员工号");
    op.name = textOf(o, "EmpName", 20, "操作员");
    return op;
}

// ---- requests already done ---------------------------------------------------------

using Outcome = RequestOutcome;

// ---- the account --------------------------------------------------------------------

struct AccountRow {
    // Copies of the locked VBU1 columns that the actions decide on. patient and type are 0 when
    // their columns are NULL.
    long long id = 0;
    long long patient = 0;
    long long status = 0;
    long long type = 0;
    Currency basic, gift, deposit, points;
};

// Reads the account with the engine's row-lock clause, so the values stay current until the call
// commits. A missing account throws.
AccountRow lockAccount(Connection& c, long long id) {
    RowSet r = c.select(std::string("SELECT VAA01, VBU21, VBU08, VBU14, VBU15, VBU16, VBU30 FROM VBU1 WHERE VBU01 = ?") +
                            db::forUpdate(c),
                        {id});
    if (r.empty()) throw Error("会员帐户" + std::to_string(id) + "已被删除或从未建立。");
    AccountRow a;
    a.id = id;
    a.patient = r.at(0, "VAA01").isNull() ? 0 : r.at(0, "VAA01").asInt();
    a.status = r.at(0, "VBU21").asInt();
    a.type = r.at(0, "VBU08").isNull() ? 0 : r.at(0, "VBU08").asInt();
    a.basic = r.at(0, "VBU14").asCurrency();
    a.gift = r.at(0, "VBU15").asCurrency();
    a.deposit = r.at(0, "VBU16").asCurrency();
    a.points = r.at(0, "VBU30").asCurrency();
    return a;
}

// A missing VBU01, or one of 0 or less, refuses before anything is locked.
long long accountOf(const pugi::xml_node& row) {
    const long long id = intAttr(row, "VBU01").value_or(0);
    if (id <= 0) throw Error("没有选择要操作的会员帐户。");
    return id;
}

// Only status 1 (in use) passes. The message tells status 2 apart from any other status.
void requireInUse(const AccountRow& a, const char* action) {
    if (a.status != 1)
        throw Error(std::string("该帐户") + (a.status == 2 ? "已失效" : "尚未发卡") + "，不能" + action + "。");
}

// The balances the editor loaded (attributes present) must still be stored.
void refuseStaleBalances(const pugi::xml_node& row, const AccountRow& a) {
    // Each balance attribute that is present is parsed and compared with the stored value rounded
    // to 2 places. For example, VBU14="50.00" against a stored 49.50 refuses; an absent attribute
    // is not checked.
    const struct {
        const char* name;
        Currency stored;
    } shown[] = {{"VBU14", a.basic}, {"VBU15", a.gift}, {"VBU16", a.deposit}, {"VBU30", a.points}};
    for (const auto& s : shown)
        if (row.attribute(s.name) && moneyAttr(row, s.name, "余额") != s.stored.round(2)) throw Error(kStale);
}

// ---- the bill ------------------------------------------------------------------------

// The bill row of the document; `zeroRefusal` refuses one of no amount.
BillEntry readBill(const pugi::xml_node& b, long long account, const Operator& op,
                   const std::string& zeroRefusal = "收费金额不能全为0。") {
    // Defaults: VBL04 kind is 5, VBL05 type is 0, and the employee id comes from BCE01 or else the
    // operator. An empty employee number or name is taken from the operator. Callers overwrite
    // kind and type when their action fixes them.
    BillEntry e;
    e.account = account;
    e.receipt = textOf(b, "NO", 20, "票据号");
    e.kind = static_cast<int>(intAttr(b, "VBL04").value_or(5));
    e.type = static_cast<int>(intAttr(b, "VBL05").value_or(0));
    e.orderNo = textOf(b, "VBL11", 64, "支付单号");
    e.memo = textOf(b, "VBL12", 256, "备注");
    e.depositMemo = textOf(b, "VBL12C", 64, "押金备注");
    e.basic = moneyAttr(b, "VBL13", "基本账户");
    e.gift = moneyAttr(b, "VBL13A", "赠送账户");
    e.points = moneyAttr(b, "VBL13B", "积分账户");
    e.deposit = moneyAttr(b, "VBL13C", "押金");
    e.payMethod = textOf(b, "VBL14", 32, "支付方式");
    e.payClass = textOf(b, "VBL15", 4, "支付方式类别");
    e.employeeId = intAttr(b, "BCE01").value_or(op.id);
    e.employeeNo = textOf(b, "BCE02", 16, "收费员工号");
    e.employeeName = textOf(b, "BCE03", 20, "收费员");
    if (e.employeeNo.empty()) e.employeeNo = op.number;
    if (e.employeeName.empty()) e.employeeName = op.name;
    e.terminalRecord = intAttr(b, "FAF01").value_or(0);
    // FAF01 may be absent (0) but not negative.
    if (e.terminalRecord < 0) throw Error("数据格式错误：FAF01=" + std::to_string(e.terminalRecord));
    // A bill whose four amounts are all zero is refused with the caller's message.
    if (e.basic.isZero() && e.gift.isZero() && e.points.isZero() && e.deposit.isZero())
        throw Error(zeroRefusal);
    // Points alone are given without a payment.
    if (e.payMethod.empty() && (!e.basic.isZero() || !e.gift.isZero() || !e.deposit.isZero()))
        throw Error("支付方式不能为空，请输入.");
    return e;
}

void refuseNegative(const BillEntry& e) {
    // Used where the bill only pays in, so every amount must be 0 or more.
    if (e.basic < Currency()) throw Error("基本金额不能为负.");
    if (e.gift < Currency()) throw Error("赠送金额不能为负.");
    if (e.points < Currency()) throw Error("积分金额不能为负.");
    if (e.deposit < Currency()) throw Error("押金不能为负.");
}

// An amount given back must lie between 0 and what the account holds.
void refuseOutside(Currency given, Currency held) {
    const Currency back = -given;
    const Currency most = held > Currency() ? held.round(2) : Currency();
    if (back < Currency() || back > most)
        throw Error("请输入在 0 和 " + most.toString() + " 之间的金额");
}

// ---- the patient ---------------------------------------------------------------------

long long newPatient(Connection& c, const pugi::xml_node& row) {
    const std::string name = textOf(row, "VAA05", 64, "姓名");
    const std::string sex = textOf(row, "ABW01", 2, "性别");
    const std::optional<long long> age = intAttr(row, "VAA10");
    if (name.empty()) throw Error("会员-[姓名]不能为空.");
    if (sex.empty()) throw Error("会员-[性别]不能为空.");
    if (!age || *age < 1) throw Error("会员-[年龄]不能为空.");
    if (c.scalar("SELECT 1 FROM ABW1 WHERE ABW01 = ?", {sex}).isNull()) throw Error("会员-[性别]无效。");
    const std::string unit = textOf(row, "AAU01", 2, "年龄单位");
    if (!unit.empty() && c.scalar("SELECT 1 FROM AAU1 WHERE AAU01 = ?", {unit}).isNull())
        throw Error("会员-[年龄单位]无效。");
    // db::nextKey supplies the new VAA01 before the insert.
    const long long id = db::nextKey(c, "VAA1", "VAA01");
    c.exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10, AAU01, VAA12, VAA14, VAA15, VAA16, VAA33, VAA34, VAA35, VAA47,"
           " ABBRP, ABBRW, VAA73) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {id, name, sex, *age, textOrNull(unit), dateOrNull(dateTimeAttr(row, "VAA12")),
            textOrNull(textOf(row, "VAA14", 16, "身份证件")), textOrNull(textOf(row, "VAA15", 20, "身份证号")),
            textOrNull(textOf(row, "VAA16", 32, "其他证件")), textOrNull(textOf(row, "VAA33", 128, "常住地址")),
            textOrNull(textOf(row, "VAA34", 20, "电话")), textOrNull(textOf(row, "VAA35", 20, "移动电话")),
            textOrNull(textOf(row, "VAA47", 64, "工作单位")), textOrNull(textOf(row, "ABBRP", 32, "拼音码")),
            textOrNull(textOf(row, "ABBRW", 32, "五笔码")), c.serverTime().toDateTimeText()});
    return id;
}

// ---- the new card -----------------------------------------------------------------------

const char* cardStatusCaption(long long s) {
    // Maps a card status to its caption; values outside 0..5 get the fallback caption.
    static const char* const names[] = {"建卡", "制卡", "发卡", "挂失", "注销", "作废"};
    return s >= 0 && s <= 5 ? names[s] : "未知";
}

// Issues the document's card to the account: the stock card it names (or
// whose inner code it carries), else a card created now. Answers VCB01.
long long issueCard(Connection& c, const pugi::xml_node& root, long long account, const Operator& op) {
    // Requires the Root/VCB/Ie row with an inner code, a card number and a validity date. Any text
    // limit or required field that fails refuses before a card row is touched.
    const pugi::xml_node card = root.child("VCB").child("Ie");
    if (!card) throw Error("会员卡识别码为空，请在发卡信息栏中刷卡，读取会员卡信息。");
    const std::string inner = textOf(card, "VCB02", 160, "卡内码");
    const std::string number = textOf(card, "VCB04", 20, "卡号");
    const std::optional<DateTime> validUntil = dateTimeAttr(card, "VCB17");
    if (inner.empty()) throw Error("会员卡识别码为空，请在发卡信息栏中刷卡，读取会员卡信息。");
    if (number.empty()) throw Error("发卡时，卡面号码不能为空。");
    if (!validUntil) throw Error("发卡时，有效日期不能为空。");
    const std::string digest = textOf(card, "VCB03", 40, "标识号码");
    const std::string check = textOf(card, "VCB05", 128, "验证码");
    const long long issuer = intAttr(card, "BCE01").value_or(op.id);
    std::string issuerName = textOf(card, "BCE03", 20, "发卡人");
    if (issuerName.empty()) issuerName = op.name;
    const std::string now = c.serverTime().toDateTimeText();

    // A positive VCB01 picks the stock card by key; otherwise the card is looked up by its inner
    // code. Either row is locked.
    const long long named = intAttr(card, "VCB01").value_or(0);
    RowSet stock = named > 0 ? c.select(std::string("SELECT VCB01, VCB02, VBU01, VCB12 FROM VCB1 WHERE VCB01 = ?") +
                                            db::forUpdate(c),
                                        {named})
                             : c.select(std::string("SELECT VCB01, VCB02, VBU01, VCB12 FROM VCB1 WHERE VCB02 = ?") +
                                            db::forUpdate(c),
                                        {inner});
    // A named card that no longer exists refuses. An inner code with no card instead falls through
    // to create one.
    if (named > 0 && stock.empty()) throw Error("会员卡[" + number + "]已被删除，请重新刷卡。");
    if (!stock.empty()) {
        // The stock row must carry the same inner code as the card just read.
        if (trim(stock.at(0, "VCB02").asString()) != inner) throw Error("会员卡信息已变化，请重新刷卡。");
        const long long status = stock.at(0, "VCB12").asInt();
        // Only a card in status 0 or 1 with no owner can be issued. Anything issued, lost,
        // returned or void, or already owned, is refused.
        if (status >= 2 || !stock.at(0, "VBU01").isNull())
            throw Error("会员卡[" + number + "]当前状态为[" + cardStatusCaption(status) + "]，不能重复发卡。");
        const long long id = stock.at(0, "VCB01").asInt();
        // Issues the stock card: it gets the owner, status 2, the issue time (VCB16) and the
        // validity date.
        c.exec("UPDATE VCB1 SET VBU01 = ?, VCB04 = ?, VCB05 = ?, VCB12 = 2, VCB16 = ?, VCB17 = ?, BCE01 = ?, BCE03 = ?"
               " WHERE VCB01 = ?",
               {account, number, textOrNull(check), now, validUntil->toDateText(), idOrNull(issuer),
                textOrNull(issuerName), id});
        return id;
    }
    const std::optional<DateTime> created = dateTimeAttr(card, "VCB15");
    // Creates the card already issued (status 2). Its creation time is VCB15 if sent, else now;
    // BCE01A/BCE03A record the operator.
    c.exec("INSERT INTO VCB1 (VBU01, FAH01, VCB02, VCB03, VCB04, VCB05, VCB12, VCB15, VCB16, VCB17, BCE01, BCE03, BCE01A,"
           " BCE03A) VALUES (?, 0, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, ?, ?)",
           {account, inner, textOrNull(digest), number, textOrNull(check),
            created ? created->toDateTimeText() : now, now, validUntil->toDateText(), idOrNull(issuer),
            textOrNull(issuerName), idOrNull(op.id), textOrNull(op.name)});
    // The new card's VCB01 is the key the insert generated.
    return c.lastInsertId();
}

// Moves the account's cards of the given states to `to`, as returned or lost
// now by the operator; answers how many moved.
long long retireCards(Connection& c, long long account, const char* from, int to, long long except,
                      const Operator& op) {
    // from is pasted into the SQL as an IN list, so callers pass constant lists such as "2" or "2,
    // 3". except leaves out one card by VCB01.
    const std::string where = std::string(" WHERE VBU01 = ? AND VCB12 IN (") + from + ") AND VCB01 <> ?";
    RowSet cards = c.select("SELECT VCB01 FROM VCB1" + where + db::forUpdate(c), {account, except});
    if (!cards.empty())
        c.exec("UPDATE VCB1 SET VCB12 = ?, VCB21 = ?, BCE03A = ?" + where,
               {to, c.serverTime().toDateTimeText(), textOrNull(op.name), account, except});
    // The count is taken from the locked select, which runs before the update.
    return static_cast<long long>(cards.size());
}

// ---- script 6449: the editor's save ---------------------------------------------------

struct SaveContext {
    // row and bill may be null nodes when the document lacks them. op is filled only after the
    // request key is checked.
    Connection& c;
    pugi::xml_node root, row, bill;
    Operator op;
};

// Inserts one SAK1 row per Root/SAK1/Ie row. The role defaults to 1 and must be 1..5. An empty
// ratio stores 0; a ratio that is given must parse, be 0 or more, and be storable. Rows with
// neither an employee nor a name are skipped.
void introducers(SaveContext& s, long long account) {
    for (pugi::xml_node r : s.root.child("SAK1").children("Ie")) {
        const long long role = intAttr(r, "SAK03").value_or(1);
        if (role < 1 || role > 5) throw Error("介绍人身份无效。");
        const std::string ratioText = trim(r.attribute("SAK06").value());
        Currency ratio;
        if (!ratioText.empty() && (!Currency::tryParse(ratioText, ratio) || ratio < Currency() || !ratio.storable()))
            throw Error("提成比例无效：" + ratioText);
        const std::string name = textOf(r, "BCE03", 20, "介绍人");
        const long long employee = intAttr(r, "BCE01").value_or(0);
        if (employee <= 0 && name.empty()) continue;  // an empty row of the grid
        s.c.exec("INSERT INTO SAK1 (VBU01, SAK03, BCE01, BCE03, SAK06, SAK08) VALUES (?, ?, ?, ?, ?, ?)",
                 {account, role, idOrNull(employee), textOrNull(name), ratio.toDouble(),
                  textOrNull(textOf(r, "SAK08", 256, "备注"))});
    }
}

// The account id a new account takes: the number the password key names,
// the last 8 characters of its account number.
long long keyedAccountId(const std::string& number) {
    // For example, number "AB00001234" gives tail "00001234" and id 1234. A tail with a non-digit
    // or all zeros is refused.
    if (number.size() < 8) throw Error("帐号[" + number + "]不足8位，不能确定帐户ID。");
    const std::string tail = number.substr(number.size() - 8);
    long long id = 0;
    for (char ch : tail) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) throw Error("帐号[" + number + "]的后8位不是数字。");
        id = id * 10 + (ch - '0');
    }
    if (id <= 0) throw Error("帐号[" + number + "]的后8位不能为0。");
    return id;
}

// Opens an account and issues its first card. The account is either one already created with
// status 0 or a new one whose id comes from the account number; then the card, introducers and
// optional bill follow in that order.
Outcome issue(SaveContext& s) {
    Connection& c = s.c;
    const pugi::xml_node row = s.row;
    const std::string number = textOf(row, "VBU03", 20, "帐号");
    if (number.empty()) throw Error("帐号不能为空。");
    const std::optional<DateTime> validUntil = dateTimeAttr(row, "VBU22");
    if (!validUntil) throw Error("会员帐号有效期不能为空，请重新输入.");
    // The card nature defaults to 1 and must be 1..3.
    const long long nature = intAttr(row, "VBU07").value_or(1);
    if (nature < 1 || nature > 3) throw Error("卡性质无效。");
    const std::optional<long long> type = intAttr(row, "VBU08");
    if (!type) throw Error("会员类型不能为空。");
    if (*type <= 0 || c.scalar("SELECT 1 FROM SAA1 WHERE SAA01 = ?", {*type}).isNull())
        throw Error("会员类型无效。");
    const long long introducer = intAttr(row, "VBU01B").value_or(0);

    long long account = intAttr(row, "VBU01").value_or(0);
    if (account > 0) {
        // An account made before its first card: issued now.
        const AccountRow a = lockAccount(c, account);
        if (a.status != 0) throw Error("该帐户已发卡，不能重复发卡。");
    } else {
        account = keyedAccountId(number);
        // A new account's derived id must not already be taken.
        if (!c.scalar("SELECT 1 FROM VBU1 WHERE VBU01 = ?", {account}).isNull())
            throw Error("帐户ID[" + std::to_string(account) + "]已被使用，请重新发卡。");
    }
    // The account number must be unique among other accounts.
    if (!c.scalar("SELECT 1 FROM VBU1 WHERE VBU03 = ? AND VBU01 <> ?", {number, account}).isNull())
        throw Error("帐号[" + number + "]已被使用。");
    if (introducer < 0 || introducer == account ||
        (introducer > 0 && c.scalar("SELECT 1 FROM VBU1 WHERE VBU01 = ?", {introducer}).isNull()))
        throw Error("介绍人帐户无效。");

    long long patient = intAttr(row, "VAA01").value_or(0);
    // A given patient must exist; otherwise one is created from the same row.
    if (patient > 0) {
        if (c.scalar("SELECT 1 FROM VAA1 WHERE VAA01 = ?", {patient}).isNull())
            throw Error("病人" + std::to_string(patient) + "已被删除或从未建立。");
    } else {
        patient = newPatient(c, row);
    }

    // The order matches both the UPDATE SET list and the INSERT columns after VBU01. The update
    // appends the account for WHERE; the insert puts the account first and the creation time and
    // operator last. Reordering one without the other writes values to the wrong columns.
    std::vector<Value> columns = {
        patient,
        number,
        nature,
        intOrNull(type),
        textOrNull(textOf(row, "VBU09", 128, "密码")),
        textOrNull(textOf(row, "VBU11", 20, "业务员")),
        validUntil->toDateText(),
        textOrNull(textOf(row, "VBU28", 256, "备注")),
        introducer,
        intOrNull(intAttr(row, "BAQ01A")),
        textOrNull(textOf(row, "BAQ03A", 64, "工作单位")),
        intOrNull(intAttr(row, "IAA01")),
        textOrNull(textOf(row, "IAK05", 32, "保险号")),
        textOrNull(textOf(row, "ABBRP", 32, "拼音码")),
        textOrNull(textOf(row, "ABBRW", 32, "五笔码")),
    };
    // Expand1..Expand10 each allow up to 64 characters, and the attribute name serves as the
    // caption.
    for (int i = 1; i <= 10; ++i) {
        const std::string name = "Expand" + std::to_string(i);
        columns.push_back(textOrNull(textOf(row, name.c_str(), 64, name.c_str())));
    }
    const std::string now = c.serverTime().toDateTimeText();
    // Same test as the branch above: true means the existing account is updated to status 1.
    if (intAttr(row, "VBU01").value_or(0) > 0) {
        columns.push_back(account);
        c.exec("UPDATE VBU1 SET VAA01 = ?, VBU03 = ?, VBU07 = ?, VBU08 = ?, VBU09 = ?, VBU11 = ?, VBU22 = ?, VBU28 = ?,"
               " VBU01B = ?, BAQ01A = ?, BAQ03A = ?, IAA01 = ?, IAK05 = ?, ABBRP = ?, ABBRW = ?, Expand1 = ?,"
               " Expand2 = ?, Expand3 = ?, Expand4 = ?, Expand5 = ?, Expand6 = ?, Expand7 = ?, Expand8 = ?,"
               " Expand9 = ?, Expand10 = ?, VBU21 = 1 WHERE VBU01 = ?",
               columns);
    } else {
        columns.insert(columns.begin(), account);
        columns.push_back(now);
        columns.push_back(idOrNull(s.op.id));
        columns.push_back(textOrNull(s.op.name));
        c.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU07, VBU08, VBU09, VBU11, VBU22, VBU28, VBU01B, BAQ01A, BAQ03A,"
               " IAA01, IAK05, ABBRP, ABBRW, Expand1, Expand2, Expand3, Expand4, Expand5, Expand6, Expand7, Expand8,"
               " Expand9, Expand10, VBU21, VBU23, BCE01A, BCE03A)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
               columns);
        // Reports the id just used to db::keyTaken for VBU1.VBU01.
        db::keyTaken(c, "VBU1", "VBU01", account);
    }
    // The card is issued only after the account row exists, because the card row refers to it.
    const long long card = issueCard(c, s.root, account, s.op);
    // VBU19 goes up by one for each card issued.
    c.exec("UPDATE VBU1 SET VBU19 = VBU19 + 1 WHERE VBU01 = ?", {account});
    introducers(s, account);

    Outcome o{account, patient, Value(), Value()};
    if (s.bill) {
        BillEntry b = readBill(s.bill, account, s.op);
        refuseNegative(b);
        b.card = card;
        // The opening bill is kind 5, type 0, linked to the new card, and may not contain negative
        // amounts.
        b.kind = 5;
        b.type = 0;
        const Posted p = postBill(c, b);
        o.bill = p.id;
    }
    return o;
}

// Issues a replacement card, then moves every other issued (2) or lost (3) card of the account to
// void (5). The new card is excluded by its VCB01.
Outcome replace(SaveContext& s) {
    Connection& c = s.c;
    const AccountRow a = lockAccount(c, accountOf(s.row));
    requireInUse(a, "补卡");
    const long long card = issueCard(c, s.root, a.id, s.op);
    retireCards(c, a.id, "2, 3", 5, card, s.op);
    c.exec("UPDATE VBU1 SET VBU19 = VBU19 + 1 WHERE VBU01 = ?", {a.id});
    Outcome o{a.id, idOrNull(a.patient), Value(), Value()};
    if (s.bill) {
        // The card fee: paid in with the bill and taken for the card at once,
        // so the balances stay as they were and the fee shows in both ledgers.
        BillEntry b = readBill(s.bill, a.id, s.op);
        refuseNegative(b);
        // Only the basic amount, the card fee, may be charged.
        if (!b.gift.isZero() || !b.points.isZero() || !b.deposit.isZero())
            throw Error("补卡只能收取工本费。");
        b.card = card;
        // Kind 6 marks the card-fee bill.
        b.kind = 6;
        b.type = 0;
        const Posted p = postBill(c, b);
        ConsumptionEntry fee;
        fee.account = a.id;
        fee.card = card;
        fee.basic = b.basic;
        fee.memo = "工本费";
        fee.employeeId = b.employeeId;
        fee.employeeName = b.employeeName;
        postConsumption(c, fee);
        o.bill = p.id;
    }
    return o;
}

// Moves the account's issued cards (2) to lost (3). If no card was in status 2, the call is
// refused.
Outcome reportLoss(SaveContext& s) {
    Connection& c = s.c;
    const AccountRow a = lockAccount(c, accountOf(s.row));
    requireInUse(a, "挂失");
    if (retireCards(c, a.id, "2", 3, 0, s.op) == 0) throw Error("该帐户没有在用的会员卡，不能挂失。");
    return Outcome{a.id, idOrNull(a.patient), Value(), Value()};
}

// Closes the account: pays back the balances and deposits, moves cards to returned, and marks the
// account invalid. The balances the editor showed are checked first.
Outcome giveBack(SaveContext& s) {
    Connection& c = s.c;
    const AccountRow a = lockAccount(c, accountOf(s.row));
    requireInUse(a, "退卡");
    refuseStaleBalances(s.row, a);
    Outcome o{a.id, idOrNull(a.patient), Value(), Value()};
    if (s.bill) {
        BillEntry b = readBill(s.bill, a.id, s.op);
        // Each giveback must be 0 or more and at most what the account holds.
        refuseOutside(b.basic, a.basic);
        refuseOutside(b.gift, a.gift);
        refuseOutside(b.points, a.points);
        // A deposit giveback must be the whole deposit balance, rounded to 2 places.
        if (!b.deposit.isZero() && -b.deposit != a.deposit.round(2))
            throw Error("退押金金额必须等于押金余额" + a.deposit.round(2).toString() + "。");
        const Currency deposit = -b.deposit;
        b.type = 4;
        b.kind = 5;
        // The deposit is removed from the main bill and returned below by separate bills, one per
        // deposit.
        b.deposit = Currency();
        // The main bill is posted only if it still moves basic, gift or points money.
        if (!b.basic.isZero() || !b.gift.isZero() || !b.points.isZero()) o.bill = postBill(c, b).id;
        if (!deposit.isZero()) {
            // Each deposit bill given back by a bill that names it.
            Currency left = a.deposit;
            auto back = [&](std::int64_t bill, std::int64_t card, Currency amount) {
                BillEntry d = b;
                d.basic = d.gift = d.points = Currency();
                d.returns = bill;
                d.card = card;
                d.deposit = -amount;
                d.depositMemo = "退押金:-" + amount.format(2);
                const Posted p = postBill(c, d);
                if (o.bill.isNull()) o.bill = p.id;
                left -= amount;
            };
            for (const auto& [bill, held] : heldDeposits(c, a.id)) back(bill, held.card, held.amount);
            if (left > Currency()) back(0, 0, left);
        }
    }
    // Every issued or lost card becomes returned (4).
    retireCards(c, a.id, "2, 3", 4, 0, s.op);
    // ClearVAA1="1" unlinks the patient by storing NULL; otherwise the current patient is kept.
    const Value unlink = trim(s.row.attribute("ClearVAA1").value()) == "1" ? Value() : idOrNull(a.patient);
    // Status 2 marks the account invalid, VBU27 takes the server date, and BCE03B the operator.
    c.exec("UPDATE VBU1 SET VBU21 = 2, VBU27 = ?, BCE03B = ?, VAA01 = ? WHERE VBU01 = ?",
           {c.serverTime().toDateText(), textOrNull(s.op.name), unlink, a.id});
    return o;
}

// Any account not yet invalid (status 2) may change its password. VBU09 is stored as sent.
Outcome changePassword(SaveContext& s) {
    Connection& c = s.c;
    const AccountRow a = lockAccount(c, accountOf(s.row));
    if (a.status == 2) throw Error("该帐户已失效，不能修改密码。");
    const std::string digest = textOf(s.row, "VBU09", 128, "密码");
    if (digest.empty()) throw Error("没有需要保存的密码。");
    c.exec("UPDATE VBU1 SET VBU09 = ? WHERE VBU01 = ?", {digest, a.id});
    return Outcome{a.id, idOrNull(a.patient), Value(), Value()};
}

// A bill kept with a loss report or a password change (State 4).
void chargeWith(SaveContext& s, Outcome& o) {
    BillEntry b = readBill(s.bill, o.account.asInt(), s.op);
    refuseNegative(b);
    b.type = 0;
    o.bill = postBill(s.c, b).id;
}

// Runs one editor action in the call's transaction and outputs VBU01, VAA01 and VBL01. A repeat
// under a recorded request key outputs the stored outcome without running anything.
void accountSave(ProcedureCall& call) {
    Connection& c = call.connection();
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "会员操作数据不是有效的XML文档。");
    const long long state = call.intArg("State");
    SaveContext s{c, doc.child("Root"), {}, {}, {}};
    s.row = s.root.child("VBU").child("Ie");
    s.bill = s.root.child("VBL").child("Ie");
    if (!s.row) throw Error("未选择或增加要操作的会员信息.");
    // For State 4 the action comes from Root/@Mode, which must be 2 or 5 and must come with a
    // bill. Any other State outside 0..5 is refused.
    long long mode = state;
    if (state == 4) {
        mode = intAttr(s.root, "Mode").value_or(-1);
        if (mode != 2 && mode != 5) throw Error("收费保存只用于挂失和修改密码，数据中缺少操作类型(Mode)。");
        if (!s.bill) throw Error("没有需要保存的收费记录。");
    } else if (state < 0 || state > 5) {
        throw Error("会员操作类型无效：" + std::to_string(state));
    }
    const std::string key = requestKey(s.root);
    std::optional<Outcome> o = doneBefore(c, key, kSaveName);
    if (!o) {
        s.op = operatorOf(s.root);
        // A bill sent with a loss report or password change must use State 4.
        if (state != 4 && s.bill && (mode == 2 || mode == 5)) throw Error("收费保存的操作类型(State)应为4。");
        switch (mode) {
            case 0: o = issue(s); break;
            case 1: o = replace(s); break;
            case 2: o = reportLoss(s); break;
            case 3: o = giveBack(s); break;
            case 5: o = changePassword(s); break;
            default: throw Error("充值和退费请使用充值过程保存。");
        }
        // The State 4 bill is posted after its action succeeds.
        if (state == 4) chargeWith(s, *o);
        // The outcome is stored under the key in the same transaction as the action's writes.
        remember(c, key, *o);
    }
    call.setOutput("VBU01", o->account);
    call.setOutput("VAA01", o->patient);
    call.setOutput("VBL01", o->bill);
}

// ---- Customer_VBU1_Charge --------------------------------------------------------------

std::vector<std::string> refundNumbers(const std::string& text) {
    // Splits on commas, trims, and drops empty and repeated numbers, keeping first-seen order. For
    // example " A1, ,B2,A1" gives A1, B2. Running while i <= size also takes the last piece; find
    // returning npos becomes size.
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t j = std::min(text.find(',', i), text.size());
        const std::string n = trim(text.substr(i, j - i));
        if (!n.empty() && seen.insert(n).second) out.push_back(n);
        i = j + 1;
    }
    return out;
}

// State 0 recharges and State 2 refunds. Either way one bill is posted, and each refund number in
// PayBills is linked to it through VBR1.
void accountCharge(ProcedureCall& call) {
    Connection& c = call.connection();
    const long long state = call.intArg("State");
    if (state != 0 && state != 2) throw Error("充值类型无效：" + std::to_string(state));
    const char* caption = state == 0 ? "充值" : "退费";
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "充值数据不是有效的XML文档。");
    const pugi::xml_node root = doc.child("Root");
    const std::string key = requestKey(root);
    std::optional<Outcome> o = doneBefore(c, key, kChargeName);
    if (!o) {
        const AccountRow a = lockAccount(c, call.intArg("VBU01"));
        requireInUse(a, caption);
        const long long patient = call.intArg("VAA01");
        // A positive VAA01 argument must equal the account's patient.
        if (patient > 0 && patient != a.patient) throw Error(kStale);
        const pugi::xml_node billRow = root.child("VBL").child("Ie");
        if (!billRow) throw Error(std::string("没有需要保存的") + caption + "记录。");
        const std::vector<std::string> refunds = refundNumbers(call.has("PayBills") ? call.textArg("PayBills") : "");
        BillEntry b = readBill(billRow, a.id, operatorOf(root), std::string(caption) + " - 基本账户:金额不能为0.");
        if (!b.deposit.isZero()) throw Error(std::string(caption) + "不能收取或退还押金。");
        b.kind = 5;
        if (state == 0) {
            if (!refunds.empty()) throw Error("充值不能登记退费单号。");
            // A recharge may carry negative amounts as long as no balance goes below 0. For
            // example, a gift balance of 20 with VBL13A of -30 is refused.
            if (b.gift + a.gift < Currency()) throw Error("赠送金额不能为负.");
            if (b.basic + a.basic < Currency()) throw Error("基本金额不能为负.");
            if (b.points + a.points < Currency()) throw Error("积分金额不能为负.");
            b.type = 0;
        } else {
            // A refund's amounts must be 0 or negative and no larger than each balance.
            refuseOutside(b.basic, a.basic);
            refuseOutside(b.gift, a.gift);
            refuseOutside(b.points, a.points);
            b.type = 4;
        }
        // Every refund number names a refund transaction of the patient that
        // no bill has booked yet.
        std::vector<long long> records;
        for (const std::string& n : refunds) {
            // Takes the lowest FHN01 among the FHN1 rows with this number and FHN07 = 2.
            RowSet r = c.select("SELECT FHN01, VAA01 FROM FHN1 WHERE FHN06 = ? AND FHN07 = 2 ORDER BY FHN01", {n});
            if (r.empty()) throw Error("退费单号[" + n + "]没有对应的退费记录，不能登记。");
            // A record whose patient is NULL is accepted; one of another patient is refused.
            if (!r.at(0, "VAA01").isNull() && r.at(0, "VAA01").asInt() != a.patient)
                throw Error("退费单号[" + n + "]不是该会员的退费记录。");
            // A number already in VBR1 is refused, with the number of the bill that holds it.
            const Value booked = c.scalar("SELECT b.VBL02 FROM VBR1 r JOIN VBL1 b ON b.VBL01 = r.VBL01 WHERE r.VBR02 = ?", {n});
            if (!booked.isNull()) throw Error("退费单号[" + n + "]已登记在退费单[" + booked.asString() + "]中。");
            records.push_back(r.at(0, "FHN01").asInt());
        }
        // The bill is posted only after every number passes. records lines up with refunds by
        // index.
        const Posted p = postBill(c, b);
        for (std::size_t i = 0; i < refunds.size(); ++i)
            c.exec("INSERT INTO VBR1 (VBR02, VBL01, FHN01) VALUES (?, ?, ?)", {refunds[i], p.id, records[i]});
        o = Outcome{a.id, idOrNull(a.patient), p.id, p.number};
        remember(c, key, *o);
    }
    call.setOutput("VBL01", o->bill);
    call.setOutput("VBL02", o->billNumber);
}

// ---- Customer_Balance_AutoCharge ---------------------------------------------------------

int consumptionType(long long business) {
    switch (business) {
        case 0: return 5;  // registration
        case 2: return 3;  // inpatient orders
        default: return 1; // outpatient
    }
}

// Pays a patient's pending VAI1 charges from the patient's in-use accounts and returns Settled,
// Amount and Pending as a one-row result.
void autoCharge(ProcedureCall& call) {
    Connection& c = call.connection();
    const long long patient = call.intArg("VAA01");
    if (patient <= 0) throw Error("没有选择病人，不能自动扣费。");
    // The accounts first (main accounts before secondary ones), then the charges.
    RowSet ids = c.select("SELECT VBU01 FROM VBU1 WHERE VAA01 = ? AND VBU21 = 1 ORDER BY VBU01", {patient});
    std::vector<AccountRow> accounts;
    std::vector<Currency> room;   // what each may still pay: basic balance and credit limit
    std::vector<bool> secondary;  // bound to a main card: used after the others
    for (const auto& r : ids.rows) {
        accounts.push_back(lockAccount(c, r[0].asInt()));
        // Reads the credit amount BEP06B and the binding without a lock clause. For example, a
        // basic balance of 50 and BEP06B of 100 give room 150.
        RowSet more = c.select("SELECT BEP06B, VBU01A, VBU21 FROM VBU1 WHERE VBU01 = ?", {r[0]});
        room.push_back(accounts.back().basic + more.at(0, "BEP06B").asCurrency());
        secondary.push_back(more.at(0, "VBU01A").asInt() > 0);
        // If the locked read shows the account is no longer in use, its room drops to 0.
        if (accounts.back().status != 1) room.back() = Currency();
    }
    if (accounts.empty()) throw Error("该病人没有在用的会员帐户，不能自动扣费。");
    // Unpaid charges (VAI22 = 0) are locked and paid in VAI31, then VAI01, order.
    RowSet pending = c.select(std::string("SELECT VAI01, ACF01, VAI04, VAI13 FROM VAI1 WHERE VAA01 = ? AND VAI22 = 0"
                                          " ORDER BY VAI31, VAI01") +
                                  db::forUpdate(c),
                              {patient});
    const long long employee = call.has("EmpId") ? call.intArg("EmpId") : 0;
    const std::string employeeName = call.has("EmpName") ? call.textArg("EmpName") : std::string();
    long long settled = 0, left = 0;
    Currency total;
    for (const auto& r : pending.rows) {
        const Currency amount = r[3].asCurrency();
        std::size_t chosen = accounts.size();
        // The first pass tries accounts not bound to a main card, the second tries bound ones. The
        // first account in id order with room for the whole charge pays it, and a charge is never
        // split. For example, rooms of 50 (unbound) and 200 (bound) with charges 40 then 30 give
        // 40 from the first and 30 from the second.
        for (int pass = 0; pass < 2 && chosen == accounts.size(); ++pass)
            for (std::size_t i = 0; i < accounts.size(); ++i)
                if (secondary[i] == (pass == 1) && amount > Currency() && room[i] >= amount) {
                    chosen = i;
                    break;
                }
        // A charge of 0 or less, or one no account can cover, is left pending.
        if (chosen == accounts.size()) {
            ++left;
            continue;
        }
        ConsumptionEntry e;
        e.account = accounts[chosen].id;
        e.charge = r[0].asInt();
        e.type = consumptionType(r[1].asInt());
        e.basic = amount;
        e.employeeId = employee;
        e.employeeName = employeeName;
        e.memo = "自动扣费" + (r[2].isNull() ? std::string() : ":" + r[2].asString());
        postConsumption(c, e);
        // Marks the charge paid so a later call skips it.
        c.exec("UPDATE VAI1 SET VAI22 = 1 WHERE VAI01 = ?", {e.charge});
        room[chosen] -= amount;
        total += amount;
        ++settled;
    }
    // Refuses only when nothing was paid and something was left. No pending charges returns a row
    // of zeros.
    if (settled == 0 && left > 0) throw Error("会员帐户余额不足，待结单据未能扣费。");
    RowSet result;
    result.fields = {{"Settled", FieldType::Integer}, {"Amount", FieldType::Currency}, {"Pending", FieldType::Integer}};
    result.rows.push_back({Value(settled), Value(total), Value(left)});
    call.setResult(std::move(result));
}

// ---- KSInterface_MemberEvents_Before ---------------------------------------------------------

void eventsBefore(ProcedureCall& call) {
    // Outputs the DoStyle and MsgInfo of the best enabled rule for the event. With no matching
    // rule, it outputs 0 and "".
    Connection& c = call.connection();
    const long long state = call.intArg("State");
    long long type = -1;
    Currency amount;
    // With an Xml document, the member type comes from VBU08 and the amount from VBL13, taken as
    // an absolute value.
    if (!call.blankArg("Xml")) {
        pugi::xml_document doc;
        call.xmlArg("Xml", doc, "会员操作数据不是有效的XML文档。");
        const pugi::xml_node root = doc.child("Root");
        type = intAttr(root.child("VBU").child("Ie"), "VBU08").value_or(-1);
        amount = moneyAttr(root.child("VBL").child("Ie"), "VBL13", "基本账户");
        if (amount < Currency()) amount = -amount;
    }
    const long long account = call.intArg("VBU01");
    // Without a type in the document, the stored type of a positive VBU01 is used.
    if (type < 0 && account > 0) {
        const Value stored = c.scalar("SELECT VBU08 FROM VBU1 WHERE VBU01 = ?", {account});
        if (!stored.isNull()) type = stored.asInt();
    }
    // NULL rule columns match any value. The highest DoStyle wins, and ties go to the lowest
    // RuleId.
    RowSet rule = c.select(
        "SELECT DoStyle, MsgInfo FROM KSMemberEventRule WHERE Enabled = 1 AND (EventState IS NULL OR EventState = ?)"
        " AND (SAA01 IS NULL OR SAA01 = ?) AND (MinMoney IS NULL OR MinMoney <= ?)"
        " ORDER BY DoStyle DESC, RuleId LIMIT 1",
        {state, type, amount});
    call.setOutput("DoStyle", rule.empty() ? Value(0LL) : rule.at(0, "DoStyle"));
    call.setOutput("MsgInfo", rule.empty() ? Value(std::string()) : rule.at(0, "MsgInfo"));
}

}  // namespace

// Registers the four procedures under the names clients call.
void registerAccountSaveProcedures() {
    ProcedureRegistry& registry = ProcedureRegistry::instance();
    registry.add(kSaveName, accountSave);
    registry.add(kChargeName, accountCharge);
    registry.add("Customer_Balance_AutoCharge", autoCharge);
    registry.add("KSInterface_MemberEvents_Before", eventsBefore);
}

}  // namespace ks::refdb
