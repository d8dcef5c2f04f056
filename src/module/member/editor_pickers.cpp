/*
 * Drives the account editor's pick lists from one static table keyed by the editor row's component
 * name. Each entry gives the host list, an optional integer argument, whether the typed text is
 * passed, and which picked columns go to which target columns. PickForRow looks the row up, opens
 * the list through the shared DataPicker and copies the mapped columns into the account row.
 * PickIntroducerEmployee does the same for the introducer grid, handling that table's edit state
 * itself because the grid may be empty or already editing.
 */
#include "module/member/editor_pickers.h"

#include <vector>

#include "base/error.h"
#include "memtable/mem_table.h"
#include "module/data/data_picker.h"
#include "module/member/personal_data.h"
#include "module/member/personal_texts.h"

namespace ksc {

namespace {

constexpr int kEmployeeList = 6445;

// A column of the picked row and where it goes.
struct TTaken {
    // The column written in the target table's current record.
    const char* Target;
    // The column read from the picked row.
    const char* Source;
};

struct TPickerRow {
    const char* Row;
    int ListNo;
    int Arg;            // the list's argument; 0: none
    bool WithoutText;   // the list is opened without the typed text
    std::vector<TTaken> Columns;
};

// The table is built once, on first use. Lookup takes the first entry whose Row matches.
const std::vector<TPickerRow>& PickerRows() {
    namespace r = editor_rows;
    static const std::vector<TPickerRow> rows = {
        {r::kNation, 39, 0, false, {{"ABQ02", "ABQ02"}}},
        {r::kLearnedFrom, 617, 0, true, {{"BDX02", "BDX02"}}},
        {r::kRelation, 597, 0, false, {{"VAA41", "AAZ02"}}},
        {r::kWorkUnit, 600, 0, false, {{"BAQ01A", "BAQ01"}, {"BAQ03A", "BAQ03"}}},
        {r::kSalesman, kEmployeeList, 0, false, {{"VBU11", "BCE03"}}},
        {r::kIntroducer, kAccountPickList, 1, false, {{"VBU01B", "VBU01"}, {"VBU01BEx", "VAA05"}}},
    };
    return rows;
}

const TPickerRow* FindRow(std::string_view row) {
    for (const TPickerRow& p : PickerRows())
        if (row == p.Row) return &p;
    return nullptr;
}

bool Pick(IAccountEditorPort& editor, int listNo, int arg, std::string_view text) {
    std::vector<ks::Value> params;
    // The list argument is passed only when nonzero. The introducer entry (arg 1) sends one
    // parameter [1]; the others send none.
    if (arg != 0) params.emplace_back(static_cast<long long>(arg));
    return DataPicker().PickEx(editor.Window(), listNo, {}, ks::Value(), {}, params, {}, kEditorPickMode, text);
}

// Sets the columns of a table's current record from the pick, whole or not at all.
void Take(ks::MemTable& table, const std::vector<TTaken>& columns) {
    TKSDataPicker& picker = DataPicker();
    TColumnValues values;
    // Every value is read from the picker before SetColumns writes any of them.
    for (const TTaken& c : columns) values.emplace_back(c.Target, picker.PickedValue(c.Source));
    SetColumns(table, values);
}

}  // namespace

int PickListOfRow(std::string_view row) {
    const TPickerRow* p = FindRow(row);
    return p ? p->ListNo : 0;
}

bool PickForRow(IAccountEditorPort& editor, std::string_view row) {
    const TPickerRow* p = FindRow(row);
    // An unknown row throws before any list is opened.
    if (!p) throw ks::Error("行[" + std::string(row) + "]没有检索列表.");
    // Rows marked WithoutText open the list unfiltered and ignore whatever was typed.
    const std::string text = p->WithoutText ? std::string() : CheckedSearchText(editor.EditorText());
    // On cancel, false is returned before the account row is put into editing.
    if (!Pick(editor, p->ListNo, p->Arg, text)) return false;
    editor.EditAccountRow();
    Take(editor.Account(), p->Columns);
    return true;
}

bool PickIntroducerEmployee(IAccountEditorPort& editor) {
    const std::string text = CheckedSearchText(editor.EditorText());
    if (!Pick(editor, kEmployeeList, 0, text)) return false;
    ks::MemTable& introducers = editor.Introducers();
    // Only a table found in Browse state is opened, posted or cancelled here. A row already being
    // edited or inserted is filled in and left in that state.
    const bool browsing = introducers.state() == ks::TableState::Browse;
    if (introducers.isEmpty())
        introducers.append();
    else if (browsing)
        introducers.edit();
    try {
        Take(introducers, {{"BCE03", "BCE03"}, {"BCE01", "BCE01"}});
    } catch (...) {
        // Cancelling undoes the edit or append started above, so a failed copy leaves no
        // half-filled or empty new row.
        if (browsing) introducers.cancel();
        throw;
    }
    if (browsing) introducers.post();
    // The focus moves to the commission column so the rate can be typed next.
    editor.FocusIntroducerColumn("SAK06");
    return true;
}

}  // namespace ksc
