// Spell codes from the rime dictionaries installed on the system.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text_codec.h"
#include "host/spell_code.h"
#include "host_fixture.h"

namespace ks::host::test {
namespace {

TEST(SpellCode, InitialsComeFromTheMostFrequentReadingOrTheFullWubiCode) {
    SpellCoder coder("/usr/share/rime-data");
    struct Case {
        int kind;
        const char* text;
        const char* code;
    } cases[] = {
        {1, "张三", "ZS"},
        {1, "长乐", "CL"},        // 长: chang (60%) over zhang
        {1, "会员卡", "HYK"},     // 会: hui over kuai
        {1, "业务", "YW"},        // weighted readings outrank an unweighted variant line
        {1, "王A1-", "WA1-"},     // letters, digits and signs keep themselves
        {1, "", ""},
        {2, "张三", "XD"},
        {2, "我不", "TG"},        // the full code, not the one-letter shortcut (q, i)
        {2, "会员", "WK"},
        {1, "★😀", "★😀"},       // no entry: the character itself, surrogate pairs whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16ToUtf8(coder.code(utf8ToUtf16(c.text), c.kind)), c.code) << c.kind << " " << c.text;
    EXPECT_THROW(coder.code(u"张", 3), Error);
}

TEST(SpellCode, MissingDictionaryIsAnError) {
    SpellCoder coder("/nonexistent");
    EXPECT_THROW(coder.code(u"张", 1), Error);
}

class SpellCodeLibraryTest : public HostFixture {};

TEST_F(SpellCodeLibraryTest, LibraryAnswersKindsOneAndTwoAndRefusesOthers) {
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetSpellCode(u"李四", 1, 0, t); }), "LS");
    EXPECT_EQ(text([&](KsStr* t) { return lib->GetSpellCode(u"李四", 2, 0, t); }), "SL");
    KsString t;
    EXPECT_LT(lib->GetSpellCode(u"李四", 3, 0, t.put()), 0);
    EXPECT_EQ(lastError(lib.get()), "不支持的简码类型(3).");
}

}  // namespace
}  // namespace ks::host::test
