// The drive script language: what it reads and what it refuses, with the line.
#include <gtest/gtest.h>

#include "drive/script.h"

namespace ks::drive {
namespace {

TEST(DriveScript, ReadsStepsWordsQuotesCommentsAndBlocks) {
    const std::string text =
        "\xEF\xBB\xBF# a comment line\n"
        "open 7   # trailing comment\n"
        "\n"
        "set 参数1 = \"a \\\"b\\\" # not a comment\"\n"
        "WHEN Tfrm_SAD1_Update 2\n"
        "  pick SAA04 \"钻石会员\"\n"
        "  ok\n"
        "end\r\n"
        "expect sql \"SELECT 1\" = 1";
    const std::vector<Step> steps = parseScript(text);
    // The four steps are open, set, the when block holding its two inner steps, and expect.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[0].word, "open");
    // source keeps the line without its trailing comment and the spaces before it.
    EXPECT_EQ(steps[0].source, "open 7");
    // Each Token pairs its text with a flag that is true for a quoted word; the \" escapes are
    // resolved inside it.
    EXPECT_EQ(steps[1].args, (std::vector<Token>{{"参数1", false}, {"=", false}, {"a \"b\" # not a comment", true}}));
    EXPECT_EQ(steps[2].word, "when");
    // The number after the form name in a when line is kept as showing.
    EXPECT_EQ(steps[2].showing, 2);
    ASSERT_EQ(steps[2].block.size(), 2u);
    EXPECT_EQ(steps[2].block[0].line, 6);
    EXPECT_EQ(steps[2].block[1].word, "ok");
    EXPECT_EQ(steps[3].line, 9);
    // arg(1) is the second word after the step word, "sql" being arg(0), with its quotes removed.
    EXPECT_EQ(steps[3].arg(1), "SELECT 1");
}

// Every case must throw ScriptError, carry the given line, contain the phrase and begin with "line
// N: ".
TEST(DriveScript, RefusesBadInputNamingTheLine) {
    struct Case {
        std::string text;
        int line;
        std::string says;
    };
    // A when block without "end" is reported at its when line (1), while a bad inner step is
    // reported at its own line (2). A number too large to hold reads as "is not a number", and a
    // screenshot name with path parts is refused.
    const std::vector<Case> cases = {
        {"open 7\nfrobnicate grdList", 2, "unknown step \"frobnicate\""},
        {"open", 1, "missing words"},
        {"open seven", 1, "is not a number"},
        {"open 12 --param", 1, "--param needs a value"},
        {"open 12 --user x", 1, "unknown option"},
        {"click", 1, "missing words"},
        {"click a b", 1, "too many words"},
        {"set row_SAD05 \"10", 1, "unbalanced quote"},
        {"set row_SAD05 ab\"c", 1, "unbalanced quote"},
        {"set row_SAD05 \"a\\q\"", 1, "unknown escape"},
        {"set row_SAD05 x y", 1, "too many words"},
        {"focus grdList 参数1 is 10", 1, "too many words"},
        {"open 7\nset a \xFF\xFE", 2, "not UTF-8"},
        {"when Tfrm_X\n  ok\n", 1, "has no \"end\""},
        {"when Tfrm_X\nend", 2, "empty"},
        {"end", 1, "inside a when block"},
        {"ok", 1, "inside a when block"},
        {"when A\n  when B\n  end\nend", 2, "cannot stand inside"},
        {"when A 0\n ok\nend", 1, "is not 1, 2"},
        {"when A first\n ok\nend", 1, "is not 1, 2"},
        {"expect grdList", 1, "missing words"},
        {"expect grdList is 5", 1, "expect NAME = TEXT"},
        {"expect rows grdList = many", 1, "expect rows GRID = COUNT"},
        {"expect sql \"SELECT 1\"", 1, "expect sql"},
        {"press row_SAA04 first", 1, "is not a number"},
        {"wait -5", 1, "milliseconds"},
        {"simulator Ks.Insurance Result", 1, "missing words"},
        {"simulator Ks.Insurance Result is 3", 1, "too many words"},
        {"device IKSPOSClient 1", 1, "missing words"},
        {"device IKSPOSClient sale \"TransAmount=1\"", 1, "is not a number"},
        {"device IKSPOSClient 1 is \"TransAmount=1\"", 1, "too many words"},
        {"writer place", 1, "missing words"},
        {"writer place \"A\" \"B\"", 1, "writer: use"},
        {"writer fail many \"broken\"", 1, "writer: use"},
        {"writer fail -1 \"broken\"", 1, "writer: use"},
        {"writer burn \"A\"", 1, "writer: use"},
        {"service", 1, "missing words"},
        {"service refunds", 1, "unknown service \"refunds\""},
        {"service refund prepay", 1, "too many words"},
        {"when Tfrm_X\n  service refund\nend", 2, "cannot stand inside"},
        {"press row_SAA04 99999999999999999999", 1, "is not a number"},
        {"open 99999999999999999999", 1, "is not a number"},
        {"screenshot ../../etc/x", 1, "may hold only"},
        {"\"open\" 7", 1, "begins with its word"},
    };
    for (const Case& c : cases) {
        try {
            parseScript(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << " -> " << e.what();
            // rfind from position 0 succeeds only when the message starts with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
        }
    }
}

// A misspelled step word gets an error that lists the known step words, so the user sees the
// choices.
TEST(DriveScript, AnUnknownStepListsTheStepWords) {
    try {
        parseScript("klick Act_Add");
        FAIL();
    } catch (const ScriptError& e) {
        const std::string text = e.what();
        for (const char* word : {"open", "click", "expect", "when", "answer", "pick", "card", "show"})
            EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace ks::drive
