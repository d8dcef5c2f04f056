/*
 * Implements the host's pick-list service: a DataPicker runs a numbered SQL script, formatted with
 * its input parameters and bound to the search text, then either takes a row at once or shows a
 * modal grid for the user to choose from. The chosen record is copied into a shared PickedValues
 * snapshot. PickedRow and PickedField expose that snapshot as a read-only, one-record dataset. The
 * snapshot's values also replace any output parameter whose text names a field. ParamList holds
 * the positional input and output values a module fills through the ABI. Column captions come from
 * a captions file, parsed at most once per picker by readPickListCaptions.
 */
#include "host/data_picker_service.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "base/format.h"
#include "base/keyvalue.h"
#include "db/parameters.h"
#include "host/library.h"
#include "host/object_service.h"
#include "host/script_store.h"
#include "ui/backend.h"

namespace ks::host {

namespace {

// Converts an ABI variant to a Value by its type tag; any other tag gives an empty Value. Currency
// is rebuilt from the raw integer and DateTime from the day count in Float.
Value fromVariant(const KsVariant& v) {
    switch (v.Type) {
        case kVtInt: return Value(static_cast<long long>(v.Int));
        case kVtFloat: return Value(v.Float);
        case kVtCurrency: return Value(Currency::fromRaw(v.Int));
        case kVtDateTime: return Value(DateTime::fromDays(v.Float));
        case kVtString: return Value(utf16ToUtf8(viewIn(v.Str)));
        case kVtBool: return Value(v.Int != 0);
        default: return Value();
    }
}

// ---- parameter lists -------------------------------------------------------

class ParamList final : public RefCounted<IKSParams> {
public:
    // Values are positional. For in_ they are the arguments of ks::format on the script text; for
    // out_, text values name the fields whose picked values replace them.
    std::vector<Value> values;

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSParams::kIID});
    }
    KsResult GetCount(std::int32_t* count) override { return putOut(count, static_cast<std::int32_t>(values.size())); }
    KsResult GetParam(std::int32_t index, KsVariant* value) override {
        KS_CHECK_OUT(value);
        *value = KsVariant{};
        // The out value was reset to an empty variant first, so when at throws, guard reports the
        // failure and the caller still holds an empty variant.
        return guard([&] {
            toVariant(at(index), *value);
            return kOk;
        });
    }
    KsResult SetCount(std::int32_t count) override {
        return guard([&] {
            if (count < 0) throw Error("参数个数不能为负数.");
            // Growing the list appends empty Values and shrinking drops the tail, so SetCount must
            // come before SetParam can reach new slots.
            values.resize(static_cast<std::size_t>(count));
            return kOk;
        });
    }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }
    KsResult SetParam(std::int32_t index, const KsVariant* value) override {
        KS_CHECK_OUT(value);
        return guard([&] {
            at(index) = fromVariant(*value);
            return kOk;
        });
    }

private:
    // Bounds check shared by GetParam and SetParam. With 3 values, only indexes 0 to 2 pass; -1 or
    // 3 throw, so neither getting nor setting ever grows the list.
    Value& at(std::int32_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= values.size())
            throw Error(ks::format("参数序号 %d 超出范围.", {index}));
        return values[static_cast<std::size_t>(index)];
    }
};

// ---- the picked row ----------------------------------------------------------

struct PickedValues {
    // Parallel vectors: fields[i] describes values[i], and take fills both together.
    std::vector<FieldDef> fields;
    std::vector<Value> values;
};

// Maps host field types to ABI type codes; any type not listed reports kFtUnknown.
std::int32_t typeCode(FieldType t) {
    switch (t) {
        case FieldType::String: return kFtString;
        case FieldType::WideString: return kFtWideString;
        case FieldType::Memo: return kFtMemo;
        case FieldType::WideMemo: return kFtWideMemo;
        case FieldType::SmallInt: return kFtSmallint;
        case FieldType::Integer: return kFtInteger;
        case FieldType::Word: return kFtWord;
        case FieldType::LargeInt: return kFtLargeint;
        case FieldType::Float: return kFtFloat;
        case FieldType::Currency: return kFtCurrency;
        case FieldType::BCD: return kFtBCD;
        case FieldType::Date: return kFtDate;
        case FieldType::Time: return kFtTime;
        case FieldType::DateTime: return kFtDateTime;
        case FieldType::Boolean: return kFtBoolean;
        case FieldType::Blob: return kFtBlob;
        case FieldType::Graphic: return kFtGraphic;
        default: return kFtUnknown;
    }
}

// A field of the picked row: read-only (the row is a copy of what was picked).
class PickedField final : public RefCounted<IKSField> {
public:
    // Shares the snapshot with PickedRow, so a field stays usable after the dataset is released.
    // The index is checked by whoever creates the field.
    PickedField(std::shared_ptr<const PickedValues> row, std::size_t index) : row_(std::move(row)), index_(index) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSField::kIID});
    }
    KsResult GetFieldName(KsStr* name) override { return guard([&] { return putUtf8(name, def().name); }); }
    KsResult GetDataType(std::int32_t* type) override { return putOut(type, typeCode(def().type)); }
    KsResult GetSize(std::int32_t* size) override { return putOut(size, def().size); }
    // Field numbers are one-based: the field at index 0 reports 1.
    KsResult GetFieldNo(std::int32_t* no) override { return putOut(no, static_cast<std::int32_t>(index_) + 1); }
    KsResult GetValue(KsVariant* value) override {
        KS_CHECK_OUT(value);
        *value = KsVariant{};
        return guard([&] {
            toVariant(val(), *value);
            return kOk;
        });
    }
    KsResult SetValue(const KsVariant*) override { return readOnly(); }
    KsResult GetAsText(KsStr* text) override { return guard([&] { return putUtf8(text, val().asString()); }); }
    KsResult SetAsText(KsStrIn) override { return readOnly(); }
    KsResult GetIsNull(KsBool* isNull) override { return putOut(isNull, toKsBool(val().isNull())); }
    KsResult GetAsInteger(std::int32_t* value) override {
        KS_CHECK_OUT(value);
        return guard([&] {
            const std::int64_t v = val().asInt();
            // Narrowing check: a value such as 3000000000 fails with an error instead of wrapping
            // into an int32.
            if (v < INT32_MIN || v > INT32_MAX) throw Error("数值超出范围.");
            *value = static_cast<std::int32_t>(v);
            return kOk;
        });
    }
    KsResult SetAsInteger(std::int32_t) override { return readOnly(); }
    KsResult GetAsFloat(double* value) override {
        KS_CHECK_OUT(value);
        return guard([&] {
            *value = val().asDouble();
            return kOk;
        });
    }
    KsResult SetAsFloat(double) override { return readOnly(); }
    KsResult GetAsBoolean(KsBool* value) override {
        KS_CHECK_OUT(value);
        return guard([&] {
            *value = toKsBool(val().asBool());
            return kOk;
        });
    }
    KsResult SetAsBoolean(KsBool) override { return readOnly(); }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

private:
    // No bounds check here; def and val rely on the index already validated by FieldByNumber or
    // FindField.
    const FieldDef& def() const { return row_->fields[index_]; }
    const Value& val() const { return row_->values[index_]; }
    KsResult readOnly() {
        setError("检索结果只读.");
        return kFail;
    }
    std::shared_ptr<const PickedValues> row_;
    std::size_t index_;
};

// The picked row as a one-record dataset that cannot be changed.
class PickedRow final : public RefCounted<IKSDataSet> {
public:
    explicit PickedRow(std::shared_ptr<const PickedValues> row) : row_(std::move(row)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSDataSet::kIID});
    }
    KsResult GetActive(KsBool* a) override { return putOut(a, toKsBool(true)); }
    KsResult GetFilter(KsStr* f) override { return guard([&] { return putString(f, u""); }); }
    KsResult SetFilter(KsStrIn) override { return readOnly(); }
    KsResult GetFiltered(KsBool* f) override { return putOut(f, toKsBool(false)); }
    KsResult SetFiltered(KsBool) override { return readOnly(); }
    KsResult GetSQL(KsStr* s) override { return guard([&] { return putString(s, u""); }); }
    KsResult SetSQL(KsStrIn) override { return readOnly(); }
    KsResult GetRecNo(std::int32_t* n) override { return putOut(n, 1); }
    // There is only record 1, so any record number is accepted and ignored.
    KsResult SetRecNo(std::int32_t) override { return kOk; }
    KsResult FieldByNumber(std::int32_t index, IKSField** field) override {
        KS_CHECK_OUT(field);
        *field = nullptr;
        // Zero-based index, unlike GetFieldNo. Out of range answers kFalseResult with a null
        // field, not an error.
        if (index < 0 || static_cast<std::size_t>(index) >= row_->fields.size()) return kFalseResult;
        *field = new PickedField(row_, static_cast<std::size_t>(index));
        return kOk;
    }
    KsResult GetFieldValue(KsStrIn name, KsVariant* value) override {
        KS_CHECK_OUT(value);
        *value = KsVariant{};
        return guard([&] {
            // required is true, so an unknown name throws and guard turns it into a failing result
            // with an empty variant.
            toVariant(row_->values[indexOf(fromAbi(name), true)], *value);
            return kOk;
        });
    }
    KsResult SetFieldValue(KsStrIn, const KsVariant*) override { return readOnly(); }
    KsResult GetRecordCount(std::int32_t* n) override { return putOut(n, 1); }
    KsResult Open() override { return kOk; }
    KsResult Execute(std::int32_t* rows) override { return putOut(rows, -1); }
    KsResult Append() override { return readOnly(); }
    KsResult Insert() override { return readOnly(); }
    KsResult Cancel() override { return kOk; }
    KsResult Close() override { return kOk; }
    KsResult Delete() override { return readOnly(); }
    KsResult Edit() override { return readOnly(); }
    KsResult Post() override { return readOnly(); }
    KsResult DisableControls() override { return kOk; }
    KsResult EnableControls() override { return kOk; }
    KsResult SuspendScroll() override { return kOk; }  // the row has no scroll handlers
    KsResult ResumeScroll() override { return kOk; }
    KsResult FireScroll() override { return kOk; }
    // Navigation only sets eof_. Next moves past the single record (Eof true, Bof false); every
    // other move returns to it, so a "First, while not Eof, Next" loop visits the record exactly
    // once.
    KsResult First() override { return move(false); }
    KsResult Prior() override { return move(false); }
    KsResult Next() override { return move(true); }
    KsResult Last() override { return move(false); }
    KsResult GetFieldCount(std::int32_t* n) override {
        return putOut(n, static_cast<std::int32_t>(row_->fields.size()));
    }
    KsResult GetEof(KsBool* e) override { return putOut(e, toKsBool(eof_)); }
    // Bof is reported as the opposite of eof_, so it is true whenever the record is current.
    KsResult GetBof(KsBool* b) override { return putOut(b, toKsBool(!eof_)); }
    KsResult IsEmpty(KsBool* e) override { return putOut(e, toKsBool(false)); }
    // An unknown name answers none, as FindField does.
    KsResult FieldByName(KsStrIn name, IKSField** field) override { return FindField(name, field); }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }
    KsResult FindField(KsStrIn name, IKSField** field) override {
        KS_CHECK_OUT(field);
        *field = nullptr;
        return guard([&] {
            const std::size_t i = indexOf(fromAbi(name), false);
            // With required false, indexOf answers fields.size() for an unknown name, which
            // becomes kFalseResult and a null field.
            if (i == row_->fields.size()) return kFalseResult;
            *field = new PickedField(row_, i);
            return kOk;
        });
    }

private:
    // Case-insensitive ASCII match where the first matching field wins. A miss either throws or
    // returns fields.size() as a sentinel.
    std::size_t indexOf(const std::string& name, bool required) const {
        const std::string upper = toUpperAscii(name);
        for (std::size_t i = 0; i < row_->fields.size(); ++i)
            if (toUpperAscii(row_->fields[i].name) == upper) return i;
        if (required) throw Error("字段名[" + name + "]不存在.");
        return row_->fields.size();
    }
    KsResult move(bool pastEnd) {
        eof_ = pastEnd;
        return kOk;
    }
    KsResult readOnly() {
        setError("检索结果只读.");
        return kFail;
    }
    std::shared_ptr<const PickedValues> row_;
    bool eof_ = false;
};

// ---- the picker --------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> definitionColumns(const std::string& definition) {
    // Splits a column definition into (field, caption) pairs, one line each. A trailing CR is
    // dropped, empty lines are skipped, and a line without '=' becomes a field with an empty
    // caption. For example, "NAME=Name\r\nCODE" gives (NAME, Name) and (CODE, "").
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    // The <= reads a last line that has no newline. Text ending in '\n' gives a final empty line
    // that is skipped, then pos passes the size and the loop ends.
    while (pos <= definition.size()) {
        std::size_t end = definition.find('\n', pos);
        if (end == std::string::npos) end = definition.size();
        std::string line = definition.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (!line.empty()) out.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
        pos = end + 1;
    }
    return out;
}

// Upper-cases ASCII letters only and leaves every other byte as it is, so caption keys and lookups
// fold the same way.
std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class DataPicker final : public RefCounted<IKSDataPicker> {
public:
    // lists_ is built from *core_, which works because core_ is declared, and so initialised,
    // before it. in_ and out_ start with one reference each, which the destructor releases; share
    // gives callers their own references.
    explicit DataPicker(std::shared_ptr<HostCore> core)
        : core_(std::move(core)), lists_(pickListFolder(*core_), core_->db().engine()), in_(new ParamList), out_(new ParamList) {}
    ~DataPicker() override {
        in_->Release();
        out_->Release();
    }

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSDataPicker::kIID});
    }
    KsResult GetResultSet(IKSDataSet** dataSet) override {
        KS_CHECK_OUT(dataSet);
        *dataSet = nullptr;
        // Before any successful pick, or after a failed or cancelled one, there is no snapshot and
        // the answer is kFalseResult with a null dataset.
        if (!picked_) return kFalseResult;
        *dataSet = new PickedRow(picked_);
        return kOk;
    }
    KsResult GetInputParams(IKSParams** params) override { return share(in_, params); }
    KsResult GetOutputParams(IKSParams** params) override { return share(out_, params); }
    // Picker values are text slots keyed by index, and an unset slot reads as empty. pick uses
    // slot 2 as the key field, 4 as the caption, 6 as the wanted key, 7 to take a single match,
    // and 8 as the column definition.
    KsResult GetPickerValue(std::int32_t index, KsStr* text) override {
        return guard([&] {
            auto it = values_.find(index);
            return putUtf8(text, it == values_.end() ? std::string() : it->second);
        });
    }
    KsResult SetPickerValue(std::int32_t index, KsStrIn text) override {
        return guard([&] {
            values_[index] = fromAbi(text);
            return kOk;
        });
    }
    KsResult Execute(KsHandle window, std::int32_t scriptNo, std::int32_t mode, KsStrIn text, KsBool* ok) override {
        KS_CHECK_OUT(ok);
        *ok = kFalse;
        return guard([&] {
            *ok = toKsBool(pick(window, scriptNo, mode, fromAbi(text)));
            return kOk;
        });
    }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

private:
    static KsResult share(ParamList* list, IKSParams** out) {
        KS_CHECK_OUT(out);
        list->AddRef();
        *out = list;
        return kOk;
    }
    std::string value(int index) const {
        auto it = values_.find(index);
        return it == values_.end() ? std::string() : it->second;
    }

    void load(MemTable& rows, int scriptNo, const std::string& text) {
        // The script text is formatted with the input values, while the search text is passed
        // separately as the bound parameter Text instead of being placed into the SQL.
        const std::string sql = ks::format(lists_.script(scriptNo), std::span<const Value>(in_->values));
        Parameters params;
        params.add("Text", FieldType::WideString).setValue(Value(text));
        std::unique_ptr<RowSource> result = core_->db().connection().execute(sql, &params, true);
        // Refills the same table the grid shows; the search box's onChange also calls this to
        // search again.
        rows.loadFrom(*result, true);
    }

    bool pick(KsHandle window, int scriptNo, int mode, const std::string& text) {
        // Cleared first, so a pick that fails or is cancelled leaves no earlier result behind.
        picked_.reset();
        auto form = std::make_unique<TKsPickListForm>();
        MemTable& rows = form->rows;
        load(rows, scriptNo, text);

        // When the low two mode bits are 2 (for example mode 6), no dialog is shown. The first
        // record whose key field (slot 2, else the first field) equals slot 6 as text is taken.
        // Null keys never match, and no match returns false.
        if ((mode & 3) == 2) {
            const std::string keyField = value(2);
            const Field& key = keyField.empty() ? rows.field(0) : rows.fieldByName(keyField);
            const std::string wanted = value(6);
            for (rows.first(); !rows.eof(); rows.next())
                if (!key.isNull() && key.asString() == wanted) return take(rows);
            return false;
        }
        // With slot 7 set to "1", a non-empty search that returns exactly one row is taken without
        // showing the form.
        if (value(7) == "1" && !text.empty() && rows.recordCount() == 1) return take(rows);

        form->setCaption(value(4).empty() ? "数据检索" : value(4));
        form->setParentId(static_cast<int>(window));
        // A definition in slot 8 chooses the columns and their order; without one, every field
        // gets a column headed by its list caption or its own name.
        const auto columns = definitionColumns(value(8));
        const std::map<std::string, std::string>& listCaptions = captionsOf(scriptNo);
        const auto captionOf = [&](const std::string& field) {
            auto it = listCaptions.find(upperAscii(field));
            return it == listCaptions.end() ? field : it->second;
        };
        if (columns.empty()) {
            form->grid->createColumnsFromFields("col_");
            for (ui::GridColumn* column : form->grid->columns())
                column->setCaption(captionOf(column->fieldName()));
        } else {
            for (const auto& [field, caption] : columns) {
                rows.fieldByName(field);  // an unknown name fails here
                form->grid->addColumn("col_" + field, caption.empty() ? captionOf(field) : caption, field);
            }
        }
        form->search->setText(text);
        // Captures this and rows by reference, which holds because showModal blocks inside this
        // call while the form exists.
        form->search->onChange = [this, &rows, scriptNo](ui::Edit& edit) { load(rows, scriptNo, edit.text()); };
        form->grid->onDblClick = [f = form.get()](ui::DataGrid&, int) { f->setModalResult(ui::mrOk); };
        // Cancel, or an empty result, gives false. OK, whether from the button or a double click,
        // takes the grid's current record.
        if (form->showModal() != ui::mrOk || rows.isEmpty()) return false;
        return take(rows);
    }

    // The captions of one list; the file is read on first use.
    const std::map<std::string, std::string>& captionsOf(int scriptNo) {
        // Loaded once and kept, even when the file is missing (an empty map). If parsing throws,
        // captions_ stays unset and the next call reads the file again.
        if (!captions_) {
            std::ifstream in(std::filesystem::path(lists_.folder()) / "captions.txt", std::ios::binary);
            std::stringstream text;
            if (in) text << in.rdbuf();
            captions_ = readPickListCaptions(text.str());
        }
        // A static empty map, so lists without captions still get a reference that stays valid.
        static const std::map<std::string, std::string> none;
        auto it = captions_->find(scriptNo);
        return it == captions_->end() ? none : it->second;
    }

    // Copies the current record as the pick and fills the output parameters.
    bool take(MemTable& rows) {
        auto picked = std::make_shared<PickedValues>();
        for (std::size_t i = 0; i < rows.fieldCount(); ++i) {
            picked->fields.push_back(rows.field(i).def());
            picked->values.push_back(rows.field(i).value());
        }
        // Only text output values are treated as field names. For example, an out value "NAME"
        // becomes the picked NAME value; text that names no field, and non-text values, are left
        // unchanged.
        for (Value& v : out_->values) {
            if (v.kind() != Value::Kind::Text) continue;
            if (const Field* f = rows.findField(v.text())) v = f->value();
        }
        // Published last, after all copying, so GetResultSet only ever sees a complete snapshot.
        picked_ = std::move(picked);
        return true;
    }

    std::shared_ptr<HostCore> core_;
    ScriptStore lists_;
    ParamList* in_;
    ParamList* out_;
    std::map<int, std::string> values_;
    std::shared_ptr<const PickedValues> picked_;
    std::optional<std::map<int, std::map<std::string, std::string>>> captions_;
};

}  // namespace

// Each non-blank line whose first word does not start with '#' is a four-digit list number
// followed by FIELD=caption words. For example, "0012 name=Name code=Code" gives 12 mapped to
// {NAME: Name, CODE: Code}. Repeated list numbers merge, and a later field replaces an earlier
// one.
std::map<int, std::map<std::string, std::string>> readPickListCaptions(const std::string& text) {
    std::map<int, std::map<std::string, std::string>> out;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string number;
        // A line with no words fails the read and is skipped, as is one whose first word starts
        // with '#'.
        if (!(words >> number) || number[0] == '#') continue;
        const auto bad = [&] { throw Error("检索列表标题第" + std::to_string(lineNo) + "行无效: " + line); };
        if (number.size() != 4 || number.find_first_not_of("0123456789") != std::string::npos) bad();
        std::map<std::string, std::string>& list = out[std::stoi(number)];
        for (std::string word; words >> word;) {
            const std::size_t eq = word.find('=');
            // Rejects "=x", "x" and "x=". Only the first '=' splits a word, so a caption may
            // contain more '=' but no spaces, since words split on whitespace.
            if (eq == 0 || eq == std::string::npos || eq + 1 == word.size()) bad();
            list[upperAscii(word.substr(0, eq))] = word.substr(eq + 1);
        }
    }
    return out;
}

std::string pickListFolder(HostCore& core) {
    // A non-empty environment value wins over the folder derived from the scripts.
    if (const char* env = std::getenv("KESTREL_PICKLISTS"); env && *env) return env;
    std::filesystem::path scripts(core.scripts().folder());
    // A path ending in a separator has an empty filename, so it is trimmed first. For example,
    // "/app/scripts/" becomes "/app/scripts", which gives "/app/picklists".
    if (!scripts.has_filename()) scripts = scripts.parent_path();
    return (scripts.parent_path() / "picklists").string();
}

TKsPickListForm::TKsPickListForm() : Form("TKsPickListForm") {
    setCaption("数据检索");
    setPosition(ui::FormPosition::OwnerFormCenter);
    setClientSize(640, 400);
    setKeyPreview(true);
    search = create<ui::Edit>("edtSearch");
    grid = create<ui::DataGrid>("grdRows");
    grid->setReadOnly(true);
    // The grid shows the form's own rows table, which load fills.
    grid->setTable(&rows);
    ok = create<ui::Button>("btnOK");
    ok->setCaption("确定");
    ok->setModalResult(ui::mrOk);
    // OK is the default button and Cancel the cancel button, each closing the modal form with its
    // result.
    ok->setDefault(true);
    cancel = create<ui::Button>("btnCancel");
    cancel->setCaption("取消");
    cancel->setModalResult(ui::mrCancel);
    cancel->setCancel(true);
}

// Detaches the grid from rows, so the grid keeps no pointer to that member once it is destroyed.
TKsPickListForm::~TKsPickListForm() { grid->setTable(nullptr); }

// Each request for the service creates a new DataPicker sharing the host core, with its own
// parameters, values and captions.
void registerDataPickerService(HostCore& core) {
    registerObjectService(core, "IKSDataPicker",
                          [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new DataPicker(c); });
}

}  // namespace ks::host
