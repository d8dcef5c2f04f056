// Database checks of drive scripts read and never write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "base/error.h"
#include "drive/read_only_query.h"

namespace ks::drive {
namespace {

class ReadOnlyQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() /
                ("kestrel-drive-ro-" + std::to_string(::getpid()) + ".db")).string();
        // A leftover file from an earlier run in the same process id is removed, so the seed
        // insert does not collide on keys 5 and 6.
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Row 5 holds 100 and row 6 holds NULL, so firstValue can be checked on a value, on a NULL
        // and on a missing row.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE VBU1 (VBU01 INTEGER PRIMARY KEY, VBU14 MONEY);"
                                   "INSERT INTO VBU1 VALUES (5, 100), (6, NULL);", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    void TearDown() override { std::filesystem::remove(path); }

    // Returns 2 only while both rows exist and the sum of VBU14 is still 100, and -1 otherwise.
    // TOTAL skips the NULL and yields a float, so the untouched table reads "2/100.0". An UPDATE
    // setting VBU14 to 0 would read "2/0.0", and a DELETE would read "0/0.0".
    long long rowCount() {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) || '/' || TOTAL(VBU14) FROM VBU1", -1, &s, nullptr);
        sqlite3_step(s);
        const std::string v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return v == "2/100.0" ? 2 : -1;
    }

    std::string path;
};

// Results come back as text: NULL reads "NULL", and no row reads "". A leading comment, lower
// case, a trailing semicolon and a WITH prefix are all accepted.
TEST_F(ReadOnlyQueryTest, ReadsTheFirstValueOfOneSelect) {
    ReadOnlyQuery q(path);
    EXPECT_EQ(q.firstValue("SELECT VBU14 FROM VBU1 WHERE VBU01=5"), "100");
    EXPECT_EQ(q.firstValue("  -- the balance\n select VBU14 from VBU1 where VBU01=6;"), "NULL");
    EXPECT_EQ(q.firstValue("WITH t AS (SELECT 3 AS n) SELECT n FROM t"), "3");
    EXPECT_EQ(q.firstValue("SELECT VBU14 FROM VBU1 WHERE VBU01=99"), "");
}

// Each refused text must throw from check with its phrase in the message, and firstValue must
// throw on it too. Afterwards the table is unchanged, and ATTACH has made no file.
TEST_F(ReadOnlyQueryTest, RefusesAnythingButOneReadingStatementAndWritesNothing) {
    ReadOnlyQuery q(path);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"UPDATE VBU1 SET VBU14 = 0", "only one SELECT"},
        {"DELETE FROM VBU1", "only one SELECT"},
        {"INSERT INTO VBU1 VALUES (7, 1)", "only one SELECT"},
        {"SELECT 1; DELETE FROM VBU1", "only one statement"},
        {"SELECT 1; SELECT 2", "only one statement"},
        {"WITH t AS (SELECT 1) DELETE FROM VBU1", "would write"},
        {"PRAGMA journal_mode=DELETE", "only one SELECT"},
        {"ATTACH 'other.db' AS o", "only one SELECT"},
        {"DROP TABLE VBU1", "only one SELECT"},
        {"SELECT nope FROM VBU1", "does not compile"},
        {"SELECT fts3_tokenizer('simple')", "not authorized"},  // no engine hooks
        {"SELECT load_extension('/nonexistent/lib')", "not authorized"},
        {"", "only one SELECT"},
    };
    for (const auto& [sql, says] : refused) {
        try {
            q.check(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << sql << " -> " << e.what();
        }
        // firstValue must refuse on its own, not only when check is called first.
        EXPECT_THROW(q.firstValue(sql), Error) << sql;
    }
    EXPECT_EQ(rowCount(), 2);
    // ATTACH of a file that is not there would create it; the test looks for it beside the test
    // database.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path() / "other.db"));
}

}  // namespace
}  // namespace ks::drive
