#include "refdb/ledger.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/bulk_insert.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "refdb/ledger_seal.h"

namespace ks::refdb {

namespace {

// An account as the ledger writer holds it while it posts: balances, totals
// and the end of its ledger (the place and digest of its last row).
struct Account {
    std::int64_t patient = 0;
    Currency basic, gift, deposit, points, credit;
    Currency paidIn, giftIn, pointsIn;
    int place = 0;        // of the last row, 0: none
    std::string lastMac;  // "" before the first row (or for an unsealed one)
    bool found = false;
};

using Accounts = std::unordered_map<std::int64_t, Account>;

// Accounts read in one statement: at most this many ids bound at once.
constexpr std::size_t kIdsPerRead = 500;

std::string placeholders(std::size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (std::size_t k = 0; k < n; ++k) out += k ? ",?" : "?";
    return out;
}

// Runs `sql` (with "(%)" standing for the id list) over the ids in chunks.
template <typename F>
void forChunks(Connection& conn, const std::vector<std::int64_t>& ids, const std::string& before,
               const std::string& after, F&& each) {
    for (std::size_t from = 0; from < ids.size(); from += kIdsPerRead) {
        const std::size_t n = std::min(kIdsPerRead, ids.size() - from);
        std::vector<Value> args(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                ids.begin() + static_cast<std::ptrdiff_t>(from + n));
        RowSet r = conn.select(before + "(" + placeholders(n) + ")" + after, args);
        for (const auto& row : r.rows) each(row);
    }
}

// Locks the accounts (in key order, so that two writers never wait on each
// other crosswise) and reads their balances, then the ends of their ledgers.
// The rows stay locked until the posting commits: a second workstation
// posting on one of them waits and then reads the new balances. The ends are
// read by a statement of their own, after the lock is held: on a server a
// statement sees what was committed when it began, so the lock's own
// statement could miss rows a workstation it waited for has just added.
// `keyTable` adds the next key of that table (into *key) to the ends' statement
// (one post).
Accounts lockAccounts(Connection& conn, std::vector<std::int64_t> ids, const char* keyTable = nullptr,
                      std::int64_t* key = nullptr) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Accounts out;
    out.reserve(ids.size());
    forChunks(conn, ids,
              "SELECT VBU01, VAA01, VBU14, VBU15, VBU16, VBU30, BEP06B, VBU12, VBU13, VBU17 FROM VBU1 WHERE VBU01 IN ",
              std::string(" ORDER BY VBU01") + db::forUpdate(conn), [&](const std::vector<Value>& row) {
                  Account& a = out[row[0].asInt()];
                  a.found = true;
                  a.patient = row[1].isNull() ? 0 : row[1].asInt();
                  a.basic = row[2].asCurrency();
                  a.gift = row[3].asCurrency();
                  a.deposit = row[4].asCurrency();
                  a.points = row[5].asCurrency();
                  a.credit = row[6].asCurrency();
                  a.paidIn = row[7].asCurrency();
                  a.giftIn = row[8].asCurrency();
                  a.pointsIn = row[9].asCurrency();
              });
    std::vector<std::int64_t> found;
    for (std::int64_t id : ids)
        if (out.count(id)) found.push_back(id);
    if (found.empty()) return out;
    std::string ends =
        "SELECT VBU01,"
        " (SELECT LedgerNo FROM VBL1 b WHERE b.VBU01 = a.VBU01 ORDER BY LedgerNo DESC LIMIT 1),"
        " (SELECT LedgerMac FROM VBL1 b WHERE b.VBU01 = a.VBU01 ORDER BY LedgerNo DESC LIMIT 1),"
        " (SELECT LedgerNo FROM VCA1 c WHERE c.VBU01 = a.VBU01 ORDER BY LedgerNo DESC LIMIT 1),"
        " (SELECT LedgerMac FROM VCA1 c WHERE c.VBU01 = a.VBU01 ORDER BY LedgerNo DESC LIMIT 1)";
    if (keyTable) {
        const std::string table = keyTable, column = table == "VBL1" ? "VBL01" : "VCA01";
        ends += conn.engine() == Engine::PostgreSQL
                    ? ", nextval(pg_get_serial_sequence('" + toLowerAscii(table) + "', '" + toLowerAscii(column) + "'))"
                    : ", (SELECT COALESCE(MAX(" + column + "), 0) + 1 FROM " + table + ")";
    }
    forChunks(conn, found, ends + " FROM VBU1 a WHERE VBU01 IN ", "", [&](const std::vector<Value>& row) {
        Account& a = out[row[0].asInt()];
        const std::int64_t billPlace = row[1].isNull() ? 0 : row[1].asInt();
        const std::int64_t usePlace = row[3].isNull() ? 0 : row[3].asInt();
        const Value& mac = billPlace >= usePlace ? row[2] : row[4];
        a.place = static_cast<int>(std::max(billPlace, usePlace));
        a.lastMac = a.place == 0 || mac.isNull() ? std::string() : mac.asString();
        if (keyTable && key) *key = row[5].asInt();
    });
    return out;
}

Account& accountOf(Accounts& accounts, std::int64_t id) {
    auto it = accounts.find(id);
    if (it == accounts.end() || !it->second.found)
        throw Error("会员帐户" + std::to_string(id) + "已被删除或从未建立。");
    return it->second;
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

// The columns a ledger row is written with; the row's values come in this order.
const std::vector<std::string>& rowColumns(LedgerTable table) {
    static const std::vector<std::string> bill = {
        "VBL01", "VBU01", "VAA01", "VCB01", "LedgerNo", "VBL01A", "VBL02", "VBL03", "VBL04", "VBL05", "VBL11",
        "VBL12", "VBL12C", "VBL13", "VBL13A", "VBL13B", "VBL13C", "VBL14", "VBL15", "VBL18", "VBL19", "BCE01",
        "BCE02", "BCE03", "FAF01", "VBU14", "VBU15", "VBU16", "VBU30", "LedgerPrev", "LedgerMac"};
    static const std::vector<std::string> consumption = {
        "VCA01", "VBU01", "VAA01", "VCB01", "LedgerNo", "VAI01", "VCA07", "VCA09", "VCA10", "VCA20", "VBU17",
        "VBU14", "VBU15", "VBU16", "VBU30", "BCE01", "BCE03", "VCA18", "VCA19", "LedgerPrev", "LedgerMac"};
    return table == LedgerTable::Bill ? bill : consumption;
}

// Where each sealed column sits among the row's columns.
const std::vector<std::size_t>& sealedPositions(LedgerTable table) {
    static const auto positions = [](LedgerTable t) {
        std::vector<std::size_t> out;
        const auto& cols = rowColumns(t);
        for (const std::string& s : sealedColumns(t))
            out.push_back(static_cast<std::size_t>(std::find(cols.begin(), cols.end(), s) - cols.begin()));
        return out;
    };
    static const std::vector<std::size_t> both[2] = {positions(LedgerTable::Bill), positions(LedgerTable::Consumption)};
    return both[table == LedgerTable::Bill ? 0 : 1];
}

// One ledger row made in memory: its values (rowColumns) with its seal.
struct Row {
    LedgerTable table = LedgerTable::Bill;
    std::vector<Value> values;
    Posted posted;
};

// Seals a row's values after the account's last row and moves the
// account's end to it.
void seal(Account& a, Row& row, Engine engine) {
    const auto& at = sealedPositions(row.table);
    std::vector<Value> sealed;
    sealed.reserve(at.size());
    for (std::size_t k : at) sealed.push_back(row.values[k]);
    std::string mac = ledgerMacOf(row.table, canonicalText(row.table, sealed, engine), a.lastMac);
    row.values.emplace_back(a.lastMac);
    row.values.emplace_back(mac);
    a.lastMac = std::move(mac);
}

// A bill applied to its account in memory: refused (throws) when a balance
// would fall below zero; else the account's balances, totals and end move on
// and the row is made. `id` is the bill's key, `now` the time of a bill
// without one. This is the whole of posting but the reads and the writes.
Row makeBill(Account& a, const BillEntry& b, std::int64_t id, DateTime now, Engine engine) {
    a.basic += b.basic;
    a.gift += b.gift;
    a.points += b.points;
    a.deposit += b.deposit;
    refuseNegative(a);
    if (b.basic > Currency()) a.paidIn += b.basic;
    if (b.gift > Currency()) a.giftIn += b.gift;
    if (b.points > Currency()) a.pointsIn += b.points;

    Row row;
    row.posted.ledgerNo = ++a.place;
    row.posted.id = id;
    row.posted.number = b.number;
    if (row.posted.number.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "YJ%010lld", static_cast<long long>(id));
        row.posted.number = buf;
    }
    const DateTime when = b.when.ms() != 0 ? b.when : now;
    row.values = {id, b.account, optId(a.patient), optId(b.card), row.posted.ledgerNo, optId(b.returns),
                  row.posted.number, optText(b.receipt), b.kind, b.type, optText(b.orderNo), optText(b.memo),
                  optText(b.depositMemo), b.basic, b.gift, b.points, b.deposit, optText(b.payMethod),
                  optText(b.payClass), when.toDateText(), when.toDateTimeText(), optId(b.employeeId),
                  optText(b.employeeNo), optText(b.employeeName), b.terminalRecord, a.basic, a.gift, a.deposit,
                  a.points};
    seal(a, row, engine);
    return row;
}

Row makeConsumption(Account& a, const ConsumptionEntry& e, std::int64_t id, DateTime now, Engine engine) {
    a.basic -= e.basic;
    a.gift -= e.gift;
    a.points += e.points;
    refuseNegative(a);
    if (e.points > Currency()) a.pointsIn += e.points;

    Row row;
    row.table = LedgerTable::Consumption;
    row.posted.ledgerNo = ++a.place;
    row.posted.id = id;
    const DateTime when = e.when.ms() != 0 ? e.when : now;
    row.values = {id, e.account, optId(a.patient), optId(e.card), row.posted.ledgerNo, optId(e.charge), e.type,
                  e.status, e.basic, e.gift, e.points, a.basic, a.gift, a.deposit, a.points, optId(e.employeeId),
                  optText(e.employeeName), when.toDateTimeText(), optText(e.memo)};
    seal(a, row, engine);
    return row;
}

std::string insertText(LedgerTable table) {
    const auto& cols = rowColumns(table);
    std::string sql = std::string("INSERT INTO ") + (table == LedgerTable::Bill ? "VBL1" : "VCA1") + " (";
    for (std::size_t k = 0; k < cols.size(); ++k) sql += (k ? ", " : "") + cols[k];
    return sql + ") VALUES (" + placeholders(cols.size()) + ")";
}

constexpr const char* kHeadInsert = "INSERT INTO LedgerHead (VBU01, LedgerNo, LedgerMac, HeadMac) VALUES ";
constexpr const char* kHeadConflict =
    " ON CONFLICT (VBU01) DO UPDATE SET LedgerNo = excluded.LedgerNo, LedgerMac = excluded.LedgerMac,"
    " HeadMac = excluded.HeadMac";
constexpr const char* kAccountUpdate =
    "UPDATE VBU1 SET VBU14 = ?, VBU15 = ?, VBU16 = ?, VBU30 = ?, VBU12 = ?, VBU13 = ?, VBU17 = ? WHERE VBU01 = ?";

std::vector<Value> headValues(std::int64_t id, const Account& a) {
    return {id, a.place, a.lastMac, ledgerHeadMac(id, a.place, a.lastMac)};
}
std::vector<Value> accountValues(const Account& a) {
    return {a.basic, a.gift, a.deposit, a.points, a.paidIn, a.giftIn, a.pointsIn};
}

// Writes one row, the account's head and its balances: on a server in one
// statement, on SQLite (in the process) in three.
void writeOne(Connection& conn, std::int64_t account, const Account& a, Row& row) {
    std::vector<Value> args = std::move(row.values);
    for (Value& v : headValues(account, a)) args.push_back(std::move(v));
    for (Value& v : accountValues(a)) args.push_back(std::move(v));
    args.emplace_back(account);
    const std::string insert = insertText(row.table);
    const std::string head = std::string(kHeadInsert) + "(?, ?, ?, ?)" + kHeadConflict;
    if (conn.engine() == Engine::PostgreSQL) {
        conn.exec("WITH r AS (" + insert + "), h AS (" + head + ") " + kAccountUpdate, args);
        return;
    }
    const std::size_t rowEnd = rowColumns(row.table).size(), headEnd = rowEnd + 4;
    conn.exec(insert, std::vector<Value>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(rowEnd)));
    conn.exec(head, std::vector<Value>(args.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                                       args.begin() + static_cast<std::ptrdiff_t>(headEnd)));
    conn.exec(kAccountUpdate, std::vector<Value>(args.begin() + static_cast<std::ptrdiff_t>(headEnd), args.end()));
}

// Runs one statement per `perStatement` rows on a server ("<head> (row),(row)
// <tail>"), one prepared statement per row on SQLite.
class RowsWriter {
public:
    RowsWriter(Connection& conn, std::string head, std::string row, std::string tail, std::size_t perStatement)
        : conn_(conn), head_(std::move(head)), row_(std::move(row)), tail_(std::move(tail)), per_(perStatement) {
        if (conn.engine() != Engine::PostgreSQL) single_.emplace(conn, head_ + row_ + tail_);
    }
    void add(std::vector<Value> values) {
        if (single_) {
            single_->run(values);
            return;
        }
        for (Value& v : values) waiting_.push_back(std::move(v));
        if (++rows_ == per_) flush();
    }
    void flush() {
        if (rows_ == 0) return;
        std::string sql = head_;
        for (std::size_t k = 0; k < rows_; ++k) sql += (k ? "," : "") + row_;
        conn_.exec(sql + tail_, waiting_);
        waiting_.clear();
        rows_ = 0;
    }

private:
    Connection& conn_;
    std::string head_, row_, tail_;
    std::size_t per_;
    std::optional<PreparedStatement> single_;
    std::vector<Value> waiting_;
    std::size_t rows_ = 0;
};

// Writes the rows of a batch, then each account's head and balances once.
void writeMany(Connection& conn, std::vector<Row>& rows, const std::vector<std::int64_t>& order, const Accounts& accounts) {
    {
        std::optional<BulkInsert> bills, uses;
        for (Row& r : rows) {
            std::optional<BulkInsert>& bulk = r.table == LedgerTable::Bill ? bills : uses;
            if (!bulk) bulk.emplace(conn, r.table == LedgerTable::Bill ? "VBL1" : "VCA1", rowColumns(r.table));
            bulk->add(std::move(r.values));
        }
        if (bills) bills->flush();
        if (uses) uses->flush();
    }
    const bool server = conn.engine() == Engine::PostgreSQL;
    RowsWriter heads(conn, kHeadInsert, "(?, ?, ?, ?)", kHeadConflict, 1000);
    // On a server the balances go in as a table of values joined to the
    // accounts; its first row names the types.
    RowsWriter balances(conn,
                        server ? "UPDATE VBU1 SET VBU14 = v.b, VBU15 = v.g, VBU16 = v.d, VBU30 = v.p, VBU12 = v.bi,"
                                 " VBU13 = v.gi, VBU17 = v.pi FROM (VALUES "
                               : kAccountUpdate,
                        server ? "(CAST(? AS NUMERIC), CAST(? AS NUMERIC), CAST(? AS NUMERIC), CAST(? AS NUMERIC),"
                                 " CAST(? AS NUMERIC), CAST(? AS NUMERIC), CAST(? AS NUMERIC), CAST(? AS BIGINT))"
                               : "",
                        server ? ") AS v (b, g, d, p, bi, gi, pi, k) WHERE VBU1.VBU01 = v.k" : "", 500);
    for (std::int64_t id : order) {
        const Account& a = accounts.at(id);
        heads.add(headValues(id, a));
        std::vector<Value> v = accountValues(a);
        v.emplace_back(id);
        balances.add(std::move(v));
    }
    heads.flush();
    balances.flush();
}

using Entry = std::variant<const BillEntry*, const ConsumptionEntry*>;

std::int64_t accountOfEntry(const Entry& e) {
    return std::visit([](auto* p) { return p->account; }, e);
}

std::vector<Posted> postMany(Connection& conn, const std::vector<Entry>& entries) {
    std::vector<Posted> out;
    if (entries.empty()) return out;
    std::vector<std::int64_t> ids;
    ids.reserve(entries.size());
    std::size_t billCount = 0;
    for (const Entry& e : entries) {
        ids.push_back(accountOfEntry(e));
        if (std::holds_alternative<const BillEntry*>(e)) ++billCount;
    }
    Accounts accounts = lockAccounts(conn, ids);
    const std::vector<std::int64_t> billKeys = db::nextKeys(conn, "VBL1", "VBL01", billCount);
    const std::vector<std::int64_t> useKeys = db::nextKeys(conn, "VCA1", "VCA01", entries.size() - billCount);
    const DateTime now = conn.serverTime();
    const Engine engine = conn.engine();
    std::vector<Row> rows;
    rows.reserve(entries.size());
    std::vector<std::int64_t> order;  // accounts in the order they first come
    std::size_t nextBill = 0, nextUse = 0;
    for (const Entry& e : entries) {
        const std::int64_t id = accountOfEntry(e);
        Account& a = accountOf(accounts, id);
        if (const auto* b = std::get_if<const BillEntry*>(&e))
            rows.push_back(makeBill(a, **b, billKeys[nextBill++], now, engine));
        else
            rows.push_back(makeConsumption(a, *std::get<const ConsumptionEntry*>(e), useKeys[nextUse++], now, engine));
    }
    std::unordered_set<std::int64_t> seen;
    for (std::int64_t id : ids)
        if (seen.insert(id).second) order.push_back(id);
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(r.posted);
    writeMany(conn, rows, order, accounts);
    return out;
}

}  // namespace

Posted postBill(Connection& conn, const BillEntry& b) {
    std::int64_t key = 0;
    Accounts accounts = lockAccounts(conn, {b.account}, "VBL1", &key);
    Account& a = accountOf(accounts, b.account);
    Row row = makeBill(a, b, key, timeOf(conn, b.when), conn.engine());
    Posted p = row.posted;
    writeOne(conn, b.account, a, row);
    return p;
}

Posted postConsumption(Connection& conn, const ConsumptionEntry& e) {
    std::int64_t key = 0;
    Accounts accounts = lockAccounts(conn, {e.account}, "VCA1", &key);
    Account& a = accountOf(accounts, e.account);
    Row row = makeConsumption(a, e, key, timeOf(conn, e.when), conn.engine());
    Posted p = row.posted;
    writeOne(conn, e.account, a, row);
    return p;
}

std::vector<Posted> postBills(Connection& conn, const std::vector<BillEntry>& bills) {
    std::vector<Entry> entries;
    entries.reserve(bills.size());
    for (const BillEntry& b : bills) entries.emplace_back(&b);
    return postMany(conn, entries);
}

std::vector<Posted> postLedger(Connection& conn, const std::vector<LedgerEntry>& entries) {
    std::vector<Entry> list;
    list.reserve(entries.size());
    for (const LedgerEntry& e : entries) {
        if (const auto* b = std::get_if<BillEntry>(&e)) list.emplace_back(b);
        else list.emplace_back(&std::get<ConsumptionEntry>(e));
    }
    return postMany(conn, list);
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
