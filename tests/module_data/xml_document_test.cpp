/*
 * Tests the host XML document through its COM-style interface. Each test starts from a new
 * document whose only element is Root. ForceNode creates any missing steps of a path below that
 * root. SelectNode finds the first match and also accepts XPath. AddChild appends an element, and
 * nodes read and write typed or text attributes. Several node objects can stand for one element
 * and share its attributes. Invalid names, unprintable characters, foreign parents and nodes of a
 * replaced document are refused, with messages read through GetLastError. Further tests cover long
 * values, input bytes that are not UTF-8, current-path values, LoadXML and SaveTo.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/datetime.h"
#include "base/text_codec.h"
#include "host/xml_document.h"
#include "kestrel/strings.h"

namespace ks {
namespace {

// The interface takes and returns UTF-16. u converts UTF-8 test literals to it, and text converts
// an out string back.
std::u16string u(std::string_view s) { return utf8ToUtf16(s); }

std::string text(KsString& s) { return utf16ToUtf8(s.view()); }

class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc = host::createXmlDocument();
        KsBool done = kFalse;
        // NewDocument reports success both by its result and through done, so both are checked.
        ASSERT_EQ(doc->NewDocument(u"Root", &done), kOk);
        ASSERT_TRUE(fromKsBool(done));
    }
    std::string xml() {
        KsString s;
        EXPECT_EQ(doc->GetXML(s.put()), kOk);
        return text(s);
    }
    std::string docError() {
        KsString s;
        doc->GetLastError(s.put());
        return text(s);
    }
    static std::string nodeError(TKSXMLNode* n) {
        KsString s;
        n->GetLastError(s.put());
        return text(s);
    }
    // Any failure is reported together with the document's last error message.
    ComPtr<TKSXMLNode> force(const char* path) {
        ComPtr<TKSXMLNode> n;
        EXPECT_EQ(doc->ForceNode(u(path).c_str(), n.put()), kOk) << docError();
        return n;
    }
    ComPtr<IKSXMLDocument> doc;
};

// The variant is zero-initialised with only Type set, and the caller fills Int, Float or Str.
KsVariant var(KsVarType t) {
    KsVariant v{};
    v.Type = t;
    return v;
}

TEST_F(XmlDocumentTest, PathsCreateAndFindFirstElementsOfAName) {
    ComPtr<TKSXMLNode> ie = force("/Root/VBU1/Ie");
    ComPtr<TKSXMLNode> second;
    // VBU1 already exists, so the element is reused and the second Ie becomes a sibling of the
    // first.
    ComPtr<TKSXMLNode> section = force("/Root/VBU1");  // existing: not created again
    ASSERT_EQ(doc->AddChild(section.get(), u"Ie", second.put()), kOk);
    ASSERT_EQ(second->SetAttributeText(u"n", u"2"), kOk);
    EXPECT_EQ(xml(), "<Root><VBU1><Ie/><Ie n=\"2\"/></VBU1></Root>");

    ComPtr<TKSXMLNode> found;
    EXPECT_EQ(doc->SelectNode(u"/Root/VBU1/Ie", found.put()), kOk);
    KsBool has = kTrue;
    found->HasAttribute(u"n", &has);
    EXPECT_FALSE(fromKsBool(has));  // the first Ie
    // XPath positions count from 1, so [2] selects the Ie that has the n attribute.
    EXPECT_EQ(doc->SelectNode(u"/Root/VBU1/Ie[2]", found.put()), kOk);  // XPath as well
    found->HasAttribute(u"n", &has);
    EXPECT_TRUE(fromKsBool(has));
    // No match is not an error. The call returns kFalseResult and leaves the out pointer empty.
    EXPECT_EQ(doc->SelectNode(u"/Root/VCB1", found.put()), kFalseResult);
    EXPECT_FALSE(found);
    EXPECT_EQ(section->SelectNode(u"Ie", found.put()), kOk);  // relative to an element
    EXPECT_TRUE(found);

    // ForceNode cannot make a second root element. The result is negative, and the message names
    // the step "Other".
    EXPECT_LT(doc->ForceNode(u"/Other/X", found.put()), 0);
    EXPECT_NE(docError().find("Other"), std::string::npos);
}

TEST_F(XmlDocumentTest, TypedValuesAndTheirTextForms) {
    ComPtr<TKSXMLNode> n = force("/Root/Ie");
    struct Case {
        const char* name;
        KsVariant value;
        const char* expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, KsVariant v, const char* expected) { cases.push_back({name, v, expected}); };
    KsVariant v = var(kVtInt);
    v.Int = -42;
    add("I", v, "-42");
    v = var(kVtFloat);
    v.Float = 12.5;
    add("F", v, "12.5");
    v.Float = 0.1;
    add("G", v, "0.1");
    v = var(kVtCurrency);
    // The currency value is stored scaled by 10000, so 123400 prints as 12.34.
    v.Int = 123400;
    add("C", v, "12.34");
    v = var(kVtBool);
    // The Boolean -1 (true) prints as 1, and 0 prints as 0.
    v.Int = -1;
    add("B", v, "1");
    v.Int = 0;
    add("N", v, "0");
    v = var(kVtDateTime);
    // A DateTime is passed as days in Float and printed with a dot before the milliseconds.
    v.Float = DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45}).toDays();
    add("D", v, "2021-03-05 14:07:09.045");
    // A null variant gives an attribute with empty text.
    add("E", var(kVtNull), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(n->SetAttribute(u(c.name).c_str(), &c.value), kOk) << nodeError(n.get());
        KsString s;
        n->GetAttributeText(u(c.name).c_str(), s.put());
        EXPECT_EQ(text(s), c.expected);
    }
    KsVariant s = var(kVtString);
    KsString owned(u"<\"病人\" & 'x'>");
    // Str only borrows the buffer of owned, which must outlive the call. In the output, <, " and &
    // are escaped, while ' and > are not.
    s.Str = const_cast<char16_t*>(owned.in());
    ASSERT_EQ(n->SetAttribute(u"S", &s), kOk);
    KsString out;
    n->GetXML(out.put());
    EXPECT_NE(text(out).find("S=\"&lt;&quot;病人&quot; &amp; 'x'>\""), std::string::npos) << text(out);
}

TEST_F(XmlDocumentTest, SettingAnAttributeAgainReplacesIt) {
    ComPtr<TKSXMLNode> section = force("/Root/VBU1");
    ComPtr<TKSXMLNode> row;
    ASSERT_EQ(doc->AddChild(section.get(), u"Ie", row.put()), kOk);
    ASSERT_EQ(row->SetAttributeText(u"A", u"1"), kOk);
    ASSERT_EQ(row->SetAttributeText(u"B", u"2"), kOk);
    // Setting A again replaces its value and keeps A in its first place.
    ASSERT_EQ(row->SetAttributeText(u"A", u"3"), kOk);
    // The same element reached another way, then the first object again.
    ComPtr<TKSXMLNode> same;
    ASSERT_EQ(doc->SelectNode(u"/Root/VBU1/Ie", same.put()), kOk);
    ASSERT_EQ(same->SetAttributeText(u"C", u"4"), kOk);
    // Both objects write to one element, so this B replaces the B set through row.
    ASSERT_EQ(same->SetAttributeText(u"B", u"5"), kOk);
    ASSERT_EQ(row->SetAttributeText(u"C", u"6"), kOk);
    ASSERT_EQ(row->SetAttributeText(u"D", u"7"), kOk);
    EXPECT_EQ(xml(), "<Root><VBU1><Ie A=\"3\" B=\"5\" C=\"6\" D=\"7\"/></VBU1></Root>");
}

TEST_F(XmlDocumentTest, RowsBuiltSideBySideKeepOneAttributePerName) {
    ComPtr<TKSXMLNode> section = force("/Root/S");
    ComPtr<TKSXMLNode> first, second;
    ASSERT_EQ(doc->AddChild(section.get(), u"Ie", first.put()), kOk);
    ASSERT_EQ(doc->AddChild(section.get(), u"Ie", second.put()), kOk);
    ASSERT_EQ(first->SetAttributeText(u"A", u"1"), kOk);
    ASSERT_EQ(second->SetAttributeText(u"A", u"2"), kOk);
    ASSERT_EQ(first->SetAttributeText(u"B", u"3"), kOk);
    ASSERT_EQ(first->SetAttributeText(u"A", u"4"), kOk);
    ASSERT_EQ(second->SetAttributeText(u"A", u"5"), kOk);
    // An attribute the document adds itself, then the element object again.
    ASSERT_EQ(doc->SetCurrentPath(u"/Root/S/Ie"), kOk);
    KsVariant v = var(kVtInt);
    v.Int = 6;
    // SetCurrentValue on the path reaches the first Ie. first then replaces that C, so the element
    // holds a single C="7".
    ASSERT_EQ(doc->SetCurrentValue(u"@C", &v), kOk);
    ASSERT_EQ(first->SetAttributeText(u"C", u"7"), kOk);
    EXPECT_EQ(xml(), "<Root><S><Ie A=\"4\" B=\"3\" C=\"7\"/><Ie A=\"5\"/></S></Root>");
}

TEST_F(XmlDocumentTest, ManyDistinctNamesAreCheckedAndReplacedLikeFewOnes) {
    ComPtr<TKSXMLNode> section = force("/Root/S");
    ComPtr<TKSXMLNode> row;
    ASSERT_EQ(doc->AddChild(section.get(), u"Ie", row.put()), kOk);
    std::string expected = "<Root><S><Ie";
    // Each of the 150 names is set twice. The output must show one attribute per name with the
    // second value, in first-set order.
    for (int i = 0; i < 150; ++i) {
        const std::u16string name = u("F" + std::to_string(i));
        ASSERT_EQ(row->SetAttributeText(name.c_str(), u"x"), kOk) << i;
        ASSERT_EQ(row->SetAttributeText(name.c_str(), u(std::to_string(i)).c_str()), kOk) << i;
        expected += " F" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    EXPECT_EQ(xml(), expected + "/></S></Root>");
    // A refused name stays refused, met first or again, with few names or many.
    for (int round = 0; round < 2; ++round) {
        // "9x" starts with a digit and is refused, and the message names it.
        EXPECT_LT(row->SetAttributeText(u"9x", u"1"), 0);
        EXPECT_NE(nodeError(row.get()).find("9x"), std::string::npos);
        ComPtr<TKSXMLNode> child;
        // A space makes "a b" an invalid element name.
        EXPECT_LT(doc->AddChild(row.get(), u"a b", child.put()), 0);
    }
    // A known name with a text XML cannot carry.
    EXPECT_LT(row->SetAttributeText(u"F3", u"a\x1F"), 0);
    EXPECT_NE(nodeError(row.get()).find("0x1F"), std::string::npos);
}

TEST_F(XmlDocumentTest, LongTextsOfEveryCharacterWidthComeBackUnitForUnit) {
    // Values long enough that the printed text is handed over in many pieces,
    // with characters of every width at every byte offset.
    const std::u16string pattern = u"ab\u00e9\u75c5\U0001F600<&>\"\u0800\uFFFD";
    const std::u16string escaped = u"ab\u00e9\u75c5\U0001F600&lt;&amp;>&quot;\u0800\uFFFD";
    ComPtr<TKSXMLNode> section = force("/Root/S");
    std::u16string expected = u"<Root><S>";
    for (int shift = 0; shift < 4; ++shift) {
        // A lead of 0 to 3 x characters moves every character of the pattern to each byte offset
        // modulo 4. The pattern holds characters of one to four UTF-8 bytes, and the emoji is a
        // surrogate pair in UTF-16.
        std::u16string value(static_cast<std::size_t>(shift), u'x'), printed(static_cast<std::size_t>(shift), u'x');
        for (int i = 0; i < 3000; ++i) {
            value += pattern;
            printed += escaped;
        }
        ComPtr<TKSXMLNode> row;
        ASSERT_EQ(doc->AddChild(section.get(), u"Ie", row.put()), kOk);
        ASSERT_EQ(row->SetAttributeText(u"v", value.c_str()), kOk) << nodeError(row.get());
        expected += u"<Ie v=\"" + printed + u"\"/>";
    }
    expected += u"</S></Root>";
    KsString whole;
    ASSERT_EQ(doc->GetXML(whole.put()), kOk);
    EXPECT_TRUE(whole.view() == expected);
    ComPtr<TKSXMLNode> root;
    ASSERT_EQ(doc->GetDocumentElement(root.put()), kOk);
    KsString element;
    ASSERT_EQ(root->GetXML(element.put()), kOk);
    EXPECT_TRUE(element.view() == expected);
    KsString part;
    ASSERT_EQ(section->GetXML(part.put()), kOk);
    // Drops the 6 units of "<Root>" and the 7 units of "</Root>", leaving the section's own
    // <S>...</S>.
    EXPECT_TRUE(part.view() == expected.substr(6, expected.size() - 6 - 7));
}

TEST_F(XmlDocumentTest, AFileOfBytesThatAreNotUtf8StillPrints) {
    auto path = std::filesystem::path(::testing::TempDir()) / "ks_xml_bytes.xml";
    // \xFF is never valid UTF-8, and \xE7\x97 is a three-byte sequence cut short.
    std::ofstream(path, std::ios::binary) << "<A b=\"x\xFFy\"><C>\xE7\x97</C></A>";
    KsBool loaded = kFalse;
    ASSERT_EQ(doc->LoadFromFile(u(path.string()).c_str(), &loaded), kOk);
    // The file is removed before the loaded check, so a failed load still leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(fromKsBool(loaded));
    KsString s;
    ASSERT_EQ(doc->GetXML(s.put()), kOk);
    // The bytes that are not characters are left out, the rest is kept.
    EXPECT_EQ(text(s), "<A b=\"xy\"><C></C></A>");
}

TEST_F(XmlDocumentTest, RefusedValuesExplainThemselves) {
    ComPtr<TKSXMLNode> n = force("/Root/Ie");
    EXPECT_LT(n->SetAttributeText(u"1abc", u"x"), 0);
    EXPECT_NE(nodeError(n.get()).find("1abc"), std::string::npos);
    EXPECT_LT(n->SetAttributeText(u"ok", u"bell\x07"), 0);
    EXPECT_NE(nodeError(n.get()).find("0x07"), std::string::npos);
    // Element text is refused for a control character as well.
    EXPECT_LT(n->SetText(u"\x01"), 0);
    ComPtr<TKSXMLNode> child;
    EXPECT_LT(doc->AddChild(n.get(), u"a b", child.put()), 0);
    EXPECT_FALSE(docError().empty());
    // A node of another document is not a parent here.
    ComPtr<IKSXMLDocument> other = host::createXmlDocument();
    KsBool done;
    other->NewDocument(u"Root", &done);
    // n belongs to doc, so the other document refuses it as a parent, and doc is left unchanged.
    EXPECT_LT(other->AddChild(n.get(), u"x", child.put()), 0);
    EXPECT_EQ(xml(), "<Root><Ie/></Root>");
}

TEST_F(XmlDocumentTest, NodesOfAReplacedDocumentFailInsteadOfDangling) {
    ComPtr<TKSXMLNode> n = force("/Root/Ie");
    KsBool done;
    ASSERT_EQ(doc->NewDocument(u"Other", &done), kOk);
    // NewDocument has replaced the tree, so calls on the old node return an error instead of
    // reaching freed nodes.
    EXPECT_LT(n->SetAttributeText(u"a", u"1"), 0);
    KsString s;
    EXPECT_LT(n->GetXML(s.put()), 0);
    EXPECT_EQ(xml(), "<Other/>");
}

TEST_F(XmlDocumentTest, CurrentPathValuesLoadingAndSaving) {
    ASSERT_EQ(doc->SetCurrentPath(u"/Root/VBU/Ie"), kOk);
    KsVariant v = var(kVtInt);
    v.Int = 7;
    // SetCurrentPath created VBU and Ie. An "@" name sets an attribute on the current element, and
    // a plain name makes a child element with the value as its text.
    ASSERT_EQ(doc->SetCurrentValue(u"@VBU01", &v), kOk);
    ASSERT_EQ(doc->SetCurrentValue(u"Memo", &v), kOk);
    EXPECT_EQ(xml(), "<Root><VBU><Ie VBU01=\"7\"><Memo>7</Memo></Ie></VBU></Root>");
    KsVariant got{};
    ASSERT_EQ(doc->GetCurrentValue(u"@VBU01", &got), kOk);
    // The value comes back as a string variant though it was set as an integer. variantClear frees
    // the string it holds.
    EXPECT_EQ(got.Type, kVtString);
    EXPECT_EQ(utf16ToUtf8(viewString(got.Str)), "7");
    variantClear(got);

    KsBool loaded = kTrue;
    // Malformed input still returns kOk. Failure is shown only by loaded and the document's last
    // error.
    ASSERT_EQ(doc->LoadXML(u"<Root><broken></Root>", &loaded), kOk);
    EXPECT_FALSE(fromKsBool(loaded));
    EXPECT_FALSE(docError().empty());
    EXPECT_NE(xml().find("VBU01"), std::string::npos);  // the old document stays

    ASSERT_EQ(doc->LoadXML(u"<?xml version=\"1.0\"?><A><B x=\"病\"/></A>", &loaded), kOk);
    EXPECT_TRUE(fromKsBool(loaded));
    // GetXML prints no XML declaration, but SaveTo writes one, as the check below shows.
    EXPECT_EQ(xml(), "<A><B x=\"病\"/></A>");

    auto path = std::filesystem::path(::testing::TempDir()) / "ks_xml_save.xml";
    // The path is removed first, so the permissions checked belong to a file that SaveTo created.
    std::filesystem::remove(path);
    KsBool saved = kFalse;
    ASSERT_EQ(doc->SaveTo(u(path.string()).c_str(), &saved), kOk);
    EXPECT_TRUE(fromKsBool(saved));
    // A saved copy of a sent document is its owner's only.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // The saved file must begin with an XML declaration.
    EXPECT_EQ(content.str().rfind("<?xml", 0), 0u);
    EXPECT_NE(content.str().find("x=\"病\""), std::string::npos);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ks
