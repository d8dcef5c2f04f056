/*
 * Tests KeyValueText, a list of name=value lines read from and written to text. Lookups ignore
 * ASCII case and the first matching line wins. Parsing accepts CRLF, LF or CR line ends and skips
 * blank lines. Building appends in insertion order, set replaces the first match, and text() joins
 * entries with CRLF and no trailing break. Typed reads fall back to defaults for missing entries
 * and throw, naming the entry, on bad values.
 */
#include <gtest/gtest.h>

#include "base/keyvalue.h"
#include "expect_error.h"

using ks::Currency;
using ks::KeyValueText;
using ks::test::expectErrorNaming;

namespace {

TEST(KeyValueText, LooksNamesUpIgnoringCaseFirstLineWins) {
    // Only the first '=' splits a line, so Memo's value is "a=b=c". The duplicate vbu01 stays as
    // its own entry, making five in all, but every lookup returns 12 from the first line.
    KeyValueText kv = KeyValueText::parse("VBU01=12\r\nvbu01=99\nMemo=a=b=c\rEmpty=\r\n\r\n中文键=值\r\n");
    struct Case { const char* name; const char* value; };
    const Case cases[] = {{"VBU01", "12"}, {"vbu01", "12"}, {"Vbu01", "12"}, {"MEMO", "a=b=c"},
                          {"empty", ""},   {"中文键", "值"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(kv.contains(c.name)) << c.name;
        EXPECT_EQ(kv.value(c.name), c.value) << c.name;
    }
    EXPECT_FALSE(kv.contains("VBU0"));
    // Names must match in full, trailing blanks included.
    EXPECT_FALSE(kv.contains("VBU01 "));
    EXPECT_EQ(kv.find("missing"), nullptr);
    EXPECT_EQ(kv.value("missing", "dflt"), "dflt");
    EXPECT_EQ(kv.size(), 5u);
}

TEST(KeyValueText, KeepsNamesAndValuesAsWritten) {
    // Nothing is trimmed, so the blanks belong to the name and the value.
    KeyValueText kv = KeyValueText::parse(" A = 1 \r\nB=\t2");
    EXPECT_EQ(kv.value(" A "), " 1 ");
    EXPECT_FALSE(kv.contains("A"));
    EXPECT_EQ(kv.value("B"), "\t2");
    EXPECT_TRUE(KeyValueText::parse("").empty());
    EXPECT_TRUE(KeyValueText::parse("\r\n\n\r").empty());
}

TEST(KeyValueText, RefusesMalformedLinesNamingThem) {
    struct Case { const char* text; const char* line; };
    // A line with no '=', or with an empty name, is refused, and the error quotes the line.
    const Case cases[] = {{"abc", "abc"}, {"=5", "=5"}, {"a=1\r\nno equals here\r\nb=2", "no equals here"}};
    for (const Case& c : cases) expectErrorNaming([&] { KeyValueText::parse(c.text); }, {c.line}, c.text);
}

TEST(KeyValueText, BuildsInInsertionOrder) {
    KeyValueText kv;
    // add never replaces, so the lower-case vbu01 is written out but shadowed in lookups by the
    // earlier VBU01.
    kv.add("VBU01", 12).add("VCB01", std::int64_t{-3}).add("Memo", "x=y").add("vbu01", "shadowed");
    EXPECT_EQ(kv.text(), "VBU01=12\r\nVCB01=-3\r\nMemo=x=y\r\nvbu01=shadowed");
    EXPECT_EQ(kv.intValue("VBU01"), 12);
    kv.set("VBU01", "13").set("New", "n");
    EXPECT_EQ(kv.text(), "VBU01=13\r\nVCB01=-3\r\nMemo=x=y\r\nvbu01=shadowed\r\nNew=n");
    // set matches ignoring case, so "memo" updates the existing Memo entry instead of appending
    // one.
    kv.set("memo", "");
    EXPECT_EQ(kv.value("Memo"), "");

    // Parsing text() back must give the same entries in the same order.
    KeyValueText back = KeyValueText::parse(kv.text());
    ASSERT_EQ(back.size(), kv.size());
    for (std::size_t i = 0; i < kv.size(); ++i) {
        EXPECT_EQ(back.entries()[i].name, kv.entries()[i].name);
        EXPECT_EQ(back.entries()[i].value, kv.entries()[i].value);
    }
    EXPECT_EQ(KeyValueText().text(), "");
}

TEST(KeyValueText, BuilderRefusesWhatWouldBreakTheLines) {
    struct Case { const char* name; const char* value; const char* named; };
    // Names cannot be empty or hold '=' or line breaks, and values cannot hold CR or LF. A refused
    // add leaves the list empty, and a refused set keeps the old value.
    const Case cases[] = {{"", "v", "''"}, {"a=b", "v", "a=b"}, {"a\r\nb", "v", "a\r\nb"},
                          {"Memo", "line1\r\nline2", "line1\r\nline2"}, {"Memo", "x\ny", "Memo"}};
    for (const Case& c : cases) {
        KeyValueText kv;
        expectErrorNaming([&] { kv.add(c.name, c.value); }, {c.named}, c.name);
        EXPECT_TRUE(kv.empty());
    }
    KeyValueText kv = KeyValueText::parse("Memo=ok");
    EXPECT_THROW(kv.set("memo", "a\rb"), ks::Error);
    EXPECT_EQ(kv.value("Memo"), "ok");
}

TEST(KeyValueText, TypedReads) {
    KeyValueText kv = KeyValueText::parse(
        "TransId=42\r\nTransAmountOk=12.34567\r\nBlank= \r\nBad=12abc\r\nNeg=-7\r\nHalf=1.5");
    EXPECT_EQ(kv.intValue("transid"), 42);
    EXPECT_EQ(kv.intValue("Neg"), -7);
    EXPECT_EQ(kv.intValue("Missing", 9), 9);
    // For intValue a blank value counts as missing. currencyValue rounds the fifth decimal, so
    // 12.34567 reads as 12.3457, and a missing entry reads as zero.
    EXPECT_EQ(kv.intValue("Blank", 5), 5);
    EXPECT_EQ(kv.currencyValue("TransAmountOk"), Currency::parse("12.3457"));
    EXPECT_EQ(kv.currencyValue("Missing"), Currency{});
    EXPECT_EQ(kv.currencyValue("Half"), Currency::parse("1.5"));
    expectErrorNaming([&] { kv.intValue("Bad"); }, {"Bad", "12abc"}, "int");
    // intValue refuses decimals, and each error names both the entry and its text.
    expectErrorNaming([&] { kv.intValue("Half"); }, {"Half", "1.5"}, "int of a decimal");
    expectErrorNaming([&] { kv.currencyValue("BAD"); }, {"BAD", "12abc"}, "currency");
}

}  // namespace
