#pragma once
// Tfrm_VDN1_Update ("折扣卡领用"): the modal editor that issues (key 0) or changes
// one discount card. The recipient is picked from the patients or read from a
// member card ("刷卡"); the member type and with it the fee class come from the
// member-type pick list. 确定 validates, sends the row document to
// Customer_VDN1_Update (keeping a copy "VND1.xml" in the host's working folder)
// and closes with OK.
#include <string>

#include "memtable/mem_table.h"
#include "module/frame/editor_dialog.h"
#include "module/rules/settings_editor.h"

namespace ks::ui {
class Button;
class EditorRow;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

class Tfrm_VDN1_Update : public TEditorDialog {
public:
    static constexpr int kPatientList = 6474;
    static constexpr int kMemberTypeList = 6475;

    explicit Tfrm_VDN1_Update(int key);
    ~Tfrm_VDN1_Update() override;

    // Creates the editor, shows it modally with the key, frees it and answers its
    // modal result.
    static int Execute(int key);

    ks::MemTable& Data() { return data_; }
    ks::ui::PropertyGrid& Grid() const { return *vgrdVDN1_; }

    // Script 6476 with the key; a card without a row starts its new row.
    void LoadCard();
    void PickPatient();
    void PickMemberType();
    // "刷卡": the recipient from a member card at the host's card reader.
    void ReadCard();
    // "确定".
    void Save();

protected:
    void doShow() override;

private:
    void UpdatePatientButton();
    void Validate();

    ks::MemTable data_{"Cds_VDN1"};
    ks::ui::PropertyGrid* vgrdVDN1_;
    ks::ui::EditorRow* rowPatient_;
    ks::ui::EditorRow* rowMemberType_;
    ks::ui::EditorRow* rowFeeClass_;
    ks::ui::EditorRow* rowSalesman_;
    ks::ui::Button* btnReadCard_;
};

}  // namespace ksc
