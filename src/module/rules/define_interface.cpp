/*
 * Keeps one user's grid settings in two lists keyed by row name: settings_ holds the flag triple
 * and imeNames_ the input method. It moves them between the user parameters, the field list loaded
 * from a script, and the grid's rows. The usual order is LoadFieldList, then LoadSettings, which
 * needs the field list only when the user saved nothing, then Apply on the grid. The dialog edits
 * the field list, and Save writes it back. FlagText gives every flag the same "1"/"0" form
 * wherever it is read.
 */
#include "module/rules/define_interface.h"

#include <memory>
#include <vector>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/rules/settings_editor.h"
#include "module/frame/ks_application.h"
#include "module/rules/common_util.h"
#include "module/rules/define_interface_dialog.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {


// The three flags of a settings value; a missing part is absent (empty).
struct TFlags {
    std::string Selected, MustInput, CanEdit;
};

// Missing parts stay empty: "1;0" gives Selected "1", MustInput "0" and no CanEdit, so Apply
// leaves that row's edit hint alone.
TFlags SplitFlags(std::string_view value) {
    const std::vector<std::string> parts = TCommonUtil::Split(value, ";");
    TFlags f;
    if (parts.size() > 0) f.Selected = parts[0];
    if (parts.size() > 1) f.MustInput = parts[1];
    if (parts.size() > 2) f.CanEdit = parts[2];
    return f;
}

// A missing column and a null value both read as an empty text.
std::string FieldText(const ks::MemTable& table, std::string_view field) {
    const ks::Field* f = table.findField(field);
    return f && !f->isNull() ? f->asString() : std::string();
}

// "1" sets a flag, "0" clears it, anything else leaves it.
void TakeFlag(ks::MemTable& table, std::string_view field, const std::string& flag) {
    if (flag == "1") table.fieldByName(field).setValue(ks::Value(1));
    if (flag == "0") table.fieldByName(field).setValue(ks::Value(0));
}

}  // namespace

// Text is trimmed and compared ignoring case, so " TRUE " gives "1" and "yes" gives "0"; a value
// of any other kind is read as an integer.
std::string FlagText(const ks::Value& Flag) {
    if (Flag.isNull()) return "0";
    if (Flag.kind() == ks::Value::Kind::Text) {
        const std::string t = ks::trim(Flag.asString());
        return t == "1" || ks::equalsIgnoreCase(t, "true") ? "1" : "0";
    }
    return Flag.asInt() != 0 ? "1" : "0";
}

TDefineInterface::TDefineInterface(int ProductNo, ks::ui::PropertyGrid* Grid, int PrivilegeLevel, int ProgramNo)
    : productNo_(ProductNo), grid_(Grid), privilegeLevel_(PrivilegeLevel), programNo_(ProgramNo) {}

template <class F>
void TDefineInterface::ForEachRow(F&& f) {
    // Positions count from 1 in table order, and Save turns them into parameter numbers. The
    // cursor is left past the last row, so callers that need it elsewhere must move it back.
    if (!fieldList_.active() || fieldList_.isEmpty()) return;
    int position = 0;
    for (fieldList_.first(); !fieldList_.eof(); fieldList_.next()) f(++position);
}

void TDefineInterface::LoadFieldList(int ScriptNo) {
    // The script runs again only when it differs or the list is inactive, so repeated calls keep
    // the field list's unsaved edits.
    if (ScriptNo == lastScript_ && fieldList_.active()) return;
    SettingsDM().LoadScript(fieldList_, ScriptNo);
    lastScript_ = ScriptNo;
}

void TDefineInterface::LoadSettings() {
    settings_ = ks::KeyValueText();
    imeNames_ = ks::KeyValueText();
    ks::MemTable saved("kbm_Settings");
    SettingsDM().LoadScript(saved, kSettingsScript,
                    {ks::Value(KsApp().GetUserInfo().UserId), ks::Value(productNo_), ks::Value(programNo_),
                     ks::Value(kFieldParamBase), ks::Value(300)});
    if (!saved.isEmpty()) {
        for (saved.first(); !saved.eof(); saved.next()) {
            const long long no = saved.fieldByName("ParamNo").asInt();
            const std::string name = FieldText(saved, "Name");
            if (name.empty()) continue;
            const std::string value = FieldText(saved, "Value");
            // Items 100 to 200 are flags and items above 200 are input methods; since positions
            // start at 1, items 103 and 203 both belong to the third row.
            if (no > kFieldParamBase - 1 && no <= kImeParamBase)
                settings_.add(name, value);
            else if (no > kImeParamBase)
                imeNames_.add(name, value);
        }
        // Once the user has saved any parameter, the field list's own defaults are ignored
        // entirely.
        return;
    }
    ForEachRow([&](int) {
        const std::string name = FieldText(fieldList_, "FieldName");
        if (name.empty()) return;
        // With no saved parameters, the field list's values become the settings, normalised by
        // FlagText.
        settings_.add(name, FlagText(fieldList_.fieldValue("Selected")) + ";" +
                                FlagText(fieldList_.fieldValue("MustInput")) + ";" +
                                FlagText(fieldList_.fieldValue("CanEdit")));
        imeNames_.add(name, FieldText(fieldList_, "ImeName"));
    });
}

void TDefineInterface::Apply() {
    if (!grid_) return;
    // The grid reports once, when every row has its settings (also after a failure).
    grid_->beginUpdate();
    // The guard ends the update even when a row throws, so the grid is never left in update mode.
    struct EndUpdate {
        ks::ui::PropertyGrid& grid;
        ~EndUpdate() { grid.endUpdate(); }
    } endUpdate{*grid_};
    // Only editor rows take settings; every other kind of row is skipped.
    for (ks::ui::GridRow* any : grid_->allRows()) {
        auto* row = dynamic_cast<ks::ui::EditorRow*>(any);
        if (!row) continue;
        if (const std::string* value = settings_.find(row->name())) {
            const TFlags f = SplitFlags(*value);
            if (Switch(kSwitchVisible)) {
                // Only "0" or "1" changes visibility; an empty or other flag leaves the row as the
                // grid had it.
                if (f.Selected == "0") row->setVisible(false);
                if (f.Selected == "1") row->setVisible(true);
            }
            if (Switch(kSwitchMustInput))
                row->setHeaderStyle(f.Selected == "1" && f.MustInput == "1" ? ks::ui::HeaderStyle::MustInput
                                                                            : ks::ui::HeaderStyle::Normal);
            if (Switch(kSwitchCanEdit) && f.CanEdit == "0") row->setHint("CanEdit");
        }
        if (Switch(kSwitchImeName)) {
            const std::string* ime = imeNames_.find(row->name());
            // The input method is set only when it is nonblank and the row's kind takes one; only
            // the IME fields of the row's editor are changed.
            if (ime && !ks::trim(*ime).empty() && ks::ui::takesInputMethod(row->kind())) {
                ks::ui::EditorProperties editor = row->editor();
                editor.imeMode = ks::ui::ImeMode::Open;
                editor.imeName = *ime;
                row->setEditor(editor);
            }
        }
    }
}

bool TDefineInterface::CheckMustInput() {
    if (!grid_) return true;
    for (ks::ui::GridRow* any : grid_->allRows()) {
        auto* row = dynamic_cast<ks::ui::EditorRow*>(any);
        // Hidden rows, and the row named "tvedtAge" in any case, are never required.
        if (!row || !row->shown() || ks::equalsIgnoreCase(row->name(), "tvedtAge")) continue;
        if (row->headerStyle() != ks::ui::HeaderStyle::MustInput || !ks::trim(row->text()).empty()) continue;
        // The first empty required row in grid order gets the focus, and the check stops there.
        grid_->setFocus();
        grid_->setFocusedRow(row);
        return false;
    }
    return true;
}

int TDefineInterface::Customize() {
    auto dialog = NewForm<TfrmKSCRM_Define_Interface>(*this);
    return dialog->showModal();
}

void TDefineInterface::SelectAll() {
    if (!fieldList_.active() || fieldList_.isEmpty()) return;
    // The bookmark puts the cursor back, since ForEachRow leaves it past the end.
    const ks::Bookmark mark = fieldList_.bookmark();
    ForEachRow([&](int) {
        fieldList_.edit();
        fieldList_.fieldByName("Selected").setValue(ks::Value(1));
        fieldList_.post();
    });
    fieldList_.gotoBookmark(mark);
}

void TDefineInterface::InvertSelection() {
    if (!fieldList_.active() || fieldList_.isEmpty()) return;
    const ks::Bookmark mark = fieldList_.bookmark();
    ForEachRow([&](int) {
        // The current flag is read through FlagText, so a null value or any value that is not 1
        // becomes selected.
        const bool selected = FlagText(fieldList_.fieldValue("Selected")) == "1";
        fieldList_.edit();
        fieldList_.fieldByName("Selected").setValue(ks::Value(selected ? 0 : 1));
        fieldList_.post();
    });
    fieldList_.gotoBookmark(mark);
}

void TDefineInterface::ClearSelection() {
    if (!fieldList_.active() || fieldList_.isEmpty()) return;
    const ks::Bookmark mark = fieldList_.bookmark();
    ForEachRow([&](int) {
        fieldList_.edit();
        fieldList_.fieldByName("Selected").setValue(ks::Value(0));
        fieldList_.post();
    });
    fieldList_.gotoBookmark(mark);
}

void TDefineInterface::Save() {
    // Posting first makes the row being edited part of what is counted and written.
    if (fieldList_.state() == ks::TableState::Edit || fieldList_.state() == ks::TableState::Insert) fieldList_.post();
    // Items from 201 up are input methods: a 101st row would overwrite the input
    // method of the first one, so nothing is written then.
    if (fieldList_.active() && fieldList_.recordCount() > kImeParamBase - kFieldParamBase)
        throw ks::Error("自定义的界面元素不能超过100个。");
    TCoreDM& dm = SettingsDM();
    ForEachRow([&](int position) {
        const std::string name = FieldText(fieldList_, "FieldName");
        const std::string des = FieldText(fieldList_, "Des");
        const std::string flags = FlagText(fieldList_.fieldValue("Selected")) + ";" +
                                  FlagText(fieldList_.fieldValue("MustInput")) + ";" +
                                  FlagText(fieldList_.fieldValue("CanEdit"));
        // Row 3 writes item 103 with its flag triple at the user's privilege level, with the
        // description falling back to the field name when blank; it then writes item 203 with its
        // input method at privilege level 1.
        dm.SaveUserParameter(productNo_, programNo_, kFieldParamBase + position, privilegeLevel_, 0, name, flags,
                             ks::trim(des).empty() ? name : des, {});
        dm.SaveUserParameter(productNo_, programNo_, kImeParamBase + position, 1, 0, name,
                             FieldText(fieldList_, "ImeName"), des + "--输入法", {});
    });
}

void TDefineInterface::FillFieldListFromSettings() {
    if (imeNames_.empty() || !fieldList_.active()) return;
    ForEachRow([&](int) {
        const std::string name = FieldText(fieldList_, "FieldName");
        fieldList_.edit();
        // An empty or one-part setting leaves the row's flags untouched. With two or more parts,
        // CanEdit becomes 1 unless a third part is "0".
        const std::vector<std::string> parts = TCommonUtil::Split(settings_.value(name), ";");
        if (parts.size() >= 2) {
            TakeFlag(fieldList_, "Selected", parts[0]);
            TakeFlag(fieldList_, "MustInput", parts[1]);
            fieldList_.fieldByName("CanEdit").setValue(ks::Value(parts.size() > 2 && parts[2] == "0" ? 0 : 1));
        }
        // ImeName is always overwritten, with an empty text when there is none for this row.
        fieldList_.fieldByName("ImeName").setValue(ks::Value(imeNames_.value(name)));
        fieldList_.post();
    });
    // ForEachRow ends past the last row, so the list is moved back to its first row.
    fieldList_.first();
}

}  // namespace ksc
