#pragma once
// Tfrm_Main_Setup: the module's parameters ("会员 - 参数设置"). Page "基本参数" is a
// property grid with one row per parameter of the host's parameter store; page
// "读卡信息" lists the card-information columns shown when a card is issued or
// read, with whether each is shown and its alias. 确定 checks the entries, saves
// every parameter and refreshes the settings cache; a failed save puts back what
// it had already written and keeps the dialog open with the reason.
//
// Where a row is kept follows its tag: below 0 system 1, program 1, item = -tag;
// above 0 system 1, program 116001, item = tag; two rows are kept elsewhere
// (system 100, program 116001, item 2 and system 9999, program 9999, item 95).
#include <cstdint>
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "module/frame/editor_dialog.h"
#include "ui/editor_properties.h"

namespace ks::ui {
class DataGrid;
class EditorRow;
class GridRow;
class PageControl;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

// The command the host opens the dialog with (the member screen opens it through
// OpenMainSetup); the user needs the right "Act_Setup" either way.
inline constexpr int kMainSetupCommand = 9;

// Where a parameter is kept in the host's store.
struct TParamPlace {
    int System = 0;
    int Program = 0;
    int Item = 0;
    bool operator==(const TParamPlace&) const = default;
};

class Tfrm_Main_Setup : public TEditorDialog {
public:
    Tfrm_Main_Setup();
    ~Tfrm_Main_Setup() override;

    // The place of a tag (tags 0 and 10000 have none: their rows are special).
    static TParamPlace PlaceOfTag(int tag);

    ks::ui::PageControl& Pages() const { return *pages_; }
    ks::ui::PropertyGrid& Grid() const { return *grid_; }
    ks::ui::DataGrid& CardInfoGrid() const { return *cardGrid_; }
    ks::MemTable& CardInfo() { return cardInfo_; }

    // Reads every row, the special rows and the card-information list from the
    // store (under the host's wait message).
    void LoadParameters();
    // The OK check, then every row to its place in grid order, the special rows,
    // the two card-information texts, then the settings cache.
    void SaveParameters();

    // The text a row is saved with: what the person entered, or the stored text
    // for a row nobody changed.
    std::string SavedText(const ks::ui::EditorRow& row) const;
    // The card-information text of one kind (0 issue, 1 read): "ColName=1Alias"
    // lines of the shown columns.
    std::string CardInfoText(int types);

protected:
    void doShow() override;
    void ValidateOK(bool& canClose) override;
    void CommandChanged() override;

private:
    struct TSetupRow {
        ks::ui::EditorRow* Row = nullptr;
        TParamPlace Place;
        int Tag = 0;
        std::string Loaded;
        bool Touched = false;
        std::string Name;         // saved as the parameter's name
        std::string Description;  // and its description
    };
    struct TCheckGroup {
        std::size_t Row = 0;  // index into rows_
        std::vector<ks::ui::EditorRow*> Entries;
    };

    ks::ui::EditorRow* AddRow(ks::ui::GridRow* parent, int tag, const char* caption, ks::ui::EditorKind kind,
                               const char* hint);
    ks::ui::EditorRow* Check(ks::ui::GridRow* parent, int tag, const char* caption, const char* hint = "");
    ks::ui::EditorRow* Choice(ks::ui::GridRow* parent, int tag, const char* caption,
                              std::vector<ks::ui::ListItem> items, const char* hint = "");
    ks::ui::EditorRow* Amount(ks::ui::GridRow* parent, int tag, const char* caption, const char* picture,
                              bool whole, const char* hint = "");
    ks::ui::EditorRow* Number(ks::ui::GridRow* parent, int tag, const char* caption, int most = -1);
    ks::ui::EditorRow* Text(ks::ui::GridRow* parent, int tag, const char* caption);
    ks::ui::EditorRow* CheckGroup(ks::ui::GridRow* parent, int tag, const char* caption, const char* hint = "");
    ks::ui::EditorRow* Special(ks::ui::GridRow* parent, int tag, TParamPlace place, const char* caption,
                               const char* savedName);
    void BuildRows();
    void BuildCardInfo();

    TSetupRow& RowOf(const ks::ui::EditorRow& row);
    const TSetupRow& RowOf(const ks::ui::EditorRow& row) const;
    void Load(TSetupRow& row, std::string text);
    void LoadCheckGroup(const TCheckGroup& group);
    void CheckGroupChanged(const TCheckGroup& group);
    void LoadCardInfo();
    // Writes the places in order; on a failure puts the earlier ones back as they
    // were and raises the failure.
    struct TWrite {
        TParamPlace Place;
        std::string Name, Value, Description;
    };
    static void WriteAll(const std::vector<TWrite>& writes);
    void RefreshSettingsCache();

    ks::ui::PageControl* pages_ = nullptr;
    ks::ui::PropertyGrid* grid_ = nullptr;
    ks::ui::DataGrid* cardGrid_ = nullptr;
    ks::MemTable cardInfo_;
    std::vector<TSetupRow> rows_;
    std::vector<TCheckGroup> groups_;
    ks::ui::EditorRow* rowWriteCard_ = nullptr;
    ks::ui::EditorRow* rowCardLength_ = nullptr;
    ks::ui::EditorRow* rowPrintOccasions_ = nullptr;
};

// Opens the parameters dialog modally; answers its modal result. The member
// screen's "参数设置 " runs this.
int OpenMainSetup();

}  // namespace ksc
