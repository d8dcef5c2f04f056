// The account editor's saves through the database layer against the bare
// library doing the same writes in one transaction, on SQLite (a scratch file
// in WAL mode) and, when KS_BENCH_PG names an empty database, on a PostgreSQL
// server:
//   Recharge   one "Exec Customer_VBU1_Charge ..." as the editor sends it
//              (document with its bill row and a new request key) vs BEGIN,
//              the account's balances, ledger place and last digest read, the
//              bill inserted sealed, the ledger head, the balances and the
//              request written, COMMIT;
//   Issue      script 6449 issuing a created card to a new member with a
//              first payment vs the bare inserts of patient, account, card,
//              sealed bill, ledger head, balances and request.
// Both prepare nothing by hand: the bare SQLite side keeps its statements
// prepared (the best the library offers), libpq sends parameters as text.
// The ratios (ours / bare, time per call) come at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/parameters.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/sql_files.h"
#include "support/ratio_reporter.h"

namespace {

// ---- the bare side ------------------------------------------------------------------

using Args = std::vector<std::string>;

class Bare {
public:
    virtual ~Bare() = default;
    virtual void exec(const std::string& sql, const Args& args = {}) = 0;
    virtual std::vector<std::string> row(const std::string& sql, const Args& args = {}) = 0;
    virtual const char* lock() const = 0;
};

class BareSqlite : public Bare {
public:
    explicit BareSqlite(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        exec("PRAGMA foreign_keys=ON", {});
        row("PRAGMA journal_mode=WAL", {});
    }
    ~BareSqlite() override {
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
        sqlite3_stmt*& st = cache_[sql];
        if (!st && sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < args.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && out)
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                out->push_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        while (rc == SQLITE_ROW) rc = sqlite3_step(st);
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
    const char* lock() const override { return " FOR UPDATE"; }

private:
    PGresult* run(const std::string& sql, const Args& args) {
        std::string text;
        int n = 0;
        for (char ch : sql) text += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
        std::vector<const char*> values;
        for (const auto& a : args) values.push_back(a.c_str());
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

// ---- the two databases ------------------------------------------------------------------

struct Target {
    std::string address;  // what createDatabase and the bare side open
    std::unique_ptr<ks::Connection> conn;
    std::unique_ptr<Bare> bare;
    long long serial = 0;  // keys, numbers and chips of this run
};

std::string runTag() { return std::to_string(static_cast<long long>(::time(nullptr)) % 100000); }

Target& target(bool server) {
    static std::map<bool, std::unique_ptr<Target>> targets;
    auto& t = targets[server];
    if (t) return *t;
    t = std::make_unique<Target>();
    if (server) {
        const char* uri = std::getenv("KS_BENCH_PG");
        if (!uri || !*uri) return *t;
        t->address = uri;
    } else {
        const auto dir = std::filesystem::temp_directory_path() / ("ks_bench_save_" + runTag());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        t->address = (dir / "kestrel.db").string();
    }
    ks::refdb::setLedgerSecret("bench-site-secret");
    ks::refdb::createDatabase(t->address);
    t->conn = std::make_unique<ks::Connection>(server ? t->address : ks::refdb::connectionStringFor(t->address));
    t->conn->open();
    // Accounts 1 (ours) and 2 (bare), each with a patient and a first payment.
    t->conn->exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (1, '甲', '1', 30), (2, '乙', '2', 31)");
    t->conn->exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, VBU22) VALUES"
                  " (1, 1, '202400000001', 1, 1, '2030-12-31'), (2, 2, '202400000002', 1, 1, '2030-12-31')");
    if (server) t->conn->exec("SELECT setval(pg_get_serial_sequence('vaa1', 'vaa01'), 2)");
    if (server) t->bare = std::make_unique<BarePg>(t->address);
    else t->bare = std::make_unique<BareSqlite>(t->address);
    return *t;
}

const char* kBillRow =
    "NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" VBL11=\"\" VBL04=\"5\" "
    "VBL12=\"\" VBL05=\"0\" VBL13=\"100\" VBL13A=\"0\" VBL13B=\"0\"";
const char* kOperator = "<OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/>";

// ---- recharge -------------------------------------------------------------------------------

void recharge(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    const std::string sql =
        "Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills";
    for (auto _ : state) {
        const std::string key = "R" + runTag() + "-" + std::to_string(++t.serial);
        ks::Parameters p;
        p.add("Xml").setValue(ks::Value("<Root RequestKey=\"" + key + "\"><VBU><Ie VBU01=\"1\" VAA01=\"1\"/></VBU><VBL><Ie " +
                                        kBillRow + "/></VBL>" + kOperator + "</Root>"));
        p.add("VBU01").setValue(ks::Value(1));
        p.add("VAA01").setValue(ks::Value(1));
        p.add("VBU07").setValue(ks::Value(1));
        p.add("State").setValue(ks::Value(0));
        p.add("VBL01").setValue(ks::Value(0));
        p.add("VBL02").setValue(ks::Value(""));
        p.add("PayBills").setValue(ks::Value(""));
        t.conn->execute(sql, &p, false);
    }
}

// The ledger post of a bill with basic amount `basic` and deposit `deposit`
// on account `account`, sealed, as bare statements inside the caller's
// transaction.
void barePost(Target& t, const std::string& account, const std::string& patient, const std::string& card,
              long long basic, long long deposit) {
    Bare& b = *t.bare;
    auto a = b.row(std::string("SELECT VBU14, VBU16, VBU12 FROM VBU1 WHERE VBU01 = ?") + b.lock(), {account});
    const long long balance = std::atoll(a[0].c_str()) + basic, held = std::atoll(a[1].c_str()) + deposit;
    const long long paid = std::atoll(a[2].c_str()) + basic;
    const std::string place =
        b.row("SELECT COALESCE(MAX(n), 0) + 1 FROM (SELECT MAX(LedgerNo) AS n FROM VBL1 WHERE VBU01 = ?"
              " UNION ALL SELECT MAX(LedgerNo) FROM VCA1 WHERE VBU01 = ?) AS places",
              {account, account})[0];
    auto head = b.row("SELECT LedgerMac FROM LedgerHead WHERE VBU01 = ?", {account});
    const std::string prev = head.empty() ? "" : head[0];
    const std::string id = b.row(t.bare->lock()[0] ? "SELECT nextval(pg_get_serial_sequence('vbl1', 'vbl01'))"
                                                   : "SELECT COALESCE(MAX(VBL01), 0) + 1 FROM VBL1")[0];
    const std::string canonical = id + "|" + account + "|" + place + "|" + std::to_string(basic) + "|" +
                                  std::to_string(deposit) + "|" + std::to_string(balance);
    const std::string mac = ks::refdb::ledgerMacOf(ks::refdb::LedgerTable::Bill, canonical, prev);
    b.exec("INSERT INTO VBL1 (VBL01, VBU01, VAA01, VCB01, LedgerNo, VBL02, VBL04, VBL05, VBL13, VBL13C, VBL14, VBL15,"
           " VBL18, VBL19, BCE01, BCE02, BCE03, FAF01, VBU14, VBU15, VBU16, VBU30, LedgerPrev, LedgerMac)"
           " VALUES (?, ?, ?, ?, ?, ?, 5, 0, ?, ?, '现金', '01', '2024-03-15', '2024-03-15 10:20:30', 5, '1004', '刘洋',"
           " 0, ?, 0, ?, 0, ?, ?)",
           {id, account, patient, card.empty() ? "0" : card, place, "YJ" + id, std::to_string(basic),
            std::to_string(deposit), std::to_string(balance), std::to_string(held), prev, mac});
    b.exec("INSERT INTO LedgerHead (VBU01, LedgerNo, LedgerMac, HeadMac) VALUES (?, ?, ?, ?) ON CONFLICT (VBU01) DO UPDATE"
           " SET LedgerNo = excluded.LedgerNo, LedgerMac = excluded.LedgerMac, HeadMac = excluded.HeadMac",
           {account, place, mac, ks::refdb::ledgerHeadMac(std::atoll(account.c_str()), std::atoll(place.c_str()), mac)});
    b.exec("UPDATE VBU1 SET VBU14 = ?, VBU16 = ?, VBU12 = ? WHERE VBU01 = ?",
           {std::to_string(balance), std::to_string(held), std::to_string(paid), account});
}

void rechargeBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    Bare& b = *t.bare;
    const char* begin = server ? "BEGIN" : "BEGIN IMMEDIATE";
    for (auto _ : state) {
        const std::string key = "B" + runTag() + "-" + std::to_string(++t.serial);
        b.exec(begin);
        b.row("SELECT ProcName FROM KSRequest WHERE RequestKey = ?", {key});
        barePost(t, "2", "2", "", 100, 0);
        b.exec("INSERT INTO KSRequest (RequestKey, ProcName, VBU01, VAA01, VBL01, Created) VALUES (?, ?, 2, 2, 0, ?)",
               {key, "Customer_VBU1_Charge", "2024-03-15 10:20:30"});
        b.exec("COMMIT");
    }
}

// ---- issue -----------------------------------------------------------------------------------

// Account ids of issues: the last 8 digits of the number, above the seeded ones.
long long nextAccount(Target& t) { return 10000000 + (++t.serial) * 10 + (std::atoll(runTag().c_str()) % 10); }

void issue(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    const std::string sql(ks::refdb::scriptText(6449, t.conn->engine()));
    for (auto _ : state) {
        const std::string id = std::to_string(nextAccount(t));
        const std::string doc =
            "<Root RequestKey=\"I" + id + "\"><VBU><Ie VBU01=\"0\" VAA01=\"0\" VBU03=\"2024" + id +
            "\" VBU07=\"1\" VBU08=\"1\" VBU09=\"C0FFEE\" VBU22=\"2030-12-31 00:00:00:000\" VAA05=\"新会员\" ABW01=\"1\""
            " VAA10=\"35\" VAA35=\"13900000008\"/></VBU><VCB><Ie VCB01=\"0\" VCB02=\"CHIP" + id + "\" VCB03=\"D\" VCB04=\"K" +
            id + "\" VCB17=\"2030-12-31\"/></VCB><VBL><Ie " + kBillRow + " VBL13C=\"50\"/></VBL>" + kOperator + "</Root>";
        ks::Parameters p;
        p.add("Ver").setValue(ks::Value("2.8.0.1"));
        p.add("Xml").setValue(ks::Value(doc));
        p.add("State").setValue(ks::Value(0));
        p.add("VBU01").setValue(ks::Value(0));
        p.add("VAA01").setValue(ks::Value(0));
        p.add("VBL01").setValue(ks::Value(0));
        t.conn->execute(sql, &p, false);
    }
}

void issueBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to an empty database");
    Bare& b = *t.bare;
    const char* begin = server ? "BEGIN" : "BEGIN IMMEDIATE";
    for (auto _ : state) {
        const std::string id = std::to_string(nextAccount(t));
        b.exec(begin);
        b.row("SELECT ProcName FROM KSRequest WHERE RequestKey = ?", {"I" + id});
        b.row("SELECT 1 FROM VBU1 WHERE VBU01 = ? OR VBU03 = ?", {id, "2024" + id});
        b.row("SELECT 1 FROM VCB1 WHERE VCB02 = ?", {"CHIP" + id});
        const std::string patient = b.row(server ? "SELECT nextval(pg_get_serial_sequence('vaa1', 'vaa01'))"
                                                 : "SELECT COALESCE(MAX(VAA01), 0) + 1 FROM VAA1")[0];
        b.exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10, VAA35, VAA73) VALUES (?, '新会员', '1', 35, '13900000008',"
               " '2024-03-15 10:20:30')",
               {patient});
        b.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU07, VBU08, VBU09, VBU22, VBU21, VBU19, VBU23, BCE01A, BCE03A)"
               " VALUES (?, ?, ?, 1, 1, 'C0FFEE', '2030-12-31', 1, 1, '2024-03-15 10:20:30', 5, '刘洋')",
               {id, patient, "2024" + id});
        const std::string card = b.row("INSERT INTO VCB1 (VBU01, FAH01, VCB02, VCB03, VCB04, VCB12, VCB15, VCB16, VCB17,"
                                       " BCE01, BCE03) VALUES (?, 0, ?, 'D', ?, 2, '2024-03-15 10:20:30',"
                                       " '2024-03-15 10:20:30', '2030-12-31', 5, '刘洋') RETURNING VCB01",
                                       {id, "CHIP" + id, "K" + id})[0];
        barePost(t, id, patient, card, 100, 50);
        b.exec("INSERT INTO KSRequest (RequestKey, ProcName, VBU01, VAA01, VBL01, Created) VALUES (?, ?, ?, ?, 0, ?)",
               {"I" + id, "Customer_VBU1_Save", id, patient, "2024-03-15 10:20:30"});
        b.exec("COMMIT");
    }
}

void BM_Recharge(benchmark::State& s) { recharge(s, false); }
void BM_RechargeBare(benchmark::State& s) { rechargeBare(s, false); }
void BM_Issue(benchmark::State& s) { issue(s, false); }
void BM_IssueBare(benchmark::State& s) { issueBare(s, false); }
void BM_PgRecharge(benchmark::State& s) { recharge(s, true); }
void BM_PgRechargeBare(benchmark::State& s) { rechargeBare(s, true); }
void BM_PgIssue(benchmark::State& s) { issue(s, true); }
void BM_PgIssueBare(benchmark::State& s) { issueBare(s, true); }

BENCHMARK(BM_Recharge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechargeBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Issue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgRecharge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgRechargeBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgIssue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgIssueBare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ks::bench::RatioReporter reporter("Time per call, ours / bare (above 1: slower)",
                                      {{"BM_Recharge", "BM_RechargeBare"},
                                       {"BM_Issue", "BM_IssueBare"},
                                       {"BM_PgRecharge", "BM_PgRechargeBare"},
                                       {"BM_PgIssue", "BM_PgIssueBare"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
