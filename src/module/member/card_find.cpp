/*
 * Edits a member-list filter through a one-record in-memory table (data_) whose fields are bound
 * to the rows of a property grid. The constructor defines the fields, builds the rows, replaces
 * the incoming row limit with the module's default and loads the filter into the record. Load
 * writes a TMemberListFilter into the record, and Filter reads the record back over a copy of
 * filter_, so filter members the dialog does not show keep the values passed in. The pickers and
 * the operator row's change handler write to the record directly. Confirm commits any pending edit
 * and runs Check, and the dialog closes with OK only if Check throws nothing; Execute then copies
 * Filter() back to the caller.
 */
#include "module/member/card_find.h"

#include <charconv>

#include "base/error.h"
#include "module/data/data_picker.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_base_form.h"
#include "module/frame/procedure_run.h"
#include "module/rules/member_settings.h"
#include "ui/controls.h"
#include "ui/keys.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

// The component name is "row_" plus the field, so field "VBU11" gives row "row_VBU11", bound to
// the field of the same name in data_.
ks::ui::EditorRow* AddRow(ks::ui::PropertyGrid& grid, ks::ui::GridRow* category, const char* field,
                          const char* caption, ks::ui::EditorKind kind) {
    // The grid was created over data_, so the field name is resolved in that table.
    return grid.addBoundRow(std::string("row_") + field, caption, field, kind, category);
}

// The check box stores integer 1 or 0, which is what Filter tests with "== 1" and what Load
// writes.
ks::ui::EditorRow* AddCheckRow(ks::ui::PropertyGrid& grid, ks::ui::GridRow* category, const char* field,
                               const char* caption) {
    ks::ui::EditorRow* row = AddRow(grid, category, field, caption, ks::ui::EditorKind::CheckBox);
    ks::ui::EditorProperties editor = row->editor();
    editor.checkedValue = ks::Value(1);
    editor.uncheckedValue = ks::Value(0);
    row->setEditor(editor);
    return row;
}

// A single default button gives the row its ellipsis; the caller attaches onButtonClick to open
// the matching picker.
ks::ui::EditorRow* AddPickRow(ks::ui::PropertyGrid& grid, ks::ui::GridRow* category, const char* field,
                              const char* caption) {
    ks::ui::EditorRow* row = AddRow(grid, category, field, caption, ks::ui::EditorKind::ButtonEdit);
    row->setButtons({ks::ui::EditorButton{}});
    return row;
}

// A null cell reads as 0, so an empty status box counts as unchecked and an empty BCE01 as no
// operator id.
int ToInt(const ks::Value& v) { return v.isNull() ? 0 : static_cast<int>(v.asInt()); }

}  // namespace

// The fields must be added before data_.open(), and the grid is created only after the table is
// open, because its rows bind to those fields by name.
Tfrm_KSRate_Card_Find::Tfrm_KSRate_Card_Find(const TMemberListFilter& filter)
    : TEditorDialog("frm_KSRate_Card_Find", kEditChange, 0), filter_(filter) {
    setCaption("设置刷新条件");
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    setPosition(ks::ui::FormPosition::ScreenCenter);
    setClientSize(380, 330);

    data_.addField("StartDate", ks::FieldType::Date);
    data_.addField("EndDate", ks::FieldType::Date);
    data_.addField("VBU11", ks::FieldType::String, 20);
    data_.addField("BCE03", ks::FieldType::String, 20);
    data_.addField("BCE01", ks::FieldType::Integer);
    // Status0..Status2 stand for status codes 0, 1 and 2, the same codes that Load and Filter map
    // through StatusSelected and StatusSelection.
    for (const char* f : {"Status0", "Status1", "Status2", "RowLimit"}) data_.addField(f, ks::FieldType::Integer);
    data_.open();

    grid_ = CreateEditorGrid("vgrdFind", data_);
    ks::ui::CategoryRow* dates = grid_->addCategory("cat_Date", "日期范围->检索帐号创建日期");
    AddRow(*grid_, dates, "StartDate", "开始日期", ks::ui::EditorKind::Date);
    AddRow(*grid_, dates, "EndDate", "结束日期", ks::ui::EditorKind::Date);
    ks::ui::CategoryRow* account = grid_->addCategory("cat_Account", "帐号信息->检索操作员等");
    // Only the salesman's name (BCE03 of the picked employee) is stored, and the filter gets no id
    // for it.
    AddPickRow(*grid_, account, "VBU11", "业务员")->onButtonClick = [this](ks::ui::EditorRow&, int) {
        PickSalesman();
    };
    ks::ui::EditorRow* oper = AddPickRow(*grid_, account, "BCE03", "操作员");
    oper->onButtonClick = [this](ks::ui::EditorRow&, int) { PickOperator(); };
    // A typed name names no employee: the operator condition goes with the pick.
    oper->onChange = [this](ks::ui::EditorRow&) { data_.fieldByName("BCE01").setValue(ks::Value(0)); };
    // The status category is nested under the account category, which is passed as its parent.
    ks::ui::CategoryRow* status = grid_->addCategory("cat_Status", "状态", account);
    AddCheckRow(*grid_, status, "Status0", "制卡");
    AddCheckRow(*grid_, status, "Status1", "发卡");
    AddCheckRow(*grid_, status, "Status2", "失效");
    ks::ui::CategoryRow* search = grid_->addCategory("cat_Search", "检索");
    ks::ui::EditorRow* rows = AddRow(*grid_, search, "RowLimit", "检索记录", ks::ui::EditorKind::Integer);
    ks::ui::EditorProperties spin = rows->editor();
    // The editor limits the spin range to kMinRows..kMaxRows, and Check tests the upper bound
    // again when the dialog is confirmed.
    spin.minValue = kMinRows;
    spin.maxValue = kMaxRows;
    // The display format shows the count inside the text, e.g. a value of 50 appears as "返回前 50
    // 条记录".
    spin.displayFormat = "返回前 0 条记录";
    rows->setEditor(spin);

    btnDefault_ = create<ks::ui::Button>("btnDefault");
    btnDefault_->setCaption("默认");
    btnDefault_->setBounds(12, 298, 75, 25);
    btnDefault_->onClick = [this](ks::ui::Button&) { ResetDefaults(); };
    // The OK button runs Confirm, which sets the modal result itself only when the checks pass.
    CreateOkCancel(210, 298, [this] { Confirm(); });

    setKeyPreview(true);
    // Key preview lets the form see F4 before the focused control does. The key is cleared so that
    // nothing else handles it, and it then confirms exactly as OK does.
    onKeyDown = [this](ks::ui::Form&, ks::ui::KeyCode& key, ks::ui::ShiftState) {
        if (key != ks::ui::key::F4) return;
        key = ks::ui::key::None;
        Confirm();
    };

    // The caller's row limit is replaced by the parameter default before loading, so the dialog
    // always opens with the default count, and the count shown is the one handed back on OK.
    filter_.RowLimit = DefaultRowLimit();
    Load(filter_);
}

// Unbinds the grid so that it no longer refers to data_ while the form is being torn down.
Tfrm_KSRate_Card_Find::~Tfrm_KSRate_Card_Find() { grid_->setTable(nullptr); }

// On cancel the caller's filter is left untouched; on OK it is replaced as a whole by the dialog's
// values.
bool Tfrm_KSRate_Card_Find::Execute(TMemberListFilter& filter) {
    auto dialog = NewForm<Tfrm_KSRate_Card_Find>(filter);
    if (dialog->showModal() != ks::ui::mrOk) return false;
    filter = dialog->Filter();
    return true;
}

// The whole parameter text must parse as an integer. For example "100" gives 100, while "100x", an
// empty text or "0" give 50.
int Tfrm_KSRate_Card_Find::DefaultRowLimit() {
    const std::string text = KsApp().ReadParameter(kMemberParamSystem, kMemberParamProgram, 30, 0);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return 50;
    return value;
}

// The table holds exactly one record: it is appended the first time and edited on later loads
// (such as 默认). The final post leaves it in Browse state.
void Tfrm_KSRate_Card_Find::Load(const TMemberListFilter& filter) {
    if (data_.isEmpty()) data_.append();
    else data_.edit();
    data_.fieldByName("StartDate").setValue(ks::Value(filter.StartDate));
    data_.fieldByName("EndDate").setValue(ks::Value(filter.EndDate));
    data_.fieldByName("VBU11").setValue(ks::Value(filter.Salesman));
    data_.fieldByName("BCE03").setValue(ks::Value(filter.OperatorName));
    data_.fieldByName("BCE01").setValue(ks::Value(filter.OperatorId));
    // Each of codes 0..2 becomes a check value of 1 or 0, according to whether the filter's Status
    // selects that code.
    for (int code : {0, 1, 2})
        data_.fieldByName("Status" + std::to_string(code))
            .setValue(ks::Value(StatusSelected(filter.Status, code) ? 1 : 0));
    data_.fieldByName("RowLimit").setValue(ks::Value(filter.RowLimit));
    data_.post();
}

// The const_cast only gives read access through the table's non-const API. A null date keeps the
// date already in filter_ and does not clear it.
TMemberListFilter Tfrm_KSRate_Card_Find::Filter() const {
    auto& t = const_cast<ks::MemTable&>(data_);
    TMemberListFilter out = filter_;
    const ks::Value start = t.fieldValue("StartDate"), end = t.fieldValue("EndDate");
    if (!start.isNull()) out.StartDate = start.asDateTime();
    if (!end.isNull()) out.EndDate = end.asDateTime();
    out.Salesman = t.fieldValue("VBU11").asString();
    out.OperatorName = t.fieldValue("BCE03").asString();
    out.OperatorId = ToInt(t.fieldValue("BCE01"));
    // The three boxes are folded back into one Status value. Code 0 counts as selected only when
    // its box holds exactly 1.
    out.Status = StatusSelection(ToInt(t.fieldValue("Status0")) == 1, ToInt(t.fieldValue("Status1")) == 1,
                                 ToInt(t.fieldValue("Status2")) == 1);
    out.RowLimit = ToInt(t.fieldValue("RowLimit"));
    return out;
}

// Everything returns to the initial values of a filter reset at the workstation's current time,
// except the row count, which keeps what the dialog holds now.
void Tfrm_KSRate_Card_Find::ResetDefaults() {
    TMemberListFilter initial;
    initial.Reset(WorkstationNow());
    initial.RowLimit = ToInt(data_.fieldValue("RowLimit"));
    Load(initial);
}

void Tfrm_KSRate_Card_Find::PickSalesman() {
    // A pending edit is posted first, so the picker is given the text as it was typed and the edit
    // below starts from Browse.
    if (data_.state() != ks::TableState::Browse) data_.post();
    if (!DataPicker().Pick(grid_, kEmployeeList, 0, data_.fieldValue("VBU11").asString())) return;
    data_.edit();
    data_.fieldByName("VBU11").setValue(DataPicker().PickedValue("BCE03"));
    data_.post();
}

void Tfrm_KSRate_Card_Find::PickOperator() {
    if (data_.state() != ks::TableState::Browse) data_.post();
    std::string text = data_.fieldValue("BCE03").asString();
    // "所有" counts as no search text, so the employee list opens without a filter.
    if (text == "所有") text.clear();
    if (!DataPicker().Pick(grid_, kEmployeeList, 0, text)) return;
    data_.edit();
    data_.fieldByName("BCE03").setValue(DataPicker().PickedValue("BCE03"));
    // BCE01 is written after BCE03, so the picked employee's id is the last value set, and a null
    // id is stored as 0.
    data_.fieldByName("BCE01").setValue(ks::Value(ToInt(DataPicker().PickedValue("BCE01"))));
    data_.post();
}

// The checks run in order and the first failure throws. The dates are compared without the time of
// day, so a start later on the same day as the end still passes. A row count of 0 passes.
void Tfrm_KSRate_Card_Find::Check() const {
    if (data_.fieldValue("StartDate").isNull()) throw ks::Error("开始日期不能为空。");
    if (data_.fieldValue("EndDate").isNull()) throw ks::Error("结束日期不能为空。");
    // Filter() is read only after both null checks, so the dates it returns here come from the
    // record and not from filter_.
    const TMemberListFilter f = Filter();
    if (f.StartDate.date() > f.EndDate.date()) throw ks::Error("开始日期不能大于结束日期。");
    if (f.RowLimit < 0) throw ks::Error("检索记录数不能为负。");
    if (f.RowLimit > kMaxRows) throw ks::Error("检索记录数不能大于10000条记录。");
}

// The post runs inside RunReported, so a value still being typed into a cell is checked as well. A
// failure is reported with grid_ passed along, and the dialog stays open.
void Tfrm_KSRate_Card_Find::Confirm() {
    const bool ok = RunReported(
        [this] {
            if (data_.state() != ks::TableState::Browse) data_.post();
            Check();
        },
        grid_);
    if (ok) setModalResult(ks::ui::mrOk);
}

}  // namespace ksc
