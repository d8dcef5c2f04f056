#pragma once
// TEditorDialog: the base of a modal editor. It knows the mode it edits in (what
// the operation is: a new record, a change, or a screen's own modes such as the
// account editor's issue, recharge, refund ...) and the key of its record, and
// builds the parts every editor has: a property grid over its one-row table and
// the 确定 / 取消 buttons at the bottom.
#include <functional>
#include <string>
#include <utility>

#include "module/frame/dialog_screen.h"
#include "module/frame/ks_base_form.h"

namespace ks {
class MemTable;
}
namespace ks::ui {
class Button;
class PropertyGrid;
}  // namespace ks::ui

namespace ksc {

// The two modes of an editor of a settings table: a new record or a change of an
// existing one (its key is positive).
inline constexpr int kEditNew = 0;
inline constexpr int kEditChange = 1;
inline constexpr int EditModeOfKey(int key) { return key > 0 ? kEditChange : kEditNew; }

class TEditorDialog : public TDForm {
public:
    int Mode() const { return mode_; }
    int Key() const { return key_; }

protected:
    TEditorDialog(std::string name, int mode, int key);

    // Changes mode and key (a record saved, the next one to enter); ModeChanged
    // follows.
    void SetModeAndKey(int mode, int key);
    virtual void ModeChanged() {}

    // A client-aligned property grid over the table; Enter moves to the next row.
    ks::ui::PropertyGrid* CreateEditorGrid(std::string name, ks::MemTable& table);
    // 确定 (btnOK) at left/top, 取消 (btnCancel, the cancel result) 85 to its right.
    // Without a handler 确定 closes with OK.
    void CreateOkCancel(int left, int top, std::function<void()> onOk);

    int mode_;
    int key_;
    ks::ui::Button* btnOK_ = nullptr;
    ks::ui::Button* btnCancel_ = nullptr;
};

// Creates a dialog of class T with the arguments, shows it modally, frees it and
// answers its modal result.
template <class T, class... Args>
int ExecuteDialog(Args&&... args) {
    auto dialog = NewForm<T>(std::forward<Args>(args)...);
    return dialog->showModal();
}

}  // namespace ksc
