/*
 * Tests ExportGrid, which asks for a target through the file dialog and writes the grid's visible
 * columns in the format picked by the dialog's filter entry. It returns the written path, or an
 * empty string when the dialog is cancelled. The fixture fills a member table and adds four
 * columns with VAA01 hidden. It also turns headers off and the indicator on, so the tests can
 * check both settings come back. exportAs queues a dialog answer before each export, and the tests
 * read each file back and check the request, the wait messages and the errors thrown.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <pugixml.hpp>

#include "module/data/grid_export.h"
#include "picker/member_grid_fixture.h"
#include "picker/xlsx_reader.h"

namespace ksc::test {
namespace {

using ks::FieldType;

// Reads the whole file as raw bytes, so line ends and UTF-8 text are compared unchanged.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GridExport : public MemberGridFixture {
protected:
    void SetUp() override {
        MemberGridFixture::SetUp();
        fillMembers({"VAA35", FieldType::String},
                    {{"张三", ks::Currency::fromRaw(1000000), "13800000001", 1},
                     {"李\"四\",小", ks::Currency::fromRaw(12345), ks::Value(), 2}});
        auto* g = screen.grid;
        g->addColumn("col_VAA05", "姓名", "VAA05");
        g->addColumn("col_VBU14", "余额", "VBU14");
        g->addColumn("col_VAA35", "手机", "VAA35");
        g->addColumn("col_VAA01", "病人ID", "VAA01")->setVisible(false);
        g->setShowHeaders(false);
        g->setShowIndicator(true);
    }

    // Exports through the dialog with the answer path (no extension) and entry.
    std::string exportAs(const std::string& name, int entry) {
        backend.queueFileDialogAnswer((dir / "Export" / name).string(), entry);
        return ExportGrid(*screen.grid, "会员列表");
    }
};

TEST_F(GridExport, EachKindIsWrittenWithItsExtensionAndReadsBack) {
    // Entries run from 1 to 5 in filter order; 1 is the text format.
    const std::string txt = exportAs("a", 1);
    ASSERT_EQ(backend.fileDialogs().size(), 1u);
    const auto& request = backend.fileDialogs()[0].request;
    EXPECT_EQ(request.title, "导出 - 会员列表");
    EXPECT_EQ(request.filter, "文本文件|*.txt|网页|*.html|XML 交换文件|*.xml|Excel 表格|*.xlsx|纯文本文件|*.csv");
    // The dialog opens on entry 4, the Excel format.
    EXPECT_EQ(request.filterIndex, 4);
    EXPECT_EQ(request.fileName, (dir / "Export" / "会员列表").string());
    EXPECT_EQ(txt, (dir / "Export" / "a.txt").string());
    // Text output is tab-separated with CRLF line ends, and headers are written even though the
    // grid hides them. A value containing quotes is wrapped in quotes with each quote doubled.
    // Currency prints with two decimals, so raw 12345 becomes 1.23.
    EXPECT_EQ(readFile(txt), "姓名\t余额\t手机\r\n张三\t100.00\t13800000001\r\n\"李\"\"四\"\",小\"\t1.23\t\r\n");

    const std::string csv = exportAs("b", 5);
    EXPECT_EQ(csv, (dir / "Export" / "b.csv").string());
    EXPECT_EQ(readFile(csv), "姓名,余额,手机\r\n张三,100.00,13800000001\r\n\"李\"\"四\"\",小\",1.23,\r\n");

    const std::string html = readFile(exportAs("c.html", 2));  // an extension already given is kept
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<tr><th>姓名</th><th>余额</th><th>手机</th></tr>"), std::string::npos);
    // A null cell is written as a non-breaking space entity so the cell is not empty.
    EXPECT_NE(html.find("<tr><td>李&quot;四&quot;,小</td><td>1.23</td><td>&nbsp;</td></tr>"), std::string::npos);
    // The hidden column is left out of the export entirely.
    EXPECT_EQ(html.find("病人ID"), std::string::npos);

    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(exportAs("d", 3).c_str()));
    pugi::xml_node grid = xml.child("Grid");
    std::vector<std::string> captions, first;
    for (pugi::xml_node c : grid.child("Columns").children("Column")) captions.push_back(c.attribute("Caption").value());
    for (pugi::xml_node c : grid.child("Rows").child("Row").children("Cell")) first.push_back(c.text().get());
    EXPECT_EQ(captions, (std::vector<std::string>{"姓名", "余额", "手机"}));
    EXPECT_EQ(first, (std::vector<std::string>{"张三", "100.00", "13800000001"}));
    EXPECT_EQ(std::distance(grid.child("Rows").children("Row").begin(), grid.child("Rows").children("Row").end()), 2);

    const std::string xls = exportAs("e", 4);
    EXPECT_EQ(xls, (dir / "Export" / "e.xlsx").string());
    const auto sheet = readXlsxSheet(xls);
    ASSERT_EQ(sheet.size(), 3u);
    ASSERT_EQ(sheet[0].size(), 3u);
    EXPECT_EQ(sheet[0][0].text, "姓名");
    EXPECT_EQ(sheet[0][2].text, "手机");
    EXPECT_EQ(sheet[1][0].text, "张三");
    EXPECT_TRUE(sheet[1][1].number);
    EXPECT_DOUBLE_EQ(sheet[1][1].value, 100.0);
    EXPECT_FALSE(sheet[1][2].number);  // a phone number stays text
    EXPECT_EQ(sheet[1][2].text, "13800000001");
    EXPECT_EQ(sheet[2][0].text, "李\"四\",小");
    // The sheet keeps the full value 1.2345, while the text formats show 1.23.
    EXPECT_DOUBLE_EQ(sheet[2][1].value, 1.2345);

    // The grid's own settings come back, and the wait message came and went each time.
    EXPECT_FALSE(screen.grid->showHeaders());
    EXPECT_TRUE(screen.grid->showIndicator());
    // Five exports, each with two wait events, give ten; the first pair is action 1 and then
    // action 2.
    ASSERT_EQ(ui->waits.size(), 10u);
    EXPECT_EQ(ui->waits[0].action, 1);
    EXPECT_EQ(ui->waits[0].text, "正在导出,请稍候...");
    EXPECT_EQ(ui->waits[1].action, 2);
}

TEST_F(GridExport, CancelWrongEntriesAndAnUnusableFolderAreHandled) {
    // An empty path answers the dialog as cancelled, so nothing is written and the result is
    // empty.
    backend.queueFileDialogAnswer("", 4);
    EXPECT_EQ(ExportGrid(*screen.grid, "会员列表"), "");
    try {
        // Entry 6 is past the five filter entries, so the export throws.
        exportAs("f", 6);
        FAIL() << "no error";
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "导出文件类型错误.");
    }
    // Refused before anything was written: no wait message was shown.
    EXPECT_TRUE(ui->waits.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Export" / "f"));

    std::filesystem::remove_all(dir / "Export");
    // A plain file named Export sits where the folder must go, so the folder cannot be used.
    std::ofstream(dir / "Export") << "a file in the way";
    try {
        exportAs("g", 1);
        FAIL() << "no error";
    } catch (const ks::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "访问 [" + (dir / "Export").string() + "] 文件夹失败.\r\n该文件夹只读或无权限操作.");
    }
}

}  // namespace
}  // namespace ksc::test
