/*
 * Lists print templates for a combo box and hands the values of one print to the host's printing
 * object. FillPrintTemplates runs the template script through a host query and reads it row by row
 * into list items. TPrintPackage keeps names and values as two parallel vectors: SetValue updates
 * a name in place or appends it, and Print joins the pairs as "name=value" lines for the chosen
 * template. The host print object is fetched on the first Print and kept for later calls.
 */
#include "module/data/print_package.h"

#include "base/error.h"
#include "base/sql_text.h"
#include "base/text_codec.h"
#include "module/data/dataset_adapter.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {

// Reads one field of the query's current row. The host variant is cleared once converted, and a
// failing call throws through HostCheck.
ks::Value QueryField(ks::IKSQuery& query, const char16_t* name) {
    ks::KsVariant v{};
    HostCheck(&query, query.GetFieldValue(name, &v), "GetFieldValue");
    ks::Value value = FromVariant(v);
    ks::variantClear(v);
    return value;
}

}  // namespace

void FillPrintTemplates(ks::ui::Component& combo, std::string_view kind, int& defaultId) {
    // Reset before any early return, so a combo that is not an editor row also answers 0.
    defaultId = 0;
    auto* row = dynamic_cast<ks::ui::EditorRow*>(&combo);
    if (!row) return;
    // Cleared before the kind check, so a row of another kind ends up with no items.
    row->setItems({});
    if (row->kind() != ks::ui::EditorKind::DropDownList) return;

    // A host query object: the list is read without the module's statement log.
    const std::string sql = KsApp().FormatScript(1485, {ks::Value(ks::quoteSql(kind))});
    ks::ComPtr<ks::IKSQuery> query = KsApp().CreateQuery();
    const std::u16string text = ks::utf8ToUtf16(sql);
    HostCheck(query.get(), query->SetSQL(text.c_str()), "SetSQL");
    HostCheck(query.get(), query->Open(), "Open");
    std::vector<ks::ui::ListItem> items;
    for (;;) {
        ks::KsBool eof = ks::kTrue;
        HostCheck(query.get(), query->GetEof(&eof), "GetEof");
        if (ks::fromKsBool(eof)) break;
        const ks::Value id = QueryField(*query, u"id");
        // A null id becomes 0, the same value that means "no default".
        const int idValue = id.isNull() ? 0 : static_cast<int>(id.asInt());
        items.push_back({ks::Value(idValue), QueryField(*query, u"Name").asString()});
        const ks::Value flag = QueryField(*query, u"xDefault");
        // Each later default overwrites the one before it, so the last flagged row wins.
        if (!flag.isNull() && flag.asString() == "1") defaultId = idValue;
        HostCheck(query.get(), query->Next(), "Next");
    }
    query->Close();
    // Items are set only after the loop, so a throw part way through leaves the combo empty.
    row->setItems(std::move(items));
}

void TPrintPackage::SetValue(std::string_view name, std::string_view value) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            // Names() and Values() give direct access, so values_ can be shorter than names_. It
            // is grown first so index i exists.
            if (values_.size() <= i) values_.resize(i + 1);
            values_[i] = value;
            return;
        }
    }
    names_.emplace_back(name);
    // This resizes to the name count rather than pushing one value, which also fills any gap left
    // by a shorter values_.
    values_.resize(names_.size());
    values_.back() = value;
}

void TPrintPackage::Clear() {
    names_.clear();
    values_.clear();
}

bool TPrintPackage::Print(int templateId) {
    // A failed fetch leaves print_ null, so the next Print tries again.
    if (!print_) print_ = KsApp().GetHostObjectAs<ks::IKSPrint>("IKSPrint");
    if (!print_) throw ks::Error("打印组件启动失败.");
    std::string lines;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // Every line but the first is preceded by CR LF. For example, names {"A","B"} with values
        // {"1"} give "A=1\r\nB=".
        if (i) lines += "\r\n";
        lines += names_[i] + "=" + (i < values_.size() ? values_[i] : std::string());
    }
    const std::u16string text = ks::utf8ToUtf16(lines);
    ks::KsBool printed = ks::kFalse;
    HostCheck(print_.get(), print_->PrintTemplate(templateId, text.c_str(), &printed), "PrintTemplate");
    return ks::fromKsBool(printed);
}

}  // namespace ksc
