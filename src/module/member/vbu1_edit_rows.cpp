// The account editor's components: the tool bar, the account grid's rows, the
// right grid's sections and the introducer grid, as the screen is designed.
// What the rows do once the screen runs is in vbu1_edit.cpp and in the
// operations that reach the screen through its port.
#include <utility>

#include "module/frame/procedure_run.h"
#include "module/member/vbu1_edit.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace ksc {

namespace rows = editor_rows;
using ks::ui::EditorKind;

namespace {

// Adds a row bound to the named field of the grid's table under parent, which may be a category or
// another row. Nesting under a row is how the name, sex and birth date rows sit below the ID row.
// The editor kind is plain text unless given.
ks::ui::EditorRow* Bound(ks::ui::PropertyGrid& g, ks::ui::GridRow* parent, const char* name, const char* caption,
                         const char* field, EditorKind kind = EditorKind::Text) {
    return g.addBoundRow(name, caption, field, kind, parent);
}

// Replaces the row's buttons with one default button; every ButtonEdit picker row in this file
// gets it this way.
void Picker(ks::ui::EditorRow* row) { row->setButtons({ks::ui::EditorButton{}}); }

// Shows the row as money with two decimals, so a value of 12.5 reads 12.50.
void Money(ks::ui::EditorRow* row) {
    row->setContentStyle(ks::ui::ContentStyle::Money);
    row->setDisplayFormat("0.00");
}

}  // namespace

// Builds the fixed top tool bar. Each button is created by name with a caption, and a click runs
// the function given. Buttons given an empty function do nothing on click. The prepay button is
// built hidden.
void Tfrm_KSRate_VBU1_Edit::BuildToolBar() {
    tools_ = create<ks::ui::ToolBar>("dxBarManager1Bar1");
    tools_->setAlign(ks::ui::Align::Top);
    tools_->setAllowUndock(false);
    // The item is returned so a caller can chain a visibility or shortcut setting. The click
    // function is moved into the click handler, so each item owns its own copy.
    auto button = [this](const char* name, const char* caption, std::function<void()> run) {
        auto* item = create<ks::ui::BarItem>(name);
        item->setCaption(caption);
        item->onClick = [run = std::move(run)](ks::ui::BarItem&) { run(); };
        tools_->addItem(*item);
        return item;
    };
    // The interface settings run through RunReported rather than being called directly.
    button("btn_SetInterface", "界面设置", [this] { RunReported([this] { SetInterface(); }); });
    button("btn_PrePay", "预充值", [] {})->setVisible(false);
    button("btn_Bank", "银联刷卡", [] {});
    button("btn_InsureCard", "医保刷卡", [] {});
    button("BtnResetPass", "重置密码", [] {});
    // Save runs Confirm, both by click and by F5.
    button("btnSave", "保存", [this] { Confirm(); })->setShortCut("F5");
    // Cancel only sets the modal result to cancel.
    button("dxBarButton3", "取消", [this] { setModalResult(ks::ui::mrCancel); });
}

// Builds the member page: one grid bound to cdsVBU1_, with three categories in this order:
// insurance, basic member data, account. Enter moves to the next row, and editors are always
// drawn.
void Tfrm_KSRate_VBU1_Edit::BuildAccountRows() {
    pages_ = create<ks::ui::PageControl>("cxPageControl1");
    ks::ui::Page* page = pages_->addPage("cxTabSheet1", "会员信息");
    cgVBU1_ = create<ks::ui::PropertyGrid>("cg_VBU1");
    cgVBU1_->setParent(page);
    cgVBU1_->setAlign(ks::ui::Align::Client);
    cgVBU1_->setEnterMovesToNextRow(true);
    cgVBU1_->setAlwaysShowEditors(true);
    cgVBU1_->setTable(&cdsVBU1_);
    ks::ui::PropertyGrid& g = *cgVBU1_;

    ks::ui::CategoryRow* insurance = g.addCategory("cg_VBU1CategoryRow2", "医保信息");
    Bound(g, insurance, rows::kInstitution, "保险机构", "IAA01", EditorKind::DropDownList);
    Bound(g, insurance, rows::kInsuranceNo, "保险号", "IAK05");

    ks::ui::CategoryRow* basic = g.addCategory("cg_VBU1CategoryRow1", "会员基本信息");
    // This hidden row and the visible search row below both edit the same field, Search.
    Bound(g, basic, "col_SearchCard", "请刷卡", "Search")->setVisible(false);
    ks::ui::EditorRow* search = Bound(g, basic, rows::kSearch, "检索会员", "Search", EditorKind::ButtonEdit);
    Picker(search);
    search->setNullText("请输入查询条件检索会员信息");
    // The ID number row's button is captioned for reading an ID card. Sex, birth date, age,
    // marital status, nation and address are nested under this row.
    ks::ui::EditorRow* id = Bound(g, basic, rows::kIdNumber, "身份证号码", "VAA15", EditorKind::ButtonEdit);
    id->setButtons({ks::ui::EditorButton{"读取身份证"}});
    id->setNullText("请输入或刷居民身份证");
    id->setHint("输入正确身份证号后，自动计算年龄，出生日期，性别等。");
    Bound(g, id, rows::kName, "姓名", "VAA05");
    ks::ui::EditorRow* sex = Bound(g, id, "col_ABW01", "性别", "ABW01", EditorKind::DropDownList);
    sex->setHint("根据身份证号码自动计算");
    Bound(g, id, rows::kBirthDate, "出生日期", "VAA12", EditorKind::Date)->setHint("根据身份证号码自动计算");
    ks::ui::EditorRow* age = Bound(g, id, "col_VAA10", "年龄", "VAA10", EditorKind::Integer);
    // The editor properties are taken as a copy. The 0 to 200 range only takes effect once
    // setEditor writes the copy back.
    ks::ui::EditorProperties range = age->editor();
    range.minValue = 0;
    range.maxValue = 200;
    age->setEditor(range);
    // The age's second editor: its unit.
    Bound(g, age, "col_AAU01", "年龄单位", "AAU01", EditorKind::DropDownList);
    Bound(g, id, "col_ACK01", "婚姻状况", "ACK01", EditorKind::DropDownList);
    Picker(Bound(g, id, "col_ABQ02", "民族", "ABQ02", EditorKind::ButtonEdit));
    Bound(g, id, "col_VAA33", "住址", "VAA33");
    Bound(g, basic, "col_VAA16", "其他证件", "VAA16");
    Bound(g, basic, "col_VAA40", "联系人姓名", "VAA40");
    Bound(g, basic, "col_VAA44", "联系人手机", "VAA44");
    Picker(Bound(g, basic, "col_VAA41", "与客户关系", "VAA41", EditorKind::ButtonEdit));
    // The member type shows red null text until one is chosen. Patient category and fee class are
    // nested under it.
    ks::ui::EditorRow* type = Bound(g, basic, rows::kMemberType, "会员类型", "VBU08", EditorKind::DropDownList);
    type->setNullText("请选择会员类型");
    type->setNullTextColor(ks::ui::color::Red);
    Bound(g, type, "col_BDP02", "病人类别", "BDP02", EditorKind::DropDownList);
    ks::ui::EditorRow* fee = Bound(g, type, "cg_VBU1DBEditorRow9", "病人费别", "ABC02", EditorKind::DropDownList);
    // Same copy-and-write-back as the age range: the fee class list drops down 16 rows.
    ks::ui::EditorProperties drop = fee->editor();
    drop.dropDownRows = 16;
    fee->setEditor(drop);
    Bound(g, basic, "col_BEP06B", "信用额度", "BEP06B", EditorKind::Currency);
    Bound(g, basic, "col_VAA34", "固定电话", "VAA34");
    Bound(g, basic, "cg_VBU1DBEditorRow13", "移动电话", "VAA35");
    Picker(Bound(g, basic, "col_BDX02", "了解途径", "BDX02", EditorKind::ButtonEdit));
    Bound(g, basic, "col_VAA47", "工作单位", "VAA47");

    // The account number, basic balance, points, deposit and creation date are read-only here. The
    // gift balance and valid date stay editable.
    ks::ui::CategoryRow* account = g.addCategory("cgr_Hyk", "会员帐号");
    Bound(g, account, "col_VBU03", "卡号", "VCB04")->setVisible(false);
    Bound(g, account, "cg_VBU1DBEditorRow1", "帐号", "VBU03")->setReadOnly(true);
    ks::ui::EditorRow* unit = Bound(g, account, "col_BAQ01", "工作单位", "BAQ03A", EditorKind::ButtonEdit);
    Picker(unit);
    unit->setVisible(false);
    Picker(Bound(g, account, "col_VBU10", "业务员", "VBU11", EditorKind::ButtonEdit));
    ks::ui::EditorRow* basicBalance = Bound(g, account, "cg_VBU1DBEditorRow7", "基本余额", "VBU14", EditorKind::Currency);
    basicBalance->setReadOnly(true);
    Money(basicBalance);
    Money(Bound(g, account, "cg_VBU1DBEditorRow8", "赠送余额", "VBU15", EditorKind::Currency));
    Bound(g, account, "cg_VBU1DBEditorRow2", "积分余额", "VBU30", EditorKind::Currency)->setReadOnly(true);
    ks::ui::EditorRow* deposit = Bound(g, account, "cg_VBU16", "押金余额", "VBU16", EditorKind::Currency);
    deposit->setReadOnly(true);
    Money(deposit);
    Bound(g, account, "cg_VBU1DBEditorRow3", "创建日期", "VBU23", EditorKind::DateTime)->setReadOnly(true);
    Bound(g, account, "col_VBU18", "有效日期", "VBU22", EditorKind::Date);
    ks::ui::EditorRow* introducer = Bound(g, account, "cg_VBU1DBEditorRow10", "介绍人", "VBU01BEx",
                                          EditorKind::ButtonEdit);
    Picker(introducer);
    introducer->setVisible(false);
    Bound(g, account, "col_VBU28", "备注", "VBU28");
}

// The right grid's rows use addRow with no field, so they hold only values that code sets or the
// operator types. No table is attached to this grid.
void Tfrm_KSRate_VBU1_Edit::BuildRightRows() {
    rightGrid_ = create<ks::ui::PropertyGrid>("cxVerticalGrid1");
    rightGrid_->setEnterMovesToNextRow(true);
    rightGrid_->setAlwaysShowEditors(true);
    ks::ui::PropertyGrid& g = *rightGrid_;
    auto row = [&g](ks::ui::GridRow* parent, const char* name, const char* caption,
                    EditorKind kind = EditorKind::Text) { return g.addRow(name, caption, kind, parent); };
    // Sets visibility and returns the row, so a hidden row can still be chained, as with the new
    // card id's starting value.
    auto shown = [](ks::ui::EditorRow* r, bool on) {
        r->setVisible(on);
        return r;
    };

    ks::ui::CategoryRow* old = g.addCategory("Form_OldCard", "原会员卡信息");
    // Each of the five old card rows is built read-only from one list of name, caption and kind.
    for (auto [name, caption, kind] :
         {std::tuple{rows::kOldCardNo, "卡号", EditorKind::Text}, {rows::kOldCardIssuer, "发卡人", EditorKind::Text},
          {rows::kOldCardCreated, "创建日期", EditorKind::Date}, {rows::kOldCardIssued, "发卡日期", EditorKind::Date},
          {rows::kOldCardValid, "有效日期", EditorKind::Date}})
        row(old, name, caption, kind)->setReadOnly(true);

    // The new card number can't be typed; its red null text asks for F1. Only the valid date is
    // editable among the visible new card rows.
    ks::ui::CategoryRow* card = g.addCategory(rows::kNewCardSection, "发卡信息");
    ks::ui::EditorRow* cardNo = row(card, rows::kNewCardNo, "卡号");
    cardNo->setReadOnly(true);
    cardNo->setNullText("请按 F1 刷卡");
    cardNo->setNullTextColor(ks::ui::color::Red);
    cardNo->setTextColor(ks::ui::color::Red);
    row(card, rows::kNewCardIssuer, "发卡人")->setReadOnly(true);
    row(card, rows::kNewCardCreated, "创建日期", EditorKind::Date)->setReadOnly(true);
    row(card, rows::kNewCardValid, "有效日期", EditorKind::Date);
    shown(row(card, rows::kNewCardMain, "主卡"), false);
    // The hidden card id starts at 0, so it holds a number before any card is read.
    shown(row(card, rows::kNewCardId, "请刷卡", EditorKind::Integer), false)->setValue(ks::Value(0LL));
    shown(row(card, rows::kNewCardInner, "卡内码"), false);
    shown(row(card, rows::kNewCardCheck, "验证码"), false)->setNullText("卡号后四位");

    ks::ui::CategoryRow* pass = g.addCategory(rows::kPasswordSection, "更改密码");
    // All three password rows are masked and take at most 12 characters.
    for (auto [name, caption] : {std::pair{rows::kOldPassword, "原密码"}, {rows::kNewPassword, "新密码"},
                                 {rows::kConfirmPassword, "确认密码"}}) {
        ks::ui::EditorRow* r = row(pass, name, caption, EditorKind::Password);
        r->setMaxLength(12);
    }

    g.addCategory("CustomList", "待结账统计")->setVisible(false);

    // The recharge section. Pay method, pay amount, basic amount and deposit are the rows the
    // payment step reads and rewrites.
    ks::ui::CategoryRow* money = g.addCategory(rows::kRechargeSection, "充值");
    shown(row(money, kBillNoRow, "票据号"), false);
    ks::ui::EditorRow* method = row(money, rows::kPayMethod, "支付方式", EditorKind::DropDownList);
    method->setNullText("您没有设置会员充值支付方式");
    method->setNullTextColor(ks::ui::color::Red);
    // When this row is shown, TakeOutsideAmount writes here what the outside party moved, and sets
    // the basic amount to that minus the deposit. For example, 500 paid with a 100 deposit gives
    // basic 400. When it is hidden, the whole amount goes to the basic amount.
    Money(row(money, rows::kPayAmount, "支付金额", EditorKind::Currency));
    Money(row(money, rows::kBasicAmount, "基本账户", EditorKind::Currency));
    Money(row(money, rows::kDeposit, "押金", EditorKind::Currency));
    // A check box storing "1" when checked and "0" when not; it starts at "0".
    ks::ui::EditorRow* fromBasic = row(money, kFeeFromBasicRow, "工本费从基本账户扣", EditorKind::CheckBox);
    fromBasic->setCheckValues(ks::Value("1"), ks::Value("0"));
    fromBasic->setValue(ks::Value("0"));
    // TakePrepayRecord fills this row only while it is shown. It makes the row read-only when the
    // record's gift is above zero.
    Money(row(money, rows::kGiftAmount, "赠送账户", EditorKind::Currency));
    row(money, rows::kPointsAmount, "积分账户", EditorKind::Currency);
    row(money, rows::kMemo, "充值备注", EditorKind::Memo);

    // The card return section. Its check box uses the same "1"/"0" values and starts unchecked.
    ks::ui::CategoryRow* back = g.addCategory("Cancel_Cate", "退卡");
    ks::ui::EditorRow* unlink = row(back, rows::kUnlinkPatient, "取消关联病人", EditorKind::CheckBox);
    unlink->setCheckValues(ks::Value("1"), ks::Value("0"));
    unlink->setValue(ks::Value("0"));
    unlink->setHint("取消关联病人后，交易历史将不能查询");
}

// The introducer grid edits cdsSAK1_ directly. TakePrepayRecord also appends rows to that table,
// with BCE01 and BCE03 taken from a prepay record.
void Tfrm_KSRate_VBU1_Edit::BuildIntroducerGrid() {
    introducers_ = create<ks::ui::DataGrid>("cxGrid1");
    introducers_->setTable(&cdsSAK1_);
    ks::ui::DataGrid& g = *introducers_;
    // The role is stored as a number from 1 to 5. setValueCaptions makes the grid show the caption
    // for the stored number, so a 2 reads 医生.
    ks::ui::GridColumn* role = g.addColumn("cxGrid1DBTableView1SAK03", "介绍人身份", "SAK03");
    ks::ui::EditorProperties list;
    list.kind = EditorKind::DropDownList;
    list.items = {{ks::Value(1), "导医"}, {ks::Value(2), "医生"}, {ks::Value(3), "技师"}, {ks::Value(4), "护士"},
                  {ks::Value(5), "其他"}};
    role->setEditor(list);
    role->setValueCaptions(list.items);
    ks::ui::GridColumn* who = g.addColumn("cxGrid1DBTableView1BCE03", "介绍人", "BCE03");
    ks::ui::EditorProperties picker;
    picker.kind = EditorKind::ButtonEdit;
    picker.buttons = {ks::ui::EditorButton{}};
    who->setEditor(picker);
    g.addColumn("cxGrid1DBTableView1SAK06", "提成比例", "SAK06");
    g.addColumn("cxGrid1DBTableView1SAK08", "备注", "SAK08");
    // Every column added above is editable, and none can be sorted or filtered.
    for (ks::ui::GridColumn* c : g.columns()) {
        c->setSortable(false);
        c->setFilterable(false);
        c->setEditing(true);
    }
    // Entering an empty list starts its first row.
    g.onEnter = [this](ks::ui::Control&) {
        // The row is only appended when the table is open and has no records, so entering a list
        // that already has rows adds nothing.
        if (cdsSAK1_.active() && cdsSAK1_.isEmpty()) introducers_->appendRecord();
    };
    // A new introducer is a guide (导医) until the operator says otherwise.
    cdsSAK1_.onNewRecord = [](ks::MemTable& t) {
        // The default is only set when the table has an SAK03 field.
        if (ks::Field* f = t.findField("SAK03")) f->setValue(ks::Value(1));
    };
}

}  // namespace ksc
