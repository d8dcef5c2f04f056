/*
 * MemQuery runs SQL over MemTables registered under names and returns the result as a MemTable.
 * The fixture loads a card table and an account table that share VBU01 and registers them as VCB1
 * and VBU1. The tests check that result fields keep the source's type, size and label, and that a
 * source's filter limits the rows queried. They also check typing for joins and aggregates, that
 * errors carry SQLite's text, that only one SELECT statement may run, and that row and time limits
 * stop endless queries.
 */
#include "memtable/mem_query.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace ks {
namespace {

using Rows = std::vector<std::vector<Value>>;

class Query : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<FieldDef> cardDefs = {FieldDef("VCB01", FieldType::Integer), FieldDef("VCB04", FieldType::String, 20),
                                          FieldDef("VCB12", FieldType::SmallInt), FieldDef("VBU01", FieldType::Integer),
                                          FieldDef("VCB17", FieldType::DateTime), FieldDef("VCB03", FieldType::Blob)};
        cardDefs[1].displayLabel = "卡号";
        // The rows include a DateTime with milliseconds, a date-only value, nulls, an empty blob
        // and one holding 0 and 0xFF, so each kind has to survive the round trip through SQL.
        cards.loadFrom(VectorRowSource(cardDefs, Rows{{1, "C1", 0, 10, DateTime::parse("2024-05-01 08:30:00.250"), Bytes{0, 0xFF}},
                                                      {2, "C2", 1, 10, DateTime::fromDate(2025, 1, 1), Value()},
                                                      {3, "C3", 2, 11, Value(), Bytes{}},
                                                      {4, "C4", 1, 12, Value(), Value()}}));
        accounts.loadFrom(VectorRowSource({FieldDef("VBU01", FieldType::Integer), FieldDef("VBU14", FieldType::Currency)},
                                          Rows{{10, Currency::parse("0.1")}, {11, Currency::parse("0.2")},
                                               {12, Currency::parse("123456789.1234")}}));
        // Later changes to cards, such as its filter, are seen by later queries, so the query
        // reads the table as it stands at each exec.
        q.registerTable("VCB1", cards);
        q.registerTable("VBU1", accounts);
    }

    MemTable cards, accounts;
    MemQuery q;
};

TEST_F(Query, FilteredSelectKeepsTheSourceTypes) {
    // VCB12 runs 0, 1, 2, 1, so ids 1, 2 and 4 pass and 3 is dropped.
    auto r = q.exec("select * from VCB1 where VCB12 < 2");
    ASSERT_EQ(r->fieldCount(), cards.fieldCount());
    ASSERT_EQ(r->recordCount(), 3);
    for (std::size_t i = 0; i < cards.fieldCount(); ++i) {
        EXPECT_EQ(r->field(i).name(), cards.field(i).name());
        EXPECT_EQ(r->field(i).type(), cards.field(i).type()) << cards.field(i).name();
    }
    EXPECT_EQ(r->fieldByName("VCB04").size(), 20);
    EXPECT_EQ(r->fieldByName("VCB04").displayLabel(), "卡号");
    EXPECT_EQ(r->fieldByName("VCB17").value(), Value(DateTime::parse("2024-05-01 08:30:00.250")));
    EXPECT_EQ(r->fieldByName("VCB03").value(), Value(Bytes{0, 0xFF}));
    r->next();
    EXPECT_EQ(r->fieldByName("VCB17").value(), Value(DateTime::fromDate(2025, 1, 1)));
    r->next();
    // After two next() calls the cursor is on the third passing row, id 4.
    EXPECT_EQ(r->fieldByName("VCB01").value(), Value(4));

    // Only the rows the source's filter shows take part.
    cards.setFilter([](const MemTable& m) { return m.fieldByName("VCB01").asInt() != 1; });
    cards.setFiltered(true);
    // The filter hides id 1, so of the rows with VCB12 < 2 only ids 2 and 4 remain.
    EXPECT_EQ(q.exec("select VCB01 from VCB1 where VCB12 < 2")->recordCount(), 2);
    // Dates compare as the quoted texts in WHERE clauses.
    cards.setFiltered(false);
    // Row 1 (2024-05-01 08:30) and row 2 (2025-01-01) compare at or after the text, while the null
    // dates do not, which gives 2.
    EXPECT_EQ(q.exec("select VCB01 from VCB1 where VCB17 >= '2024-05-01'")->recordCount(), 2);
}

TEST_F(Query, JoinCarriesCurrencyExactlyAndNamesComputedColumns) {
    // Each card's VBU01 (10, 10, 11, 12) finds one account, so the join yields four rows.
    auto r = q.exec(
        "select c.VCB04 as CardNo, a.VBU14, c.VBU01, a.VBU01 from VCB1 c join VBU1 a on a.VBU01 = c.VBU01 "
        "order by c.VCB01");
    ASSERT_EQ(r->recordCount(), 4);
    EXPECT_EQ(r->field(0).name(), "CardNo");
    EXPECT_EQ(r->field(0).type(), FieldType::String);
    EXPECT_EQ(r->field(1).type(), FieldType::Currency);
    // The second column named VBU01 is given a suffix so names stay distinct.
    EXPECT_EQ(r->field(3).name(), "VBU01_1") << "repeated names are made unique";
    r->last();
    EXPECT_EQ(r->fieldByName("VBU14").value(), Value(Currency::parse("123456789.1234")));

    // An aggregate named like a source field takes its type; others get one
    // from their values.
    auto s = q.exec("select sum(VBU14) as VBU14, count(*) as N, avg(VBU01) as M, 'x' || VBU01 as T from VBU1 "
                    "where VBU01 < 12");
    EXPECT_EQ(s->fieldByName("VBU14").type(), FieldType::Currency);
    // 0.1 + 0.2 from accounts 10 and 11 is exactly 0.3, because the sum keeps the Currency type.
    EXPECT_EQ(s->fieldByName("VBU14").value(), Value(Currency::parse("0.3")));
    // count(*) is typed LargeInt and avg is typed Float, since these take their types from their
    // values.
    EXPECT_EQ(s->fieldByName("N").type(), FieldType::LargeInt);
    EXPECT_EQ(s->fieldByName("N").asInt(), 2);
    EXPECT_EQ(s->fieldByName("M").type(), FieldType::Float);
    EXPECT_EQ(s->fieldByName("T").asString(), "x10");

    // An empty result still has its fields.
    auto e = q.exec("select VCB01, VCB04 from VCB1 where 1 = 0");
    EXPECT_EQ(e->fieldCount(), 2u);
    EXPECT_TRUE(e->isEmpty());
    // With no rows, the field types still come from the source columns.
    EXPECT_EQ(e->field(0).type(), FieldType::Integer);
}

TEST_F(Query, FailuresCarrySQLiteTextAndOnlyOneSelectRuns) {
    struct Case {
        const char* sql;
        const char* textPart;
    };
    const Case cases[] = {
        {"select * from NOPE", "no such table: NOPE"},
        {"select * fro VCB1", "syntax error"},
        {"delete from VCB1", "只能执行查询语句"},
        {"select 1; delete from VCB1", "只能执行一条查询语句"},
        {"attach database '/tmp/ks_memquery.db' as x", "not authorized"},
        {"select fts3_tokenizer('simple')", "not authorized"},
        {"select load_extension('/nonexistent/lib')", "not authorized"},
        {"pragma writable_schema = 1", "not authorized"},
        {"  ", "查询语句为空"},
    };
    for (const auto& c : cases) {
        try {
            q.exec(c.sql);
            ADD_FAILURE() << "no error for: " << c.sql;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.textPart), std::string::npos) << c.sql << " -> " << e.what();
        }
    }
    // None of the refused statements changed the table: it still holds its four rows.
    EXPECT_EQ(cards.recordCount(), 4);

    // A result loads into a given table, replacing what it held; an unregistered
    // name is no longer known.
    MemTable into;
    into.addField("Old", FieldType::String);
    // execInto replaces into's fields (the "Old" field goes) and rows with the result's.
    q.execInto("select VCB04 from VCB1 where VCB01 = 2", into);
    EXPECT_EQ(into.fieldCount(), 1u);
    EXPECT_EQ(into.fieldByName("VCB04").asString(), "C2");
    // Unregistering with a lower-case name removes VCB1, so table names match without regard to
    // case.
    q.unregisterTable("vcb1");
    EXPECT_THROW(q.exec("select * from VCB1"), Error);
}

TEST_F(Query, RunawayQueriesStopAtTheRowAndTimeLimits) {
    // Limits of 1000 rows and 200 milliseconds.
    q.setLimits(1000, std::chrono::milliseconds(200));
    // A recursive CTE with no end condition counts forever.
    const std::string counting = "with recursive c(x) as (select 1 union all select x + 1 from c) ";
    try {
        // Returning rows trips the row limit. count(*) returns one row, so it can only be stopped
        // by the time limit.
        q.exec(counting + "select x from c");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("1000 行"), std::string::npos) << e.what();
    }
    try {
        q.exec(counting + "select count(*) from c");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("200 毫秒"), std::string::npos) << e.what();
    }
    // A result of exactly 1000 rows is allowed, so only rows beyond the limit are refused.
    EXPECT_EQ(q.exec(counting + "select x from c limit 1000")->recordCount(), 1000);
}

}  // namespace
}  // namespace ks
