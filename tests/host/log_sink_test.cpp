// The host log keeps its table rows back and stores them in batches: every
// reader must still find every record, and no record may be lost.
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "db/connection.h"
#include "host_fixture.h"

namespace ks::host::test {
namespace {

// Each test gets a helper that writes one host log record through the library. It also gets two
// ways to count those records from outside the sink: a separate database connection and the text
// log file.
class LogSinkTest : public HostFixture {
protected:
    // Every record carries the same action text, so each count below selects exactly the records
    // these tests wrote. ASSERT_EQ inside this void helper ends only the helper, not the calling
    // test.
    void log(const std::string& text) {
        ASSERT_EQ(lib->WriteLog(0, u"KS.Customer", u"Kestrel", wide(text).in(), u"测试"), kOk);
    }
    HostDb& db() { return host->core().db(); }
    // A reader on its own connection, as another process would read.
    long long countElsewhere() {
        // A fresh Connection reads only what has reached the database file, not rows still held
        // back in the sink, so this count shows what has been flushed.
        Connection other;
        other.open("Data Source=\"" + (dir / "host.db").string() + "\"");
        return other.scalar("SELECT COUNT(*) FROM KsLog WHERE Action = '测试'").asInt();
    }
    long long linesInFile() {
        std::ifstream file(dir / "kestrel.log");
        long long n = 0;
        // A matching line adds 1 through the bool-to-integer conversion; the tabs around the
        // action keep other text containing it from counting.
        for (std::string line; std::getline(file, line);) n += line.find("\t测试\t") != std::string::npos;
        return n;
    }
};

// Each reader spells the table name in a different case or goes through a different HostDb call.
// Two records are logged before each one, so the expected running total is 2, 4, 6, then 8.
TEST_F(LogSinkTest, EveryStatementOfTheHostThatNamesTheTableSeesEveryRecordBeforeIt) {
    const struct Reader {
        const char* how;
        std::function<long long(HostDb&)> count;
    } readers[] = {
        {"rows", [](HostDb& d) { return d.rows("SELECT COUNT(*) FROM KsLog WHERE Action = '测试'")[0][0].asInt(); }},
        {"scalar, lower case", [](HostDb& d) { return d.scalar("select count(*) from kslog where Action = '测试'").asInt(); }},
        {"select", [](HostDb& d) { return d.select("SELECT COUNT(*) FROM KSLOG WHERE Action = ?", {Value("测试")}).rows[0][0].asInt(); }},
        {"run", [](HostDb& d) { return d.run("SELECT COUNT(*) FROM KsLog WHERE Action = '测试'").rows[0][0].asInt(); }},
    };
    long long written = 0;
    for (const Reader& r : readers) {
        log(std::string("before ") + r.how);
        log(std::string("and again before ") + r.how);
        written += 2;
        EXPECT_EQ(r.count(db()), written) << r.how;
    }
    // A statement that changes the table finds the records there as well.
    log("before a delete");
    // exec returns the number of rows it removed. That is the eight records from the loop plus the
    // one just logged, so written + 1 = 9.
    EXPECT_EQ(db().exec("DELETE FROM KsLog WHERE Action = '测试'"), written + 1);
    EXPECT_EQ(countElsewhere(), 0);
}

TEST_F(LogSinkTest, RecordsWrittenInsideATransactionOutliveItsRollback) {
    for (bool commit : {false, true}) {
        {
            HostDb::Transaction t(db());
            // The UPDATE makes the transaction write before the log call, so the record is
            // produced while the host's transaction is open.
            db().exec("UPDATE KsUser SET UserName = UserName WHERE UserId = 1");
            log(commit ? "inside a committed transaction" : "inside a rolled back transaction");
            if (commit) t.commit();
        }
        // The count builds up across both passes. The rolled-back pass must still leave its
        // record, which gives 1, and the committed pass adds one more, which gives 2.
        EXPECT_EQ(countElsewhere(), commit ? 2 : 1) << "after the " << (commit ? "commit" : "rollback");
    }
}

TEST_F(LogSinkTest, OtherConnectionsFindFullBatchesAtOnceAndTheRestWhenTheHostGoes) {
    // One full batch plus three, so one batch is due and three records are left over.
    const long long n = static_cast<long long>(LogSink::kFlushAt) + 3;
    for (long long i = 0; i < n; ++i) log("record " + std::to_string(i));
    EXPECT_EQ(linesInFile(), n) << "each line is in the file when its call returns";
    // EXPECT_GE because at least the full batch must be in the database, while the three extra
    // records may or may not be there yet.
    EXPECT_GE(countElsewhere(), static_cast<long long>(LogSink::kFlushAt));
    // The library and application are released before the host. Only once the host is gone must
    // all n records be readable elsewhere.
    lib.reset();
    app.reset();
    host.reset();
    EXPECT_EQ(countElsewhere(), n);
}

TEST_F(LogSinkTest, AfterACallOtherConnectionsFindTheRecordsOnceTheOldestHasWaitedLongEnough) {
    LogSink& sink = host->core().log();
    // With an hour's wait, the two records are not yet due when flushDue runs.
    sink.setMaxWait(std::chrono::hours(1));
    log("first");
    log("second");
    sink.flushDue();
    EXPECT_EQ(countElsewhere(), 0) << "not due yet";
    EXPECT_EQ(linesInFile(), 2);
    // A zero wait makes every waiting record due at the next flushDue.
    sink.setMaxWait(std::chrono::milliseconds(0));
    sink.flushDue();
    EXPECT_EQ(countElsewhere(), 2);
    // Nothing waits: the wait starts again with the next record.
    sink.setMaxWait(std::chrono::hours(1));
    log("third");
    sink.flushDue();
    EXPECT_EQ(countElsewhere(), 2);
    // waiting() counts records held back; only "third" is still held.
    EXPECT_EQ(sink.waiting(), 1u);
}

TEST_F(LogSinkTest, DueRowsWaitWhileAModuleHoldsTheFileAndGoInAfterIt) {
    LogSink& sink = host->core().log();
    sink.setMaxWait(std::chrono::milliseconds(0));
    Connection module;
    module.open("Data Source=\"" + (dir / "host.db").string() + "\"");
    // BEGIN IMMEDIATE followed by a write holds the database's write lock on this other connection
    // until COMMIT, so the host cannot insert its rows yet.
    module.exec("BEGIN IMMEDIATE");
    module.exec("UPDATE KsUser SET UserName = UserName WHERE UserId = 1");
    log("during the module's transaction");
    log("and another");
    sink.flushDue();
    // The failed attempt leaves both records queued in the sink rather than dropping them.
    EXPECT_EQ(sink.waiting(), 2u) << "kept, not refused";
    module.exec("COMMIT");
    log("after it");
    // Once the module commits, this flush stores the two held records together with "after it",
    // three in all.
    sink.flushDue();
    EXPECT_EQ(sink.waiting(), 0u);
    EXPECT_EQ(countElsewhere(), 3);
    std::ifstream file(dir / "kestrel.log");
    // The file may not carry a "[log table:" line, so waiting on the lock writes nothing of that
    // kind to the log file.
    for (std::string line; std::getline(file, line);)
        EXPECT_EQ(line.find("[log table:"), std::string::npos) << line;
}

}  // namespace
}  // namespace ks::host::test
