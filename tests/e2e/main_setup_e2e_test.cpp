// Command 9, the module's parameters, from the host's Execute to the host's
// parameter store: the real module shows the dialog on the headless backend, a
// driver acts as the person at it, and the store is read back afterwards.
#include "e2e_fixture.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ks::e2e {
namespace {

// Runs command 9 through the real module: a single driver step stands in for the person at the
// setup dialog, editing its property grid and card-column grid before pressing OK, and after exec
// returns the host's parameter store is read back. Values seen inside the dialog are captured into
// locals, since the dialog is gone when exec returns.
class MainSetupE2e : public ScreensE2e {
protected:
    std::string stored(const std::string& where) {
        const auto r = rows("SELECT Value FROM KsParameter WHERE UserId = 0 AND " + where);
        return r.empty() ? "<none>" : r[0][0].asString();
    }
};

TEST_F(MainSetupE2e, TheDialogSavesTheParametersAndRefusesBadEntries) {
    std::string refusal;
    int cardColumns = 0;
    backend.setDriverSteps("Tfrm_Main_Setup", {[&](ui::Form& f) {
                               auto& grid = f.find<ui::PropertyGrid>("vgrdSetup");
                               // 30 is refused and its error text saved; 10 must then be accepted,
                               // and it is the value stored.
                               EXPECT_FALSE(grid.row("row_116001_16").enterText("30"));
                               refusal = grid.row("row_116001_16").lastError();
                               EXPECT_TRUE(grid.row("row_116001_16").enterText("10"));
                               EXPECT_TRUE(grid.row("row_116001_17").setChecked(true));
                               EXPECT_TRUE(grid.row("row_116001_13").enterText("再次收取工本费"));
                               auto& cards = f.find<ui::DataGrid>("grdCardInfo");
                               cardColumns = cards.recordCount();
                               for (int r = 0; r < cards.recordCount(); ++r) {
                                   // Only the VBU14 row gets col_View 1, which the store shows as
                                   // "VBU14=1" under ParamNo 28 and 29.
                                   if (cards.value(r, "ColName").asString() == "VBU14") {
                                       EXPECT_TRUE(cards.enterValue(r, cards.column("col_View"), Value(1)));
                                   }
                               }
                               click(f, "btnOK");
                           }});
    EXPECT_EQ(exec(9).answer, 1) << host->packageLastError();
    EXPECT_EQ(lastResult("Tfrm_Main_Setup"), ui::mrOk);
    EXPECT_EQ(refusal, "密码长度不能大于24。");
    EXPECT_EQ(cardColumns, 26);
    EXPECT_EQ(stored("SystemNo = 1 AND ProgramNo = 116001 AND ParamNo = 16"), "10");
    EXPECT_EQ(stored("SystemNo = 1 AND ProgramNo = 116001 AND ParamNo = 17"), "1");
    // The text typed for ParamNo 13 is not what is stored: the store holds "1".
    EXPECT_EQ(stored("SystemNo = 1 AND ProgramNo = 116001 AND ParamNo = 13"), "1");
    EXPECT_EQ(stored("SystemNo = 1 AND ProgramNo = 1 AND ParamNo = 28"), "VBU14=1");
    EXPECT_EQ(stored("SystemNo = 1 AND ProgramNo = 1 AND ParamNo = 29"), "VBU14=1");
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace ks::e2e
