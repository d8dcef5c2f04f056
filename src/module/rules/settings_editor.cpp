/*
 * Implements the shared settings editor dialog and the helpers its editors call: a property grid
 * bound to the one-row table data_, picker rows whose typed text clears stale keys, picking a host
 * list row into that table, running key or Xml procedures through the core data module, and
 * finding the first empty required choice. A subclass loads its record in LoadRecord and is given
 * 确定 as Save. After a successful save it calls NextOrClose, which either reloads a blank record
 * with key 0 or closes with OK.
 */
#include "module/rules/settings_editor.h"

#include <memory>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "ui/controls.h"
#include "ui/property_grid.h"

namespace ksc {

// The mode comes from the key through EditModeOfKey, so the same constructor serves new and
// existing records. The width is fixed at 380 and only the height varies.
TSettingsEditForm::TSettingsEditForm(std::string name, std::string caption, int key, std::string gridName,
                                     std::string continueCaption, int clientHeight)
    : TEditorDialog(std::move(name), EditModeOfKey(key), key), data_("Cds_Edit") {
    setCaption(std::move(caption));
    setPosition(ks::ui::FormPosition::MainFormCenter);
    setClientSize(380, clientHeight);

    grid_ = CreateEditorGrid(std::move(gridName), data_);

    // The buttons sit 33 pixels above the bottom edge. With a client height of 300 they start at
    // 267, and the check box starts at 270.
    const int buttonsTop = clientHeight - 33;
    chkContinue_ = create<ks::ui::CheckBox>("chkContinue");
    chkContinue_->setCaption(std::move(continueCaption));
    chkContinue_->setBounds(12, buttonsTop + 3, 90, 20);
    CreateOkCancel(210, buttonsTop, [this] { Save(); });
}

// Unbinds the grid before data_, a member, is destroyed after this body runs.
TSettingsEditForm::~TSettingsEditForm() { grid_->setTable(nullptr); }

void TSettingsEditForm::NextOrClose() {
    if (chkContinue_->checked()) {
        // The key must become 0 before LoadRecord runs, so the reload yields a new empty record
        // instead of reloading the one just saved.
        SetModeAndKey(kEditNew, 0);
        LoadRecord();
    } else {
        setModalResult(ks::ui::mrOk);
    }
}

TCoreDM& SettingsDM() {
    // Every helper below goes through this check, so a call made before the core data module
    // exists raises ks::Error instead of dereferencing null.
    if (!CoreDM) throw ks::Error("核心数据模块未创建.");
    return *CoreDM;
}

void RunKeyProcedure(const std::string& statement, const std::string& param, int key) {
    // Each call gets a fresh query, which the unique_ptr frees whether or not ExecQuery throws.
    // The param name must match the name after the colon, e.g. "Exec Customer_SAM1_Delete :SAM01"
    // with "SAM01".
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql(statement);
    query->paramByName(param).setAsInteger(key);
    SettingsDM().ExecQuery(*query, false);
}

void RunXmlProcedure(const std::string& statement, const std::string& xml) {
    std::unique_ptr<ks::Query> query = SettingsDM().NewQuery(true);
    query->setSql(statement);
    // The document text always binds to the parameter named Xml, so the statement must use :Xml.
    query->paramByName("Xml").setAsWideString(xml);
    SettingsDM().ExecQuery(*query, false);
}

ks::ui::EditorRow* AddPickerRow(ks::ui::PropertyGrid& grid, ks::ui::GridRow* category, const std::string& field,
                                const std::string& caption, bool mustInput,
                                std::initializer_list<const char*> keyFields) {
    // The row name is "row_" plus the field, so BBY05 gives row_BBY05.
    ks::ui::EditorRow* row = grid.addBoundRow("row_" + field, caption, field, ks::ui::EditorKind::ButtonEdit, category);
    ks::ui::EditorProperties editor = row->editor();
    // There is one default button, and Enter opens the pick list just as a click does.
    editor.buttons = {ks::ui::EditorButton{}};
    editor.enterPressesButton = true;
    row->setEditor(editor);
    if (mustInput) row->setHeaderStyle(ks::ui::HeaderStyle::MustInput);
    // Without key fields the row gets no onChange handler, and typed text stays as entered.
    if (keyFields.size() > 0) {
        // A person's entry (a pick sets the table, not the row, and runs no onChange).
        row->onChange = [&grid, keys = std::vector<std::string>(keyFields.begin(), keyFields.end())](ks::ui::EditorRow&) {
            ks::MemTable* table = grid.table();
            // Changes are ignored while the grid has no open table, e.g. before the record loads.
            if (!table || !table->active()) return;
            table->edit();
            for (const std::string& k : keys) table->fieldByName(k).clear();
        };
    }
    return row;
}

std::string PickerSearchText(const ks::ui::EditorRow& row) { return ks::trim(row.text()); }

bool PickIntoTable(ks::ui::PropertyGrid& grid, ks::MemTable& table, int scriptNo, std::string_view text,
                   const std::vector<ks::Value>& inParams, std::initializer_list<TPickedColumn> columns) {
    // The destructor of FocusBack gives the focus back to the grid on every exit: a pick, a
    // cancel, or an exception from the picker.
    struct FocusBack {
        ks::ui::PropertyGrid& grid;
        ~FocusBack() { grid.setFocus(); }
    } focusBack{grid};
    TKSDataPicker& picker = DataPicker();
    // Pick is used when there are no input parameters. Otherwise PickEx receives them, with its
    // other arguments left empty.
    const bool picked = inParams.empty()
                            ? picker.Pick(&grid, scriptNo, kSettingsPickMode, text)
                            : picker.PickEx(&grid, scriptNo, {}, ks::Value(), {}, inParams, {}, kSettingsPickMode, text);
    // A cancelled pick leaves the table untouched and not put into edit state.
    if (!picked) return false;
    table.edit();
    for (const TPickedColumn& c : columns) {
        const ks::Value v = picker.PickedValue(c.Field);
        // Each picked value is converted to its column's kind: an integer column gets v.asInt()
        // widened to long long, and a text column gets v.asString().
        table.fieldByName(c.Field).setValue(c.AsInteger ? ks::Value(static_cast<long long>(v.asInt()))
                                                        : ks::Value(v.asString()));
    }
    return true;
}

bool FieldEmpty(const ks::MemTable& table, std::string_view field) {
    const ks::Value& v = table.fieldValue(field);
    // A null value and empty text both count as missing.
    return v.isNull() || v.asString().empty();
}

std::optional<TRequiredChoice> FirstMissingChoice(const ks::MemTable& table,
                                                  std::initializer_list<TRequiredChoice> choices) {
    // Choices are checked in the order given, so the earliest listed empty choice is reported even
    // when later ones are empty too.
    for (const TRequiredChoice& c : choices)
        if (FieldEmpty(table, c.Field)) return c;
    return std::nullopt;
}

}  // namespace ksc
