/*
 * Drives the module's data picker against the host's pick-list service, with the pick dialog
 * played by a driver registered for TKsPickListForm. Pick and PickEx pick by typed text, by key
 * value in mode 2, or through the dialog, and the picked row is then read by field name in any
 * case, through the picker or the host's result set and output parameters. Starting and shutting
 * down the application creates and frees the shared picker and print package. Print templates fill
 * a drop-down row and a print package substitutes its values into a template, and the pick lists'
 * caption file is checked against the SQL of each list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/data_picker_service.h"
#include "module/data/data_picker.h"
#include "module/data/print_package.h"
#include "module/frame/ks_application.h"
#include "picker/picker_fixture.h"
#include "refdb/sql_files.h"
#include "ui/property_grid.h"

namespace ksc::test {
namespace {

using ks::Value;

class DataPickerTest : public PickerFixture {
protected:
    // Looks at every form shown so far in the test, so it stays true once the dialog has appeared.
    bool pickedForm() const {
        for (const auto& f : backend.shownForms())
            if (f.className == "TKsPickListForm") return true;
        return false;
    }
    // A reference dynamic_cast throws std::bad_cast if the shown form is of another class.
    static ks::host::TKsPickListForm& pickForm(ks::ui::Form& f) { return dynamic_cast<ks::host::TKsPickListForm&>(f); }

    TKSDataPicker picker;
    GridScreen screen;
};

TEST_F(DataPickerTest, TheDialogSearchesTheTypedTextAndThePickedRowIsReadByName) {
    std::vector<std::string> seen;
    backend.setDriver("TKsPickListForm", [&](ks::ui::Form& form) {
        auto& f = pickForm(form);
        seen.push_back(f.caption());
        seen.push_back(std::to_string(f.rows.recordCount()));
        f.search->setText("消费");  // searches again
        seen.push_back(std::to_string(f.rows.recordCount()));
        seen.push_back(f.grid->columns().size() == 1 ? f.grid->columns()[0]->caption() : "?");
        f.ok->click();
    });
    // Mode 1 with an empty text opens the dialog; "SAB04=类型名称" names the single column it shows
    // with its caption; the list first holds 5 rows and 1 after searching 消费.
    ASSERT_TRUE(picker.PickEx(screen.grid, 6495, "规则类型", Value(), {}, {}, "SAB04=类型名称", 1, ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"规则类型", "5", "1", "类型名称"}));
    EXPECT_EQ(picker.PickedValue("SAB01").asInt(), 2);
    // Field names match in any case: sab04 reads SAB04.
    EXPECT_EQ(picker.PickedValue("sab04").asString(), "消费折扣");
    {
        // The host's picked row answers none for a name it does not hold.
        ks::ComPtr<ks::IKSDataSet> rows;
        ASSERT_EQ(picker.HostPicker()->GetResultSet(rows.put()), ks::kOk);
        ks::ComPtr<ks::IKSField> field;
        // For a name it lacks, the host's row answers kFalseResult and leaves the field empty
        // instead of failing.
        EXPECT_EQ(rows->FieldByName(u"VAA01", field.put()), ks::kFalseResult);
        EXPECT_FALSE(field);
        EXPECT_EQ(rows->FieldByName(u"sab01", field.put()), ks::kOk);
        EXPECT_TRUE(field);
    }
    // The picker's own reader throws ks::Error naming the missing field.
    try {
        picker.GetPickedField("VAA01");
        FAIL() << "no error";
    } catch (const ks::Error& e) {
        EXPECT_STREQ(e.what(), "字段名[VAA01]不存在.");
    }

    // Cancelled: no pick.
    backend.setDriver("TKsPickListForm", [](ks::ui::Form& form) { form.setModalResult(ks::ui::mrCancel); });
    EXPECT_FALSE(picker.Pick(screen.grid, 6495, 1, ""));
    // A cancelled pick also drops the row picked before, so SAB01 is no longer readable.
    EXPECT_THROW(picker.GetPickedField("SAB01"), ks::Error);
}

TEST_F(DataPickerTest, OneMatchKeyValuesAndParametersPickWithoutOrThroughTheDialog) {
    // A typed text with one match picks it at once.
    ASSERT_TRUE(picker.Pick(screen.grid, 6495, 1, "充值"));
    EXPECT_FALSE(pickedForm());
    EXPECT_EQ(picker.PickedValue("SAB04").asString(), "充值赠送");

    // Mode 2 selects by key value.
    ASSERT_TRUE(picker.PickEx(nullptr, 6495, {}, Value(3), {}, {}, {}, 2, ""));
    EXPECT_EQ(picker.PickedValue("SAB04").asString(), "积分规则");
    // A key with no row fails without a dialog either.
    EXPECT_FALSE(picker.PickEx(nullptr, 6495, {}, Value(99), {}, {}, {}, 2, ""));
    EXPECT_FALSE(pickedForm());

    // Input parameters fill the list's placeholders; output parameters name
    // fields and come back with the picked row's values.
    backend.setDriver("TKsPickListForm", [](ks::ui::Form& form) {
        auto& f = pickForm(form);
        // Without a definition the columns are headed by the list's captions,
        // and the dialog opens centred on its owner.
        std::vector<std::string> captions;
        for (const ks::ui::GridColumn* column : f.grid->columns()) captions.push_back(column->caption());
        EXPECT_EQ(captions, (std::vector<std::string>{"编号", "规则", "参数个数", "参数说明", "规则类型"}));
        EXPECT_EQ(f.position(), ks::ui::FormPosition::OwnerFormCenter);
        EXPECT_EQ(f.rows.recordCount(), 2);  // the rules of type 1
        f.grid->setFocusedRecord(1);
        f.grid->dblClickRecord(1);
    });
    // Input parameter 1 selects the rules of type 1 in list 6496; the outputs name SAC07 and
    // SAB01, and after picking the second row they answer 2 and 1.
    ASSERT_TRUE(picker.PickEx(nullptr, 6496, {}, Value(), {Value("SAC07"), Value("SAB01")}, {Value(1)}, {}, 1, ""));
    EXPECT_EQ(picker.PickedValue("SAC01").asInt(), 2);
    ks::ComPtr<ks::IKSParams> out;
    ASSERT_EQ(picker.HostPicker()->GetOutputParams(out.put()), ks::kOk);
    ks::KsVariant v{};
    ASSERT_EQ(out->GetParam(0, &v), ks::kOk);
    EXPECT_EQ(v.Type, ks::kVtInt);
    EXPECT_EQ(v.Int, 2);
    ASSERT_EQ(out->GetParam(1, &v), ks::kOk);
    EXPECT_EQ(v.Int, 1);

    // An unknown list fails with the host's text.
    try {
        // An unknown list number throws ks::Error whose text contains the number.
        picker.Pick(nullptr, 9999, 1, "");
        FAIL() << "no error";
    } catch (const ks::Error& e) {
        EXPECT_NE(std::string(e.what()).find("9999"), std::string::npos) << e.what();
    }
}

TEST_F(DataPickerTest, TheStartEventMakesThePickerAndPrintPackageAndReleaseFreesThem) {
    EXPECT_FALSE(DataPickerExists());
    KsApp().Start();
    ASSERT_TRUE(DataPickerExists());
    EXPECT_TRUE(PrintPackageExists());
    EXPECT_TRUE(DataPicker().Pick(nullptr, 6495, 1, "积分"));
    KsApp().Shutdown();
    EXPECT_FALSE(DataPickerExists());
    EXPECT_FALSE(PrintPackageExists());
    // After shutdown the shared picker is gone and asking for it throws.
    EXPECT_THROW(DataPicker(), ks::Error);
}

TEST_F(DataPickerTest, WithoutAHostPickerTheModuleSaysSoAndPicksNothing) {
    // With no host the picker cannot reach a host picker, so Pick fails and the module shows
    // 公共检索窗口启动失败.
    KsApp().SetHost(nullptr);
    EXPECT_FALSE(picker.Pick(screen.grid, 6495, 1, ""));
    EXPECT_EQ(moduleMessages(), std::vector<std::string>{"公共检索窗口启动失败."});
    EXPECT_EQ(picker.HostPicker(), nullptr);
}

TEST_F(DataPickerTest, PrintTemplatesFillADropDownRowAndThePackagePrintsWithItsValues) {
    auto* vg = screen.create<ks::ui::PropertyGrid>("vgPrint");
    auto* combo = vg->addRow("rowTemplate", "打印模板", ks::ui::EditorKind::DropDownList);
    auto* text = vg->addRow("rowText", "文本", ks::ui::EditorKind::Text);
    int defaultId = -1;
    // Kind 会员充值 has two templates; each item carries the template id, and defaultId takes the
    // default one, 1.
    FillPrintTemplates(*combo, "会员充值", defaultId);
    ASSERT_EQ(combo->editor().items.size(), 2u);
    EXPECT_EQ(combo->editor().items[0].value.asInt(), 1);
    EXPECT_EQ(combo->editor().items[0].text, "会员充值小票");
    EXPECT_EQ(combo->editor().items[1].text, "会员充值小票(A5)");
    EXPECT_EQ(defaultId, 1);

    // The quote is bound as a value, so the kind matches nothing: no items and defaultId 0.
    FillPrintTemplates(*combo, "会员'充值", defaultId);  // quoted, not pasted
    EXPECT_TRUE(combo->editor().items.empty());
    EXPECT_EQ(defaultId, 0);
    defaultId = -1;
    // A plain text row gets no items and defaultId is still reset to 0.
    FillPrintTemplates(*text, "会员充值", defaultId);
    EXPECT_TRUE(text->editor().items.empty());
    EXPECT_EQ(defaultId, 0);

    // Adds a second default template of the same kind.
    host->core().db().exec("INSERT INTO KSPrintTemplate (id, Kind, Name, xDefault, Content) VALUES (?, ?, ?, ?, ?)",
                           {10, "会员充值", "测试", 1, "姓名:[VAA05] 金额:[VBL13] [Other]"});
    FillPrintTemplates(*combo, "会员充值", defaultId);
    // With two default rows, the one read last wins: 10.
    EXPECT_EQ(defaultId, 10);  // the last default row

    TPrintPackage package;
    package.SetValue("VAA05", "张三");
    package.SetValue("VBL13", "50.00");
    package.SetValue("VBL13", "100.00");
    // Template 10 is printed to Print/10-1.txt with each known [name] replaced; [Other] has no
    // value and stays as written.
    EXPECT_TRUE(package.Print(10));
    std::ifstream page(dir / "Print" / "10-1.txt", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>()),
              "姓名:张三 金额:100.00 [Other]");
    // An unknown template id throws.
    EXPECT_THROW(package.Print(999), ks::Error);
}

// Every pick list has captions, each naming a column the list selects, and a
// line that is not "NNNN FIELD=caption ..." is refused.
TEST_F(DataPickerTest, EveryPickListHasCaptionsForTheColumnsItSelects) {
    std::ifstream in(std::filesystem::path(ks::host::pickListFolder(host->core())) / "captions.txt", std::ios::binary);
    ASSERT_TRUE(in);
    const auto captions = ks::host::readPickListCaptions(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    for (int no : ks::refdb::pickListNumbers()) {
        auto list = captions.find(no);
        ASSERT_NE(list, captions.end()) << no;
        const std::string sql(ks::refdb::pickListText(no));
        // Only the text before the first FROM is searched, so each captioned field must be one the
        // list selects.
        const std::string selected = sql.substr(0, sql.find("FROM"));
        for (const auto& [field, caption] : list->second) {
            EXPECT_NE(selected.find(field), std::string::npos) << no << " " << field;
            EXPECT_FALSE(caption.empty());
        }
    }
    // Comment and blank lines are skipped, CRLF endings accepted and field names uppercased: saa01
    // is read as SAA01.
    EXPECT_EQ(ks::host::readPickListCaptions("# note\n\n6494 saa01=编号 SAA04=会员类型\r\n").at(6494).at("SAA01"), "编号");
    // Refused: a three-digit number, no =, an empty field, an empty caption and a non-numeric
    // number.
    for (const char* bad : {"649 SAA01=编号", "6494 SAA01", "6494 =编号", "6494 SAA01=", "x494 SAA01=编号"})
        EXPECT_THROW(ks::host::readPickListCaptions(bad), ks::Error) << bad;
}

}  // namespace
}  // namespace ksc::test
