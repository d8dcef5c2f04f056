/*
 * Checks the SQL text helpers of ks::sql against fixed inputs. parseParameters turns colon-named
 * tokens into numbered ?N placeholders and lists each distinct name with its output flag.
 * parseExec splits an Exec call into a procedure and its arguments, or throws ks::Error when the
 * call is malformed. isConditionalRollback recognises one guarded rollback statement.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "db/sql_text.h"

namespace ks::sql {
namespace {

// One parseParameters case: the input, the exact rewritten text, and the expected parameters in
// order of first appearance, each as name and output flag.
struct ParamCase {
    const char* sql;
    const char* text;                      // after rewriting
    std::vector<std::pair<std::string, bool>> params;  // name, output
};

TEST(ParseParameters, TokensBecomeNumberedPlaceholders) {
    // Numbers follow first appearance, so :A becomes ?1 and :b ?2. A repeated name in any case
    // reuses its number and keeps the spelling first seen.
    const ParamCase cases[] = {
        {"select * from T where A = :A and B = :b", "select * from T where A = ?1 and B = ?2", {{"A", false}, {"b", false}}},
        {"Exec P :Xml , :ID out", "Exec P ?1 , ?2 out", {{"Xml", false}, {"ID", true}}},
        {"Exec P :Xml , :ID OUTPUT", "Exec P ?1 , ?2 OUTPUT", {{"Xml", false}, {"ID", true}}},
        // one parameter however often and in whatever case it is written
        {"select :Id, :ID, :id", "select ?1, ?1, ?1", {{"Id", false}}},
        // literals, quoted names and comments keep their colons
        {"select ':a', \"b:c\", [d:e] -- :f\n, /* :g */ :h", "select ':a', \"b:c\", [d:e] -- :f\n, /* :g */ ?1", {{"h", false}}},
        {"select 'it''s :x', :y", "select 'it''s :x', ?1", {{"y", false}}},
        // "::" is an escaped colon
        {"select a::b, :c", "select a:b, ?1", {{"c", false}}},
        // a word merely starting with "out" does not mark the parameter
        {"select :a outer_col", "select ?1 outer_col", {{"a", false}}},
        {"select ':", "select ':", {}},
        {"Exec 病人 :名称", "Exec 病人 ?1", {{"名称", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ParsedSql p = parseParameters(c.sql);
        EXPECT_EQ(p.text, c.text);
        // ASSERT, not EXPECT: if the counts differed, the indexing below would read past the end.
        ASSERT_EQ(p.params.size(), c.params.size());
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(p.params[i].name, c.params[i].first);
            EXPECT_EQ(p.params[i].output, c.params[i].second);
        }
    }
}

TEST(ParseExec, ReadsTheCallShapesTheModuleSends) {
    // Argument order is kept. Only the two arguments followed by out are flagged, not :PayBills
    // after them.
    auto call = parseExec("Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->procedure, "Customer_VBU1_Charge");
    ASSERT_EQ(call->args.size(), 8u);
    EXPECT_EQ(call->args[4].name, "State");
    EXPECT_TRUE(call->args[5].output);
    EXPECT_TRUE(call->args[6].output);
    EXPECT_FALSE(call->args[7].output);

    // Blanks, CRLF, tab, lower case, the dbo. prefix, brackets, a semicolon and a trailing comment
    // are all accepted. The name comes back bare.
    call = parseExec("  exec\r\n\tdbo.[SavedOneUserParameters] :ProductID, :ProgramID,:ParamNo ; -- note\n");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->procedure, "SavedOneUserParameters");
    ASSERT_EQ(call->args.size(), 3u);
    EXPECT_EQ(call->args[2].name, "ParamNo");

    call = parseExec("Exec KSInterface_MemberEvents_Before :VBU01 , :Xml , :State , :DoStyle out , :MsgInfo out ");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->args[4].output);

    // Whole numbers come back as ints and 2.5 as a Currency. '' collapses to one quote, the N
    // prefix is dropped and NULL is null.
    call = parseExec("EXECUTE P 12, -3, 2.5, 'it''s', N'名', NULL --UseSlave");
    ASSERT_TRUE(call);
    ASSERT_EQ(call->args.size(), 6u);
    EXPECT_EQ(call->args[0].literal, Value(12));
    EXPECT_EQ(call->args[1].literal, Value(-3));
    EXPECT_EQ(call->args[2].literal, Value(Currency::parse("2.5")));
    EXPECT_EQ(call->args[3].literal, Value("it's"));
    EXPECT_EQ(call->args[4].literal, Value("名"));
    EXPECT_TRUE(call->args[5].literal.isNull());

    call = parseExec("Exec P");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->args.empty());

    // Text that is not a call gives an empty result, while a malformed call throws.
    EXPECT_FALSE(parseExec("select 1"));
    EXPECT_FALSE(parseExec("Executed from t"));  // a different word
    for (const char* bad : {"Exec P :a :b", "Exec P :a,", "Exec P 'x' out", "Exec", "Exec P :a; select 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseExec(bad), ks::Error);
    }
}

TEST(ConditionalRollback, RecognisedInAnySpacingAndCase) {
    for (const char* yes : {"IF @@TRANCOUNT>0 ROLLBACK TRAN", "if @@trancount > 0 rollback", " IF  @@TRANCOUNT>0\r\nROLLBACK TRANSACTION ;",
                            "/* x */ IF @@TRANCOUNT>0 ROLLBACK TRAN -- end"}) {
        EXPECT_TRUE(isConditionalRollback(yes)) << yes;
    }
    for (const char* no : {"ROLLBACK TRAN", "IF @@TRANCOUNT>1 ROLLBACK TRAN", "IF @@TRANCOUNT>0 COMMIT TRAN",
                           "IF @@TRANCOUNT>0 ROLLBACK TRAN; DELETE FROM T"}) {
        EXPECT_FALSE(isConditionalRollback(no)) << no;
    }
}

}  // namespace
}  // namespace ks::sql
