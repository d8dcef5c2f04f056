#include "refdb/ledger.h"

#include <cstdio>

#include "base/error.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "refdb/ledger_seal.h"

namespace ks::refdb {

namespace {

struct Account {
    std::int64_t patient = 0;
    Currency basic, gift, deposit, points, credit;
    Currency paidIn, giftIn, pointsIn;
};

Account load(Connection& conn, std::int64_t id) {
    // The account row stays locked until the posting commits: a second
    // workstation posting on it waits and then reads the new balances.
    RowSet r = conn.select(
        std::string("SELECT VAA01, VBU14, VBU15, VBU16, VBU30, BEP06B, VBU12, VBU13, VBU17 FROM VBU1 WHERE VBU01 = ?") +
            db::forUpdate(conn),
        {id});
    if (r.empty()) throw Error("会员帐户" + std::to_string(id) + "已被删除或从未建立。");
    Account a;
    a.patient = r.rows[0][0].asInt();
    a.basic = r.rows[0][1].asCurrency();
    a.gift = r.rows[0][2].asCurrency();
    a.deposit = r.rows[0][3].asCurrency();
    a.points = r.rows[0][4].asCurrency();
    a.credit = r.rows[0][5].asCurrency();
    a.paidIn = r.rows[0][6].asCurrency();
    a.giftIn = r.rows[0][7].asCurrency();
    a.pointsIn = r.rows[0][8].asCurrency();
    return a;
}

int nextPlace(Connection& conn, std::int64_t account) {
    return static_cast<int>(conn.scalar(
                                "SELECT COALESCE(MAX(n), 0) + 1 FROM (SELECT MAX(LedgerNo) AS n FROM VBL1 WHERE VBU01 = ?"
                                " UNION ALL SELECT MAX(LedgerNo) FROM VCA1 WHERE VBU01 = ?) AS places",
                                {account, account})
                                .asInt());
}

// The digest of the account's row at place - 1 ("" before the first row).
std::string previousMac(Connection& conn, std::int64_t account, int place) {
    if (place <= 1) return {};
    Value mac = conn.scalar(
        "SELECT LedgerMac FROM VBL1 WHERE VBU01 = ?1 AND LedgerNo = ?2"
        " UNION ALL SELECT LedgerMac FROM VCA1 WHERE VBU01 = ?1 AND LedgerNo = ?2",
        {account, place - 1});
    return mac.isNull() ? std::string() : mac.asString();
}

DateTime timeOf(Connection& conn, DateTime when) { return when.ms() != 0 ? when : conn.serverTime(); }

void refuseNegative(const Account& a) {
    if (a.basic < -a.credit) throw Error("基本账户余额不足。");
    if (a.gift < Currency()) throw Error("赠送账户余额不足。");
    if (a.deposit < Currency()) throw Error("押金余额不足。");
    if (a.points < Currency()) throw Error("积分余额不足。");
}

Value optText(const std::string& s) { return s.empty() ? Value() : Value(s); }
Value optId(std::int64_t v) { return v > 0 ? Value(v) : Value(); }

void store(Connection& conn, std::int64_t id, const Account& a) {
    conn.exec("UPDATE VBU1 SET VBU14 = ?, VBU15 = ?, VBU16 = ?, VBU30 = ?, VBU12 = ?, VBU13 = ?, VBU17 = ? WHERE VBU01 = ?",
              {a.basic, a.gift, a.deposit, a.points, a.paidIn, a.giftIn, a.pointsIn, id});
}

}  // namespace

Posted postBill(Connection& conn, const BillEntry& b) {
    Account a = load(conn, b.account);
    a.basic += b.basic;
    a.gift += b.gift;
    a.points += b.points;
    a.deposit += b.deposit;
    refuseNegative(a);
    if (b.basic > Currency()) a.paidIn += b.basic;
    if (b.gift > Currency()) a.giftIn += b.gift;
    if (b.points > Currency()) a.pointsIn += b.points;

    Posted p;
    p.ledgerNo = nextPlace(conn, b.account);
    p.id = db::nextKey(conn, "VBL1", "VBL01");
    p.number = b.number;
    if (p.number.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "YJ%010lld", static_cast<long long>(p.id));
        p.number = buf;
    }
    const DateTime now = timeOf(conn, b.when);
    const std::string prev = previousMac(conn, b.account, p.ledgerNo);
    conn.exec(
        "INSERT INTO VBL1 (VBL01, VBU01, VAA01, VCB01, LedgerNo, VBL01A, VBL02, VBL03, VBL04, VBL05, VBL11, VBL12,"
        " VBL12C, VBL13, VBL13A, VBL13B, VBL13C, VBL14, VBL15, VBL18, VBL19, BCE01, BCE02, BCE03, FAF01,"
        " VBU14, VBU15, VBU16, VBU30) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {p.id, b.account, optId(a.patient), optId(b.card), p.ledgerNo, optId(b.returns), p.number, optText(b.receipt),
         b.kind, b.type, optText(b.orderNo), optText(b.memo), optText(b.depositMemo), b.basic, b.gift, b.points,
         b.deposit, optText(b.payMethod), optText(b.payClass), now.toDateText(), now.toDateTimeText(),
         optId(b.employeeId), optText(b.employeeNo), optText(b.employeeName), b.terminalRecord, a.basic, a.gift,
         a.deposit, a.points});
    sealLedgerRow(conn, LedgerTable::Bill, p.id, b.account, p.ledgerNo, prev);
    store(conn, b.account, a);
    return p;
}

Posted postConsumption(Connection& conn, const ConsumptionEntry& e) {
    Account a = load(conn, e.account);
    a.basic -= e.basic;
    a.gift -= e.gift;
    a.points += e.points;
    refuseNegative(a);
    if (e.points > Currency()) a.pointsIn += e.points;

    Posted p;
    p.ledgerNo = nextPlace(conn, e.account);
    const std::string prev = previousMac(conn, e.account, p.ledgerNo);
    conn.exec(
        "INSERT INTO VCA1 (VBU01, VAA01, VCB01, LedgerNo, VAI01, VCA07, VCA09, VCA10, VCA20, VBU17, VBU14, VBU15,"
        " VBU16, VBU30, BCE01, BCE03, VCA18, VCA19) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {e.account, optId(a.patient), optId(e.card), p.ledgerNo, optId(e.charge), e.type, e.status, e.basic, e.gift,
         e.points, a.basic, a.gift, a.deposit, a.points, optId(e.employeeId), optText(e.employeeName),
         timeOf(conn, e.when).toDateTimeText(), optText(e.memo)});
    p.id = conn.lastInsertId();
    sealLedgerRow(conn, LedgerTable::Consumption, p.id, e.account, p.ledgerNo, prev);
    store(conn, e.account, a);
    return p;
}

int sealUnsealedLedgers(Connection& conn) {
    RowSet rows = conn.select(
        "SELECT T, K, VBU01, LedgerNo FROM (SELECT 0 AS T, VBL01 AS K, VBU01, LedgerNo FROM VBL1"
        " UNION ALL SELECT 1, VCA01, VBU01, LedgerNo FROM VCA1) AS entries"
        " WHERE VBU01 NOT IN (SELECT VBU01 FROM LedgerHead) ORDER BY VBU01, LedgerNo, T, K");
    std::int64_t account = 0;
    std::string prev;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::int64_t a = rows.at(r, "VBU01").asInt();
        if (r == 0 || a != account) prev.clear();
        account = a;
        const LedgerTable table = rows.at(r, "T").asInt() == 0 ? LedgerTable::Bill : LedgerTable::Consumption;
        const std::int64_t id = rows.at(r, "K").asInt();
        sealLedgerRow(conn, table, id, account, rows.at(r, "LedgerNo").asInt(), prev);
        prev = conn.scalar(table == LedgerTable::Bill ? "SELECT LedgerMac FROM VBL1 WHERE VBL01 = ?"
                                                      : "SELECT LedgerMac FROM VCA1 WHERE VCA01 = ?",
                           {id})
                   .asString();
    }
    return static_cast<int>(rows.size());
}

}  // namespace ks::refdb
