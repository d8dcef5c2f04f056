// The settings procedures, called with the texts and parameters the screens send.
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/keyvalue.h"
#include "db/dialect.h"
#include "db/sql_text.h"
#include "refdb/settings_procedures.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::run;
using test::EngineDb;

// The host's parameter table the settings procedures write (on a server just
// that table: the host's own tables live in its file).
std::string hostTables(Engine engine) {
    // For SQLite the whole host script is returned unchanged and run into the scratch file.
    const std::string all = test::readSourceFile("src/host/host_schema.sql");
    if (engine == Engine::SQLite) return all;
    // Slices from the KsParameter CREATE statement to the first ");" after it. The +2 keeps the
    // ");" itself. Example: a start at 40 and ");" at 200 give a length of 200 + 2 - 40 = 162,
    // ending just after the ";". If the statement is absent, find returns npos and substr throws
    // std::out_of_range.
    const std::size_t from = all.find("CREATE TABLE IF NOT EXISTS KsParameter");
    // The slice goes through db::schemaText for the engine before SetUp runs it as a script.
    return db::schemaText(engine, all.substr(from, all.find(");", from) + 2 - from));
}

class RefdbProcedures : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // ok() is false only for PostgreSQL when no test server is reachable, so SQLite cases
        // always run.
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        conn_ = db_.open();
        // The fixed time is what the tests expect back in ModifiedAt, VDN09 and FHN15. The
        // procedures only see it because the clock is attached to the connection on the next line.
        clock_.set(DateTime::parse("2024-03-15 10:20:30"));
        conn_->setServerClock(&clock_);
        // Host tables go in after createDatabase, so KsParameter exists for SavedOneUserParameters
        // and script 10189.
        conn_->execScript(hostTables(GetParam()));
        // Person 8 is the one the cards and payments name as holder. The card refusals use 77, an
        // id with no row here.
        conn_->exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01) VALUES (8, '李四', '2'), (9, '王五', '1')");
    }

    // Runs a statement as the core data module does: parameters parsed from the
    // text, set by name.
    void exec(const std::string& sql, const std::vector<std::pair<std::string, Value>>& values) {
        // Parameters exist only under the given names and are matched to the text's ":Name" tokens
        // by name. Unlike test::run, false is passed and no rows are read back.
        Parameters params;
        for (const auto& [name, v] : values) params.add(name).setValue(v);
        conn_->execute(sql, &params, false);
    }

    // Builds the document Customer_VDN1_Update reads: one Ie row under VDN1, keyed by VDN01 (0 for
    // a new card, as the issue test shows), holder 8, type SAA04, fee class ABC02, salesman VDN05,
    // and expiry VDN06 with a colon-separated millisecond field. An OperInfo element describes the
    // operator.
    std::string cardDocument(std::int64_t key, const std::string& type, const std::string& feeClass,
                             const std::string& salesman = "刘洋") {
        return "<Root><VDN1><Ie RecordID=\"1\" VDN01=\"" + std::to_string(key) +
               "\" VAA01=\"8\" VAA05=\"李四\" SAA04=\"" + type + "\" ABC02=\"" + feeClass + "\" VDN05=\"" + salesman +
               "\" VDN06=\"9999-12-30 00:00:00:000\"/></VDN1>"
               "<OperInfo UserId=\"1\" UserCode=\"admin\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/></Root>";
    }

    // Runs named query ZD.RbateCard as stored in KSQuery, binding every parameter its text
    // declares to an empty string. The tests expect this call to list the card.
    RowSet discountCards() {
        std::string sql = conn_->scalar("SELECT SQLText FROM KSQuery WHERE Name = 'ZD.RbateCard'").asString();
        Parameters params;
        // Every token parseParameters finds gets "", so no parameter of the stored text is left
        // unbound.
        for (const auto& p : sql::parseParameters(sql).params) params.add(p.name).setAsString("");
        return run(*conn_, sql, &params);
    }

    EngineDb db_{GetParam()};
    FixedClock clock_;
    std::unique_ptr<Connection> conn_;
};

TEST_P(RefdbProcedures, UserParametersAreStoredPerUserAndReadBackByScript10189) {
    const std::string save =
        "Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, :PValue, :PDescrip, "
        ":Privilege, :PDefaultValue";
    // Product 100 and program 116001 stay fixed; user, place number, name and value vary, since
    // those are what the test reads back.
    auto saveOne = [&](int user, int no, const char* name, const char* value) {
        exec(save, {{"ProductID", 100}, {"ProgramID", 116001}, {"ParamNo", no}, {"UserID", user}, {"PName", name},
                    {"PValue", value}, {"PDescrip", "姓名"}, {"Privilege", 0}, {"PDefaultValue", ""}});
    };
    saveOne(1, 101, "col_VAA05", "1;1;1");
    // Same user, product, program and number as the call before. The stored value becomes "0;1;1",
    // as row 0 checks below.
    saveOne(1, 101, "col_VAA05", "0;1;1");  // the same place again replaces it
    saveOne(1, 201, "col_VAA05", "");
    saveOne(2, 101, "col_VAA05", "1;0;1");
    // The script text is formatted with the user id first. User 1 gets two rows, 101 and then 201.
    RowSet mine = run(*conn_, format(scriptText(10189, GetParam()), {1, 100, 116001, 100, 300}));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine.at(0, "ParamNo").asInt(), 101);
    EXPECT_EQ(mine.at(0, "Name").asString(), "col_VAA05");
    EXPECT_EQ(mine.at(0, "Value").asString(), "0;1;1");
    EXPECT_EQ(mine.at(1, "ParamNo").asInt(), 201);
    // User 2's row keeps its own value, so rows are kept per user.
    EXPECT_EQ(run(*conn_, format(scriptText(10189, GetParam()), {2, 100, 116001, 100, 300})).at(0, "Value").asString(), "1;0;1");
    // ModifiedAt reads back as the fixed clock's time in text form.
    EXPECT_EQ(conn_->scalar("SELECT ModifiedAt FROM KsParameter WHERE UserId = 2").asString(), "2024-03-15 10:20:30");
}

TEST_P(RefdbProcedures, DiscountCardsAreIssuedChangedAndVoidedNeverRemoved) {
    // Key 0 issues a card. The procedure answers no key here, so the new key is read from the
    // named query.
    exec("Exec Customer_VDN1_Update :Xml ", {{"Xml", cardDocument(0, "金卡会员", "会员")}});
    RowSet cards = discountCards();
    ASSERT_EQ(cards.size(), 1u);
    const std::int64_t key = cards.at(0, "VDN01").asInt();
    EXPECT_EQ(cards.at(0, "VAA05").asString(), "李四");
    // The expiry comes back as a date; the issue time VDN09 comes from the server clock.
    EXPECT_EQ(cards.at(0, "NVDN10").asString(), "有效");
    EXPECT_EQ(cards.at(0, "VDN06").asDateTime().toDateText(), "9999-12-30");
    EXPECT_EQ(cards.at(0, "VDN09").asDateTime().toDateTimeText(), "2024-03-15 10:20:30");
    EXPECT_EQ(cards.at(0, "BCE03").asString(), "刘洋");

    // The key read back targets the same row: still one card, now with the new type and salesman.
    exec("Exec Customer_VDN1_Update :Xml ", {{"Xml", cardDocument(key, "钻石会员", "VIP会员", "陈静")}});
    cards = discountCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.at(0, "SAA04").asString(), "钻石会员");
    EXPECT_EQ(cards.at(0, "VDN05").asString(), "陈静");

    // Deleting voids the card: the row stays and only its status changes, so the count is still 1.
    exec("Exec Customer_VDN1_Delete :VDN01 ", {{"VDN01", key}});
    cards = discountCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.at(0, "NVDN10").asString(), "作废");
    // A void card is not edited any more.
    try {
        // try/catch is used rather than EXPECT_THROW because the exact message is compared.
        // ADD_FAILURE fires only if no error comes.
        exec("Exec Customer_VDN1_Update :Xml ", {{"Xml", cardDocument(key, "金卡会员", "会员")}});
        ADD_FAILURE() << "a void card was changed";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "折扣卡已作废，不能修改。");
    }
}

TEST_P(RefdbProcedures, DiscountCardRefusalsReachTheCallerAndWriteNothing) {
    // Each pair is a document and the exact message expected: holder 77 unknown, SAA04 missing,
    // ABC02 missing, a non-numeric key, an empty VDN1, and text that is not XML.
    const std::pair<std::string, std::string> refused[] = {
        {"<Root><VDN1><Ie VDN01=\"0\" VAA01=\"77\" SAA04=\"金卡会员\" ABC02=\"会员\"/></VDN1></Root>", "领用人不存在。"},
        {"<Root><VDN1><Ie VDN01=\"0\" VAA01=\"8\" ABC02=\"会员\"/></VDN1></Root>", "请选择类型。"},
        {"<Root><VDN1><Ie VDN01=\"0\" VAA01=\"8\" SAA04=\"金卡会员\"/></VDN1></Root>", "费别不能为空。"},
        {"<Root><VDN1><Ie VDN01=\"x\" VAA01=\"8\" SAA04=\"金卡会员\" ABC02=\"会员\"/></VDN1></Root>",
         "数据格式错误：VDN01=x"},
        {"<Root><VDN1/></Root>", "没有需要保存的折扣卡。"},
        {"not xml <", "折扣卡数据不是有效的XML文档。"},
    };
    for (const auto& [xml, message] : refused) {
        try {
            exec("Exec Customer_VDN1_Update :Xml ", {{"Xml", xml}});
            ADD_FAILURE() << "accepted: " << xml;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // None of the refused documents wrote a row. Deleting a key with no row is refused too.
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM VDN1").asInt(), 0);
    EXPECT_THROW(exec("Exec Customer_VDN1_Delete :VDN01 ", {{"VDN01", 12345}}), DbError);
}

TEST_P(RefdbProcedures, RuleProceduresRefuseWhatDoesNotFitAndWriteNothing) {
    // SAD1 is not assumed empty, so its count is taken first and compared after the refusals.
    const long long applications = conn_->scalar("SELECT COUNT(*) FROM SAD1").asInt();
    const std::string sad1 =
        "Exec Customer_SAD1_Update :SAA01 , :SAB01 , :SAC01 , :SAD05 , :SAD06 , :SAD07 , :SAD01";
    // Member type SAA01, rule type SAB01, rule SAC01 and application key SAD01 vary per case;
    // SAD05 to SAD07 stay fixed. A nonzero key asks for an existing application.
    struct Case {
        Value memberType, ruleType, rule, key;
        std::string message;
    } cases[] = {
        {Value(0), Value(1), Value(1), Value(0), "会员类型不存在。"},  // "不限" is no member type of a rule
        {Value(99), Value(1), Value(1), Value(0), "会员类型不存在。"},
        {Value(1), Value(99), Value(1), Value(0), "会员规则类型不存在。"},
        {Value(1), Value(1), Value(99), Value(0), "会员规则不存在。"},
        {Value(1), Value(1), Value(3), Value(0), "会员规则不属于所选的规则类型。"},
        {Value(1), Value(1), Value(1), Value(12345), "会员规则应用不存在，可能已被删除。"},
        {Value("一"), Value(1), Value(1), Value(0), "参数 @SAA01 格式错误：一"},
    };
    for (const Case& c : cases) {
        try {
            exec(sad1, {{"SAA01", c.memberType}, {"SAB01", c.ruleType}, {"SAC01", c.rule}, {"SAD05", "1"},
                        {"SAD06", "2"}, {"SAD07", ""}, {"SAD01", c.key}});
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM SAD1").asInt(), applications);

    // Refused SAM1 documents: unknown member type 99, account type SAM03 4, business type ACF01 5,
    // an empty SAM1 and blank text.
    const std::pair<std::string, std::string> sam1[] = {
        {"<Root><SAM1><Ie SAA01=\"99\" SAM03=\"0\" ACF01=\"0\"/></SAM1></Root>", "会员类型不存在。"},
        {"<Root><SAM1><Ie SAA01=\"1\" SAM03=\"4\" ACF01=\"0\"/></SAM1></Root>", "账户类型无效。"},
        {"<Root><SAM1><Ie SAA01=\"1\" SAM03=\"0\" ACF01=\"5\"/></SAM1></Root>", "业务类型无效。"},
        {"<Root><SAM1/></Root>", "没有需要保存的会员账户使用范围。"},
        {"  ", "会员账户使用范围数据不是有效的XML文档。"},
    };
    for (const auto& [xml, message] : sam1) {
        try {
            // ":SAM01 out" makes the key an output parameter; it starts at 0.
            exec("Exec Customer_SAM1_Update :XML , :SAM01 out", {{"XML", xml}, {"SAM01", 0}});
            ADD_FAILURE() << "accepted: " << xml;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    for (const char* del : {"Exec Customer_SAD1_Delete :SAD01", "Exec Customer_SAM1_Delete :SAM01"}) {
        // The parameter name is the text after the colon. "Exec Customer_SAD1_Delete :SAD01" gives
        // "SAD01", so one loop covers both procedures with key 12345, which matches no row.
        const std::string key = std::string(del).substr(std::string(del).find(':') + 1);
        EXPECT_THROW(exec(del, {{key, 12345}}), DbError) << del;
    }
}

TEST_P(RefdbProcedures, UserParametersRefuseABlankNameOrPlace) {
    const std::string save =
        "Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, :PValue, :PDescrip, "
        ":Privilege, :PDefaultValue";
    // The blank name is tried three ways: empty, spaces only, and a Value with no content.
    struct Case {
        Value product, paramNo, name;
        std::string message;
    } cases[] = {
        {Value(100), Value(101), Value(""), "参数名称不能为空。"},
        {Value(100), Value(101), Value("   "), "参数名称不能为空。"},
        {Value(100), Value(101), Value(), "参数名称不能为空。"},
        {Value(0), Value(101), Value("col_VAA05"), "参数编号无效(0.116001.101)."},
        {Value(100), Value("x"), Value("col_VAA05"), "参数 @ParamNo 格式错误：x"},
    };
    for (const Case& c : cases) {
        try {
            exec(save, {{"ProductID", c.product}, {"ProgramID", 116001}, {"ParamNo", c.paramNo}, {"UserID", 1},
                        {"PName", c.name}, {"PValue", "1;1;1"}, {"PDescrip", ""}, {"Privilege", 0},
                        {"PDefaultValue", ""}});
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // SetUp writes no parameter rows, so zero shows none of the cases stored anything.
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM KsParameter").asInt(), 0);
}

// An online payment record: written new, changed under its key, refused whole.
TEST_P(RefdbProcedures, OnlinePaymentRecordsAreInsertedOrUpdatedAndAnswerTheirKey) {
    // The key goes both into the document's FHN01 attribute and into the FHN01 in/out parameter.
    // The lambda returns what the procedure wrote back into that parameter.
    auto save = [&](long long key, const std::string& attributes) {
        Parameters params;
        params.add("Xml").setValue(Value("<Root><FHN1><Ie FHN01=\"" + std::to_string(key) + "\" " + attributes +
                                         "/></FHN1><OperInfo UserId=\"1\"/></Root>"));
        params.add("FHN01").setValue(Value(key));
        conn_->execute("Exec Pay_FHN1_Update :Xml , :FHN01 out", &params, false);
        return params.find("FHN01")->value().asInt();
    };
    const std::string paid = "VAA01=\"8\" VAA07=\"0\" VBL01=\"\" ACF01=\"1\" FHN05=\"No820240315\" FHN06=\"WX00000001\""
                             " FHN07=\"1\" FHN08=\"1\" FHN09=\"3\" FHN12=\"微信扫码支付\" FHN14=\"100.5\" FHN20=\"\" FHN21=\"1\"";
    // Both saves use key 0, so each inserts; two distinct positive keys come back.
    const long long first = save(0, paid);
    const long long second = save(0, paid);
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    auto row = [&](long long key) {
        return run(*conn_, "SELECT VAA01, VBL01, FHN05, FHN06, FHN12, FHN14, FHN15, FHN21 FROM FHN1 WHERE FHN01 = " +
                               std::to_string(key));
    };
    RowSet r = row(first);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.at(0, "VAA01").asInt(), 8);
    // The empty VBL01 attribute is stored as NULL.
    EXPECT_TRUE(r.at(0, "VBL01").isNull());
    EXPECT_EQ(r.at(0, "FHN06").asString(), "WX00000001");
    EXPECT_EQ(r.at(0, "FHN14").asCurrency(), Currency::parse("100.5"));
    // FHN15 takes the server clock's time at insert.
    EXPECT_EQ(r.at(0, "FHN15").asDateTime().toDateTimeText(), "2024-03-15 10:20:30");

    // Saving under an existing key updates that row and answers the same key. VBL01, FHN12 and
    // FHN14 change.
    EXPECT_EQ(save(first, "VAA01=\"8\" VBL01=\"12\" FHN05=\"No820240315\" FHN06=\"R1\" FHN07=\"2\" FHN12=\"微信扫码退费\""
                          " FHN14=\"-100.5\" FHN21=\"1\""),
              first);
    r = row(first);
    EXPECT_EQ(r.at(0, "VBL01").asInt(), 12);
    EXPECT_EQ(r.at(0, "FHN12").asString(), "微信扫码退费");
    EXPECT_EQ(r.at(0, "FHN14").asCurrency(), Currency::parse("-100.5"));
    EXPECT_EQ(r.at(0, "FHN15").asDateTime().toDateTimeText(), "2024-03-15 10:20:30") << "the time of payment stays";

    // Refused: a non-numeric VAA01, a comma as decimal mark, an oversized amount, a 33-character
    // FHN05, a 65-character FHN12, a negative key, and a key with no row.
    const std::pair<long long, std::string> refused[] = {
        {0, "VAA01=\"8x\""},
        {0, "FHN14=\"12,5\""},
        {0, "FHN14=\"100000000000\""},
        {0, "FHN05=\"" + std::string(33, '9') + "\""},
        {0, "FHN12=\"" + std::string(65, 'x') + "\""},
        {-1, "VAA01=\"8\""},
        {987654, "VAA01=\"8\""},
    };
    for (const auto& [key, attributes] : refused)
        EXPECT_THROW(save(key, attributes), DbError) << attributes;
    // Only the two inserts remain, so no refused save wrote or changed a row.
    EXPECT_EQ(conn_->scalar("SELECT COUNT(*) FROM FHN1").asInt(), 2);
    // Executing with no Parameters object is expected to throw; any std::exception is accepted.
    EXPECT_THROW(conn_->execute("Exec Pay_FHN1_Update :Xml , :FHN01 out", nullptr, false), std::exception);
}

// Every TEST_P runs once per engine, named SQLite or PostgreSQL by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, RefdbProcedures, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
