/*
 * An in-memory table of typed rows with a cursor, an edit buffer, an optional row filter, an
 * optional unique key, and change listeners. Each row stores one Value per field by field
 * position, an id used as its bookmark, and a hidden flag set by the filter. open moves the table
 * from Inactive to Browse. edit, append and insert copy or create a buffer that post commits and
 * cancel drops, and navigation and most other operations first post any pending edit through
 * checkBrowseMode. Loads stage and convert every row before changing the table. Listeners hear
 * changes through dispatch, which disableControls silences until one Refresh at the end.
 * MemTableSource walks the visible rows for copying.
 */
#include "memtable/mem_table.h"

#include <algorithm>
#include <map>

#include "base/error.h"
#include "base/text_codec.h"

namespace ks {
namespace {

// "A;B" -> {"A", "B"} (blanks around names ignored, empty names skipped).
std::vector<std::string> splitNames(std::string_view names) {
    std::vector<std::string> out;
    for (const auto& part : splitText(names, ";")) {
        std::string name = trim(part);
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

// Whether a value of kind k is already in the representation a field of type t stores.
bool storedAs(Value::Kind k, FieldType t) {
    // Unknown keeps any kind. Date and Time never match, so every non-null value for them goes
    // through convertTo.
    switch (t) {
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::WideMemo: return k == Value::Kind::Text;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt: return k == Value::Kind::Int;
        case FieldType::Float: return k == Value::Kind::Double;
        case FieldType::Currency:
        case FieldType::BCD: return k == Value::Kind::Currency;
        case FieldType::DateTime: return k == Value::Kind::DateTime;
        case FieldType::Boolean: return k == Value::Kind::Bool;
        case FieldType::Blob:
        case FieldType::Graphic: return k == Value::Kind::Bytes;
        case FieldType::Unknown: return true;
        case FieldType::Date:
        case FieldType::Time: return false;
    }
    return false;
}

// Brings v to the representation of the field's type in place.
void convertForField(Value& v, const FieldDef& def) {
    // Nulls and values already stored in the field's form are left alone. A conversion error is
    // rethrown with the field name in front.
    if (v.isNull() || storedAs(v.kind(), def.type)) return;
    try {
        v = v.convertTo(def.type);
    } catch (const Error& e) {
        throw Error("字段[" + def.name + "]的值无效: " + e.what());
    }
}

// Takes v by value, so the caller's key is not changed.
Value toFieldType(Value v, const FieldDef& def) {
    convertForField(v, def);
    return v;
}

// Orders the unique index; two keys that Value::compare reports as equal count as duplicates.
struct ValueLess {
    bool operator()(const Value& a, const Value& b) const { return Value::compare(a, b) < 0; }
};

// Builds one row in the order of `defs` from the source's current row;
// map[i] is the source column of field i or -1.
std::vector<Value> convertRow(const std::vector<FieldDef>& defs, const RowSource& src,
                              const std::vector<int>& map, bool ignoreErrors) {
    // Fields mapped to -1 keep a null value. With ignoreErrors, a value that cannot be converted
    // becomes null and does not fail the load.
    std::vector<Value> row(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (map[i] < 0) continue;
        Value& v = row[i];
        v = src.value(static_cast<std::size_t>(map[i]));
        if (ignoreErrors) {
            try {
                convertForField(v, defs[i]);
            } catch (const Error&) {
                v = Value();
            }
        } else {
            convertForField(v, defs[i]);
        }
    }
    return row;
}

}  // namespace

// Any value outside the four states falls back to "Inactive".
const char* tableStateName(TableState s) {
    switch (s) {
        case TableState::Inactive: return "Inactive";
        case TableState::Browse: return "Browse";
        case TableState::Edit: return "Edit";
        case TableState::Insert: return "Insert";
    }
    return "Inactive";
}

// Maps each non-null key value of the field to its row's id; nulls are never stored, so any number
// of rows may hold null.
struct MemTable::UniqueIndex {
    std::size_t field = 0;
    std::map<Value, Bookmark, ValueLess> keys;
};

// ---- Field ------------------------------------------------------------------

void Field::setReadOnly(bool on) {
    // Each setter notifies Structure only on a real change; setRequired does not notify at all.
    if (def_.readOnly == on) return;
    def_.readOnly = on;
    table_->notify(TableChange::Structure);
}

void Field::setRequired(bool on) { def_.required = on; }

void Field::setVisible(bool on) {
    if (def_.visible == on) return;
    def_.visible = on;
    table_->notify(TableChange::Structure);
}

void Field::setDisplayLabel(std::string label) {
    if (def_.displayLabel == label) return;
    def_.displayLabel = std::move(label);
    table_->notify(TableChange::Structure);
}

void Field::setDisplayFormat(std::string format) {
    if (def_.displayFormat == format) return;
    def_.displayFormat = std::move(format);
    table_->notify(TableChange::Structure);
}

void Field::setValue(Value v) { table_->setFieldValue(index_, std::move(v)); }

// ---- MemTable: structure ----------------------------------------------------

MemTable::MemTable(std::string name) : name_(std::move(name)) {}

MemTable::~MemTable() {
    disableCount_ = 0;
    // Listeners hear Destroyed while the table's members still exist, so they can drop their
    // pointers to it.
    notify(TableChange::Destroyed);
}

void MemTable::requireActive() const {
    if (state_ == TableState::Inactive)
        throw Error(name_.empty() ? std::string("数据集未打开.") : "数据集[" + name_ + "]未打开.");
}

// Refused while editing because the buffer has one slot per existing field. Names are trimmed and
// compared without ASCII case, so "Name" and " name " clash. Every existing row gets a null for
// the new field, keeping one value per field, and the field's index is its position.
Field& MemTable::addField(FieldDef def) {
    if (state_ == TableState::Edit || state_ == TableState::Insert)
        throw Error("编辑状态下不能增加字段[" + def.name + "].");
    std::string key = toLowerAscii(trim(def.name));
    if (key.empty()) throw Error("字段名不能为空.");
    if (nameIndex_.count(key)) throw Error("字段名[" + def.name + "]重复.");
    std::size_t index = fields_.size();
    fields_.push_back(std::unique_ptr<Field>(new Field(this, index, std::move(def))));
    nameIndex_.emplace(std::move(key), index);
    for (auto& row : rows_) row.values.emplace_back();
    notify(TableChange::Structure);
    return *fields_.back();
}

Field& MemTable::addField(std::string name, FieldType type, int size) {
    return addField(FieldDef(std::move(name), type, size));
}

// close drops the rows first. The unique index goes too, because its field position would no
// longer be valid.
void MemTable::clearFields() {
    close();
    unique_.reset();
    fields_.clear();
    nameIndex_.clear();
    notify(TableChange::Structure);
}

// Declared to return Field& but always throws, so callers can return its result.
Field& MemTable::badField(std::size_t index) const {
    throw Error("字段序号[" + std::to_string(index) + "]超出范围.");
}

// Characters at or below ' ' are trimmed at both ends. Names of up to 64 characters are
// lower-cased into a stack buffer to avoid an allocation; longer ones use toLowerAscii.
int MemTable::fieldIndex(std::string_view name) const {
    // Trimmed and folded to lower case like the keys; a usual name on the stack.
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
    char small[64];
    std::string large;
    std::string_view key;
    if (name.size() <= sizeof small) {
        for (std::size_t i = 0; i < name.size(); ++i)
            small[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
        key = std::string_view(small, name.size());
    } else {
        large = toLowerAscii(name);
        key = large;
    }
    auto it = nameIndex_.find(key);
    return it == nameIndex_.end() ? -1 : static_cast<int>(it->second);
}

Field* MemTable::findField(std::string_view name) {
    int i = fieldIndex(name);
    return i < 0 ? nullptr : fields_[static_cast<std::size_t>(i)].get();
}

// The const overloads reuse the non-const lookups, which change nothing.
const Field* MemTable::findField(std::string_view name) const {
    return const_cast<MemTable*>(this)->findField(name);
}

Field& MemTable::fieldByName(std::string_view name) {
    Field* f = findField(name);
    if (!f) throw Error("字段名[" + std::string(name) + "]不存在.");
    return *f;
}

const Field& MemTable::fieldByName(std::string_view name) const {
    return const_cast<MemTable*>(this)->fieldByName(name);
}

std::vector<FieldDef> MemTable::fieldDefs() const {
    std::vector<FieldDef> defs;
    defs.reserve(fields_.size());
    for (const auto& f : fields_) defs.push_back(f->def());
    return defs;
}

// Writes each def directly so all the fields together raise at most one Structure notification.
void MemTable::setFieldsReadOnly(bool on) {
    bool changed = false;
    for (auto& f : fields_) {
        changed = changed || f->def_.readOnly != on;
        f->def_.readOnly = on;
    }
    if (changed) notify(TableChange::Structure);
}

// Throws for an unknown name and for a list with no names, e.g. " ; ".
std::vector<std::size_t> MemTable::resolveFields(std::string_view names) const {
    std::vector<std::size_t> cols;
    for (auto n : splitNames(names)) cols.push_back(fieldByName(n).index());
    if (cols.empty()) throw Error("没有指定字段名.");
    return cols;
}

// ---- Copying ------------------------------------------------------------------

void MemTable::copyStructureFrom(const MemTable& source) {
    // Copying its own structure keeps the fields but closes the table and drops the unique index.
    if (&source == this) {
        close();
        unique_.reset();
        return;
    }
    copyStructureFrom(MemTableSource(source));
}

// The disable/enable bracket folds the notifications from clearing and adding fields into one
// Refresh. enableControls also runs on a throw, keeping the counter balanced.
void MemTable::copyStructureFrom(const RowSource& source) {
    std::vector<FieldDef> defs = source.fields();
    disableControls();
    try {
        replaceStructure(std::move(defs));
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// Closes the table and takes the given fields. When the names are those the
// table already has, in the same order, the Field objects stay (so references
// held by screens survive a reload of the same query) and take the new defs.
void MemTable::replaceStructure(std::vector<FieldDef> defs) {
    // Fields are kept only when the lists are non-empty and match name for name, trimmed and
    // ignoring case. For example, "Id;Name" to "ID;name" keeps them, while "Name;Id" rebuilds
    // them. The name keys are equal, so nameIndex_ needs no update.
    bool same = defs.size() == fields_.size() && !defs.empty();
    for (std::size_t i = 0; same && i < defs.size(); ++i)
        same = toLowerAscii(trim(defs[i].name)) == toLowerAscii(trim(fields_[i]->name()));
    if (!same) {
        clearFields();
        for (auto& d : defs) addField(std::move(d));
        return;
    }
    close();
    unique_.reset();
    for (std::size_t i = 0; i < defs.size(); ++i) fields_[i]->def_ = std::move(defs[i]);
    notify(TableChange::Structure);
}

// The map is the identity because the table takes the source's own field order.
void MemTable::loadFrom(RowSource& source, bool ignoreConversionErrors) {
    // Rows are read before anything changes, so a failing load leaves the table
    // as it was (and a source reading this very table still sees its rows).
    std::vector<FieldDef> defs = source.fields();
    std::vector<int> map(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) map[i] = static_cast<int>(i);
    std::vector<Row> staged;
    while (source.next()) staged.push_back(Row{convertRow(defs, source, map, ignoreConversionErrors), 0, false});

    disableControls();
    try {
        replaceStructure(std::move(defs));
        // replaceStructure has closed the table, so open runs in full and resets the cursor.
        open();
        if (appendRowsChecked(std::move(staged)) > 0) {
            // Only rows the current filter shows count: if every row is hidden, row is npos and
            // eof is set.
            std::size_t row = firstVisible();
            scrollTo(row, true, row == npos);
        }
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void MemTable::loadFrom(const MemTable& source, bool ignoreConversionErrors) {
    // Loading from itself is a no-op.
    if (&source == this) return;
    MemTableSource src(source);
    loadFrom(src, ignoreConversionErrors);
}

// Opens the table if needed and posts any pending edit. Fields are matched to source columns by
// name without case, and the first source column with a given name wins. Fields with no match get
// null.
void MemTable::appendRowsFrom(RowSource& source, bool ignoreConversionErrors) {
    if (fields_.empty()) throw Error("没有字段定义，不能追加数据.");
    if (!active()) open();
    checkBrowseMode();
    const auto& srcDefs = source.fields();
    std::vector<int> map(fields_.size(), -1);
    for (std::size_t j = 0; j < srcDefs.size(); ++j) {
        int i = fieldIndex(srcDefs[j].name);
        if (i >= 0 && map[static_cast<std::size_t>(i)] < 0) map[static_cast<std::size_t>(i)] = static_cast<int>(j);
    }
    std::vector<FieldDef> defs = fieldDefs();
    std::vector<Row> staged;
    while (source.next()) staged.push_back(Row{convertRow(defs, source, map, ignoreConversionErrors), 0, false});
    if (staged.empty()) return;
    // After the append, nextVisible(firstNew - 1) searches from firstNew. With 5 rows and 3
    // appended, it finds the first shown row among indexes 5–7.
    std::size_t firstNew = rows_.size();
    appendRowsChecked(std::move(staged));
    notify(TableChange::Data);
    std::size_t target = firstNew == 0 ? firstVisible() : nextVisible(firstNew - 1);
    if (target == npos) return;  // everything appended is hidden by the filter
    scrollTo(target);
}

void MemTable::appendRowsFrom(const MemTable& source, bool ignoreConversionErrors) {
    MemTableSource src(source);
    appendRowsFrom(src, ignoreConversionErrors);
}

// Fewer values than fields are padded with nulls, and all are converted before any check.
void MemTable::appendRow(std::vector<Value> values) {
    requireActive();
    checkBrowseMode();
    if (values.size() > fields_.size()) throw Error("追加的值多于字段数.");
    values.resize(fields_.size());
    for (std::size_t i = 0; i < values.size(); ++i) convertForField(values[i], fields_[i]->def_);
    bool wasEmpty = cur_ == npos;
    appendRowsChecked(std::move(values));
    // The cursor moves, without scroll events, only when the table had no current row and the new
    // row is visible.
    if (wasEmpty && !rows_.back().hidden) {
        moveTo(rows_.size() - 1);
        bof_ = eof_ = false;
    }
    notify(TableChange::Data);
}

// All values are collected and read-only fields checked first, so a read-only field throws before
// anything is written. setFieldValue still requires Edit or Insert state.
void MemTable::copyRecordFrom(const MemTable& source) {
    std::vector<std::pair<std::size_t, Value>> values;
    for (const auto& f : fields_) {
        const Field* s = source.findField(f->name());
        if (!s) continue;
        if (f->readOnly()) throw Error("字段[" + f->name() + "]是只读的，不能修改.");
        values.emplace_back(f->index(), s->value());
    }
    for (auto& [i, v] : values) setFieldValue(i, std::move(v));
}

// Appends one row. Required fields, the filter and the unique key are all checked before the id is
// taken, so a refused row uses up no id.
void MemTable::appendRowsChecked(std::vector<Value>&& values) {
    checkRequired(values);
    Row row{std::move(values), nextId_, false};
    if (filtered_ && filter_) row.hidden = !evalFilter(row);
    if (unique_) {
        const Value& key = row.values[unique_->field];
        if (!key.isNull() && !unique_->keys.emplace(key, row.id).second)
            throw Error("字段[" + fields_[unique_->field]->name() + "]的值[" + key.asString() + "]已存在，不能重复.");
    }
    ++nextId_;
    if (!row.hidden) ++visibleCount_;
    rows_.push_back(std::move(row));
}

// Checks required fields and unique keys of new rows against the table and each
// other, then appends them all. Answers how many were appended.
std::size_t MemTable::appendRowsChecked(std::vector<Row>&& rows) {
    for (const auto& r : rows) checkRequired(r.values);
    if (filtered_ && filter_)
        for (auto& r : rows) r.hidden = !evalFilter(r);
    Bookmark firstId = nextId_;
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k].id = firstId + k;
    if (unique_) {
        std::vector<std::map<Value, Bookmark, ValueLess>::iterator> added;
        for (const auto& r : rows) {
            const Value& key = r.values[unique_->field];
            if (key.isNull()) continue;
            auto [it, inserted] = unique_->keys.emplace(key, r.id);
            if (!inserted) {
                for (auto a : added) unique_->keys.erase(a);
                throw Error("字段[" + fields_[unique_->field]->name() + "]的值[" + key.asString() + "]已存在，不能重复.");
            }
            added.push_back(it);
        }
    }
    nextId_ += rows.size();
    // At least doubles the capacity, so repeated appends stay amortized.
    if (rows_.capacity() < rows_.size() + rows.size())
        rows_.reserve(std::max(rows_.size() + rows.size(), rows_.capacity() * 2));
    for (auto& r : rows) {
        if (!r.hidden) ++visibleCount_;
        rows_.push_back(std::move(r));
    }
    return rows.size();
}

// values must hold one entry per field.
void MemTable::checkRequired(const std::vector<Value>& values) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->def_.required && values[i].isNull())
            throw Error("字段[" + fields_[i]->name() + "]必须有值.");
}

// ---- State --------------------------------------------------------------------

void MemTable::setState(TableState s) {
    if (state_ == s) return;
    state_ = s;
    notify(TableChange::State);
}

// A table with no fields cannot open. bof_ is always true after opening; scroll events fire only
// when there is a current row.
void MemTable::open() {
    if (active()) return;
    if (fields_.empty()) throw Error("没有字段定义，不能打开数据集.");
    setState(TableState::Browse);
    resetCursor();
    bof_ = true;
    if (cur_ != npos) {
        notify(TableChange::Scroll);
        fire(afterScroll);
    }
}

// shrink_to_fit releases the row memory. nextId_ is kept, so bookmarks from before never match new
// rows, and an empty table is trivially in id order.
void MemTable::dropRows() {
    rows_.clear();
    rows_.shrink_to_fit();
    if (unique_) unique_->keys.clear();
    buffer_.clear();
    modified_ = false;
    cur_ = npos;
    bof_ = eof_ = true;
    visibleCount_ = 0;
    idsSorted_ = true;
}

void MemTable::close() {
    if (!active()) return;
    dropRows();
    setState(TableState::Inactive);
    notify(TableChange::Data);
}

void MemTable::emptyTable() {
    dropRows();
    // A pending edit or insert is discarded and the state returns to Browse.
    if (active()) setState(TableState::Browse);
    notify(TableChange::Data);
}

// ---- Cursor ---------------------------------------------------------------------

void MemTable::resetCursor() {
    cur_ = firstVisible();
    bof_ = eof_ = cur_ == npos;
}

// The visible-row helpers are linear scans that answer npos when nothing is found;
// nextVisible(npos) starts at row 0, and priorVisible of 0 or npos is npos.
std::size_t MemTable::firstVisible() const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].hidden) return i;
    return npos;
}

std::size_t MemTable::lastVisible() const {
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (!rows_[i].hidden) return i;
    return npos;
}

std::size_t MemTable::nextVisible(std::size_t i) const {
    for (std::size_t j = (i == npos ? 0 : i + 1); j < rows_.size(); ++j)
        if (!rows_[j].hidden) return j;
    return npos;
}

std::size_t MemTable::priorVisible(std::size_t i) const {
    if (i == npos || i == 0) return npos;
    for (std::size_t j = i; j-- > 0;)
        if (!rows_[j].hidden) return j;
    return npos;
}

void MemTable::moveTo(std::size_t row) { cur_ = row; }

void MemTable::scrollTo(std::size_t row, bool bof, bool eof) {
    fire(beforeScroll);
    cur_ = row;
    bof_ = bof;
    eof_ = eof;
    notify(TableChange::Scroll);
    fire(afterScroll);
}

int MemTable::recordCount() const { return active() ? static_cast<int>(visibleCount_) : 0; }

// Gives the 1-based position among visible rows. In Insert, the insert position is used, so
// without a filter a record being inserted before row index 2 reports 3.
int MemTable::recNo() const {
    if (!active()) return 0;
    std::size_t pos = state_ == TableState::Insert ? insertPos_ : cur_;
    if (pos == npos) return 0;
    if (!filtered_) return static_cast<int>(pos) + 1;
    int n = 1;
    for (std::size_t i = 0; i < pos && i < rows_.size(); ++i)
        if (!rows_[i].hidden) ++n;
    return n;
}

void MemTable::setRecNo(int n) {
    requireActive();
    checkBrowseMode();
    if (visibleCount_ == 0) return;
    // Out-of-range numbers are clamped: 0 gives 1, and 99 with 5 visible rows gives 5.
    n = std::clamp(n, 1, static_cast<int>(visibleCount_));
    std::size_t target = npos;
    if (!filtered_) {
        target = static_cast<std::size_t>(n - 1);
    } else {
        int k = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (!rows_[i].hidden && ++k == n) { target = i; break; }
    }
    scrollTo(target);
}

void MemTable::first() {
    requireActive();
    checkBrowseMode();
    std::size_t row = firstVisible();
    scrollTo(row, true, row == npos);
}

void MemTable::last() {
    requireActive();
    checkBrowseMode();
    std::size_t row = lastVisible();
    scrollTo(row, row == npos, true);
}

void MemTable::next() { moveBy(1); }
void MemTable::prior() { moveBy(-1); }

// Steps one visible row at a time and answers the signed count moved. At the first of 3 visible
// rows, moveBy(5) moves 2 and sets eof_. beforeScroll fires even when nothing moves, but
// afterScroll fires only when the row changed.
int MemTable::moveBy(int n) {
    requireActive();
    checkBrowseMode();
    if (n == 0) return 0;
    fire(beforeScroll);
    int moved = 0;
    std::size_t pos = cur_;
    if (pos != npos) {
        if (n > 0) {
            while (moved < n) {
                std::size_t j = nextVisible(pos);
                if (j == npos) break;
                pos = j;
                ++moved;
            }
        } else {
            while (moved > n) {
                std::size_t j = priorVisible(pos);
                if (j == npos) break;
                pos = j;
                --moved;
            }
        }
    }
    bool hitEnd = moved != n;
    if (moved != 0) {
        moveTo(pos);
        bof_ = eof_ = false;
    }
    if (hitEnd) (n > 0 ? eof_ : bof_) = true;
    if (moved != 0) {
        notify(TableChange::Scroll);
        fire(afterScroll);
    }
    return moved;
}

Bookmark MemTable::bookmark() const {
    // 0 means "no record"; rowOf treats it the same way.
    if (!active() || state_ == TableState::Insert || cur_ == npos) return 0;
    return rows_[cur_].id;
}

// Tries the current row first. Binary search is used only while rows_ is in ascending id order,
// which idsSorted_ tracks: appends and deletes keep it, while inserting before the end and sorting
// clear it. Otherwise the search is linear.
std::size_t MemTable::rowOf(Bookmark b) const {
    if (b == 0) return npos;
    if (cur_ != npos && cur_ < rows_.size() && rows_[cur_].id == b) return cur_;
    if (idsSorted_) {
        auto it = std::lower_bound(rows_.begin(), rows_.end(), b, [](const Row& r, Bookmark x) { return r.id < x; });
        return it != rows_.end() && it->id == b ? static_cast<std::size_t>(it - rows_.begin()) : npos;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == b) return i;
    return npos;
}

bool MemTable::bookmarkValid(Bookmark b) const {
    if (!active()) return false;
    std::size_t i = rowOf(b);
    return i != npos && !rows_[i].hidden;
}

bool MemTable::gotoBookmark(Bookmark b) {
    requireActive();
    checkBrowseMode();
    std::size_t i = rowOf(b);
    if (i == npos || rows_[i].hidden) return false;
    scrollTo(i);
    return true;
}

std::size_t MemTable::findRow(const std::vector<std::size_t>& cols, const std::vector<Value>& values,
                              LocateOptions options) const {
    if (values.size() != cols.size())
        throw Error("查找的字段数与值的个数不一致.");
    // Keys are brought to the fields' types once; a key that cannot be converted
    // matches nothing.
    std::vector<Value> keys(cols.size());
    std::vector<bool> textual(cols.size());
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const FieldDef& def = fields_[cols[k]]->def_;
        textual[k] = isTextType(def.type);
        if (values[k].isNull()) continue;
        try {
            keys[k] = textual[k] ? Value(values[k].asString()) : toFieldType(values[k], def);
        } catch (const Error&) {
            return npos;
        }
        if (textual[k] && options.caseInsensitive) keys[k] = Value(toLowerAscii(keys[k].text()));
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].hidden) continue;
        const auto& row = rows_[i].values;
        bool match = true;
        for (std::size_t k = 0; k < cols.size() && match; ++k) {
            const Value& v = row[cols[k]];
            const Value& key = keys[k];
            // A null key matches only a null value, and a null value matches only a null key.
            if (key.isNull() || v.isNull()) {
                match = key.isNull() && v.isNull();
            } else if (textual[k] && v.kind() == Value::Kind::Text) {
                const std::string& want = key.text();
                std::string have = options.caseInsensitive ? toLowerAscii(v.text()) : v.text();
                // With partialKey, the key "ab" matches "abc" but not "a".
                match = options.partialKey ? have.compare(0, want.size(), want) == 0 && have.size() >= want.size()
                                           : have == want;
            } else {
                match = Value::compare(v, key) == 0;
            }
        }
        if (match) return i;
    }
    return npos;
}

bool MemTable::locate(std::string_view fieldNames, const std::vector<Value>& values, LocateOptions options) {
    requireActive();
    // Names are resolved before checkBrowseMode, so an unknown name throws without posting the
    // pending edit.
    auto cols = resolveFields(fieldNames);
    checkBrowseMode();
    std::size_t i = findRow(cols, values, options);
    if (i == npos) return false;
    scrollTo(i);
    return true;
}

bool MemTable::locate(std::string_view fieldName, const Value& value, LocateOptions options) {
    return locate(fieldName, std::vector<Value>{value}, options);
}

// Neither moves the cursor nor posts an edit; it uses default options and answers null when no row
// matches.
Value MemTable::lookup(std::string_view keyFields, const std::vector<Value>& values,
                       std::string_view resultField) const {
    requireActive();
    auto cols = resolveFields(keyFields);
    std::size_t result = fieldByName(resultField).index();
    std::size_t i = findRow(cols, values, {});
    return i == npos ? Value() : rows_[i].values[result];
}

// ---- Editing ------------------------------------------------------------------

void MemTable::checkBrowseMode() {
    // Posts a pending edit so navigation never discards it silently; if post throws, the caller
    // stops too.
    if (state_ == TableState::Edit || state_ == TableState::Insert) post();
}

void MemTable::append() { beginInsert(true); }

void MemTable::insert() { beginInsert(false); }

// Starts a new record at the end or before the current one.
void MemTable::beginInsert(bool atEnd) {
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    buffer_.clear();
    buffer_.resize(fields_.size());
    // The record goes at the end, or before the current row; on an empty table it goes at the end.
    insertPos_ = atEnd || cur_ == npos ? rows_.size() : cur_;
    modified_ = false;
    bof_ = eof_ = false;
    // The state is Insert before onNewRecord, so handlers can set defaults with setFieldValue;
    // modified_ is cleared afterwards, so those defaults do not count as changes.
    setState(TableState::Insert);
    try {
        fire(onNewRecord);
    } catch (...) {
        buffer_.clear();
        bof_ = eof_ = cur_ == npos;
        setState(TableState::Browse);
        throw;
    }
    modified_ = false;
    notify(TableChange::Scroll);
    fire(afterInsert);
    fire(afterScroll);
}

void MemTable::edit() {
    requireActive();
    if (state_ == TableState::Edit || state_ == TableState::Insert) return;
    // On a table with no current row, edit starts an append.
    if (cur_ == npos) {  // nothing to edit: start a new record as the data layer does
        append();
        return;
    }
    fire(beforeEdit);
    buffer_ = rows_[cur_].values;
    modified_ = false;
    setState(TableState::Edit);
    fire(afterEdit);
}

void MemTable::setFieldValue(std::size_t index, Value&& v) {
    if (index >= fields_.size()) throw Error("字段序号[" + std::to_string(index) + "]超出范围.");
    const FieldDef& def = fields_[index]->def_;
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        throw Error("数据集不在编辑或插入状态，不能修改字段[" + def.name + "].");
    if (def.readOnly) throw Error("字段[" + def.name + "]是只读的，不能修改.");
    // The value is converted before it is stored, so a failed conversion leaves the buffer
    // unchanged.
    convertForField(v, def);
    buffer_[index] = std::move(v);
    modified_ = true;
    notify(TableChange::Record, static_cast<int>(index));
}

const Value& MemTable::valueSlow(std::size_t index) const {
    static const Value kNull;
    if (index >= fields_.size()) throw Error("字段序号[" + std::to_string(index) + "]超出范围.");
    // While a filter runs, evalRow_ points at the row under test, so field reads see that row
    // instead of the cursor's.
    if (evalRow_) return (*evalRow_)[index];
    switch (state_) {
        case TableState::Browse: return cur_ == npos ? kNull : rows_[cur_].values[index];
        case TableState::Edit:
        case TableState::Insert: return buffer_[index];
        case TableState::Inactive: break;
    }
    // Only Inactive reaches this line, and requireActive throws for it.
    requireActive();
    return kNull;
}

void MemTable::post() {
    requireActive();
    if (state_ != TableState::Edit && state_ != TableState::Insert) return;
    fire(beforePost);
    // Every check that can fail runs before anything changes, so a failure leaves the Edit or
    // Insert state and the buffer intact. self is 0 when inserting, so any existing equal key
    // conflicts.
    checkRequired(buffer_);
    bool inserting = state_ == TableState::Insert;
    Bookmark self = inserting ? 0 : rows_[cur_].id;
    if (unique_) {
        const Value& key = buffer_[unique_->field];
        if (!key.isNull()) {
            auto it = unique_->keys.find(key);
            if (it != unique_->keys.end() && it->second != self)
                throw Error("字段[" + fields_[unique_->field]->name() + "]的值[" + key.asString() + "]已存在，不能重复.");
        }
    }
    bool hidden = false;
    if (filtered_ && filter_) {
        // The filter is tested on a copy of the buffer, because the row is not in rows_ yet.
        Row probe{buffer_, 0, false};
        hidden = !evalFilter(probe);
    }
    // Nothing below throws (apart from running out of memory).
    if (inserting) {
        Bookmark id = nextId_++;
        if (unique_ && !buffer_[unique_->field].isNull()) unique_->keys.emplace(buffer_[unique_->field], id);
        // Clamped so the insert position is never past the end.
        if (insertPos_ > rows_.size()) insertPos_ = rows_.size();
        // Inserting before the end breaks ascending id order, so rowOf falls back to a linear
        // scan.
        if (insertPos_ != rows_.size()) idsSorted_ = false;
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(insertPos_), Row{std::move(buffer_), id, hidden});
        cur_ = insertPos_;
        if (!hidden) ++visibleCount_;
    } else {
        Row& row = rows_[cur_];
        if (unique_) {
            const Value& oldKey = row.values[unique_->field];
            const Value& newKey = buffer_[unique_->field];
            // The key entry is replaced when the value or its kind changed, so the map holds the
            // value now stored.
            if (Value::compare(oldKey, newKey) != 0 || oldKey.kind() != newKey.kind()) {
                if (!oldKey.isNull()) unique_->keys.erase(oldKey);
                if (!newKey.isNull()) unique_->keys.emplace(newKey, row.id);
            }
        }
        row.values = std::move(buffer_);
        if (row.hidden != hidden) {
            row.hidden = hidden;
            hidden ? --visibleCount_ : ++visibleCount_;
        }
    }
    buffer_.clear();
    modified_ = false;
    setState(TableState::Browse);
    notify(TableChange::Data);
    // When the filter hides the posted row, the cursor goes to the next visible row, else the
    // previous one, else npos with bof/eof set.
    if (hidden) {  // the filter no longer shows the row: go to a neighbour
        std::size_t j = nextVisible(cur_);
        if (j == npos) j = priorVisible(cur_);
        cur_ = j;
        bof_ = eof_ = cur_ == npos;
        notify(TableChange::Scroll);
    }
    fire(afterPost);
}

void MemTable::cancel() {
    if (state_ != TableState::Edit && state_ != TableState::Insert) return;
    fire(beforeCancel);
    // The current row is untouched: an edit keeps the stored values, and an insert never moved the
    // cursor.
    buffer_.clear();
    modified_ = false;
    if (cur_ == npos) bof_ = eof_ = true;
    setState(TableState::Browse);
    notify(TableChange::Data);
    fire(afterCancel);
}

void MemTable::deleteRecord() {
    requireActive();
    // In Insert, the new record only exists in the buffer, so deleting means cancelling it.
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    if (cur_ == npos) throw Error("数据集为空，不能删除记录.");
    fire(beforeDelete);
    fire(beforeScroll);
    buffer_.clear();
    modified_ = false;
    // Any pending edit on this row is discarded with the buffer.
    Row& row = rows_[cur_];
    if (unique_ && !row.values[unique_->field].isNull()) unique_->keys.erase(row.values[unique_->field]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cur_));
    // The current row is always visible, so the visible count drops by one.
    --visibleCount_;
    // The cursor goes to the row that slid into place if it is visible, else the next visible row,
    // else the previous one. Deleting index 2 of 3 rows gives nextVisible(2) = npos, then
    // priorVisible(2) = 1.
    std::size_t j = cur_ < rows_.size() && !rows_[cur_].hidden ? cur_ : nextVisible(cur_);
    if (j == npos) j = priorVisible(std::min(cur_, rows_.size()));
    cur_ = j;
    bof_ = eof_ = cur_ == npos;
    setState(TableState::Browse);
    notify(TableChange::Data);
    fire(afterDelete);
    fire(afterScroll);
}

// ---- Unique index ---------------------------------------------------------------

void MemTable::setUniqueField(std::string_view name) {
    // A blank name removes the unique index.
    if (trim(name).empty()) {
        unique_.reset();
        return;
    }
    // The new index, which also covers hidden rows, is built in full before it replaces the old
    // one, so a duplicate leaves the previous index in place.
    auto index = std::make_unique<UniqueIndex>();
    index->field = fieldByName(name).index();
    for (const auto& r : rows_) {
        const Value& key = r.values[index->field];
        if (key.isNull()) continue;
        if (!index->keys.emplace(key, r.id).second)
            throw Error("字段[" + fields_[index->field]->name() + "]的值[" + key.asString() + "]已存在，不能重复.");
    }
    unique_ = std::move(index);
}

std::string MemTable::uniqueField() const { return unique_ ? fields_[unique_->field]->name() : std::string(); }

// ---- Filter -------------------------------------------------------------------------

bool MemTable::evalFilter(const Row& row) const {
    // evalRow_ is reset on both the normal and the throwing path, so later field reads see the
    // cursor row again.
    evalRow_ = &row.values;
    try {
        bool keep = filter_(*this);
        evalRow_ = nullptr;
        return keep;
    } catch (...) {
        evalRow_ = nullptr;
        throw;
    }
}

void MemTable::setFilter(Filter predicate) {
    filter_ = std::move(predicate);
    // A new predicate is applied at once only while filtering is on.
    if (filtered_) refreshFilter();
}

void MemTable::setFiltered(bool on) {
    if (filtered_ == on) return;
    checkBrowseMode();
    filtered_ = on;
    refreshFilter();
}

void MemTable::refreshFilter() {
    checkBrowseMode();
    bool apply = filtered_ && filter_;
    // Flags are computed into a temporary first, so a throwing filter leaves every row's flag as
    // it was. Without a filter, every row is shown.
    std::vector<char> hidden(rows_.size(), 0);
    if (apply)
        for (std::size_t i = 0; i < rows_.size(); ++i) hidden[i] = !evalFilter(rows_[i]);
    visibleCount_ = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].hidden = hidden[i] != 0;
        if (!hidden[i]) ++visibleCount_;
    }
    if (!active()) return;
    notify(TableChange::Data);
    // The cursor stays on a row that is still visible; otherwise it moves to the next visible row,
    // then the previous one, then the first.
    if (cur_ != npos && !rows_[cur_].hidden) return;
    std::size_t j = nextVisible(cur_);
    if (j == npos) j = cur_ == npos ? npos : priorVisible(cur_);
    if (j == npos) j = firstVisible();
    if (j != cur_) scrollTo(j, j == npos, j == npos);
}

// ---- Sorting ---------------------------------------------------------------------------

void MemTable::sort(const std::vector<SortKey>& keys) {
    requireActive();
    checkBrowseMode();
    struct Col {
        std::size_t index;
        bool descending;
        bool caseInsensitive;
    };
    std::vector<Col> cols;
    // An unknown field name throws before any row moves.
    for (const auto& k : keys) cols.push_back({fieldByName(k.field).index(), k.descending, k.caseInsensitive});
    if (cols.empty()) return;
    Bookmark current = cur_ == npos ? 0 : rows_[cur_].id;
    // The sort is stable, so equal keys keep their order. Descending flips only unequal results,
    // and case-insensitive comparison applies only when both values are text.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        for (const auto& c : cols) {
            const Value& x = a.values[c.index];
            const Value& y = b.values[c.index];
            int r = c.caseInsensitive && x.kind() == Value::Kind::Text && y.kind() == Value::Kind::Text
                        ? compareIgnoreCase(x.text(), y.text())
                        : Value::compare(x, y);
            if (r != 0) return c.descending ? r > 0 : r < 0;
        }
        return false;
    });
    idsSorted_ = false;
    // The cursor follows the same record by its id.
    cur_ = rowOf(current);
    notify(TableChange::Data);
}

void MemTable::sortOn(std::string_view fieldNames, bool descending) {
    std::vector<SortKey> keys;
    // Every field is sorted in the same direction, case-sensitively.
    for (auto n : splitNames(fieldNames)) keys.push_back({n, descending, false});
    sort(keys);
}

// ---- Observers ------------------------------------------------------------------------

void MemTable::addListener(TableListener* listener) {
    // Null and duplicate listeners are ignored; the table does not own them.
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
}

void MemTable::removeListener(TableListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    // During dispatch, the slot is set to null instead of erased, so the loop's indexes stay
    // valid; the outermost dispatch erases the nulls when it ends.
    if (dispatching_ > 0) *it = nullptr;
    else listeners_.erase(it);
}

void MemTable::disableControls() { ++disableCount_; }

void MemTable::enableControls() {
    if (disableCount_ == 0) return;
    // Extra enables are ignored; Refresh fires once, when the count returns to zero.
    if (--disableCount_ == 0) notify(TableChange::Refresh);
}

void MemTable::dispatch(TableChange change, int field) {
    // Everything except Destroyed is dropped while controls are disabled. dispatching_ counts
    // nesting, so a listener that triggers another change does not compact the list under an outer
    // loop.
    if (disableCount_ > 0 && change != TableChange::Destroyed) return;
    ++dispatching_;
    try {
        // Listeners added while dispatching hear from the next change on.
        for (std::size_t i = 0, n = listeners_.size(); i < n && i < listeners_.size(); ++i)
            if (listeners_[i]) listeners_[i]->tableChanged(*this, change, field);
    } catch (...) {
        if (--dispatching_ == 0) std::erase(listeners_, nullptr);
        throw;
    }
    if (--dispatching_ == 0) std::erase(listeners_, nullptr);
}

// ---- MemTableSource ----------------------------------------------------------------

MemTableSource::MemTableSource(const MemTable& table) : table_(table), defs_(table.fieldDefs()) {}

// Reads the table's rows directly and skips hidden ones, so it sees rows as they are at each call
// and must not outlive the table. pos_ is capped at the row count, so calls after the end keep
// answering false.
bool MemTableSource::next() {
    const auto& rows = table_.rows_;
    std::size_t p = started_ ? pos_ + 1 : 0;
    started_ = true;
    while (p < rows.size() && rows[p].hidden) ++p;
    pos_ = std::min(p, rows.size());
    return pos_ < rows.size();
}

const Value& MemTableSource::ref(std::size_t column) const {
    static const Value kNull;
    // Before the first next, after the end, or for an out-of-range column, the answer is a static
    // null.
    if (!started_ || pos_ >= table_.rows_.size() || column >= defs_.size()) return kNull;
    return table_.rows_[pos_].values[column];
}

// Answers a copy of the value, unlike ref.
Value MemTableSource::value(std::size_t column) const { return ref(column); }

}  // namespace ks
