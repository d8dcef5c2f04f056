/*
 * Tests the text helpers: hex encoding, SQL literal quoting, conversion between UTF-8 and UTF-16,
 * GBK conversion, splitting, trimming, character counts, ASCII case folding and URL component
 * encoding. The codec tests put a Lead prefix before each case so the case starts at every offset
 * of the runs the converters process at once. They also check that each error gives the position
 * and the bytes or unit at fault, and that output buffers stay unchanged on failure.
 */
#include <gtest/gtest.h>

#include "base/hex.h"
#include "base/sql_text.h"
#include "base/text_codec.h"
#include "expect_error.h"

using ks::test::expectErrorNaming;

namespace {

TEST(Hex, RoundTripsBytesInUpperCase) {
    struct Case { std::string bytes; const char* hex; };
    // toHex writes upper-case digits, and the decoders also accept lower-case ones, as the last
    // check shows.
    const Case cases[] = {{"", ""}, {std::string("\x00\xff", 2), "00FF"}, {"\xD6\xD0\xCE\xC4", "D6D0CEC4"},
                          {"O'Brien", "4F27427269656E"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ks::toHex(c.bytes), c.hex);
        EXPECT_EQ(ks::toHex(ks::Bytes(c.bytes.begin(), c.bytes.end())), c.hex);
        EXPECT_EQ(ks::hexToString(c.hex), c.bytes);
        EXPECT_EQ(ks::fromHex(c.hex), ks::Bytes(c.bytes.begin(), c.bytes.end()));
    }
    EXPECT_EQ(ks::hexToString("d6d0cEc4"), "\xD6\xD0\xCE\xC4");
}

TEST(Hex, RefusesMalformedTextNamingIt) {
    // Input must be an even count of hex digits, with no prefix, blanks or other characters, and
    // the error quotes the text.
    for (const char* bad : {"ABC", "GG", "0x12", " 12", "12 ", "1-", "中文"}) {
        expectErrorNaming([&] { ks::fromHex(bad); }, {std::string("'") + bad + "'"}, bad);
        EXPECT_THROW(ks::hexToString(bad), ks::Error) << bad;
    }
}

TEST(SqlText, QuotesLiterals) {
    struct Case { const char* text; const char* quoted; };
    // quoteSql wraps the text in single quotes and doubles each quote inside, so no embedded quote
    // can end the literal early.
    const Case cases[] = {{"O'Brien", "'O''Brien'"}, {"", "''"}, {"''", "''''''"},
                          {"中文'", "'中文'''"},       {"a';DROP TABLE VBU1;--", "'a'';DROP TABLE VBU1;--'"}};
    for (const Case& c : cases) EXPECT_EQ(ks::quoteSql(c.text), c.quoted) << c.text;
    ks::DateTime d = ks::DateTime::parse("2021-03-05 14:07:09");
    // Dates are quoted in the same text forms that DateTime writes.
    EXPECT_EQ(ks::quoteSqlDate(d), "'2021-03-05'");
    EXPECT_EQ(ks::quoteSqlDateTime(d), "'2021-03-05 14:07:09'");
}

TEST(TextCodec, Utf16RoundTrip) {
    struct Case { const char* utf8; std::u16string utf16; };
    const Case cases[] = {{"", u""}, {"abc", u"abc"}, {"会员卡", u"会员卡"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
                          {"\xC2\xA9\xE2\x82\xAC", u"\u00A9\u20AC"}, {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ks::utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(ks::utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
    // A code point above U+FFFF takes a surrogate pair, which is two UTF-16 units.
    EXPECT_EQ(ks::utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(TextCodec, RefusesBrokenUnicode) {
    struct Case { const char* utf8; const char* bytes; };
    // Each malformed UTF-8 input must fail validation and be refused by both converters, with the
    // error quoting the offending bytes in hex.
    const Case cases[] = {{"ok\xFF", "FF"},           {"\xC0\xAF", "C0AF"},     {"\xED\xA0\x80", "EDA080"},
                          {"x\xE4\xB8", "E4B8"},      {"\xF4\x90\x80\x80", "F4908080"}, {"\x80", "80"},
                          {"\xE0\x80\x80", "E08080"}, {"\xF8\x88\x80\x80", "F8888080"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(ks::isValidUtf8(c.utf8)) << c.bytes;
        expectErrorNaming([&] { ks::utf8ToUtf16(c.utf8); }, {c.bytes}, c.bytes);
        expectErrorNaming([&] { ks::utf8ToGbk(c.utf8); }, {c.bytes}, c.bytes);
    }
    // The lone surrogates here are a high unit at the end, a low unit at the start, and two high
    // units in a row.
    for (std::u16string bad : {std::u16string(u"a") + char16_t(0xD800), std::u16string(1, char16_t(0xDC00)) + u"b",
                               std::u16string{char16_t(0xD800), char16_t(0xD800)}})
        expectErrorNaming([&] { ks::utf16ToUtf8(bad); }, {"UTF-16"}, "lone surrogate");
    EXPECT_TRUE(ks::isValidUtf8("会员 abc \xF0\x9F\x98\x80"));
}

// Text before the case under test: n units of ASCII, or of ASCII with a
// three-byte character at every fifth unit, so the case starts at every offset of
// the 8- and 16-unit runs the conversions take at once, after either kind of text.
struct Lead {
    std::string utf8;
    std::u16string utf16;
};
// A wide character takes three UTF-8 bytes but one UTF-16 unit, so in mixed mode byte and unit
// offsets differ. For example, n = 5 gives 7 bytes and 5 units.
Lead lead(std::size_t n, bool mixed) {
    Lead l;
    for (std::size_t k = 0; k < n; ++k) {
        const bool wide = mixed && k % 5 == 4;
        l.utf8 += wide ? "\xE4\xBC\x9A" : "a";
        l.utf16 += wide ? u'\u4F1A' : u'a';
    }
    return l;
}

TEST(TextCodec, ConvertsEverySequenceLengthAtEveryOffset) {
    struct Case { const char* utf8; std::u16string utf16; };
    const Case cases[] = {{"~", u"~"},
                          {"\xC2\xA9", u"\u00A9"},
                          {"\xDF\xBF", u"\u07FF"},
                          {"\xE0\xA0\x80", u"\u0800"},
                          {"\xE4\xBC\x9A\xE5\x91\x98", u"\u4F1A\u5458"},
                          {"\xED\x9F\xBF", u"\uD7FF"},
                          {"\xEE\x80\x80", u"\uE000"},
                          {"\xEF\xBF\xBD", u"\uFFFD"},
                          {"\xF0\x90\x80\x80", u"\U00010000"},
                          {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"\U0001F600\U0001F600"},
                          {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}};
    for (bool mixed : {false, true}) {
        // n runs to 34 so each case starts at every offset across more than two 16-unit runs, and
        // the tail then makes conversion carry on past the case.
        for (std::size_t n = 0; n <= 34; ++n) {
            const Lead l = lead(n, mixed);
            for (const Case& c : cases) {
                const std::string utf8 = l.utf8 + c.utf8 + "tail of the text";
                const std::u16string utf16 = l.utf16 + c.utf16 + u"tail of the text";
                const std::string label = std::string(c.utf8) + " after " + std::to_string(n) + (mixed ? " mixed" : "");
                EXPECT_EQ(ks::utf8ToUtf16(utf8), utf16) << label;
                EXPECT_EQ(ks::utf16ToUtf8(utf16), utf8) << label;
                EXPECT_TRUE(ks::isValidUtf8(utf8)) << label;
                // Appending keeps what the buffer held; the text ending right
                // after the case takes the paths for the end of input.
                std::u16string wide = u"\u00E9x";
                // The buffers start non-empty and non-ASCII, so a converter that reset or
                // overwrote them would fail here.
                ks::appendUtf16(wide, l.utf8 + c.utf8);
                EXPECT_EQ(wide, u"\u00E9x" + l.utf16 + c.utf16) << label;
                std::string narrow = "\xC3\xA9x";
                ks::appendUtf8(narrow, l.utf16 + c.utf16);
                EXPECT_EQ(narrow, "\xC3\xA9x" + l.utf8 + c.utf8) << label;
            }
        }
    }
}

TEST(TextCodec, NamesTheBrokenSequenceWhereverItStands) {
    struct Case { const char* utf8; const char* bytes; };
    const Case cases[] = {{"\x80", "80"},           {"\xBF\x41", "BF"},       {"\xC0\xAF", "C0AF"},
                          {"\xC1\xBF", "C1BF"},     {"\xC2\x41", "C241"},     {"\xE0\x9F\xBF", "E09FBF"},
                          {"\xED\xA0\x80", "EDA080"}, {"\xED\xBF\xBF", "EDBFBF"}, {"\xE4\xBC", "E4BC"},
                          {"\xE4\x41\x9A", "E4419A"}, {"\xF0\x8F\xBF\xBF", "F08FBFBF"},
                          {"\xF4\x90\x80\x80", "F4908080"}, {"\xF0\x9F\x98", "F09F98"},
                          {"\xF5\x80\x80\x80", "F5808080"}, {"\xFF", "FF"}};
    for (bool mixed : {false, true}) {
        for (std::size_t n = 0; n <= 34; ++n) {
            const Lead l = lead(n, mixed);
            for (const Case& c : cases) {
                for (const char* tail : {"", "zz"}) {
                    const std::string utf8 = l.utf8 + c.utf8 + tail;
                    const std::string label = std::string(c.bytes) + " after " + std::to_string(n) +
                                              (mixed ? " mixed" : "") + (*tail ? " with tail" : "");
                    EXPECT_FALSE(ks::isValidUtf8(utf8)) << label;
                    // The error gives the byte offset of the sequence, which in mixed mode exceeds
                    // n, followed by its hex bytes. Each tail variant places the broken sequence
                    // both at the end of input and before more text.
                    const std::string at = "第 " + std::to_string(l.utf8.size()) + " 字节处为 " + c.bytes;
                    expectErrorNaming([&] { ks::utf8ToUtf16(utf8); }, {at}, label);
                    std::u16string out = u"kept";
                    EXPECT_THROW(ks::appendUtf16(out, utf8), ks::Error) << label;
                    EXPECT_EQ(out, u"kept") << label;
                    // room holds one UTF-16 unit per input byte, enough for any valid prefix, and
                    // invalidAt must report the same byte offset as the error.
                    std::u16string room(utf8.size(), u'\0');
                    EXPECT_EQ(ks::widenUtf8(utf8, room.data()).invalidAt, l.utf8.size()) << label;
                }
            }
        }
    }
}

TEST(TextCodec, NamesTheLoneSurrogateWhereverItStands) {
    struct Case { std::u16string units; const char* unit; };
    // The unit named is the first unpaired one. DFFF is a low unit with nothing before it. In D83D
    // D83D DE00 the first high unit meets another high one, while the second pairs with DE00.
    const Case cases[] = {{{char16_t(0xD800)}, "D800"},
                          {{char16_t(0xDBFF), u'a'}, "DBFF"},
                          {{char16_t(0xDC00)}, "DC00"},
                          {{char16_t(0xDFFF), char16_t(0xD800)}, "DFFF"},
                          {{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "D83D"}};
    for (bool mixed : {false, true}) {
        for (std::size_t n = 0; n <= 34; ++n) {
            const Lead l = lead(n, mixed);
            for (const Case& c : cases) {
                for (const char16_t* tail : {u"", u"tail of the text"}) {
                    const std::u16string utf16 = l.utf16 + c.units + tail;
                    const std::string label = std::string(c.unit) + " after " + std::to_string(n) +
                                              (mixed ? " mixed" : "") + (*tail ? " with tail" : "");
                    // For UTF-16 the position counts units, so it is n in both modes, since every
                    // lead character is one unit.
                    const std::string at = "第 " + std::to_string(n) + " 个字符为单独的代理项 " + c.unit;
                    expectErrorNaming([&] { ks::utf16ToUtf8(utf16); }, {at}, label);
                    std::string out = "kept";
                    // appendUtf8 must leave "kept" as it was when it throws.
                    EXPECT_THROW(ks::appendUtf8(out, utf16), ks::Error) << label;
                    EXPECT_EQ(out, "kept") << label;
                }
            }
        }
    }
}

TEST(TextCodec, GbkRoundTrip) {
    struct Case { const char* utf8; const char* gbkHex; };
    // Entries with nullptr have no fixed bytes to compare and only check the round trip.
    const Case cases[] = {{"", ""},
                          {"中文", "D6D0CEC4"},
                          {"会员卡充值，金额：12.50元", nullptr},
                          {"abc=1\r\n", "6162633D310D0A"},
                          {"身份证号码校验位错误", nullptr}};
    for (const Case& c : cases) {
        std::string gbk = ks::utf8ToGbk(c.utf8);
        if (c.gbkHex) {
            EXPECT_EQ(ks::toHex(gbk), c.gbkHex) << c.utf8;
        }
        EXPECT_EQ(ks::gbkToUtf8(gbk), c.utf8) << c.utf8;
    }
    // Two bytes per Chinese character, one per ASCII character.
    EXPECT_EQ(ks::utf8ToGbk("会员卡充值，金额：12.50元").size(), 10u * 2 + 5);

    // A character with no GBK form is refused, naming GBK and its UTF-8 bytes. Malformed GBK input
    // is refused too, including a lead byte cut off at the end.
    expectErrorNaming([&] { ks::utf8ToGbk("a\xF0\x9F\x98\x80"); }, {"GBK", "F09F9880"}, "emoji");
    for (const char* bad : {"\xFF\xFF", "ab\x81", "\x81\x20"})
        expectErrorNaming([&] { ks::gbkToUtf8(bad); }, {"GBK"}, ks::toHex(bad));
}

TEST(TextCodec, SplitStepsOverCharacters) {
    struct Case { std::string text; std::string delimiter; std::vector<std::string> parts; };
    // Splitting gives one more part than delimiters found. Empty text gives one empty part, and a
    // trailing delimiter gives an empty last part. An empty delimiter leaves the text whole.
    // Matches start only at character boundaries, and an invalid byte counts as one character, so
    // a ';' right after it is still found.
    const Case cases[] = {
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {""}},
        {"abc", ";", {"abc"}},
        {";", ";", {"", ""}},
        {";;a", ";", {"", "", "a"}},
        {"中;文", ";", {"中", "文"}},
        {"会员，卡，", "，", {"会员", "卡", ""}},
        {"a||b|c", "||", {"a", "b|c"}},
        {"abc", "", {"abc"}},
        // "一" is E4 B8 80: its last byte must not match a delimiter byte 80.
        {"一", "\x80", {"一"}},
        {"\xE4;x", ";", {"\xE4", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ks::splitText(c.text, c.delimiter), c.parts) << c.text;
}

TEST(TextCodec, TrimAndCharacterCounts) {
    EXPECT_EQ(ks::trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(ks::trimLeft("\t a "), "a ");
    EXPECT_EQ(ks::trimRight(" a \r\n"), " a");
    EXPECT_EQ(ks::trim(" \t "), "");
    EXPECT_EQ(ks::trim("　中　"), "　中　");  // ideographic spaces are characters, not blanks
    // utf8Length counts each invalid byte as one character. utf8PrefixBytes gives the byte length
    // of the first n characters, or the whole length when n exceeds the count.
    EXPECT_EQ(ks::utf8Length("中文ab"), 4u);
    EXPECT_EQ(ks::utf8Length("\xFF\xFE"), 2u);
    EXPECT_EQ(ks::utf8PrefixBytes("中文ab", 1), 3u);
    EXPECT_EQ(ks::utf8PrefixBytes("中文ab", 9), 8u);
}

TEST(TextCodec, AsciiCaseInsensitiveCompare) {
    struct Case { const char* a; const char* b; int order; };
    // Only ASCII letters fold. Other bytes compare as unsigned values, so the accented pair
    // differs and a lone high byte sorts after 'a'. A proper prefix sorts first.
    const Case cases[] = {{"VAA01", "vaa01", 0}, {"Vbu14", "VBU14", 0}, {"中文", "中文", 0}, {"", "", 0},
                          {"a", "B", -1},        {"b", "A", 1},         {"ab", "ABC", -1},  {"É", "é", -1},
                          {"abc", "ab", 1},      {"\xE4", "a", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ks::compareIgnoreCase(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(ks::equalsIgnoreCase(c.a, c.b), c.order == 0) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(ks::toUpperAscii("aBc中z"), "ABC中Z");
    EXPECT_EQ(ks::toLowerAscii("AbC中Z"), "abc中z");
}

// Values put into a web address's query string cannot end the value, start
// another parameter or change the address.
TEST(TextCodec, UrlComponentsKeepOnlyUnreservedCharacters) {
    // Only letters, digits and -._~ stay as they are. Every other UTF-8 byte becomes % plus two
    // upper-case hex digits, and a space becomes %20, not '+'.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Az09-._~", "Az09-._~"},
        {"王 五", "%E7%8E%8B%20%E4%BA%94"},
        {"a&bce01=1#x", "a%26bce01%3D1%23x"},
        {"../'\"?%/", "..%2F%27%22%3F%25%2F"},
        {"+\r\n", "%2B%0D%0A"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(ks::urlEncodeComponent(in), out) << in;
}

}  // namespace
