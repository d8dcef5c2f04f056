/*
 * Runs the same SQL text on SQLite or PostgreSQL through their own client libraries, then builds
 * ledger bookings from it. Callers write statements with ? placeholders. BareSqlite binds them to
 * cached prepared statements, while BarePg rewrites each ? as $n and sends every value as text.
 * barePost reads the account, finds the next ledger place and the previous MAC, inserts the sealed
 * bill row, and then moves the ledger head and the balances. bareCharge and bareIssue wrap
 * barePost with request-key rows between BEGIN and COMMIT. lock() also tells callers which engine
 * they have: it is empty on SQLite and non-empty on PostgreSQL.
 */
#pragma once
// The bare side of the benchmarks that book money: the same writes the
// procedures make (patient, account, card, the sealed bill, the ledger head,
// the balances, the request key), as plain statements of the engine's own
// client library in one transaction. SQLite keeps its statements prepared (the
// best the library offers); libpq sends parameters as text.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "refdb/ledger_seal.h"

namespace ks::bench {

using Args = std::vector<std::string>;

class Bare {
public:
    virtual ~Bare() = default;
    virtual void exec(const std::string& sql, const Args& args = {}) = 0;
    virtual std::vector<std::string> row(const std::string& sql, const Args& args = {}) = 0;
    // The suffix is appended to the account read. Callers test its first character to choose
    // engine-specific SQL.
    virtual const char* lock() const = 0;
};

class BareSqlite : public Bare {
public:
    explicit BareSqlite(const std::string& path) {
        // The database is opened without SQLITE_OPEN_CREATE, so a missing file throws instead of
        // being created empty.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        exec("PRAGMA foreign_keys=ON", {});
        row("PRAGMA journal_mode=WAL", {});
    }
    ~BareSqlite() override {
        // Every cached statement is finalized before the close, because sqlite3_close refuses to
        // close a handle that still has unfinalized statements.
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    void exec(const std::string& sql, const Args& args) override { run(sql, args, nullptr); }
    std::vector<std::string> row(const std::string& sql, const Args& args) override {
        std::vector<std::string> out;
        run(sql, args, &out);
        return out;
    }
    const char* lock() const override { return ""; }

private:
    void run(const std::string& sql, const Args& args, std::vector<std::string>* out) {
        // The cache is keyed by the exact SQL text. The reference lets the first call store its
        // freshly prepared handle in place, and later calls with the same text reuse it.
        sqlite3_stmt*& st = cache_[sql];
        if (!st && sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < args.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        // Only the first row's columns are collected. No row leaves out empty, and a NULL column
        // becomes an empty string.
        if (rc == SQLITE_ROW && out)
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                out->push_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        while (rc == SQLITE_ROW) rc = sqlite3_step(st);
        // The statement is reset and its bindings cleared before the error check, so the cached
        // handle stays reusable after a throw.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> cache_;
};

class BarePg : public Bare {
public:
    explicit BarePg(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
        // PQconnectdb returns a connection object even when it fails, so only the status shows
        // whether the connection succeeded.
        if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c_));
    }
    ~BarePg() override { PQfinish(c_); }
    void exec(const std::string& sql, const Args& args) override { PQclear(run(sql, args)); }
    std::vector<std::string> row(const std::string& sql, const Args& args) override {
        PGresult* r = run(sql, args);
        std::vector<std::string> out;
        if (PQntuples(r) > 0)
            for (int c = 0; c < PQnfields(r); ++c) out.push_back(PQgetvalue(r, 0, c));
        PQclear(r);
        return out;
    }
    // This locks the account row until commit, so posts to the same account wait for each other.
    const char* lock() const override { return " FOR UPDATE"; }

private:
    PGresult* run(const std::string& sql, const Args& args) {
        std::string text;
        int n = 0;
        // Each ? is numbered in order. For example, "a = ? AND b = ?" becomes "a = $1 AND b = $2".
        for (char ch : sql) text += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
        std::vector<const char*> values;
        for (const auto& a : args) values.push_back(a.c_str());
        // The null types let the server infer parameter types. The null lengths and formats, plus
        // result format 0, mean everything goes and comes back as text.
        PGresult* r = PQexecParams(c_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        const auto s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            const std::string e = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(e + " in " + text);
        }
        return r;
    }
    PGconn* c_;
};

// The ledger post of a bill with basic amount `basic` and deposit `deposit`
// on account `account`, sealed, as bare statements inside the caller's
// transaction.
inline void barePost(Bare& b, const std::string& account, const std::string& patient, const std::string& card,
              long long basic, long long deposit) {
    auto a = b.row(std::string("SELECT VBU14, VBU16, VBU12 FROM VBU1 WHERE VBU01 = ?") + b.lock(), {account});
    // Basic is added to both balance and paid, and deposit to held. For example, 200/50/300 with
    // basic 100 and deposit 50 becomes 300/100/400.
    const long long balance = std::atoll(a[0].c_str()) + basic, held = std::atoll(a[1].c_str()) + deposit;
    const long long paid = std::atoll(a[2].c_str()) + basic;
    const std::string place =
        b.row("SELECT COALESCE(MAX(n), 0) + 1 FROM (SELECT MAX(LedgerNo) AS n FROM VBL1 WHERE VBU01 = ?"
              " UNION ALL SELECT MAX(LedgerNo) FROM VCA1 WHERE VBU01 = ?) AS places",
              {account, account})[0];
    auto head = b.row("SELECT LedgerMac FROM LedgerHead WHERE VBU01 = ?", {account});
    const std::string prev = head.empty() ? "" : head[0];
    // PostgreSQL draws the id from the serial sequence. SQLite takes one past the maximum, which
    // the write lock from BEGIN IMMEDIATE keeps unique.
    const std::string id = b.row(b.lock()[0] ? "SELECT nextval(pg_get_serial_sequence('vbl1', 'vbl01'))"
                                                   : "SELECT COALESCE(MAX(VBL01), 0) + 1 FROM VBL1")[0];
    // The fields are joined with "|", for example "12|7|10|100|50|300", and the MAC chains this
    // string to the previous head MAC.
    const std::string canonical = id + "|" + account + "|" + place + "|" + std::to_string(basic) + "|" +
                                  std::to_string(deposit) + "|" + std::to_string(balance);
    const std::string mac = ks::refdb::ledgerMacOf(ks::refdb::LedgerTable::Bill, canonical, prev);
    b.exec("INSERT INTO VBL1 (VBL01, VBU01, VAA01, VCB01, LedgerNo, VBL02, VBL04, VBL05, VBL13, VBL13C, VBL14, VBL15,"
           " VBL18, VBL19, BCE01, BCE02, BCE03, FAF01, VBU14, VBU15, VBU16, VBU30, LedgerPrev, LedgerMac)"
           " VALUES (?, ?, ?, ?, ?, ?, 5, 0, ?, ?, '现金', '01', '2024-03-15', '2024-03-15 10:20:30', 5, '1004', '刘洋',"
           " 0, ?, 0, ?, 0, ?, ?)",
           {id, account, patient, card.empty() ? "0" : card, place, "YJ" + id, std::to_string(basic),
            std::to_string(deposit), std::to_string(balance), std::to_string(held), prev, mac});
    // The upsert moves the head to the new place and MAC, sealed by its own MAC over account,
    // place and row MAC.
    b.exec("INSERT INTO LedgerHead (VBU01, LedgerNo, LedgerMac, HeadMac) VALUES (?, ?, ?, ?) ON CONFLICT (VBU01) DO UPDATE"
           " SET LedgerNo = excluded.LedgerNo, LedgerMac = excluded.LedgerMac, HeadMac = excluded.HeadMac",
           {account, place, mac, ks::refdb::ledgerHeadMac(std::atoll(account.c_str()), std::atoll(place.c_str()), mac)});
    b.exec("UPDATE VBU1 SET VBU14 = ?, VBU16 = ?, VBU12 = ? WHERE VBU01 = ?",
           {std::to_string(balance), std::to_string(held), std::to_string(paid), account});
}

// One recharge (basic > 0) or refund (basic < 0) of `basic` on the account,
// under the request key, as one transaction.
inline void bareCharge(Bare& b, const std::string& key, const std::string& account, const std::string& patient,
                       const std::string& card, long long basic) {
    const bool server = b.lock()[0] != 0;
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the reads that follow cannot be
    // invalidated by another writer before the writes.
    b.exec(server ? "BEGIN" : "BEGIN IMMEDIATE");
    // The result of this key lookup is not checked.
    b.row("SELECT ProcName FROM KSRequest WHERE RequestKey = ?", {key});
    barePost(b, account, patient, card, basic, 0);
    // VBL01 is recorded as 0 rather than as the new bill's id.
    b.exec("INSERT INTO KSRequest (RequestKey, ProcName, VBU01, VAA01, VBL01, Created) VALUES (?, ?, ?, ?, 0, ?)",
           {key, "Customer_VBU1_Charge", account, patient, "2024-03-15 10:20:30"});
    b.exec("COMMIT");
}

// One issue as one transaction: a new patient, account `id` (number "2024" +
// id), card "K" + id with a first payment `basic` and a deposit `deposit`.
// Answers (patient, card) ids.
inline std::pair<std::string, std::string> bareIssue(Bare& b, const std::string& id, long long basic = 100,
                                                     long long deposit = 50) {
    const bool server = b.lock()[0] != 0;
    b.exec(server ? "BEGIN" : "BEGIN IMMEDIATE");
    b.row("SELECT ProcName FROM KSRequest WHERE RequestKey = ?", {"I" + id});
    b.row("SELECT 1 FROM VBU1 WHERE VBU01 = ? OR VBU03 = ?", {id, "2024" + id});
    b.row("SELECT 1 FROM VCB1 WHERE VCB02 = ?", {"CHIP" + id});
    // The patient id is chosen the same way as the bill id in barePost.
    const std::string patient = b.row(server ? "SELECT nextval(pg_get_serial_sequence('vaa1', 'vaa01'))"
                                             : "SELECT COALESCE(MAX(VAA01), 0) + 1 FROM VAA1")[0];
    b.exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10, VAA35, VAA73) VALUES (?, '新会员', '1', 35, '13900000008',"
           " '2024-03-15 10:20:30')",
           {patient});
    b.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU07, VBU08, VBU09, VBU22, VBU21, VBU19, VBU23, BCE01A, BCE03A)"
           " VALUES (?, ?, ?, 1, 1, 'C0FFEE', '2030-12-31', 1, 1, '2024-03-15 10:20:30', 5, '刘洋')",
           {id, patient, "2024" + id});
    // The new card's VCB01 comes back through RETURNING, read by row as a one-column result.
    const std::string card = b.row("INSERT INTO VCB1 (VBU01, FAH01, VCB02, VCB03, VCB04, VCB12, VCB15, VCB16, VCB17,"
                                   " BCE01, BCE03) VALUES (?, 0, ?, 'D', ?, 2, '2024-03-15 10:20:30',"
                                   " '2024-03-15 10:20:30', '2030-12-31', 5, '刘洋') RETURNING VCB01",
                                   {id, "CHIP" + id, "K" + id})[0];
    // The first payment and the deposit are posted against the new card inside the same
    // transaction.
    barePost(b, id, patient, card, basic, deposit);
    b.exec("INSERT INTO KSRequest (RequestKey, ProcName, VBU01, VAA01, VBL01, Created) VALUES (?, ?, ?, ?, 0, ?)",
           {"I" + id, "Customer_VBU1_Save", id, patient, "2024-03-15 10:20:30"});
    b.exec("COMMIT");
    return {patient, card};
}

}  // namespace ks::bench
