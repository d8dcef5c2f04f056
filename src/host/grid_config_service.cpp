/*
 * Keeps grid column layouts per signed-in user in the KSGridLayout table and edits them in
 * TKsGridSettingsForm. A GridConfig needs non-empty module, screen and view keys from the three
 * Set...Key calls before GetLayout, ShowDialog or DeleteLayout; each of these works on the row of
 * the user's id and those keys. ShowDialog fills the form from the caller's description XML (a
 * Root element with one Ie child per column) and from the stored layout. On OK it writes a new
 * Layout XML back with an insert-or-update. GetLayout returns the stored text as the document
 * element of a newly loaded XML document.
 */
#include "host/grid_config_service.h"

#include <map>
#include <sstream>

#include <pugixml.hpp>

#include "host/object_service.h"

namespace ks::host {

namespace {

// The primary key allows one layout per module, form, view and user, which the ON CONFLICT upsert
// in showDialog relies on.
constexpr const char* kLayoutTable = R"(
CREATE TABLE IF NOT EXISTS KSGridLayout (
  ModuleName VARCHAR(64) NOT NULL,
  FormName VARCHAR(64) NOT NULL,
  ViewName VARCHAR(64) NOT NULL,
  UserId INTEGER NOT NULL DEFAULT 0,
  Layout TEXT NOT NULL,
  Saved DATETIME,
  PRIMARY KEY (ModuleName, FormName, ViewName, UserId)
))";

// Each summary name is a Boolean column of the form's table and an attribute read from and written
// to every Ie element.
const char* const kSummaryFields[] = {"F_Sum", "F_Average", "F_Max", "F_Min", "F_Count"};
// Column attributes the dialog does not edit: carried over from the description.
const char* const kKeptAttributes[] = {"ImeMode", "Ime", "CellMerg", "Move", "Sort", "Filter", "Sizing"};

// Only the exact text "1" counts as set; a missing attribute, "0" or "true" all read as off.
bool on(const pugi::xml_node& n, const char* attr) { return std::string(n.attribute(attr).value()) == "1"; }
const char* bit(bool b) { return b ? "1" : "0"; }

class GridConfig final : public RefCounted<IKSGridConfig> {
public:
    explicit GridConfig(std::shared_ptr<HostCore> core) : core_(std::move(core)) {
        // The table is created if absent when the service object is made, so every later query
        // finds it.
        core_->db().ensureTable("KSGridLayout", kLayoutTable);
    }

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSGridConfig::kIID});
    }
    // Keys are stored as given; an empty key is accepted here and rejected only later by
    // requireKeys.
    KsResult SetModuleKey(KsStrIn key) override { return setKey(module_, key); }
    KsResult SetScreenKey(KsStrIn key) override { return setKey(screen_, key); }
    KsResult SetViewKey(KsStrIn key) override { return setKey(view_, key); }
    KsResult GetLayout(TKSXMLNode** layout) override {
        KS_CHECK_OUT(layout);
        *layout = nullptr;
        return guard([&] {
            const Value stored = storedLayout();
            // No stored row (a null scalar) answers kFalseResult with layout left null.
            if (stored.isNull()) return kFalseResult;
            ComPtr<IKSXMLDocument> doc = core_->createXmlDocument();
            const KsString text(utf8ToUtf16(stored.asString()));
            KsBool loaded = kFalse;
            // Stored text that does not load as XML is reported as an Error rather than ignored.
            if (failed(doc->LoadXML(text.in(), &loaded)) || !fromKsBool(loaded)) throw Error("表格设置已损坏.");
            if (failed(doc->GetDocumentElement(layout))) throw Error("表格设置已损坏.");
            // A loaded document without a root element also answers kFalseResult.
            return *layout ? kOk : kFalseResult;
        });
    }
    KsResult ShowDialog(KsHandle owner, KsStrIn description, KsBool* confirmed) override {
        KS_CHECK_OUT(confirmed);
        *confirmed = kFalse;
        return guard([&] {
            *confirmed = toKsBool(showDialog(owner, fromAbi(description)));
            return kOk;
        });
    }
    KsResult DeleteLayout() override {
        return guard([&] {
            requireKeys();
            // Only the signed-in user's row for these keys is removed; when no such row exists the
            // call still answers kOk.
            core_->db().exec("DELETE FROM KSGridLayout WHERE UserId = ? AND ModuleName = ? AND FormName = ? AND ViewName = ?",
                             {core_->user().id, module_, screen_, view_});
            return kOk;
        });
    }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

private:
    KsResult setKey(std::string& key, KsStrIn value) {
        return guard([&] {
            key = fromAbi(value);
            return kOk;
        });
    }
    void requireKeys() const {
        if (module_.empty() || screen_.empty() || view_.empty()) throw Error("表格设置的模块、窗口和表格名称不能为空.");
    }
    // Answers the stored Layout text, or a null Value when the user has none for these keys.
    Value storedLayout() const {
        requireKeys();
        return core_->db().scalar(
            "SELECT Layout FROM KSGridLayout WHERE UserId = ? AND ModuleName = ? AND FormName = ? AND ViewName = ?",
            {core_->user().id, module_, screen_, view_});
    }

    bool showDialog(KsHandle owner, const std::string& descriptionXml) {
        requireKeys();
        pugi::xml_document description;
        // A malformed description, or one without a Root element, throws before any form is shown.
        if (!description.load_string(descriptionXml.c_str())) throw Error("表格描述格式错误.");
        const pugi::xml_node root = description.child("Root");
        if (!root) throw Error("表格描述格式错误.");
        pugi::xml_document stored;
        const Value storedText = storedLayout();
        // A stored layout that fails to parse is not an error: previous stays null, the same as
        // having none.
        if (!storedText.isNull()) stored.load_string(storedText.asString().c_str());
        const pugi::xml_node previous = stored.document_element();

        TKsGridSettingsForm form;
        form.setParentId(static_cast<int>(owner));
        // Indicator, Indicator_Serial, Footer and GroupBox always come from the description. The
        // next three come from the stored layout, defaulting with no layout to AutoWidth off,
        // FooterFormat on and CellMerg off.
        form.indicator->setChecked(on(root, "Indicator"));
        form.indicatorSerial->setChecked(on(root, "Indicator_Serial"));
        form.footer->setChecked(on(root, "Footer"));
        form.groupBox->setChecked(on(root, "GroupBox"));
        form.autoWidth->setChecked(previous && on(previous, "AutoWidth"));
        form.footerFormat->setChecked(!previous || on(previous, "FooterFormat"));
        form.cellMerge->setChecked(previous && on(previous, "CellMerg"));
        std::map<std::string, pugi::xml_node> described;
        for (pugi::xml_node ie : root.children("Ie")) {
            // described maps each column name to its Ie. A repeated name keeps the later Ie in the
            // map, but both rows still enter the table.
            described[ie.attribute("Name").value()] = ie;
            MemTable& t = form.columns;
            t.append();
            t.setFieldValue("Name", Value(ie.attribute("Name").value()));
            t.setFieldValue("Caption", Value(ie.attribute("Caption").value()));
            t.setFieldValue("Visible", Value(on(ie, "Visible")));
            // A missing Width reads as 0 and a missing ByBox as -1.
            t.setFieldValue("Width", Value(ie.attribute("Width").as_int()));
            t.setFieldValue("ByBox", Value(ie.attribute("ByBox").as_int(-1)));
            for (const char* f : kSummaryFields) t.setFieldValue(f, Value(on(ie, f)));
            t.post();
        }
        // Read-only is set only after all rows were appended, so filling the table is not blocked
        // by it.
        form.columns.fieldByName("Name").setReadOnly(true);  // a person edits everything else
        form.columns.first();
        // Any modal result other than mrOk returns false and stores nothing.
        if (form.showModal() != ui::mrOk) return false;

        pugi::xml_document layout;
        pugi::xml_node node = layout.append_child("Layout");
        node.append_attribute("AutoWidth") = bit(form.autoWidth->checked());
        node.append_attribute("Indicator_Serial") = bit(form.indicatorSerial->checked());
        node.append_attribute("Indicator") = bit(form.indicator->checked());
        // CustomCaption is always written as 0, and Fixed is copied unchanged from the description
        // (empty when absent).
        node.append_attribute("CustomCaption") = "0";
        node.append_attribute("CellMerg") = bit(form.cellMerge->checked());
        node.append_attribute("GroupBox") = bit(form.groupBox->checked());
        node.append_attribute("Footer") = bit(form.footer->checked());
        node.append_attribute("FooterFormat") = bit(form.footerFormat->checked());
        node.append_attribute("Fixed") = root.attribute("Fixed").value();
        MemTable& t = form.columns;
        // checkBrowseMode posts a pending row edit, so the last cell the person changed is
        // included.
        t.checkBrowseMode();
        // Rows are written in the table's current order, so moves made with Up and Down change the
        // stored column order.
        for (t.first(); !t.eof(); t.next()) {
            const std::string name = t.fieldValue("Name").asString();
            pugi::xml_node ie = node.append_child("Ie");
            ie.append_attribute("Name") = name.c_str();
            ie.append_attribute("ByBox") = static_cast<long long>(t.fieldValue("ByBox").asInt());
            ie.append_attribute("Visible") = bit(t.fieldValue("Visible").asBool());
            ie.append_attribute("Caption") = t.fieldValue("Caption").asString().c_str();
            ie.append_attribute("Width") = static_cast<long long>(t.fieldValue("Width").asInt());
            // Attributes the dialog does not edit are copied only when the matching description Ie
            // has them.
            if (auto it = described.find(name); it != described.end())
                for (const char* a : kKeptAttributes)
                    if (pugi::xml_attribute attr = it->second.attribute(a)) ie.append_attribute(a) = attr.value();
            for (const char* f : kSummaryFields) ie.append_attribute(f) = bit(t.fieldValue(f).asBool());
        }
        std::ostringstream text;
        // The layout is saved as one line of raw XML without a declaration.
        layout.save(text, "", pugi::format_raw | pugi::format_no_declaration);
        // An existing row gets its Layout and Saved time replaced. Saved is the host clock's time
        // as text.
        core_->db().exec(
            "INSERT INTO KSGridLayout (UserId, ModuleName, FormName, ViewName, Layout, Saved) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (ModuleName, FormName, ViewName, UserId) DO UPDATE SET "
            "Layout = excluded.Layout, Saved = excluded.Saved",
            {core_->user().id, module_, screen_, view_, text.str(), core_->clock().now().toDateTimeText()});
        return true;
    }

    std::shared_ptr<HostCore> core_;
    std::string module_, screen_, view_;
};

}  // namespace

TKsGridSettingsForm::TKsGridSettingsForm() : Form("TKsGridSettingsForm") {
    setCaption("表格设置");
    setPosition(ui::FormPosition::OwnerFormCenter);
    setClientSize(560, 420);
    // The fields must exist before open(); moveFocused copies values by field index, so every row
    // keeps this same order.
    columns.addField("Name", FieldType::String, 64);
    columns.addField("Caption", FieldType::WideString, 64);
    columns.addField("Visible", FieldType::Boolean);
    columns.addField("Width", FieldType::Integer);
    columns.addField("ByBox", FieldType::Integer);
    for (const char* f : kSummaryFields) columns.addField(f, FieldType::Boolean);
    columns.open();

    grid = create<ui::DataGrid>("grdColumns");
    grid->setTable(&columns);
    static const char* const kCaptions[][2] = {{"Name", "字段"},        {"Caption", "标题"},  {"Visible", "显示"},
                                               {"Width", "宽度"},       {"ByBox", "分组"},    {"F_Sum", "合计"},
                                               {"F_Average", "平均值"}, {"F_Max", "最大值"}, {"F_Min", "最小值"},
                                               {"F_Count", "计数"}};
    // Each grid column is named "col_" plus its field, with the caption in the second entry and
    // bound to the field named in the first.
    for (const auto& c : kCaptions) grid->addColumn(std::string("col_") + c[0], c[1], c[0]);
    grid->setShowGroupBox(false);

    auto check = [this](const char* name, const char* caption) {
        auto* box = create<ui::CheckBox>(name);
        box->setCaption(caption);
        return box;
    };
    indicator = check("chkIndicator", "显示指示器");
    indicatorSerial = check("chkIndicatorSerial", "显示行号");
    footer = check("chkFooter", "显示合计栏");
    groupBox = check("chkGroupBox", "显示分组框");
    autoWidth = check("chkAutoWidth", "自动宽度");
    footerFormat = check("chkFooterFormat", "合计带说明");
    cellMerge = check("chkCellMerg", "合并单元格");

    up = create<ui::Button>("btnUp");
    up->setCaption("上移");
    up->onClick = [this](ui::Button&) { moveFocused(-1); };
    down = create<ui::Button>("btnDown");
    down->setCaption("下移");
    down->onClick = [this](ui::Button&) { moveFocused(1); };
    ok = create<ui::Button>("btnOK");
    ok->setCaption("确定");
    ok->setModalResult(ui::mrOk);
    cancel = create<ui::Button>("btnCancel");
    cancel->setCaption("取消");
    cancel->setModalResult(ui::mrCancel);
    cancel->setCancel(true);
}

// Detaching the table makes sure the grid holds no pointer to columns, a member that is destroyed
// once this body ends.
TKsGridSettingsForm::~TKsGridSettingsForm() { grid->setTable(nullptr); }

// The focused row swaps every field value with its neighbour, and the focus follows the moved row.
// E.g. row 2 with delta -1 swaps rows 2 and 1 and ends on row 1. At either edge, or with no
// focused row (recNo below 1), nothing happens.
void TKsGridSettingsForm::moveFocused(int delta) {
    columns.checkBrowseMode();
    const int from = columns.recNo();
    const int to = from + delta;
    if (from < 1 || to < 1 || to > columns.recordCount()) return;
    auto rowAt = [&](int recNo) {
        columns.setRecNo(recNo);
        std::vector<Value> v;
        for (std::size_t i = 0; i < columns.fieldCount(); ++i) v.push_back(columns.field(i).value());
        return v;
    };
    auto write = [&](int recNo, const std::vector<Value>& v) {
        columns.setRecNo(recNo);
        columns.edit();
        for (std::size_t i = 0; i < v.size(); ++i) columns.setValue(i, v[i]);
        columns.post();
    };
    const std::vector<Value> a = rowAt(from), b = rowAt(to);
    // The swap also writes Name, so its read-only flag is lifted for the two writes and then
    // restored to whatever it was.
    const bool nameReadOnly = columns.fieldByName("Name").readOnly();
    columns.fieldByName("Name").setReadOnly(false);
    write(from, b);
    write(to, a);
    columns.fieldByName("Name").setReadOnly(nameReadOnly);
    columns.setRecNo(to);
}

void registerGridConfigService(HostCore& core) {
    registerObjectService(core, "IKSGridConfig",
                          [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new GridConfig(c); });
}

}  // namespace ks::host
