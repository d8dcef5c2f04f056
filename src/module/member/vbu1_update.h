#pragma once
// TfrmKSMem_VBU1_Updata ("会员卡信息 - 修改"): edits the descriptive data of the
// member list's current account and its patient in a copy of the row. A
// patient who has visited (outpatient or inpatient number) keeps name, sex,
// age, birth date and mobile. 确定 saves through script 6461 with the values
// the editor loaded (Old* attributes), so the database refuses the save when
// another desk changed the account meanwhile; on success the list row takes
// the saved values.
#include <map>
#include <string>

#include "memtable/mem_table.h"
#include "module/frame/editor_dialog.h"

namespace ks::ui {
class EditorRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class TfrmKSMem_VBU1_Updata : public TEditorDialog {
public:
    static constexpr int kSaveScript = 6461;
    static constexpr int kAccountList = 6447;
    // The columns whose loaded values go with the save (as OldNAME attributes).
    static constexpr const char* kRemembered[] = {"VBU08", "VBU22", "VBU27", "VBU28", "VBU11", "VBU01B",
                                                  "VAA05", "ABW01", "VAA10", "VAA12", "VAA33", "VAA35"};

    explicit TfrmKSMem_VBU1_Updata(ks::MemTable& list);
    ~TfrmKSMem_VBU1_Updata() override;

    // Edits the list's current row; on OK the row holds the saved values.
    static bool Execute(ks::MemTable& list);

    ks::ui::PropertyGrid& Grid() const { return *grid_; }
    ks::MemTable& Data() { return data_; }
    bool Visited() const { return visited_; }

    // The introducer's two buttons: the account picker and 清空.
    void PickIntroducer();
    void ClearIntroducer();
    // 确定.
    void Confirm();

private:
    void BuildRows();
    void Save();
    void CopyBack();

    ks::MemTable& list_;
    ks::MemTable data_{"Cds_VBU1Edit"};
    ks::ui::PropertyGrid* grid_ = nullptr;
    ks::ui::EditorRow* rowIntroducer_ = nullptr;
    std::map<std::string, std::string> loaded_;
    bool visited_ = false;
};

}  // namespace ksc
