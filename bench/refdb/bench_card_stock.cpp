// The card stock's bulk procedures, each in one call, against the bare
// library doing the same rows in one transaction, on a reference database file
// (SQLite, WAL) and, when KS_BENCH_PG names a database (empty, or made by an
// earlier run), on a PostgreSQL server:
//   StockIn        Customer_FAH1_Create (script 6452) taking 10 000 numbered
//                  cards into stock: the checks (document, range, clashes with
//                  the stock), the record and the cards; vs the bare prepared
//                  INSERT of the same record and rows (digests included)
//   StockInCharged the same stock-in of 10 000 stored-value cards with an
//                  amount each (100 basic, 10 gift): an account per card and
//                  its pre-charge bill through the ledger writer's batch path
//                  (locks, balances, places and seals made in memory); vs the
//                  bare prepared INSERTs of the same record, accounts, cards,
//                  ledger rows and ledger heads and the UPDATE of each account
//                  (the bare side seals nothing)
//   Delete         Customer_Cards_Delete of 10 000 unissued cards from their
//                  document, the record's stock count updated; vs the bare
//                  prepared DELETE of the same keys (500 a statement, as the
//                  procedure deletes them) and the same count update
// Between iterations the rows are taken away (or put back) untimed, so every
// iteration starts from the same stock; the ledger is append-only, so the
// accounts and bills of the pre-charged runs stay (both sides add as many). At the end, the ratio of each pair.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/dialect.h"
#include "db/parameters.h"
#include "refdb/card_digest.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/schema.h"
#include "support/ratio_reporter.h"

namespace {

// Number of cards in every stock-in, delete and pre-charge run. It sets FAH09, FAH12 and FAH14 of
// the record, the loops of the bare side, the counts checked after each run and the items reported
// per iteration.
constexpr int kCards = 10000;
// Keys bound to each bare DELETE. With 10 000 cards that makes 20 statements of 500 keys each.
constexpr std::size_t kDeleteChunk = 500;

// ---- the bare side: one statement prepared once, run with text values --------

class Bare {
public:
    // The bare side: a minimal interface that both engines implement. One statement at a time is
    // prepared and then run once per row with all values passed as text. column() reads back
    // integers, and server() picks the way a transaction is started.
    virtual ~Bare() = default;
    virtual void exec(const char* sql) = 0;
    virtual void prepare(const char* sql) = 0;  // the one statement of run()
    // Binds args in order to the statement of the last prepare() and runs it once. The count of
    // args must match its placeholders.
    virtual void run(const std::vector<const char*>& args) = 0;
    // Runs sql on its own and returns the first column of every row as integers.
    virtual std::vector<long long> column(const char* sql) = 0;
    // True on PostgreSQL. Callers use it to send plain BEGIN there and BEGIN IMMEDIATE on SQLite.
    virtual bool server() const = 0;
};

// SQLite through its C API on a second connection to the file that Target::conn also opens. st_ is
// the one prepared statement, and prepare() replaces it.
class BareSqlite : public Bare {
public:
    explicit BareSqlite(const std::string& path) {
        // Opened without SQLITE_OPEN_CREATE, so the file must already exist; target() creates it
        // before this constructor runs.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        // foreign_keys is a setting of each SQLite connection, so this connection sets it itself
        // for the bare writes.
        exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
    }
    ~BareSqlite() override {
        // Finalizing a null statement is a no-op, so this is fine even if prepare() never ran.
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    void exec(const char* sql) override {
        char* err = nullptr;
        // sqlite3_exec runs every ';'-separated statement in sql. The message SQLite allocates is
        // copied before sqlite3_free, then thrown.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string text = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(text);
        }
    }
    void prepare(const char* sql) override {
        // The earlier statement is finalized first, so after prepare() only the new statement can
        // be run.
        sqlite3_finalize(st_);
        st_ = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    void run(const std::vector<const char*>& args) override {
        // Parameters are 1-based. SQLITE_TRANSIENT makes SQLite copy each text, so args may point
        // into strings that die right after the call.
        for (std::size_t i = 0; i < args.size(); ++i)
            sqlite3_bind_text(st_, static_cast<int>(i + 1), args[i], -1, SQLITE_TRANSIENT);
        // Only SQLITE_DONE is accepted, because every statement run here writes rows and returns
        // none.
        if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        // The reset lets the same statement be stepped again. Bindings survive the reset, but each
        // run binds every argument anew.
        sqlite3_reset(st_);
    }
    std::vector<long long> column(const char* sql) override {
        std::vector<long long> out;
        sqlite3_stmt* st = nullptr;
        // Column 0 of each row is read as a 64-bit integer. A NULL reads as 0, so MAX(FAH01) over
        // an empty FAH1 gives 0.
        sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    bool server() const override { return false; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

// libpq on its own connection, with one server-side prepared statement that is always named "s".
class BarePg : public Bare {
public:
    // PQconnectdb returns a connection object even when connecting fails, so success is judged by
    // PQstatus.
    explicit BarePg(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
        if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c_));
    }
    ~BarePg() override { PQfinish(c_); }
    void exec(const char* sql) override { check(PQexec(c_, sql)); }
    void prepare(const char* sql) override {
        std::string text;
        int n = 0;
        // Rewrites '?' placeholders to PostgreSQL's numbered form and counts them. For example,
        // "VALUES (?, ?)" becomes "VALUES ($1, $2)" with n = 2. A '?' inside a string literal
        // would be rewritten too, so the SQL given must hold none.
        for (const char* p = sql; *p; ++p) text += *p == '?' ? "$" + std::to_string(++n) : std::string(1, *p);
        // Preparing a name that already exists fails on the server. So the earlier "s" is dropped
        // before the new text takes its name.
        check(PQexec(c_, "DEALLOCATE ALL"));
        // The parameter types are left null, so the server infers each one from the statement.
        check(PQprepare(c_, "s", text.c_str(), n, nullptr));
    }
    void run(const std::vector<const char*>& args) override {
        // Null lengths and formats send every value as text. The trailing 0 asks for text results.
        check(PQexecPrepared(c_, "s", static_cast<int>(args.size()), args.data(), nullptr, nullptr, 0));
    }
    std::vector<long long> column(const char* sql) override {
        PGresult* r = PQexec(c_, sql);
        std::vector<long long> out;
        // Rows are read before check() clears the result. A failed query has no rows, so check()
        // then throws with its message. NULL or empty values read as 0.
        for (int i = 0; i < PQntuples(r); ++i) out.push_back(std::atoll(PQgetvalue(r, i, 0)));
        check(r);
        return out;
    }
    bool server() const override { return true; }

private:
    // Takes ownership of r: it is always cleared, and the error text is copied first so it can be
    // thrown afterwards.
    void check(PGresult* r) {
        const auto s = PQresultStatus(r);
        const std::string e = PQresultErrorMessage(r);
        PQclear(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw std::runtime_error(e);
    }
    PGconn* c_;
};

// ---- the two databases ----------------------------------------------------------

struct Target {
    // The database layer's connection, which runs the procedures, the row counts and clearStock on
    // the same database as bare.
    std::unique_ptr<ks::Connection> conn;
    std::unique_ptr<Bare> bare;
};

// Builds each engine's target on first use and keeps it in a static map for the rest of the
// process. When KS_BENCH_PG is unset or empty, the server target stays with a null conn. Every
// benchmark checks for that and skips.
Target& target(bool server) {
    static std::map<bool, std::unique_ptr<Target>> targets;
    auto& t = targets[server];
    if (t) return *t;
    t = std::make_unique<Target>();
    // The ledger secret is set before either database is created or opened.
    ks::refdb::setLedgerSecret("bench-card-stock");
    if (server) {
        const char* uri = std::getenv("KS_BENCH_PG");
        if (!uri || !*uri) return *t;
        t->conn = std::make_unique<ks::Connection>(uri);
        t->conn->open();
        // Schema version 0 is read as an empty database, so the schema is created only then. An
        // existing database, including one left by an earlier run, is used as it is.
        if (ks::refdb::schemaVersion(*t->conn) == 0) ks::refdb::createDatabase(uri);
        t->bare = std::make_unique<BarePg>(uri);
    } else {
        const auto dir = std::filesystem::temp_directory_path() / "kestrel-bench-card-stock";
        // The folder is removed and made again, so each process starts from a newly created SQLite
        // file.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string file = (dir / "kestrel.db").string();
        ks::refdb::createDatabase(file);
        t->conn = std::make_unique<ks::Connection>(ks::refdb::connectionStringFor(file));
        t->conn->open();
        t->bare = std::make_unique<BareSqlite>(file);
    }
    return *t;
}

// Takes every card and stock-in record away (untimed between iterations).
void clearStock(Target& t) {
    // Cards and stock-in records go in one transaction; the record with key 0 is kept. Accounts,
    // bills and ledger rows are left alone, so pre-charged runs keep adding to them.
    t.conn->beginTrans();
    t.conn->exec("DELETE FROM VCB1");
    t.conn->exec("DELETE FROM FAH1 WHERE FAH01 <> 0");
    t.conn->commitTrans();
}

// The stock-in request. With charged set, VBU07 is 2 and FAH13="100" VBU15="10" are added;
// otherwise VBU07 is "1". FAH09 and FAH12 both hold kCards, and FAH08 is 1.
std::string stockInDocument(bool charged = false) {
    return std::string("<Root><OperInfo EmpId=\"1\" EmpName=\"管理员\"/><FAH1><Ie AAK01=\"5\" VBU07=\"") +
           (charged ? "2\" FAH13=\"100\" VBU15=\"10\"" : "1\"") + " FAH07=\"B\" FAH22=\"10\""
           " FAH08=\"1\" FAH09=\"" + std::to_string(kCards) + "\" FAH12=\"" + std::to_string(kCards) +
           "\" VCB17=\"9999-12-31 00:00:00\" VCB05=\"enc\" ID_Format=\"1\" BCE01A=\"1\" BCE03A=\"管理员\"/></FAH1></Root>";
}

// Card number: "B" plus n zero-padded to 9 digits, so 42 gives "B000000042". n must have at most 9
// digits, or the pad length underflows.
std::string number(int n) {
    std::string digits = std::to_string(n);
    return "B" + std::string(9 - digits.size(), '0') + digits;
}

// The same record and cards as the procedure writes, with bare statements.
void bareStockIn(Bare& b) {
    // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first insert.
    b.exec(b.server() ? "BEGIN" : "BEGIN IMMEDIATE");
    b.prepare("INSERT INTO FAH1 (FAH02, FAH05, AAK01, FAH07, FAH08, FAH09, FAH12, FAH14, FAH15, FAH22, BCE01A,"
              " BCE03A) VALUES ('RK', 1, 5, 'B', '1', ?, ?, ?, '2024-03-15 10:00:00', 10, 1, '管理员')");
    const std::string count = std::to_string(kCards);
    b.run({count.c_str(), count.c_str(), count.c_str()});
    // The record just inserted is taken to be the one with the highest FAH01.
    const std::string stockIn = std::to_string(b.column("SELECT MAX(FAH01) FROM FAH1").at(0));
    b.prepare("INSERT INTO VCB1 (VBU01, FAH01, VCB02, VCB03, VCB04, VCB05, VCB12, VCB15, VCB17, BCE01, BCE03,"
              " BCE01A, BCE03A, CardSeq) VALUES (NULL, ?, ?, ?, ?, 'enc', 0, '2024-03-15 10:00:00',"
              " '9999-12-31', NULL, NULL, 1, '管理员', ?)");
    // Cards 1..kCards get number(n) as both VCB02 and VCB04, the MD5 of that number as VCB03, and
    // n as CardSeq.
    for (int n = 1; n <= kCards; ++n) {
        const std::string id = number(n);
        const std::string digest = ks::refdb::md5Hex(id);
        const std::string seq = std::to_string(n);
        b.run({stockIn.c_str(), id.c_str(), digest.c_str(), id.c_str(), seq.c_str()});
    }
    b.exec("COMMIT");
}

// Times one procedure call per iteration. The card count check and clearStock run paused, so every
// call starts from an empty stock. The bill count is taken before the loop to check the
// pre-charges afterwards.
void stockIn(benchmark::State& state, bool server, bool charged = false) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    clearStock(t);
    const std::string xml = stockInDocument(charged);
    const std::int64_t bills = t.conn->scalar("SELECT COUNT(*) FROM VBL1").asInt();
    for (auto _ : state) {
        ks::Parameters p;
        p.add("VER").setValue(ks::Value("2.8"));
        p.add("XML").setValue(ks::Value(xml));
        p.add("State").setValue(ks::Value(0));
        t.conn->execute("Exec Customer_FAH1_Create :VER , :XML , :State", &p, false);
        state.PauseTiming();
        if (t.conn->scalar("SELECT COUNT(*) FROM VCB1").asInt() != kCards) state.SkipWithError("cards missing");
        clearStock(t);
        state.ResumeTiming();
    }
    // Bills are never cleared, so each charged iteration must add exactly kCards of them. For
    // example, 8 iterations must raise the count by 80 000.
    if (charged && t.conn->scalar("SELECT COUNT(*) FROM VBL1").asInt() - bills != state.iterations() * kCards)
        state.SkipWithError("pre-charges missing");
    state.SetItemsProcessed(state.iterations() * kCards);
}

// The same record, accounts, cards, pre-charge bills, ledger heads and
// account balances as the pre-charged stock-in writes, table by table with
// bare prepared statements.
void bareChargedStockIn(Bare& b) {
    b.exec(b.server() ? "BEGIN" : "BEGIN IMMEDIATE");
    b.prepare("INSERT INTO FAH1 (FAH02, FAH05, AAK01, FAH07, FAH08, FAH09, FAH12, FAH13, FAH13A, FAH14, FAH15, FAH22,"
              " BCE01A, BCE03A) VALUES ('RK', 2, 5, 'B', '1', ?, ?, 100, 10, ?, '2024-03-15 10:00:00', 10, 1, '管理员')");
    const std::string count = std::to_string(kCards);
    b.run({count.c_str(), count.c_str(), count.c_str()});
    const std::string stockIn = std::to_string(b.column("SELECT MAX(FAH01) FROM FAH1").at(0));
    // Member type of the new accounts: the default row first (ISDEF descending), then the lowest
    // nonzero SAA01.
    const std::string memberType =
        std::to_string(b.column("SELECT SAA01 FROM SAA1 WHERE SAA01 <> 0 ORDER BY ISDEF DESC, SAA01 LIMIT 1").at(0));
    // Account keys are assigned by hand from MAX(VBU01)+1. On an empty VBU1 the first run uses
    // 1..10000. Accounts outlive clearStock, so the next run starts at 10001.
    const long long first = b.column("SELECT COALESCE(MAX(VBU01), 0) + 1 FROM VBU1").at(0);
    std::vector<std::string> accounts;
    for (int n = 0; n < kCards; ++n) accounts.push_back(std::to_string(first + n));
    b.prepare("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU07, VBU08, VBU21, VBU22, VBU23, BCE01A, BCE03A)"
              " VALUES (?, NULL, ?, 2, ?, 0, '9999-12-31', '2024-03-15 10:00:00', 1, '管理员')");
    for (const std::string& a : accounts) {
        const std::string no = "BR" + a;
        b.run({a.c_str(), no.c_str(), memberType.c_str()});
    }
    b.prepare("INSERT INTO VCB1 (VBU01, FAH01, VCB02, VCB03, VCB04, VCB05, VCB12, VCB15, VCB17, BCE01, BCE03,"
              " BCE01A, BCE03A, CardSeq) VALUES (?, ?, ?, ?, ?, 'enc', 0, '2024-03-15 10:00:00',"
              " '9999-12-31', NULL, NULL, 1, '管理员', ?)");
    for (int n = 1; n <= kCards; ++n) {
        const std::string id = number(n);
        const std::string digest = ks::refdb::md5Hex(id);
        const std::string seq = std::to_string(n);
        b.run({accounts[static_cast<std::size_t>(n - 1)].c_str(), stockIn.c_str(), id.c_str(), digest.c_str(),
               id.c_str(), seq.c_str()});
    }
    // One fixed 64-character text is written to every LedgerMac and HeadMac.
    const std::string mac(64, 'a');
    b.prepare("INSERT INTO VBL1 (VBU01, LedgerNo, VBL02, VBL04, VBL05, VBL12, VBL13, VBL13A, VBL13B, VBL13C, VBL14,"
              " VBL18, VBL19, BCE01, BCE03, FAF01, VBU14, VBU15, VBU16, VBU30, LedgerPrev, LedgerMac)"
              " VALUES (?, 1, ?, 5, 0, '入库预充值(RK)', 100, 10, 0, 0, '预充值', '2024-03-15', '2024-03-15 10:00:00',"
              " 1, '管理员', 0, 100, 10, 0, 0, '', ?)");
    for (const std::string& a : accounts) {
        const std::string no = "YJ" + a;
        b.run({a.c_str(), no.c_str(), mac.c_str()});
    }
    b.prepare("INSERT INTO LedgerHead (VBU01, LedgerNo, LedgerMac, HeadMac) VALUES (?, 1, ?, ?)");
    for (const std::string& a : accounts) b.run({a.c_str(), mac.c_str(), mac.c_str()});
    // Balances are written straight to the amounts of the single bill: 100 basic and 10 gift.
    b.prepare("UPDATE VBU1 SET VBU14 = 100, VBU15 = 10, VBU16 = 0, VBU30 = 0, VBU12 = 100, VBU13 = 10, VBU17 = 0"
              " WHERE VBU01 = ?");
    for (const std::string& a : accounts) b.run({a.c_str()});
    b.exec("COMMIT");
}

void stockInChargedBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    clearStock(t);
    // Only the bare transaction is timed. Its accounts, bills and ledger heads stay after
    // clearStock, as the procedure's do.
    for (auto _ : state) {
        bareChargedStockIn(*t.bare);
        state.PauseTiming();
        clearStock(t);
        ks::db::syncKeySequences(*t.conn);  // the bare accounts took their keys by hand
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void stockInBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    clearStock(t);
    // Times the bare transaction alone, with the stock cleared untimed after it.
    for (auto _ : state) {
        bareStockIn(*t.bare);
        state.PauseTiming();
        clearStock(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// The cards of one stock-in and the delete document of all of them.
std::string deleteDocument(const std::vector<long long>& keys) {
    std::string xml = "<Root><OperInfo EmpId=\"1\" EmpName=\"管理员\"/><VCB1>";
    int n = 0;
    for (long long k : keys)
        xml += "<Ie RecordID=\"" + std::to_string(++n) + "\" VCB01=\"" + std::to_string(k) + "\" VCB12=\"0\"/>";
    return xml + "</VCB1></Root>";
}

// Refills the stock untimed with the bare stock-in and reads its keys in ascending order. Only the
// procedure call that deletes them is timed. Whether the cards are all gone is checked once, after
// the last iteration.
void deleteCards(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    for (auto _ : state) {
        state.PauseTiming();
        clearStock(t);
        bareStockIn(*t.bare);
        const std::string xml = deleteDocument(t.bare->column("SELECT VCB01 FROM VCB1 ORDER BY VCB01"));
        state.ResumeTiming();
        ks::Parameters p;
        p.add("Xml").setValue(ks::Value(xml));
        t.conn->execute("Exec Customer_Cards_Delete :Xml ", &p, false);
    }
    if (t.conn->scalar("SELECT COUNT(*) FROM VCB1").asInt() != 0) state.SkipWithError("cards left");
    state.SetItemsProcessed(state.iterations() * kCards);
}

void deleteCardsBare(benchmark::State& state, bool server) {
    Target& t = target(server);
    if (!t.conn) return state.SkipWithError("set KS_BENCH_PG to a database");
    Bare& b = *t.bare;
    for (auto _ : state) {
        state.PauseTiming();
        clearStock(t);
        bareStockIn(b);
        const std::vector<long long> keys = b.column("SELECT VCB01 FROM VCB1 ORDER BY VCB01");
        const std::string stockIn = std::to_string(b.column("SELECT MAX(FAH01) FROM FAH1").at(0));
        state.ResumeTiming();
        // The transaction, the prepare, every chunk and the count update are all inside the timed
        // part.
        b.exec(b.server() ? "BEGIN" : "BEGIN IMMEDIATE");
        // The keys by the hundred, as the procedure deletes them.
        std::string marks = "?";
        for (std::size_t i = 1; i < kDeleteChunk; ++i) marks += ", ?";
        b.prepare(("DELETE FROM VCB1 WHERE VCB01 IN (" + marks + ")").c_str());
        std::vector<std::string> texts;
        std::vector<const char*> args;
        for (std::size_t from = 0; from < keys.size(); from += kDeleteChunk) {
            texts.clear();
            args.clear();
            // A last partial chunk is padded with 0 to fill all 500 placeholders. With 10 000 keys
            // there are exactly 20 full chunks and no padding.
            for (std::size_t i = from; i < from + kDeleteChunk; ++i)
                texts.push_back(std::to_string(i < keys.size() ? keys[i] : 0));
            // args point into texts, so texts must not change until run() has used them.
            for (const std::string& t : texts) args.push_back(t.c_str());
            b.run(args);
        }
        // The record's stock count is recomputed from its remaining cards with VCB12 below 2.
        b.prepare("UPDATE FAH1 SET FAH14 = (SELECT COUNT(*) FROM VCB1 WHERE VCB1.FAH01 = FAH1.FAH01 AND VCB12 < 2)"
                  " WHERE FAH01 = ?");
        b.run({stockIn.c_str()});
        b.exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_StockIn(benchmark::State& s) { stockIn(s, false); }
void BM_StockInRaw(benchmark::State& s) { stockInBare(s, false); }
void BM_StockInCharged(benchmark::State& s) { stockIn(s, false, true); }
void BM_StockInChargedRaw(benchmark::State& s) { stockInChargedBare(s, false); }
void BM_Delete(benchmark::State& s) { deleteCards(s, false); }
void BM_DeleteRaw(benchmark::State& s) { deleteCardsBare(s, false); }
void BM_PgStockIn(benchmark::State& s) { stockIn(s, true); }
void BM_PgStockInRaw(benchmark::State& s) { stockInBare(s, true); }
void BM_PgStockInCharged(benchmark::State& s) { stockIn(s, true, true); }
void BM_PgStockInChargedRaw(benchmark::State& s) { stockInChargedBare(s, true); }
void BM_PgDelete(benchmark::State& s) { deleteCards(s, true); }
void BM_PgDeleteRaw(benchmark::State& s) { deleteCardsBare(s, true); }

// Fixed iteration counts: 8 on SQLite and 4 on the server. Google Benchmark then names each run
// with a "/iterations:N" suffix.
BENCHMARK(BM_StockIn)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StockInRaw)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StockInCharged)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StockInChargedRaw)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_DeleteRaw)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PgStockIn)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PgStockInRaw)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PgStockInCharged)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PgStockInChargedRaw)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PgDelete)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PgDeleteRaw)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

// The callback builds the SQLite target. The pairs must use the names with the iteration suffix,
// so they change whenever an Iterations count above does.
int main(int argc, char** argv) {
    return ks::bench::runWithRatios(argc, argv, [] { target(false); }, "ratio procedure / bare statements",
                                    {{"BM_StockIn/iterations:8", "BM_StockInRaw/iterations:8"},
                                     {"BM_StockInCharged/iterations:8", "BM_StockInChargedRaw/iterations:8"},
                                     {"BM_Delete/iterations:8", "BM_DeleteRaw/iterations:8"},
                                     {"BM_PgStockIn/iterations:4", "BM_PgStockInRaw/iterations:4"},
                                     {"BM_PgStockInCharged/iterations:4", "BM_PgStockInChargedRaw/iterations:4"},
                                     {"BM_PgDelete/iterations:4", "BM_PgDeleteRaw/iterations:4"}});
}
