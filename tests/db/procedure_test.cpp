#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "db/connection.h"
#include "db/pg_session.h"
#include "db/procedure.h"
#include "db/query.h"
#include "db_fixture.h"

namespace ks {
namespace {

using testing::EngineFixture;

// Registers procedures for one test and removes them afterwards.
class ProcedureTest : public EngineFixture {
protected:
    void add(const std::string& name, Procedure p) {
        ProcedureRegistry::instance().add(name, std::move(p));
        names_.push_back(name);
    }
    void TearDown() override {
        for (const auto& n : names_) ProcedureRegistry::instance().remove(n);
        EngineFixture::TearDown();
    }
    std::vector<std::string> names_;
};

INSTANTIATE_TEST_SUITE_P(Engines, ProcedureTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         testing::engineName);

TEST_P(ProcedureTest, DispatchBindsInputsAndReturnsOutputs) {
    std::vector<ProcedureArg> seen;
    bool inTransaction = false;
    add("Test_Save", [&](ProcedureCall& c) {
        seen = c.args();
        inTransaction = c.connection().inTransaction();
        c.connection().exec("insert into T (ID, Name) values (?, ?)", {c.arg("ID"), c.arg("xml")});
        c.setOutput("ID", Value(c.arg("ID").asInt() + 100));
        c.setOutput("Msg", Value("saved"));
        c.setOutput("Xml", Value("ignored: not an output"));
    });
    Query q(&conn);
    q.setSql("Exec Test_Save :Xml , :ID out , :Msg out");
    EXPECT_EQ(q.paramByName("ID").direction(), ParamDirection::InputOutput);
    EXPECT_EQ(q.paramByName("Xml").direction(), ParamDirection::Input);
    q.paramByName("Xml").setAsWideString("<Root/>");
    q.paramByName("ID").setAsInteger(5);
    q.execSql();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "Xml");
    EXPECT_EQ(seen[0].value, Value("<Root/>"));
    EXPECT_FALSE(seen[0].output);
    EXPECT_TRUE(seen[1].output);
    EXPECT_TRUE(seen[2].value.isNull());
    EXPECT_TRUE(inTransaction);
    EXPECT_FALSE(conn.inTransaction());

    EXPECT_EQ(q.paramByName("ID").value(), Value(105));
    EXPECT_EQ(q.paramByName("Msg").asString(), "saved");
    EXPECT_EQ(q.paramByName("Xml").asString(), "<Root/>");
    EXPECT_EQ(conn.scalar("select Name from T where ID = 5").asString(), "<Root/>");
}

// Output values come back in the type the caller declared for the parameter,
// whatever the procedure (or server) hands back; one that does not convert is
// kept as it came.
TEST_P(ProcedureTest, OutputsComeBackInTheirDeclaredType) {
    add("Test_Out", [](ProcedureCall& c) {
        c.setOutput("N", Value("105"));
        c.setOutput("M", Value("12.5"));
        c.setOutput("D", Value("2024-03-15 10:20:30"));
        c.setOutput("Bad", Value("abc"));
    });
    Query q(&conn);
    q.setSql("Exec Test_Out :N out , :M out , :D out , :Bad out");
    q.paramByName("N").setAsInteger(0);
    q.paramByName("M").setAsCurrency(Currency());
    q.paramByName("D").setAsDateTime(DateTime::fromDate(2000, 1, 1));
    q.paramByName("Bad").setAsInteger(0);
    q.execSql();
    EXPECT_EQ(q.paramByName("N").value(), Value(105));
    EXPECT_EQ(q.paramByName("M").value(), Value(Currency::fromRaw(125000)));
    EXPECT_EQ(q.paramByName("D").value(), Value(DateTime::parse("2024-03-15 10:20:30")));
    EXPECT_EQ(q.paramByName("Bad").value(), Value("abc"));
}

TEST_P(ProcedureTest, ArgumentsByPositionLiteralsAndResultRows) {
    add("Test_List", [](ProcedureCall& c) {
        EXPECT_EQ(c.argAt(0), Value(2));
        EXPECT_EQ(c.argAt(1), Value("a'b"));
        EXPECT_EQ(c.argOr("Missing", Value(7)), Value(7));
        RowSet r;
        r.fields = {FieldDef("N", FieldType::Integer)};
        for (long long i = 0; i < c.argAt(0).asInt(); ++i) r.rows.push_back({Value(i)});
        c.setResult(std::move(r));
    });
    Query q(&conn, false);
    q.setSql("exec test_list 2, 'a''b'");
    q.open();
    EXPECT_EQ(q.fields().at(0).name, "N");
    EXPECT_EQ(q.field(0), Value(0));
    q.next();
    EXPECT_EQ(q.field(0), Value(1));
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_P(ProcedureTest, RefusalRollsBackAndKeepsTheMessage) {
    add("Test_Refuse", [](ProcedureCall& c) {
        c.connection().exec("insert into T (ID) values (1)");
        throw Error("余额不足，不能退费!");
    });
    Query q(&conn);
    q.setSql("Exec Test_Refuse :A");
    q.paramByName("A").setAsInteger(1);
    try {
        q.execSql();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "余额不足，不能退费!");
        EXPECT_EQ(e.number(), kDbErrCommand);
        EXPECT_EQ(e.source(), onServer() ? pg::kErrSource : kDbErrSource);
    }
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(count(), 0);

    // Inside the caller's transaction only the procedure's own work is undone.
    conn.beginTrans();
    conn.exec("insert into T (ID) values (2)");
    EXPECT_THROW(q.execSql(), DbError);
    EXPECT_TRUE(conn.inTransaction());
    conn.commitTrans();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(conn.scalar("select ID from T").asInt(), 2);
}

TEST_P(ProcedureTest, MissingArgumentsAndUnknownProceduresFailLikeAServer) {
    add("Test_Needs", [](ProcedureCall& c) { (void)c.arg("VBU01"); });
    Query q(&conn);
    q.setSql("Exec Test_Needs :Other");
    try {
        q.execSql();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "过程或函数 'Test_Needs' 需要参数 '@VBU01'，但未提供该参数。");
    }
    q.setSql("Exec Nope_Proc :A , :B out");
    try {
        q.execSql();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "找不到存储过程 'Nope_Proc'.");
        EXPECT_EQ(e.number(), kDbErrCommand);
    }
    // A call whose token has no parameter (no parameter parsing) names it.
    Query raw(&conn, false);
    raw.setSql("Exec Test_Needs :VBU01");
    try {
        raw.execSql();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(e.description().find("VBU01"), std::string::npos);
    }
    EXPECT_FALSE(conn.inTransaction());
}

TEST_P(ProcedureTest, WritingProceduresFailOnTheReplica) {
    add("Test_Write", [](ProcedureCall& c) { c.connection().exec("insert into T (ID) values (1)"); });
    Connection replica(replicaString());
    replica.open();
    Query q(&replica, false);
    q.setSql("Exec Test_Write");
    EXPECT_THROW(q.execSql(), DbError);
    EXPECT_FALSE(replica.inTransaction());
    EXPECT_EQ(count(), 0);
}

// A file another process holds for writing longer than the busy timeout: the
// call is refused with a plain text before anything of it ran, and goes through
// once the file is free.
// (SQLite only: a server locks rows, not the database.)
class SqliteProcedureTest : public ProcedureTest {};
INSTANTIATE_TEST_SUITE_P(Engines, SqliteProcedureTest, ::testing::Values(Engine::SQLite), testing::engineName);

TEST_P(SqliteProcedureTest, AFileLockedTooLongRefusesTheCallWithNothingWritten) {
    add("Test_Write", [](ProcedureCall& c) { c.connection().exec("insert into T (ID) values (1)"); });
    Connection other(connectionString_ + ";Busy Timeout=50");
    other.open();
    conn.beginTrans();
    conn.exec("insert into T (ID) values (7)");  // holds the write lock
    try {
        other.execute("Exec Test_Write", nullptr, false);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "数据库正被其他工作站的操作占用，等待超时，本次操作没有保存任何内容，请稍后再试。");
        EXPECT_EQ(e.number(), kDbErrCommand);
    }
    EXPECT_FALSE(other.inTransaction());
    conn.rollbackTrans();
    other.execute("Exec Test_Write", nullptr, false);
    EXPECT_EQ(count(), 1);
}

// The argument readers: one rule for blanks and spaces, and a refusal naming the
// argument for a value of the wrong kind.
TEST(ProcedureCallReaders, BlanksSpacesAndWrongKinds) {
    Connection none;
    auto call = [&](Value v) { return ProcedureCall(none, "P", {ProcedureArg{"A", std::move(v), false}}); };
    struct Case {
        Value value;
        long long asInt;
        std::string asText;
        std::int64_t moneyRaw;
        std::string date;  // "" : none
    } cases[] = {
        {Value(), 0, "", 0, ""},
        {Value(""), 0, "", 0, ""},
        {Value("   "), 0, "", 0, ""},
        {Value(" 42 "), 42, "42", 420000, ""},
        {Value(7LL), 7, "7", 70000, ""},
        {Value(" 2024-03-15 10:20:30:000"), -1, "2024-03-15 10:20:30:000", -1, "2024-03-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asText);
        ProcedureCall p = call(c.value);
        if (c.asInt >= 0) {
            EXPECT_EQ(p.intArg("a"), c.asInt);
        }
        EXPECT_EQ(p.textArg("A"), c.asText);
        if (c.moneyRaw >= 0) {
            EXPECT_EQ(p.moneyArg("A").raw(), c.moneyRaw);
        }
        if (!c.date.empty()) {
            ASSERT_TRUE(p.dateArg("A").has_value());
            EXPECT_EQ(p.dateArg("A")->toDateText(), c.date);
        } else if (c.asText.empty()) {
            EXPECT_FALSE(p.dateArg("A").has_value());
        }
    }
    for (const char* bad : {"x", "1x", "2.5"}) {
        try {
            call(Value(bad)).intArg("A");
            ADD_FAILURE() << "read as an integer: " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("参数 @A 格式错误：") + bad);
        }
    }
    EXPECT_THROW(call(Value(2.5)).intArg("A"), Error);
    EXPECT_THROW(call(Value("abc")).moneyArg("A"), Error);
    EXPECT_THROW(call(Value("2024-13-45")).dateArg("A"), Error);
    // A missing argument fails like arg().
    EXPECT_THROW(call(Value(1LL)).intArg("B"), Error);
}

TEST(ProcedureCallReaders, XmlDocumentsRefuseBlankOrBrokenText) {
    Connection none;
    pugi::xml_document doc;
    ProcedureCall good(none, "P", {ProcedureArg{"Xml", Value(" <Root><A Ie=\"1\"/></Root>"), false}});
    good.xmlArg("Xml", doc, "坏文档");
    EXPECT_STREQ(doc.child("Root").child("A").attribute("Ie").value(), "1");
    for (Value bad : {Value(), Value("  "), Value("<Root>")}) {
        ProcedureCall p(none, "P", {ProcedureArg{"Xml", bad, false}});
        try {
            p.xmlArg("Xml", doc, "坏文档");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "坏文档");
        }
    }
}

}  // namespace
}  // namespace ks
