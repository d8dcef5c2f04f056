#pragma once
// The columns that the account details share between screens: cards, bills
// and consumption with the captions of their codes.
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/data_grid.h"

namespace ksc {

using Columns = std::initializer_list<std::tuple<const char*, const char*>>;
using TCodeCaptions = std::initializer_list<std::pair<int, const char*>>;

// Card status VCB12: 0 建卡 .. 5 作废.
extern const TCodeCaptions kCardStatus;
extern const TCodeCaptions kBillType;
extern const TCodeCaptions kConsumptionStatus;

// Columns (caption, field) named prefix + field.
void AddColumns(ks::ui::DataGrid& grid, const char* prefix, Columns columns);
std::vector<ks::ui::ListItem> Captions(TCodeCaptions items);
// The captions of a field's codes (nothing when the grid has no such column).
void SetCaptions(ks::ui::DataGrid& grid, const char* field, TCodeCaptions items);
std::vector<ks::ui::ListItem> TransactionTypes(const char* discount);
// The bill list's columns with their footer; the consumption list's columns
// (discount: the caption of transaction type 10).
void AddBillColumns(ks::ui::DataGrid& grid, const char* prefix);
void AddConsumptionColumns(ks::ui::DataGrid& grid, const char* prefix, const char* discount);

}  // namespace ksc
