/*
 * Builds the member parameter dialog: a property grid of setting rows on one page and an editable
 * table of card-reading columns on another. Settings are loaded on each show and written back on
 * OK. Each row is registered in rows_ with the parameter place it maps to, the text it was loaded
 * with and a Touched flag; an untouched row saves its loaded text unchanged. A check group shows
 * one integer parameter as one check box per bit, kept in step by CheckGroupChanged. Saving
 * validates, gathers every write, writes them with rollback on failure and then refreshes the
 * in-memory member settings.
 */
#include "module/rules/main_setup.h"

#include "base/error.h"
#include "base/format.h"
#include "module/data/core_dm.h"
#include "module/frame/ks_application.h"
#include "module/frame/privileges.h"
#include "module/rules/member_settings.h"
#include "module/rules/settings_editor.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

using ks::ui::EditorKind;
using ks::ui::EditorRow;
using ks::ui::GridRow;
using ks::ui::ListItem;

// Marks a row whose place is given explicitly rather than derived from its tag. PlaceOfTag maps
// this tag, like 0, to an empty place.
constexpr int kSpecialTag = 10000;
constexpr TParamPlace kFeeClassPlace{100, 116001, 2};
constexpr TParamPlace kManyCardsPlace{9999, 9999, 95};
constexpr int kCardInfoIssueItem = 28;
constexpr int kCardInfoReadItem = 29;

// The consumption occasions every check group but item 3's shows.
constexpr const char* kOccasions[] = {"&1 门诊挂号", "&2 门诊收费", "&3 门诊划价", "&4 门诊记账", "&5 门诊医生站",
                                      "&6 医技工作站", "&7 药房发药", "&8 会员管理", "&9 预交款", "&10 住院收费"};
// The card operations that may ask for the password (item 3).
constexpr const char* kCardOperations[] = {"&1 发卡后再次确认", "&2 补卡", "&3 挂失",
                                           "&4 退卡", "&5 充值", "&6 更改密码"};

// A list shows its entries without the accelerator marks of a radio group.
std::string withoutAccelerator(std::string_view text) {
    // Removes every '&', not only the first: "&10 住院收费" becomes "10 住院收费".
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    return out;
}

std::vector<ListItem> choices(std::initializer_list<std::pair<const char*, const char*>> entries) {
    std::vector<ListItem> items;
    // The first of each pair is the stored value and the second the shown text. For example, {"1",
    // "&1 自动打印"} stores "1" and shows "1 自动打印".
    for (const auto& [value, text] : entries) items.push_back({ks::Value(value), withoutAccelerator(text)});
    return items;
}

std::string placeName(const TParamPlace& place) {
    // {1,1,31} gives "row_1_31". Other system-1 places use the program number, and any other
    // system uses the system number, so kFeeClassPlace gives "row_100_2". RefreshSettingsCache
    // finds rows again through these names.
    if (place.System == 1 && place.Program == 1) return "row_1_" + std::to_string(place.Item);
    if (place.System == 1) return "row_" + std::to_string(place.Program) + "_" + std::to_string(place.Item);
    return "row_" + std::to_string(place.System) + "_" + std::to_string(place.Item);
}

// The text of what a row holds now, as the store keeps it.
std::string currentText(const EditorRow& row) {
    const ks::Value v = row.value();
    // A null value becomes the empty text, which Load turns back into null.
    if (v.isNull()) return {};
    switch (row.kind()) {
        // Check rows save "1"/"0" whatever their stored value type is.
        case EditorKind::CheckBox: return row.isChecked() ? "1" : "0";
        case EditorKind::Currency: return v.asCurrency().toString();
        default: return v.asString();
    }
}

// "ColName=<View><AliasName>" lines; lines without '=' are skipped.
std::vector<std::pair<std::string, std::string>> cardInfoLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // The condition includes start == size, so the last line is read even without a trailing
    // break. "\r\n" yields an empty line in between, which is skipped for lacking '='. For
    // example, "A=1x\r\nB=0" gives {A,"1x"} and {B,"0"}.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        // eq > 0 also skips lines starting with '=', which have no column name.
        if (eq != std::string::npos && eq > 0) out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

Tfrm_Main_Setup::Tfrm_Main_Setup() : TEditorDialog("frm_Main_Setup", kEditChange, 0), cardInfo_("kbm_CardInfo") {
    setCaption("会员 - 参数设置");
    setPosition(ks::ui::FormPosition::ScreenCenter);
    setClientSize(520, 560);

    pages_ = create<ks::ui::PageControl>("pgcSetup");
    pages_->setBounds(8, 8, 504, 502);
    ks::ui::Page* basic = pages_->addPage("tabBasic", "基本参数");
    ks::ui::Page* cards = pages_->addPage("tabCardInfo", "读卡信息");

    grid_ = basic->create<ks::ui::PropertyGrid>("vgrdSetup");
    grid_->setAlign(ks::ui::Align::Client);
    grid_->setEnterMovesToNextRow(true);
    grid_->setCaptionWidth(260);
    // BuildRows adds to grid_, so grid_ must exist first.
    BuildRows();

    cardGrid_ = cards->create<ks::ui::DataGrid>("grdCardInfo");
    cardGrid_->setAlign(ks::ui::Align::Client);
    BuildCardInfo();

    CreateOkCancel(350, 523, {});
    pages_->setActivePageIndex(0);
}

// Unbinds the card grid from cardInfo_ before the form's members are torn down.
Tfrm_Main_Setup::~Tfrm_Main_Setup() { cardGrid_->setTable(nullptr); }

TParamPlace Tfrm_Main_Setup::PlaceOfTag(int tag) {
    // A negative tag is a general parameter: -41 maps to {1,1,41}. A positive tag other than
    // kSpecialTag is a member parameter with the tag as its item. 0 and kSpecialTag give an empty
    // place.
    if (tag < 0) return {1, 1, -tag};
    if (tag > 0 && tag != kSpecialTag) return {kMemberParamSystem, kMemberParamProgram, tag};
    return {};
}

// ---- rows -----------------------------------------------------------------

EditorRow* Tfrm_Main_Setup::AddRow(GridRow* parent, int tag, const char* caption, EditorKind kind,
                                   const char* hint) {
    const TParamPlace place = PlaceOfTag(tag);
    EditorRow* row = grid_->addRow(placeName(place), caption, kind, parent);
    row->setHint(hint);
    // The last two entries are the caption and the hint, which SaveParameters passes along with
    // the value.
    rows_.push_back({row, place, tag, {}, false, caption, hint});
    // Any user edit marks the row Touched, which makes SavedText use the editor's value instead of
    // the loaded text.
    row->onChange = [this](EditorRow& r) { RowOf(r).Touched = true; };
    return row;
}

EditorRow* Tfrm_Main_Setup::Check(GridRow* parent, int tag, const char* caption, const char* hint) {
    EditorRow* row = AddRow(parent, tag, caption, EditorKind::CheckBox, hint);
    // Stores the strings "1"/"0", the texts the parameters hold.
    row->setCheckValues(ks::Value("1"), ks::Value("0"));
    return row;
}

EditorRow* Tfrm_Main_Setup::Choice(GridRow* parent, int tag, const char* caption, std::vector<ListItem> items,
                                   const char* hint) {
    EditorRow* row = AddRow(parent, tag, caption, EditorKind::DropDownList, hint);
    row->setItems(std::move(items));
    return row;
}

EditorRow* Tfrm_Main_Setup::Amount(GridRow* parent, int tag, const char* caption, const char* picture, bool whole,
                                   const char* hint) {
    EditorRow* row = AddRow(parent, tag, caption, EditorKind::Currency, hint);
    row->setDisplayFormat(picture);
    // Negative amounts fail. With whole set, any fraction fails; for example, 12.50 leaves raw %
    // kScale non-zero. Nulls pass, so the field can be cleared.
    row->onValidate = [whole](EditorRow& r, ks::Value& v) {
        if (v.isNull()) return;
        const ks::Currency amount = v.asCurrency();
        if (amount < ks::Currency()) throw ks::Error(r.caption() + "不能小于0。");
        if (whole && amount.raw() % ks::Currency::kScale != 0) throw ks::Error(r.caption() + "只能是整数。");
    };
    return row;
}

EditorRow* Tfrm_Main_Setup::Number(GridRow* parent, int tag, const char* caption, int most) {
    EditorRow* row = AddRow(parent, tag, caption, EditorKind::Integer, "");
    row->onValidate = [most](EditorRow& r, ks::Value& v) {
        if (v.isNull()) return;
        if (v.asInt() < 0) throw ks::Error(r.caption() + "不能小于0。");
        // A negative most means no upper bound; 密码长度 allows 0 to 24.
        if (most >= 0 && v.asInt() > most) throw ks::Error(r.caption() + "不能大于" + std::to_string(most) + "。");
    };
    return row;
}

EditorRow* Tfrm_Main_Setup::Text(GridRow* parent, int tag, const char* caption) {
    return AddRow(parent, tag, caption, EditorKind::Text, "");
}

EditorRow* Tfrm_Main_Setup::CheckGroup(GridRow* parent, int tag, const char* caption, const char* hint) {
    // The parent row holds the combined integer and is read-only, so it changes only through its
    // entries.
    EditorRow* row = AddRow(parent, tag, caption, EditorKind::Integer, hint);
    row->setReadOnly(true);
    row->setExpanded(false);
    TCheckGroup group{rows_.size() - 1, {}};
    // Tag 3 lists the six card operations, and every other tag lists the ten occasions. Entry i
    // stands for bit i of the parent's value.
    const bool cardOperations = tag == 3;
    const std::size_t count = cardOperations ? std::size(kCardOperations) : std::size(kOccasions);
    for (std::size_t i = 0; i < count; ++i) {
        const char* text = cardOperations ? kCardOperations[i] : kOccasions[i];
        // Entries are named after the parent with suffixes _0, _1 and so on. They are not added to
        // rows_, so RowOf cannot find them, and they get their own change handler below.
        EditorRow* entry = grid_->addRow(row->name() + "_" + std::to_string(i), withoutAccelerator(text),
                                         EditorKind::CheckBox, row);
        entry->setCheckValues(ks::Value("1"), ks::Value("0"));
        group.Entries.push_back(entry);
    }
    groups_.push_back(group);
    const std::size_t index = groups_.size() - 1;
    for (EditorRow* entry : group.Entries)
        entry->onChange = [this, index](EditorRow&) { CheckGroupChanged(groups_[index]); };
    return row;
}

EditorRow* Tfrm_Main_Setup::Special(GridRow* parent, int tag, TParamPlace place, const char* caption,
                                    const char* savedName) {
    // Unlike AddRow, the place comes from the caller and not from the tag, and savedName serves as
    // both the saved name and the description.
    EditorRow* row = grid_->addRow(placeName(place), caption, EditorKind::CheckBox, parent);
    row->setCheckValues(ks::Value("1"), ks::Value("0"));
    rows_.push_back({row, place, tag, {}, false, savedName, savedName});
    row->onChange = [this](EditorRow& r) { RowOf(r).Touched = true; };
    return row;
}

void Tfrm_Main_Setup::BuildRows() {
    // Row order here is display order. Categories nest when a parent is passed, as 发卡 sits under
    // 会员卡.
    GridRow* card = grid_->addCategory("cat_Card", "会员卡");
    Choice(card, -31, "初始卡ID", choices({{"1", "&1 不需要初始化(卡自带ID)"}, {"2", "&2 需要初始化(空白卡)"}}),
           "用于标记医院会员卡的类型，写卡标记等");
    Check(card, 15, "退卡时取消关联", "退卡时取消关联病人");
    Special(card, 0, kFeeClassPlace, "就诊时绑定病人费别", "就诊时绑定病人费别");
    Amount(card, 26, "医保病人发卡时押金", "0", true);
    Check(card, 28, "医保病人发卡时校验唯一性");
    Check(card, 24, "禁用会员积分");
    Check(card, 25, "禁用自动升级");
    Amount(card, 27, "默认信用额度", "", false);
    Check(card, 29, "会员充值时自动调用Pos接口");
    Number(card, 30, "检索会员卡默认返回条数");
    Text(card, 33, "副卡发放调用地址");
    EditorRow* password = Check(card, 17, "必须输入密码");
    // 密码长度 is a child of 必须输入密码.
    Number(password, 16, "密码长度", 24);
    Check(card, 45, "保存前调用特殊数据校验");

    GridRow* issue = grid_->addCategory("cat_Issue", "发卡", card);
    Check(issue, 31, "发卡时允许修改病人信息");
    Check(issue, 23, "发卡时从医保卡获取信息");
    Special(issue, kSpecialTag, kManyCardsPlace, "发卡时一个账户建立多个卡号", "会员发卡时允许一个账号建立多个卡号");
    Check(issue, 1, "发卡时允许建卡", "用于标记发卡时，是否允许使用未入库的卡");
    // rowWriteCard_ and rowCardLength_ are kept for the check in SaveParameters.
    rowWriteCard_ = Check(issue, 40, "发卡时允许写卡");
    Text(rowWriteCard_, 41, "卡号前缀");
    rowCardLength_ = Number(rowWriteCard_, 42, "卡号长度");

    GridRow* swipe = grid_->addCategory("cat_Swipe", "刷卡(读卡)");
    CheckGroup(swipe, 8, "刷卡自动返回场合", "刷卡自动返回，不弹出会员信息，的使用场合列表");
    Choice(swipe, 9, "刷卡无效卡显示", choices({{"0", "显示无效原因"}, {"1", "显示卡信息和无效原因"}}));
    Check(swipe, 14, "对未入库卡发卡", "可以对未入库的会员卡进行发卡，不需要入库即可发卡。");
    Choice(swipe, 18, "手工输入卡号", choices({{"0", "默认"}, {"1", "禁止"}}));
    CheckGroup(swipe, 3, "密码验证场合", "会员卡操作时，需要验证密码的场合");

    GridRow* recharge = grid_->addCategory("cat_Recharge", "充值");
    Choice(recharge, 19, "显示待结账金额",
           choices({{"0", "不显示"}, {"1", "显示当天待结账金额"}, {"2", "显示所有待结账金额"}}));
    Check(recharge, 32, "赠送账户充值打印小票");
    Check(recharge, 36, "赠送金额按规则自动生成");
    Choice(recharge, 2, "打印小票", choices({{"1", "&1 自动打印"}, {"0", "&2 不打印"}, {"2", "&3 选择是否打印"}}),
           "充值时，打印小票");
    Check(recharge, 35, "充值后余额大于待收费用时，自动扣费");
    EditorRow* deposit = Amount(recharge, -41, "押金(保证金)", "0.00 (人民币)", false, "发卡时，押金，保证金等");
    Choice(deposit, 4, "退卡时", choices({{"0", "不退押金"}, {"1", "退押金"}}), "退卡时，是否允许退押金");
    Check(deposit, 22, "禁止基本账户", "发卡时, 禁止修改基本账户金额");
    Check(deposit, 21, "禁止修改");
    Check(deposit, 34, "部分押金转余额");
    EditorRow* fee = Amount(recharge, 12, "补卡(工本费)", "0.00", false);
    Choice(fee, 13, "工本费", choices({{"0", "不收工本费"}, {"1", "再次收取工本费"}}));
    Check(recharge, 37, "会员充值金额默认为差额");
    Text(recharge, 38, "预充值调用URL");
    Text(recharge, 39, "预充值确认URL");
    Check(recharge, 43, "副卡退费时优先退回赠送账户");

    GridRow* consume = grid_->addCategory("cat_Consume", "消费");
    Choice(consume, 10, "打印小票", choices({{"1", "&1 自动打印"}, {"0", "&2  不打印"}, {"2", "&3 选择是否打印"}}));
    CheckGroup(consume, 20, "刷卡场合");
    // Kept so LoadParameters can default an empty stored value to "0".
    rowPrintOccasions_ = CheckGroup(consume, 11, "打印场合", "消费时，打印小票的场合");
    Choice(consume, -33, "验证密码", choices({{"0", "使用密码验证场合"}, {"1", "客户签字"}, {"2", "任何场合都验证密码"}}),
           "消费时，验证密码");
    CheckGroup(consume, 5, "密码验证场合", "消费时，需要验证密码的场合");
}

void Tfrm_Main_Setup::BuildCardInfo() {
    cardInfo_.addField("TYPES", ks::FieldType::Integer);
    cardInfo_.addField("ColName", ks::FieldType::String, 64).setReadOnly(true);
    cardInfo_.addField("View", ks::FieldType::Integer);
    cardInfo_.addField("AliasName", ks::FieldType::String, 64);
    cardInfo_.open();
    // The list is the columns the script gives: no row is added or deleted.
    cardInfo_.beforeInsert = [](ks::MemTable&) { throw ks::Error("读卡信息不能新增。"); };
    cardInfo_.beforeDelete = [](ks::MemTable&) { throw ks::Error("读卡信息不能删除。"); };
    // An alias may not contain line breaks, because each row is saved as one line of a text.
    cardInfo_.beforePost = [](ks::MemTable& t) {
        const std::string alias = t.fieldValue("AliasName").asString();
        if (alias.find_first_of("\r\n") != std::string::npos) throw ks::Error("别名不能包含换行。");
    };

    cardGrid_->setTable(&cardInfo_);
    ks::ui::GridColumn* types = cardGrid_->addColumn("col_TYPES", "类型", "TYPES");
    types->setValueCaptions({{ks::Value(0), "发卡"}, {ks::Value(1), "读卡"}});
    // Grouping on TYPES splits the grid into 发卡 and 读卡 sections.
    types->setGroupIndex(0);
    ks::ui::GridColumn* name = cardGrid_->addColumn("col_ColName", "列名", "ColName");
    name->setEditing(false);
    ks::ui::GridColumn* view = cardGrid_->addColumn("col_View", "显示", "View");
    ks::ui::EditorProperties check;
    check.kind = EditorKind::CheckBox;
    check.checkedValue = ks::Value(1);
    check.uncheckedValue = ks::Value(0);
    view->setEditor(check);
    ks::ui::GridColumn* alias = cardGrid_->addColumn("col_AliasName", "别名", "AliasName");
    ks::ui::EditorProperties text;
    text.maxLength = 64;
    alias->setEditor(text);
    cardGrid_->setShowAppendButton(false);
}

Tfrm_Main_Setup::TSetupRow& Tfrm_Main_Setup::RowOf(const EditorRow& row) {
    // Linear search by pointer. Rows added outside AddRow and Special, such as check group
    // entries, are not found and raise an error.
    for (TSetupRow& r : rows_)
        if (r.Row == &row) return r;
    throw ks::Error("参数行[" + row.name() + "]不存在.");
}

const Tfrm_Main_Setup::TSetupRow& Tfrm_Main_Setup::RowOf(const EditorRow& row) const {
    return const_cast<Tfrm_Main_Setup*>(this)->RowOf(row);
}

// ---- loading ----------------------------------------------------------------

void Tfrm_Main_Setup::doShow() {
    TEditorDialog::doShow();
    // Parameters are reloaded on every show, discarding unsaved edits from an earlier showing.
    LoadParameters();
}

void Tfrm_Main_Setup::Load(TSetupRow& row, std::string text) {
    // The stored text is kept even when the editor rejects it, so SavedText can still return it.
    row.Loaded = std::move(text);
    row.Touched = false;
    try {
        // Empty text loads as null.
        row.Row->setValue(row.Loaded.empty() ? ks::Value() : ks::Value(row.Loaded));
    } catch (const ks::Error&) {
        // A stored text the editor cannot show: the row stays empty and the text
        // is saved back unchanged unless someone enters a value.
        row.Row->setValue(ks::Value());
    }
}

void Tfrm_Main_Setup::LoadCheckGroup(const TCheckGroup& group) {
    // A stored text that is not an integer counts as 0, leaving every entry unchecked. For
    // example, "5" checks entries 0 and 2.
    const std::int64_t bits = ParamInt(rows_[group.Row].Loaded).value_or(0);
    for (std::size_t i = 0; i < group.Entries.size(); ++i)
        group.Entries[i]->setValue(ks::Value((bits >> i) & 1 ? "1" : "0"));
}

void Tfrm_Main_Setup::CheckGroupChanged(const TCheckGroup& group) {
    TSetupRow& row = rows_[group.Row];
    // Bits beyond the entries shown are kept as they were stored.
    const std::int64_t shown = (std::int64_t{1} << group.Entries.size()) - 1;
    // Starts from the parent's current value if it is an integer, otherwise from the loaded text,
    // otherwise from 0.
    std::int64_t bits = ParamInt(currentText(*row.Row)).value_or(ParamInt(row.Loaded).value_or(0)) & ~shown;
    for (std::size_t i = 0; i < group.Entries.size(); ++i)
        if (group.Entries[i]->isChecked()) bits |= std::int64_t{1} << i;
    row.Row->setValue(ks::Value(bits));
    row.Touched = true;
}

void Tfrm_Main_Setup::LoadParameters() {
    TKsApplication& app = KsApp();
    app.ShowWait("正在加载参数，请稍候...");
    // A guard: its destructor hides the wait message however loading ends, including by an
    // exception.
    struct HideWait {
        TKsApplication& App;
        ~HideWait() {
            try {
                App.HideWait();
            } catch (...) {
                // The wait message goes with the host; nothing to undo here.
            }
        }
    } hide{app};

    for (TSetupRow& row : rows_) {
        // This first pass reads every tag-mapped row, including check group parents. Special rows
        // are read separately below.
        if (row.Tag == 0 || row.Tag == kSpecialTag) continue;
        Load(row, app.ReadParameter(row.Place.System, row.Place.Program, row.Place.Item, 0));
    }
    for (TSetupRow& row : rows_) {
        // The special places are read with 1 as the last argument instead of 0. An empty fee-class
        // text loads as "0", and the many-cards text is normalised to an integer, with non-numbers
        // becoming "0".
        if (row.Place == kFeeClassPlace) {
            const std::string text = app.ReadParameter(kFeeClassPlace.System, kFeeClassPlace.Program,
                                                       kFeeClassPlace.Item, 1);
            Load(row, text.empty() ? "0" : text);
        } else if (row.Place == kManyCardsPlace) {
            const std::string text = app.ReadParameter(kManyCardsPlace.System, kManyCardsPlace.Program,
                                                       kManyCardsPlace.Item, 1);
            Load(row, std::to_string(ParamInt(text).value_or(0)));
        }
    }
    // Runs after the first pass, because entries take their bits from the parents' Loaded text.
    for (const TCheckGroup& group : groups_) LoadCheckGroup(group);
    LoadCardInfo();

    TSetupRow& printOccasions = RowOf(*rowPrintOccasions_);
    // Runs after LoadCheckGroup, so only the parent's text is defaulted; its entries are already
    // unchecked for an empty text.
    if (printOccasions.Loaded.empty()) Load(printOccasions, "0");
}

void Tfrm_Main_Setup::LoadCardInfo() {
    cardInfo_.emptyTable();
    // For each type (0 发卡, 1 读卡), every column in the script's result becomes a row with View 0
    // and no alias. The stored text then only adjusts rows that exist.
    for (int types : {0, 1}) {
        ks::MemTable columns;
        SettingsDM().LoadScript(columns, 6450, {ks::Value("''"), ks::Value(types)});
        for (std::size_t i = 0; i < columns.fieldCount(); ++i)
            cardInfo_.appendRow({ks::Value(types), ks::Value(columns.field(i).name()), ks::Value(0), ks::Value()});
    }
    for (int types : {0, 1}) {
        const std::string stored =
            KsApp().ReadParameter(1, 1, types == 0 ? kCardInfoIssueItem : kCardInfoReadItem, 0);
        for (const auto& [name, value] : cardInfoLines(stored)) {
            // Stored names that are no longer among the script's columns are dropped and are not
            // saved back.
            if (!cardInfo_.locate("TYPES;ColName", {ks::Value(types), ks::Value(name)})) continue;
            cardInfo_.edit();
            // The stored value is a View digit followed by the alias: "1x" means shown with alias
            // "x", and "0" means hidden with no alias.
            cardInfo_.fieldByName("View").setValue(ks::Value(!value.empty() && value[0] == '1' ? 1 : 0));
            cardInfo_.fieldByName("AliasName").setValue(value.size() > 1 ? ks::Value(value.substr(1)) : ks::Value());
            cardInfo_.post();
        }
    }
    cardInfo_.first();
    cardGrid_->expandAll();
}

// ---- saving -----------------------------------------------------------------

std::string Tfrm_Main_Setup::SavedText(const EditorRow& row) const {
    const TSetupRow& r = RowOf(row);
    // Untouched rows return their loaded text, so a value the editor could not show is written
    // back unchanged.
    return r.Touched ? currentText(row) : r.Loaded;
}

std::string Tfrm_Main_Setup::CardInfoText(int types) {
    // Posts any pending grid edit first so that it is included.
    cardInfo_.checkBrowseMode();
    std::string text;
    for (int record = 0; record < cardInfo_.recordCount(); ++record) {
        cardInfo_.setRecNo(record + 1);
        // Only shown rows of the given type are written, each as "ColName=1Alias", with lines
        // joined by "\r\n". Hidden rows drop out, and their aliases with them.
        if (cardInfo_.fieldValue("TYPES").asInt() != types || cardInfo_.fieldValue("View").asInt() != 1) continue;
        if (!text.empty()) text += "\r\n";
        text += cardInfo_.fieldValue("ColName").asString() + "=1" + cardInfo_.fieldValue("AliasName").asString();
    }
    return text;
}

void Tfrm_Main_Setup::ValidateOK(bool& canClose) {
    SaveParameters();
    // If SaveParameters throws, canClose keeps its value and the error propagates.
    canClose = true;
}

void Tfrm_Main_Setup::SaveParameters() {
    // With write card on and an empty card length, the save stops before anything is written and
    // focus moves to the 卡号长度 row.
    if (SavedText(*rowWriteCard_) == "1" && SavedText(*rowCardLength_).empty()) {
        pages_->setActivePageIndex(0);
        grid_->setFocus();
        grid_->setFocusedRow(rowCardLength_);
        throw ks::Error("请设置卡号长度！");
    }

    std::vector<TWrite> writes;
    // Write order: tag rows first, then the two special places, then the two card info texts,
    // which carry no name or description.
    for (const TSetupRow& row : rows_)
        if (row.Tag != 0 && row.Tag != kSpecialTag)
            writes.push_back({row.Place, row.Name, SavedText(*row.Row), row.Description});
    for (const TParamPlace& place : {kFeeClassPlace, kManyCardsPlace})
        for (const TSetupRow& row : rows_)
            if (row.Place == place) writes.push_back({place, row.Name, SavedText(*row.Row), row.Description});
    writes.push_back({{1, 1, kCardInfoIssueItem}, "", CardInfoText(0), ""});
    writes.push_back({{1, 1, kCardInfoReadItem}, "", CardInfoText(1), ""});
    WriteAll(writes);
    RefreshSettingsCache();
}

void Tfrm_Main_Setup::WriteAll(const std::vector<TWrite>& writes) {
    TKsApplication& app = KsApp();
    std::vector<std::string> before;
    before.reserve(writes.size());
    // Reads every place's current text before the first write, so a failure can restore them.
    for (const TWrite& w : writes) before.push_back(app.ReadParameter(w.Place.System, w.Place.Program, w.Place.Item, 0));
    std::size_t done = 0;
    try {
        for (; done < writes.size(); ++done) {
            const TWrite& w = writes[done];
            app.SaveParameter(w.Place.System, w.Place.Program, w.Place.Item, 0, w.Name, w.Value, w.Description);
        }
    } catch (...) {
        // Nothing half-saved: the places written so far get their texts back.
        for (std::size_t i = 0; i < done; ++i) {
            const TWrite& w = writes[i];
            try {
                app.SaveParameter(w.Place.System, w.Place.Program, w.Place.Item, 0, w.Name, before[i], w.Description);
            } catch (const std::exception& e) {
                // A place that cannot be restored is logged and the loop goes on with the rest.
                // The original error is then rethrown.
                app.WriteLog(5, "Tfrm_Main_Setup", std::string("参数未能恢复: ") + e.what(), "保存参数");
            }
        }
        throw;
    }
}

void Tfrm_Main_Setup::RefreshSettingsCache() {
    // Copies chosen saved values into the shared member settings, looking rows up by their place
    // names. Text that is not an integer gives 0.
    auto number = [this](int item) {
        return ParamInt(SavedText(grid_->row(placeName(PlaceOfTag(item))))).value_or(0);
    };
    TMemberSettings& settings = MemberSettings();
    settings.RechargePrint = number(2);
    settings.AllowBuildCard = SavedText(grid_->row(placeName(PlaceOfTag(1)))) == "1" ? 1 : 0;
    settings.PrintOccasions = number(11);
    settings.ReturnDeposit = static_cast<int>(number(4));
    settings.ShowPending = static_cast<int>(number(19));
    settings.NoModify = static_cast<int>(number(21));
}

void Tfrm_Main_Setup::CommandChanged() {
    // Only the setup command needs the Act_Setup privilege. The error names the current user when
    // a host is attached; otherwise the name is empty.
    if (Command() != kMainSetupCommand) return;
    if (!RequirePrivileges().HasPrivilege("Act_Setup")) {
        const std::string user = KsApp().HostAttached() ? KsApp().GetUserInfo().UserName : "";
        throw ks::Error(ks::format("[%s]:没有权限操作[%s].", {user, caption()}));
    }
}

// Runs the dialog modally and returns its result.
int OpenMainSetup() { return ExecuteDialog<Tfrm_Main_Setup>(); }

}  // namespace ksc
