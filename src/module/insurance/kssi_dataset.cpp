/*
 * Backs each insurance record with an in-memory table whose columns a subclass defines, and moves
 * rows between that table and an XML row document. A subclass constructor calls Define, which runs
 * DefineFields and opens the table, so the columns exist before any read or write. WriteToXML
 * hands the rows to AppendRows. ReadFromXML rebuilds the table from the child elements of one
 * node, matching attributes to columns by name. SetValue, CurrentField and Text give subclasses
 * single-value access to the current row, and TIAR1Helper takes its columns from the fixed array
 * below.
 */
#include "module/insurance/kssi_dataset.h"

#include <utility>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/data/row_document.h"

namespace ksc {

namespace {

using ks::FieldType;

// One column: its name, its field type and its size; in this file only text columns set a size,
// and every other type uses 0.
struct ColumnDef {
    const char* name;
    FieldType type;
    int size;
};

constexpr FieldType kInt = FieldType::Integer;
constexpr FieldType kText = FieldType::WideString;
constexpr FieldType kDate = FieldType::DateTime;
constexpr FieldType kMoney = FieldType::Currency;

// The registration record's columns in the component's order.
constexpr ColumnDef kIAR1Columns[] = {
    {"IAR01", kInt, 0},     {"ACF01", kInt, 0},     {"VAA01", kInt, 0},     {"VAA07", kInt, 0},
    {"IAA01", kInt, 0},     {"IAB02", kText, 10},   {"IAK04", kText, 64},   {"IAK05", kText, 50},
    {"IAK06", kText, 50},   {"IAR10", kText, 64},   {"IAR11", kText, 64},   {"IAR12", kText, 20},
    {"IAR13", kText, 64},   {"IAR14", kText, 10},   {"IAR15", kText, 20},   {"IAR16", kText, 20},
    {"IAR17", kText, 20},   {"IAR18", kText, 2},    {"IAR19", kText, 20},   {"IAR20", kText, 2},
    {"IAR21", kText, 2},    {"IAR22", kDate, 0},    {"IAI03", kText, 10},   {"IAR24", kText, 32},
    {"IAR25", kText, 50},   {"IAR26", kInt, 0},     {"IAR27", kText, 50},   {"IAR28", kText, 50},
    {"IAR29", kText, 50},   {"IAR30", kText, 50},   {"IAR31", kText, 50},   {"IAR32", kInt, 0},
    {"IAR33", kMoney, 0},   {"IAR34", kMoney, 0},   {"IAR35", kMoney, 0},   {"IAC02", kText, 32},
    {"IAC03", kText, 64},   {"IAD03", kText, 32},   {"IAD04", kText, 64},   {"IAR40", kText, 255},
    {"IAR41", kText, 255},  {"IAK22", kInt, 0},     {"IAR43", kText, 40},   {"IAR44", kText, 50},
    {"IAR45", kText, 50},   {"Memo", kText, 500},   {"Cli_IAI03", kText, 10}, {"IAR46", kText, 128},
    {"IAR47", kText, 64},   {"IAR48", kText, 64},   {"IAR49", kInt, 0},     {"IAR50", kDate, 0},
    {"IAR51", kMoney, 0},   {"IAR52", kMoney, 0},   {"IAR53", kMoney, 0},   {"IAR54", kMoney, 0},
    {"IAR55", kMoney, 0},   {"IAR56", kMoney, 0},   {"IAR57", kMoney, 0},   {"IAR58", kMoney, 0},
    {"IAR59", kMoney, 0},   {"IAR60", kMoney, 0},   {"IAR61", kText, 32},   {"IAR62", kText, 32},
    {"IAR63", kText, 32},   {"IAR64", kText, 64},   {"IAR65", kText, 64},   {"IAR66", kText, 64},
    {"IAR67", kText, 128},  {"IAR68", kText, 128},  {"IAR69", kText, 128},  {"IAR70", kText, 128},
    {"IAR71", kText, 128},  {"IAR72", kText, 255},  {"IAR73", kText, 255},  {"IAR74", kText, 255},
    {"IAR75", kText, 255},
};

// Column types for which an empty attribute is still stored, as empty text, instead of being
// skipped.
bool IsTextType(FieldType t) {
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::Memo || t == FieldType::WideMemo;
}

// A failed attribute read yields empty text, which then follows the empty-value rule in
// ReadFromXML.
std::string NodeText(ks::KsResult r, const ks::KsString& text) {
    return ks::succeeded(r) ? ks::utf16ToUtf8(text.view()) : std::string();
}

}  // namespace

TKSSIDataSet::TKSSIDataSet(std::string NodePath) : nodePath_(std::move(NodePath)) {}

// Must be called from the subclass constructor: during the base constructor the virtual
// DefineFields would resolve to the empty base version.
void TKSSIDataSet::Define() {
    DefineFields();
    table_.open();
}

void TKSSIDataSet::WriteToXML(ks::IKSXMLDocument* Document, std::string_view Path) {
    AppendRows(table_, Document, Path.empty() ? std::string_view(nodePath_) : Path);
}

void TKSSIDataSet::ReadFromXML(ks::IKSXMLDocument* Document, std::string_view Path) {
    if (!Document) throw ks::Error("XML文档不存在.");
    // A row left in edit or insert is cancelled before the table is emptied, so its unposted
    // values are dropped.
    if (table_.state() == ks::TableState::Edit || table_.state() == ks::TableState::Insert) table_.cancel();
    table_.emptyTable();
    ks::ComPtr<ks::TKSXMLNode> node;
    const ks::KsString path(ks::utf8ToUtf16(Path.empty() ? std::string_view(nodePath_) : Path));
    // A missing node or a failed child count returns with the table already empty.
    if (ks::failed(Document->SelectNode(path.in(), node.put())) || !node) return;
    std::int32_t count = 0;
    if (ks::failed(node->GetChildCount(&count))) return;
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            ks::ComPtr<ks::TKSXMLNode> row;
            // Children that cannot be fetched are skipped, so the table can end up with fewer rows
            // than count.
            if (ks::failed(node->GetChild(i, row.put())) || !row) continue;
            table_.append();
            for (std::size_t f = 0; f < table_.fieldCount(); ++f) {
                ks::Field& field = table_.field(f);
                const ks::KsString name(ks::utf8ToUtf16(field.name()));
                ks::KsBool has = ks::kFalse;
                // Columns without an attribute are left as append set them.
                if (ks::failed(row->HasAttribute(name.in(), &has)) || has != ks::kTrue) continue;
                ks::KsString value;
                const std::string text = NodeText(row->GetAttributeText(name.in(), value.put()), value);
                // For example, IAR01="" leaves the integer column unset, while IAK05="" stores
                // empty text.
                if (text.empty() && !IsTextType(field.type())) continue;  // an empty number or date: none
                try {
                    field.setValue(ks::Value(text));
                } catch (const ks::Error&) {
                    // The conversion error is rethrown with the column name and the raw text; the
                    // handler below then cancels the insert and empties the table.
                    throw ks::Error("读取XML数据失败: 字段[" + field.name() + "]的值[" + text + "]无效.");
                }
            }
            table_.post();
        }
    } catch (...) {
        // Any failure in the loop, including one from append or post, leaves the table empty
        // rather than half filled.
        if (table_.state() == ks::TableState::Insert) table_.cancel();
        table_.emptyTable();
        throw;
    }
    table_.first();
}

void TKSSIDataSet::SetValue(std::string_view Name, ks::Value Value) {
    ks::Field& field = table_.fieldByName(Name);
    const ks::TableState state = table_.state();
    // A row already in edit or insert only takes the value and is not posted here; the caller's
    // own Post completes it.
    if (state == ks::TableState::Edit || state == ks::TableState::Insert) {
        field.setValue(std::move(Value));
        return;
    }
    // With rows present the current row is edited, and with none a first row is appended; if
    // setValue or post fails, the change is cancelled and the error rethrown.
    if (table_.isEmpty()) table_.append();
    else table_.edit();
    try {
        field.setValue(std::move(Value));
        table_.post();
    } catch (...) {
        table_.cancel();
        throw;
    }
}

const ks::Field* TKSSIDataSet::CurrentField(std::string_view Name) const {
    const ks::Field& field = table_.fieldByName(Name);
    // An empty table still has a current row while a new row is being inserted, so values set but
    // not yet posted can be read.
    if (table_.isEmpty() && table_.state() != ks::TableState::Insert) return nullptr;
    return field.isNull() ? nullptr : &field;
}

std::string TKSSIDataSet::Text(std::string_view Name) const {
    const ks::Field* field = CurrentField(Name);
    return field ? field->asString() : std::string();
}

// Define runs here, after the base is built, so the DefineFields override is the one that adds the
// IAR1 columns.
TIAR1Helper::TIAR1Helper() : TKSSIDataSet("/Root/IAR1") { Define(); }

void TIAR1Helper::DefineFields() {
    for (const ColumnDef& c : kIAR1Columns) Table().addField(c.name, c.type, c.size);
}

}  // namespace ksc
