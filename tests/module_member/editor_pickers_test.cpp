// The picker rows of the account editor: each row's pick list, the text it
// searches with and the columns a pick writes, against demo members.
#include <gtest/gtest.h>

#include "module/member/editor_pickers.h"
#include "personal_data_fixture.h"

namespace editor_pickers_test {
using namespace ks::test;
namespace {

using ksc::EditorMode;
namespace er = ksc::editor_rows;

// The fixture supplies FakeEditor, the queued picks, the recorded search texts and list arguments,
// and failure(), which returns a thrown message.
class EditorPickers : public PersonalDataFixture {};

TEST_F(EditorPickers, EachRowWritesThePickedColumns) {
    const auto account = rows("SELECT a.VBU01, p.VAA05 FROM VBU1 a JOIN VAA1 p ON p.VAA01 = a.VAA01"
                              " WHERE a.VBU21 = 1 ORDER BY a.VBU01 LIMIT 1")[0];
    const auto employee = rows("SELECT BCE01, BCE03 FROM BCE1 WHERE BCE09 = 0 ORDER BY BCE01 LIMIT 1")[0];
    struct Case {
        const char* row;
        int list;
        std::string typed;
        std::string searched;                  // the text the list was opened with
        std::vector<long long> params;         // the list's arguments
        PickChoice pick;
        std::vector<std::pair<const char*, std::string>> written;
    };
    // The nation row trims its typed text, so " 族 " is searched as "族". The learned-from row opens
    // its list with no search text even though "网络" was typed. Only the introducer list receives
    // an argument, 1.
    const Case cases[] = {
        {er::kNation, 39, " 族 ", "族", {}, {"ABQ01", ks::Value(3)}, {{"ABQ02", "回族"}}},
        {er::kLearnedFrom, 617, "网络", "", {}, {"BDX01", ks::Value(3)}, {{"BDX02", "网络"}}},
        {er::kRelation, 597, "", "", {}, {"AAZ01", ks::Value(2)}, {{"VAA41", "配偶"}}},
        {er::kWorkUnit, 600, "", "", {}, {"BAQ01", ks::Value(2)}, {{"BAQ01A", "2"}, {"BAQ03A", "城建集团有限公司"}}},
        {er::kSalesman, 6445, "", "", {}, {"BCE01", employee[0]}, {{"VBU11", employee[1].asString()}}},
        {er::kIntroducer, 6447, "", "", {1}, {"VBU01", account[0]},
         {{"VBU01B", account[0].asString()}, {"VBU01BEx", account[1].asString()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ksc::PickListOfRow(c.row), c.list);
        // A fresh editor for each case, so columns written for an earlier row cannot satisfy a
        // later check.
        FakeEditor e(EditorMode::Issue);
        e.editorText = c.typed;
        // One queued pick is consumed by the call below. The call on the cancelled editor finds no
        // pick queued and must return false.
        picks.push_back(c.pick);
        ASSERT_TRUE(ksc::PickForRow(e, c.row));
        EXPECT_EQ(pickSearches.back(), c.searched);
        std::vector<long long> params;
        for (const ks::Value& v : pickParams.back()) params.push_back(v.asInt());
        EXPECT_EQ(params, c.params);
        // A pick can fill more than one column, such as the work unit's id and name, or the
        // introducer's account and patient name.
        for (const auto& [field, value] : c.written) EXPECT_EQ(e.text(field), value) << field;

        // Cancelled: nothing is written.
        FakeEditor cancelled(EditorMode::Issue);
        EXPECT_FALSE(ksc::PickForRow(cancelled, c.row));
        // After a cancel, every column the pick would have written stays empty.
        for (const auto& [field, value] : c.written) EXPECT_EQ(cancelled.text(field), "") << field;
    }
    FakeEditor e(EditorMode::Issue);
    // The name row has no list: its list number is 0, and picking on it fails with a message
    // naming the row.
    EXPECT_EQ(ksc::PickListOfRow(er::kName), 0);
    EXPECT_EQ(failure([&] { ksc::PickForRow(e, er::kName); }), "行[col_VAA05]没有检索列表.");
    // Text containing a line break is refused before any list is opened.
    e.editorText = "王\r\n五";
    EXPECT_EQ(failure([&] { ksc::PickForRow(e, er::kSalesman); }), "检索条件含有无效字符.");
}

// A pick writes into the grid's current row and appends a row only when the grid is empty. Each
// successful pick also requests focus on SAK06.
TEST_F(EditorPickers, IntroducerGridTakesAnEmployeeAndMovesToTheShare) {
    const auto employees = rows("SELECT BCE01, BCE03 FROM BCE1 WHERE BCE09 = 0 ORDER BY BCE01 LIMIT 2");
    ASSERT_EQ(employees.size(), 2u);
    FakeEditor e(EditorMode::Issue);
    ASSERT_TRUE(e.introducers.isEmpty());
    picks.push_back({"BCE01", employees[0][0]});
    ASSERT_TRUE(ksc::PickIntroducerEmployee(e));
    ASSERT_EQ(e.introducers.recordCount(), 1) << "an empty grid gets its row";
    // The pick goes to the introducer grid only; the editor's own columns stay empty.
    EXPECT_EQ(e.text("VAA05"), "") << "the account row is not touched";
    EXPECT_EQ(e.introducers.fieldValue("BCE01").asInt(), employees[0][0].asInt());
    EXPECT_EQ(e.introducers.fieldValue("BCE03").asString(), employees[0][1].asString());
    EXPECT_EQ(e.introducerFocus, std::vector<std::string>{"SAK06"});

    // The current row is changed, not a new one appended.
    picks.push_back({"BCE01", employees[1][0]});
    ASSERT_TRUE(ksc::PickIntroducerEmployee(e));
    EXPECT_EQ(e.introducers.recordCount(), 1);
    EXPECT_EQ(e.introducers.fieldValue("BCE03").asString(), employees[1][1].asString());

    // With no pick queued the call returns false and leaves both the row and the recorded focus
    // moves as they were.
    EXPECT_FALSE(ksc::PickIntroducerEmployee(e));
    EXPECT_EQ(e.introducers.fieldValue("BCE03").asString(), employees[1][1].asString());
    EXPECT_EQ(e.introducerFocus.size(), 2u);
}

}  // namespace
}  // namespace editor_pickers_test
