#pragma once
// Pieces the settings editors share: the editor dialog itself (a property grid
// over a one-row table, 确定, 取消 and a continuation check box), picking a row from
// a host pick list into the table, and the copy of a sent row document kept in the
// host's working folder.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "kestrel/xml.h"
#include "memtable/mem_table.h"
#include "module/data/row_document.h"
#include "module/frame/editor_dialog.h"

namespace ks::ui {
class Button;
class CheckBox;
class EditorRow;
class GridRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class TCoreDM;

// The core data module; ks::Error when the module has not started.
TCoreDM& SettingsDM();

// Runs a procedure statement ("Exec <procedure> :<param>") with an integer key.
void RunKeyProcedure(const std::string& statement, const std::string& param, int key);
// Runs a procedure statement ("Exec <procedure> :Xml") with a row document's text.
void RunXmlProcedure(const std::string& statement, const std::string& xml);

// A modal settings editor: the key of its record (a new record's key is not
// positive; its mode follows the key), the one-row table the property grid
// shows, 确定 (Save), 取消 (the cancel result) and the continuation check box. The
// record loads on showing.
class TSettingsEditForm : public TEditorDialog {
public:
    ks::MemTable& Data() { return data_; }
    ks::ui::PropertyGrid& Grid() const { return *grid_; }

    // Loads the record of the key.
    virtual void LoadRecord() = 0;
    // 确定.
    virtual void Save() = 0;

protected:
    TSettingsEditForm(std::string name, std::string caption, int key, std::string gridName,
                      std::string continueCaption, int clientHeight);
    ~TSettingsEditForm() override;

    // After a successful save: with the continuation box checked the key becomes
    // 0 and the next record loads; otherwise the editor closes with OK.
    void NextOrClose();

    ks::MemTable data_;
    ks::ui::PropertyGrid* grid_;
    ks::ui::CheckBox* chkContinue_;
};

// The picker mode of the settings editors' pick lists.
inline constexpr int kSettingsPickMode = 1572865;

// A column the picked row hands to the editor's table: as an integer or as text.
struct TPickedColumn {
    std::string Field;
    bool AsInteger = false;
};

// A row showing `field` as text with an ellipsis button that Enter presses.
// Text typed over a pick no longer names the picked row: the row's key fields
// (those the pick set besides the text) are cleared, so validation asks for a
// pick instead of saving the old item.
ks::ui::EditorRow* AddPickerRow(ks::ui::PropertyGrid& grid, ks::ui::GridRow* category, const std::string& field,
                                const std::string& caption, bool mustInput,
                                std::initializer_list<const char*> keyFields = {});

// The search text of a picker cell: the row's text without surrounding spaces.
std::string PickerSearchText(const ks::ui::EditorRow& row);

// Shows pick list scriptNo (with its input parameters) for the search text. On a
// pick the table is put into editing (an empty table starts its new row) and gets
// the picked columns. The grid takes the focus afterwards, picked or not.
// Answers whether a row was picked.
bool PickIntoTable(ks::ui::PropertyGrid& grid, ks::MemTable& table, int scriptNo, std::string_view text,
                   const std::vector<ks::Value>& inParams, std::initializer_list<TPickedColumn> columns);

// True when the field is null or holds empty text.
bool FieldEmpty(const ks::MemTable& table, std::string_view field);

// A choice the editor requires: its field, its row and the message naming it.
struct TRequiredChoice {
    const char* Field = nullptr;
    ks::ui::EditorRow* Row = nullptr;
    const char* Message = nullptr;
};
// The first choice, in order, whose field is empty; none when all are made.
std::optional<TRequiredChoice> FirstMissingChoice(const ks::MemTable& table,
                                                  std::initializer_list<TRequiredChoice> choices);

}  // namespace ksc
