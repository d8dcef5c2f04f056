#pragma once
// TDefineInterface: one user's settings of a property grid: which rows are shown,
// which must be filled in, which may be edited and which input method a row
// switches to. The customisable rows come from a numbered script (the field
// list: FieldName, Des, Selected, MustInput, CanEdit, ImeName, RowNo); the
// user's choices are user parameters, ParamNo 100 + position for the flags
// ("Selected;MustInput;CanEdit", each "1" or "0") and 200 + position for the
// input method. The dialog TfrmKSCRM_Define_Interface changes them.
#include <string>

#include "base/keyvalue.h"
#include "memtable/mem_table.h"

namespace ks::ui {
class PropertyGrid;
}

namespace ksc {

class TDefineInterface {
public:
    // Switches: what Apply (and the dialog) take into account.
    static constexpr int kSwitchVisible = 1;
    static constexpr int kSwitchMustInput = 2;
    static constexpr int kSwitchCanEdit = 4;
    static constexpr int kSwitchImeName = 8;
    static constexpr int kAllSwitches = 31;
    // The script of a user's saved parameters between two item numbers.
    static constexpr int kSettingsScript = 10189;
    static constexpr int kFieldParamBase = 100;
    static constexpr int kImeParamBase = 200;

    // The grid is not owned; the switches start at 31.
    TDefineInterface(int ProductNo, ks::ui::PropertyGrid* Grid, int PrivilegeLevel, int ProgramNo);
    TDefineInterface(const TDefineInterface&) = delete;
    TDefineInterface& operator=(const TDefineInterface&) = delete;

    int ProductNo() const { return productNo_; }
    int ProgramNo() const { return programNo_; }
    int PrivilegeLevel() const { return privilegeLevel_; }
    ks::ui::PropertyGrid* Grid() const { return grid_; }
    int Switches() const { return switches_; }
    void SetSwitches(int Switches) { switches_ = Switches; }
    bool Switch(int Bit) const { return (switches_ & Bit) != 0; }
    int LastScript() const { return lastScript_; }

    ks::MemTable& FieldList() { return fieldList_; }
    // Row name = flags, and row name = input method.
    const ks::KeyValueText& Settings() const { return settings_; }
    const ks::KeyValueText& ImeNames() const { return imeNames_; }

    // Runs the numbered script into the field list, unless it was the last one loaded.
    void LoadFieldList(int ScriptNo);
    // Fills the settings and input-method lists from the user's saved parameters,
    // or from the field list's own values when the user saved none.
    void LoadSettings();
    // Applies the lists to the grid's rows by the switches (an input method goes
    // onto the row's editor); the grid reports the whole change once at the end.
    void Apply();
    // True when every shown must-input row (but "tvedtAge") has a value;
    // otherwise the first empty one is focused and the answer is false.
    bool CheckMustInput();
    // Shows the dialog modally; answers its modal result.
    int Customize();

    // The dialog's commands on the Selected column; the current row stays.
    void SelectAll();
    void InvertSelection();
    void ClearSelection();
    // Posts a pending edit and writes the field list as user parameters, row by
    // row. A list of more than 100 rows is refused before anything is written.
    void Save();
    // The field list takes the settings (only when the input-method list is not
    // empty); back to its first row afterwards.
    void FillFieldListFromSettings();

private:
    template <class F>
    void ForEachRow(F&& f);

    int productNo_;
    ks::ui::PropertyGrid* grid_;
    int privilegeLevel_;
    int programNo_;
    int switches_ = kAllSwitches;
    int lastScript_ = 0;
    ks::MemTable fieldList_{"kbm_FieldList"};
    ks::KeyValueText settings_;
    ks::KeyValueText imeNames_;
};

// "1" for a set flag (a nonzero number or true), else "0".
std::string FlagText(const ks::Value& Flag);

}  // namespace ksc
