/*
 * Tests two routines that fill a row document. AppendRows writes each row of a ks::MemTable as an
 * "Ie" element under a section path. AppendOperInfo adds an OperInfo element that carries sign-in
 * details. The RowDocument fixture gives each test an open, empty six-field table and a new
 * document. Its helper xml() prints the root element, and refusal() runs AppendRows expecting a
 * ks::Error and returns that error's message. OperatorElement reads back the attribute names in
 * document order, so the tests also check the order of the attributes.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/data/row_document.h"
#include "module_data/core_dm_fixture.h"

namespace ksc::test {
namespace {

class RowDocument : public CoreDmFixture {
protected:
    void SetUp() override {
        CoreDmFixture::SetUp();
        doc = NewRowDocument();
        // Each test starts with these six fields in this order, so the expected XML lists the
        // attributes in the same order.
        t.addField("ID", ks::FieldType::Integer);
        t.addField("Name", ks::FieldType::String, 20);
        t.addField("Born", ks::FieldType::DateTime);
        t.addField("Amount", ks::FieldType::Currency);
        t.addField("Pic", ks::FieldType::Blob);
        t.addField("Flag", ks::FieldType::Boolean);
        t.open();
    }
    std::string xml() { return RootXml(doc.get()); }
    // The message AppendRows of table under path fails with.
    std::string refusal(ks::MemTable& table, const char* path) {
        // If AppendRows succeeds, the test is marked failed and an empty string comes back, so any
        // later comparison on the message fails as well.
        try {
            AppendRows(table, doc.get(), path);
        } catch (const ks::Error& e) {
            return e.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    ks::ComPtr<ks::IKSXMLDocument> doc;
    ks::MemTable t;
};

TEST_F(RowDocument, RowsAreNumberedAndThePositionIsKept) {
    // Only ID and Name are given, so the other four fields stay null and get no attribute.
    for (int i = 1; i <= 3; ++i) t.appendRow({ks::Value(i), ks::Value("n" + std::to_string(i))});
    t.setRecNo(2);
    // Called with only table, document and path, AppendRows writes attributes, numbers RecordID
    // from 1 and puts the table back on row 2.
    AppendRows(t, doc.get(), "/Root/VBU1");
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(xml(),
              "<Root><VBU1>"
              "<Ie RecordID=\"1\" ID=\"1\" Name=\"n1\"/>"
              "<Ie RecordID=\"2\" ID=\"2\" Name=\"n2\"/>"
              "<Ie RecordID=\"3\" ID=\"3\" Name=\"n3\"/>"
              "</VBU1></Root>");
    // A second table goes into its own section, numbered from 1 again.
    AppendRows(t, doc.get(), "/Root/VCB1", false, true, 0, true, "Ie", {"Name", "Missing"});
    // "Missing" names no field and is skipped without an error, so only Name follows RecordID.
    EXPECT_NE(xml().find("<VCB1><Ie RecordID=\"1\" Name=\"n1\"/>"), std::string::npos) << xml();
}

TEST_F(RowDocument, ValuesByFieldType) {
    // In row 1, Name is null, so it gets no attribute. In row 2, Name is an empty string, so it is
    // written as Name="".
    t.appendRow({ks::Value(0), ks::Value(), ks::Value(ks::DateTime::fromParts({2021, 3, 5, 14, 7, 9, 45})),
                 ks::Value(ks::Currency::parse("12.5")), ks::Value(ks::Bytes{0x0A, 0xFF}), ks::Value(true)});
    t.appendRow({ks::Value(), ks::Value(""), ks::Value(), ks::Value(ks::Currency::parse("0.1")), ks::Value(),
                 ks::Value(false)});
    AppendRows(t, doc.get(), "/Root/Data");
    // In this form a DateTime is written with a colon before the milliseconds (09:045). A blob is
    // written as uppercase hex, and a Boolean as 1 or 0.
    EXPECT_EQ(xml(),
              "<Root><Data>"
              "<Ie RecordID=\"1\" ID=\"0\" Born=\"2021-03-05 14:07:09:045\" Amount=\"12.5\" Pic=\"0AFF\" Flag=\"1\"/>"
              "<Ie RecordID=\"2\" Name=\"\" Amount=\"0.1\" Flag=\"0\"/>"
              "</Data></Root>");

    ks::ComPtr<ks::IKSXMLDocument> elements = NewRowDocument();
    // The row limit counts from the current row, so moving to row 1 makes row 1 the only row
    // written.
    t.first();
    // The last argument false writes each field, RecordID included, as a child element instead of
    // an attribute.
    AppendRows(t, elements.get(), "/Root/Data", false, true, 1, false);
    EXPECT_EQ(RootXml(elements.get()),
              "<Root><Data><Ie><RecordID>1</RecordID><ID>0</ID><Born>2021-03-05 14:07:09:045</Born>"
              "<Amount>12.5</Amount><Pic>0AFF</Pic><Flag>1</Flag></Ie></Data></Root>");
}

TEST_F(RowDocument, RowLimitVisibilityAndFieldChoice) {
    for (int i = 1; i <= 4; ++i) t.appendRow({ks::Value(i), ks::Value("n" + std::to_string(i))});
    t.setRecNo(2);
    // Writing starts at the current row 2, and the limit 2 stops it after ID 3.
    AppendRows(t, doc.get(), "/Root/A", false, true, 2);
    EXPECT_EQ(t.recNo(), 4);  // two rows from the current one, then one on
    // The limit 5 is more than the one row left, so writing ends at the end of the table.
    AppendRows(t, doc.get(), "/Root/B", false, false, 5);
    EXPECT_TRUE(t.eof());
    t.fieldByName("Name").setVisible(false);
    t.first();
    // With the first flag true, the Name field hidden just above is left out of the row.
    AppendRows(t, doc.get(), "/Root/C", true, true, 1);
    EXPECT_EQ(xml(),
              "<Root>"
              "<A><Ie RecordID=\"1\" ID=\"2\" Name=\"n2\"/><Ie RecordID=\"2\" ID=\"3\" Name=\"n3\"/></A>"
              "<B><Ie RecordID=\"1\" ID=\"4\" Name=\"n4\"/></B>"
              "<C><Ie RecordID=\"1\" ID=\"1\"/></C>"
              "</Root>");
}

TEST_F(RowDocument, FailuresNameTheirCause) {
    ks::MemTable closed;
    // An unopened table is refused before anything is added to the document.
    EXPECT_EQ(refusal(closed, "/Root/X"), "源数据集未打开.");
    // The table is open but empty. The path's root is not the document's root element, so the
    // section element cannot be created.
    EXPECT_EQ(refusal(t, "/Other/X"), "创建XML数据集节点失败.");
    ks::MemTable odd;
    // A field name that starts with a digit is not a valid XML name. The message starts with a
    // fixed prefix and names the field.
    odd.addField("1st", ks::FieldType::Integer);
    odd.open();
    odd.appendRow({ks::Value(1)});
    const std::string text = refusal(odd, "/Root/X");
    EXPECT_EQ(text.rfind("XML节点赋值失败.", 0), 0u);
    EXPECT_NE(text.find("1st"), std::string::npos) << text;
    // Even after the failure the table is back on its first row.
    EXPECT_EQ(odd.recNo(), 1);
}

TEST_F(RowDocument, TextsOfEveryCharacterWidthSurviveBothForms) {
    // One-, two-, three- and four-byte characters, markup characters and a tab.
    const std::string name = "a\u00e9\u75c5\U0001F600<&\">\tz";
    t.appendRow({ks::Value(1), ks::Value(name)});
    AppendRows(t, doc.get(), "/Root/Data");
    // In attribute form, <, & and " are escaped and the tab becomes &#09;, while > stays as it is.
    EXPECT_EQ(xml(), "<Root><Data><Ie RecordID=\"1\" ID=\"1\" Name=\"a\u00e9\u75c5\U0001F600&lt;&amp;&quot;>&#09;z\"/>"
                     "</Data></Root>");
    ks::ComPtr<ks::IKSXMLDocument> elements = NewRowDocument();
    AppendRows(t, elements.get(), "/Root/Data", false, true, 0, false);
    // In element text, <, & and > are escaped, while the quote and the tab stay literal.
    EXPECT_EQ(RootXml(elements.get()),
              "<Root><Data><Ie><RecordID>1</RecordID><ID>1</ID><Name>a\u00e9\u75c5\U0001F600&lt;&amp;\"&gt;\tz</Name>"
              "</Ie></Data></Root>");

    // A text XML cannot carry is refused however the name was met before.
    t.appendRow({ks::Value(2), ks::Value(std::string("bell\x07"))});
    // Row 1 writes as before, but row 2 holds the 0x07 control character. The message gives its
    // code in hex.
    const std::string text = refusal(t, "/Root/More");
    EXPECT_EQ(text.rfind("XML节点赋值失败.", 0), 0u);
    EXPECT_NE(text.find("0x07"), std::string::npos) << text;
}

class OperatorElement : public RowDocument {
protected:
    // Reads the names by index from 0 to GetAttributeCount, so the result keeps the element's
    // attribute order.
    std::vector<std::string> names(ks::TKSXMLNode* info) {
        std::int32_t count = 0;
        info->GetAttributeCount(&count);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            ks::KsString n;
            info->GetAttributeName(i, n.put());
            out.push_back(ks::utf16ToUtf8(n.view()));
        }
        return out;
    }
    static std::string attr(ks::TKSXMLNode* info, const char16_t* name) {
        ks::KsString v;
        info->GetAttributeText(name, v.put());
        return ks::utf16ToUtf8(v.view());
    }
    const std::vector<std::string> fourteen{"UserId", "UserCode", "UserName", "UserLoginDate", "HostName",
                                            "HostIp", "HostMac",  "EmpId",    "EmpNo",         "EmpName",
                                            "DeptId", "DeptNo",   "DeptName", "FileVer"};
};

TEST_F(OperatorElement, OfAProxySignInAddsTheProxyPairAndNotTheFlag) {
    ks::host::HostOptions options = defaultOptions();
    options.proxyEmpNo = "0042";
    options.proxyEmpName = "王五";
    // Restarts with a proxy employee number and name. The test first checks that this sign-in sets
    // ProxyLogin to "1".
    restartWith(options);
    ASSERT_EQ(KsApp().GetLoginValue("ProxyLogin"), "1");
    doc = NewRowDocument();
    AppendOperInfo(doc.get());
    ks::ComPtr<ks::TKSXMLNode> info;
    ASSERT_EQ(doc->SelectNode(u"/Root/OperInfo", info.put()), ks::kOk);
    std::vector<std::string> expected = fourteen;
    expected.push_back("ProxyEmpNo");
    expected.push_back("ProxyEmpName");
    EXPECT_EQ(names(info.get()), expected);  // sixteen, ProxyLogin not among them
    EXPECT_EQ(attr(info.get(), u"ProxyEmpNo"), "0042");
    EXPECT_EQ(attr(info.get(), u"ProxyEmpName"), "王五");
    EXPECT_EQ(attr(info.get(), u"EmpNo"), KsApp().GetLoginValue("EmpNo"));  // the signed-in user's own
}

TEST_F(OperatorElement, HasFourteenAttributes) {
    // Under the default sign-in there is no proxy, so the element ends at FileVer.
    AppendOperInfo(doc.get());
    ks::ComPtr<ks::TKSXMLNode> info;
    ASSERT_EQ(doc->SelectNode(u"/Root/OperInfo", info.put()), ks::kOk);
    EXPECT_EQ(names(info.get()), fourteen);
    auto attr = [&](const char16_t* name) { return OperatorElement::attr(info.get(), name); };
    const TUserInfo user = KsApp().GetUserInfo();
    EXPECT_EQ(attr(u"UserId"), std::to_string(user.UserId));
    // The login date is expected in exactly the text form that toDateTimeText gives.
    EXPECT_EQ(attr(u"UserLoginDate"), user.LoginDate.toDateTimeText());
    EXPECT_EQ(attr(u"HostIp"), "10.0.0.8");
    EXPECT_EQ(attr(u"EmpNo"), KsApp().GetLoginValue("EmpNo"));
    EXPECT_EQ(attr(u"FileVer"), TKsApplication::GetVersionText(false));
    EXPECT_EQ(attr(u"FileVer").front(), '0');  // unquoted
}

}  // namespace
}  // namespace ksc::test
