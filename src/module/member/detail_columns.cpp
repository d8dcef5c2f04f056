/*
 * Provides helpers that add grid columns from (caption, field) lists and attach code-to-caption
 * lists to columns, plus the shared code tables. It also holds the bill and consumption column
 * sets that the member screen puts on both its main-account and attached-account pages. The column
 * name is always a caller prefix plus the field, so each grid using the same set keeps distinct
 * component names.
 */
#include "module/member/detail_columns.h"

#include "ui/data_grid.h"

namespace ksc {

// For example, prefix "colVBL1_" with field "VBL02" adds a column named "colVBL1_VBL02", captioned
// "单号" and bound to VBL02.
void AddColumns(ks::ui::DataGrid& grid, const char* prefix, Columns columns) {
    for (auto [caption, field] : columns) grid.addColumn(std::string(prefix) + field, caption, field);
}

// Each code becomes an integer Value, so it matches the integer cells it captions.
std::vector<ks::ui::ListItem> Captions(TCodeCaptions items) {
    std::vector<ks::ui::ListItem> out;
    for (auto [code, text] : items) out.push_back({ks::Value(code), text});
    return out;
}

// When no column is bound to the field, nothing happens.
void SetCaptions(ks::ui::DataGrid& grid, const char* field,
                 TCodeCaptions items) {
    if (ks::ui::GridColumn* c = grid.columnByField(field)) c->setValueCaptions(Captions(items));
}

const TCodeCaptions kCardStatus = {
    {0, "建卡"}, {1, "制卡"}, {2, "发卡"}, {3, "挂失"}, {4, "注销"}, {5, "作废"}};
const TCodeCaptions kBillType = {
    {0, "正常"}, {1, "退预交"}, {2, "冲预交"}, {3, "被退"}, {4, "退费"}};
const TCodeCaptions kConsumptionStatus = {{0, "扣费"}, {1, "已退费"}};

// Only the caption of type 10 varies by caller; the member screen passes different texts for the
// main and the attached consumption lists.
std::vector<ks::ui::ListItem> TransactionTypes(const char* discount) {
    return Captions({{1, "门诊记账"}, {2, "药房发药"}, {3, "医嘱记账"}, {4, "医技执行"}, {5, "挂号"},
                     {6, "门诊结账"}, {7, "住院结帐"}, {8, "简易挂号"}, {9, "预交款"}, {10, discount},
                     {11, "临时折扣"}});
}

void AddBillColumns(ks::ui::DataGrid& grid, const char* prefix) {
    AddColumns(grid, prefix,
               {{"单号", "VBL02"}, {"票据号", "VBL03"}, {"类型", "VBL05"}, {"金额", "VBL13"}, {"备注", "VBL12"},
                {"支付方式", "VBL14"}, {"交易时间", "VBL19"}, {"收费员", "BCE02"}, {"收费员#", "BCE03"}});
    // The column lookups here cannot miss, because AddColumns has just added these fields. BCE02
    // is present but hidden.
    grid.columnByField("BCE02")->setVisible(false);
    SetCaptions(grid, "VBL05", kBillType);
    grid.setShowFooter(true);
    // The footer counts rows under 单号 and totals 金额, with the given texts as their display
    // formats.
    grid.addFooterSummary(*grid.columnByField("VBL02"), ks::ui::SummaryKind::Count, "共0个");
    grid.addFooterSummary(*grid.columnByField("VBL13"), ks::ui::SummaryKind::Sum, "0.00");
}

void AddConsumptionColumns(ks::ui::DataGrid& grid, const char* prefix, const char* discount) {
    AddColumns(grid, prefix,
               {{"交易类型", "VCA07"}, {"状态", "VCA09"}, {"基本账户消费", "VCA10"}, {"赠送账户消费", "VCA20"},
                {"本次积分", "VBU17"}, {"基本余额", "VBU14"}, {"赠送金额", "VBU15"}, {"操作员", "BCE03"},
                {"交易日期", "VCA18"}, {"备注", "VCA19"}});
    // VCA07 is captioned directly because its list is built per caller with the discount caption.
    grid.columnByField("VCA07")->setValueCaptions(TransactionTypes(discount));
    SetCaptions(grid, "VCA09", kConsumptionStatus);
}

}  // namespace ksc
