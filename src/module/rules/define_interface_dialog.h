#pragma once
// TfrmKSCRM_Define_Interface ("自定义界面"): the dialog in which a user changes the
// settings a TDefineInterface holds. A grid "基本设置" over the field list with the
// columns 显示, 界面元素, 允许编辑, 输入法 and 必输项, and the tool bar "工具条" with
// 全选 (Ctrl+Y), 反选, 保存 (Ctrl+E) and 取消 (Ctrl+Delete).
#include <string>
#include <vector>

#include "module/frame/dialog_screen.h"
#include "ui/data_grid.h"

namespace ks::ui {
class BarItem;
class ToolBar;
}  // namespace ks::ui

namespace ksc {

class TDefineInterface;

// The input methods installed on this computer: the names the desktop's input
// method settings give (QT_IM_MODULE, GTK_IM_MODULE, XMODIFIERS "@im=name"), each
// once, in that order.
std::vector<std::string> InstalledInputMethods();

class TfrmKSCRM_Define_Interface : public TDForm {
public:
    // Colours of the grid's rows.
    static constexpr ks::ui::Color kHighlightColor = ks::ui::color::Navy;
    static constexpr ks::ui::Color kHighlightTextColor = ks::ui::color::White;
    static constexpr ks::ui::Color kWindowColor = ks::ui::color::White;

    explicit TfrmKSCRM_Define_Interface(TDefineInterface& Owner);
    ~TfrmKSCRM_Define_Interface() override;

    TDefineInterface& Owner() const { return owner_; }
    ks::ui::DataGrid& Grid() const { return *grid_; }
    ks::ui::ToolBar& Tools() const { return *tools_; }

    // A "必输项" cell without a value is drawn as an inactive check box.
    bool CellDrawnInactive(int record, const ks::ui::GridColumn& column) const;
    // "保存": the wait message, the save, "保存成功." and OK; a failure shows its
    // text and keeps the dialog open.
    void SaveSettings();

protected:
    void doShow() override;

private:
    void RowFocused();

    TDefineInterface& owner_;
    ks::ui::DataGrid* grid_;
    ks::ui::ToolBar* tools_;
    ks::ui::GridColumn* colSelected_;
    ks::ui::GridColumn* colDes_;
    ks::ui::GridColumn* colCanEdit_;
    ks::ui::GridColumn* colImeName_;
    ks::ui::GridColumn* colMustInput_;
};

}  // namespace ksc
