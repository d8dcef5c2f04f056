// Rows written in batches: every row arrives with its values as given, on
// both engines, however the rows fall into batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/currency.h"
#include "db/bulk_insert.h"
#include "db/connection.h"
#include "db_fixture.h"

namespace ks {
namespace {

using testing::EngineFixture;
using BulkInsertTest = EngineFixture;

INSTANTIATE_TEST_SUITE_P(Engines, BulkInsertTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         testing::engineName);

TEST_P(BulkInsertTest, EveryRowArrivesWithItsValuesAcrossBatches) {
    const std::vector<std::string> columns{"ID", "Name", "Amount", "Note"};
    for (std::size_t rows : {1u, 3u, 7u}) {
        conn.exec("delete from T");
        conn.beginTrans();
        BulkInsert bulk(conn, "T", columns, 3);
        for (std::size_t i = 1; i <= rows; ++i)
            bulk.add({Value(static_cast<long long>(i)), Value("o'k;--" + std::to_string(i)),
                      Value(Currency::fromRaw(static_cast<std::int64_t>(i) * 12345)), i % 2 ? Value() : Value("n")});
        // A server has all but the last partial batch so far, the embedded engine every row.
        EXPECT_EQ(bulk.waiting(), onServer() ? rows % 3 : 0u) << rows;
        bulk.flush();
        EXPECT_EQ(bulk.waiting(), 0u);
        conn.commitTrans();
        RowSet got = conn.select("select ID, Name, Amount, Note from T order by ID");
        ASSERT_EQ(got.rows.size(), rows);
        for (std::size_t i = 1; i <= rows; ++i) {
            const auto& r = got.rows[i - 1];
            EXPECT_EQ(r[0].asInt(), static_cast<long long>(i));
            EXPECT_EQ(r[1].asString(), "o'k;--" + std::to_string(i));
            EXPECT_EQ(r[2].asCurrency(), Currency::fromRaw(static_cast<std::int64_t>(i) * 12345));
            EXPECT_EQ(r[3].isNull(), i % 2 == 1);
        }
    }
}

TEST_P(BulkInsertTest, ARefusedBatchOrRowIsAnErrorAndAWrongRowNeverGoesIn) {
    BulkInsert bulk(conn, "T", {"ID", "Name"}, 2);
    EXPECT_THROW(bulk.add({Value(1)}), Error);
    EXPECT_EQ(bulk.waiting(), 0u);
    conn.beginTrans();
    bulk.add({Value(1), Value("a")});
    // A taken key fails when its batch is sent: at once here, at the flush on a server.
    EXPECT_THROW(
        {
            bulk.add({Value(1), Value("b")});
            bulk.flush();
        },
        DbError);
    conn.rollbackTrans();
    EXPECT_EQ(count(), 0);
}

}  // namespace
}  // namespace ks
