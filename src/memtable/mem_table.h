#pragma once
// MemTable: the in-memory table every screen works on. It copies the structure
// and rows of a query result, takes appended rows, keeps a cursor, buffers edits
// until they are posted, raises events around every step and tells data-aware
// controls what changed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/value.h"
#include "memtable/row_source.h"

namespace ks {

class MemTable;

enum class TableState { Inactive, Browse, Edit, Insert };
const char* tableStateName(TableState s);

// What a listener is told.
enum class TableChange {
    Data,       // rows were added, removed, reordered, filtered or a posted row changed
    Record,     // a value in the current record's edit buffer changed (field index given)
    Scroll,     // the current record moved
    State,      // the table's state changed
    Structure,  // fields were added or removed, or a field's presentation changed
    Refresh,    // controls were enabled again: reread everything once
    Destroyed,  // the table is going away; drop every reference to it
};

// Data-aware controls (grids, property rows) implement this to follow a table.
// While controls are disabled nothing but Destroyed is sent; enabling them again
// sends one Refresh.
class TableListener {
public:
    virtual ~TableListener() = default;
    // `field` is the field index for TableChange::Record, otherwise -1.
    virtual void tableChanged(MemTable& table, TableChange change, int field) = 0;
};

// One column of a table, reached by index or by name. Reads answer the current
// record (its edit buffer while editing); writes need the edit or insert state.
// A Field lives as long as its table's structure: clearFields() destroys it, and
// so do the structure copies and loads unless they bring the same field names in
// the same order (then the Field stays and takes the new definition).
class Field {
public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const FieldDef& def() const { return def_; }
    const std::string& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    std::size_t index() const { return index_; }
    MemTable& table() const { return *table_; }

    bool readOnly() const { return def_.readOnly; }
    bool required() const { return def_.required; }
    bool visible() const { return def_.visible; }
    const std::string& displayLabel() const { return def_.caption(); }
    const std::string& displayFormat() const { return def_.displayFormat; }
    std::int64_t tag() const { return def_.tag; }
    // Presentation changes are announced as TableChange::Structure.
    void setReadOnly(bool on);
    void setRequired(bool on);
    void setVisible(bool on);
    void setDisplayLabel(std::string label);
    void setDisplayFormat(std::string format);
    void setTag(std::int64_t tag) { def_.tag = tag; }

    inline const Value& value() const;
    bool isNull() const { return value().isNull(); }
    std::string asString() const { return value().asString(); }
    std::int64_t asInt() const { return value().asInt(); }
    double asDouble() const { return value().asDouble(); }
    Currency asCurrency() const { return value().asCurrency(); }
    DateTime asDateTime() const { return value().asDateTime(); }
    bool asBool() const { return value().asBool(); }

    // Converts v to the field's type (Value::convertTo) and stores it in the edit
    // buffer. Throws ks::Error when the field is read-only, the table is not in
    // the edit or insert state, or the value does not convert.
    void setValue(Value v);
    void clear() { setValue(Value()); }

private:
    friend class MemTable;
    Field(MemTable* table, std::size_t index, FieldDef def)
        : table_(table), index_(index), def_(std::move(def)) {}

    MemTable* table_;
    std::size_t index_;
    FieldDef def_;
};

// A row position that survives inserts, deletes and sorting of other rows.
// 0 is no bookmark.
using Bookmark = std::uint64_t;

struct SortKey {
    std::string field;
    bool descending = false;
    bool caseInsensitive = false;  // ASCII letters only; other text compares by bytes
};

struct LocateOptions {
    bool caseInsensitive = false;  // ASCII letters only
    bool partialKey = false;       // text fields match when they start with the key
};

class MemTable {
public:
    using Event = std::function<void(MemTable&)>;
    using Filter = std::function<bool(const MemTable&)>;

    explicit MemTable(std::string name = {});
    ~MemTable();
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    // The component name (for example "Cds_VBU1"), used in messages.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // ---- Structure --------------------------------------------------------
    // Adds a field; allowed when inactive or browsing. Existing rows get null.
    // Throws ks::Error on an empty or duplicate name (names compare without
    // regard to ASCII case).
    Field& addField(FieldDef def);
    Field& addField(std::string name, FieldType type, int size = 0);
    // Closes the table and drops every row and field.
    void clearFields();
    std::size_t fieldCount() const { return fields_.size(); }
    Field& field(std::size_t index) { return index < fields_.size() ? *fields_[index] : badField(index); }
    const Field& field(std::size_t index) const { return const_cast<MemTable*>(this)->field(index); }
    // Throws ks::Error "字段名[NAME]不存在." when there is no such field.
    Field& fieldByName(std::string_view name);
    const Field& fieldByName(std::string_view name) const;
    Field* findField(std::string_view name);
    const Field* findField(std::string_view name) const;
    int fieldIndex(std::string_view name) const;  // -1 when absent
    std::vector<FieldDef> fieldDefs() const;
    // Makes every field writable (or read-only).
    void setFieldsReadOnly(bool on);

    // ---- Copying ---------------------------------------------------------
    // Replaces the structure with the source's; the table is left closed and
    // without rows (the unique index is dropped). Field objects survive when the
    // names and their order stay the same.
    void copyStructureFrom(const MemTable& source);
    void copyStructureFrom(const RowSource& source);
    // Replaces structure and rows with the source's and opens the table on its
    // first row. Rows of a MemTable source are its visible rows. All or nothing:
    // a failing load leaves the table as it was. No row events; one scroll
    // (beforeScroll/afterScroll) when rows arrived; listeners hear one Refresh.
    // With ignoreConversionErrors a value that does not convert to its field's
    // type is stored as null instead of failing the load.
    void loadFrom(RowSource& source, bool ignoreConversionErrors = false);
    void loadFrom(RowSource&& source, bool ignoreConversionErrors = false) { loadFrom(source, ignoreConversionErrors); }
    void loadFrom(const MemTable& source, bool ignoreConversionErrors = false);
    // Appends the source's rows, matching fields by name (unmatched fields stay
    // null). Opens the table when needed. All or nothing: a value that does not
    // convert or a duplicate unique key stores none of the rows. Row events are
    // not raised; listeners hear one Data change and the cursor moves to the
    // first appended row with one scroll.
    void appendRowsFrom(RowSource& source, bool ignoreConversionErrors = false);
    void appendRowsFrom(RowSource&& source, bool ignoreConversionErrors = false) {
        appendRowsFrom(source, ignoreConversionErrors);
    }
    void appendRowsFrom(const MemTable& source, bool ignoreConversionErrors = false);
    // Appends one complete row (values in field order, missing ones null) the
    // way a bulk load does: converted, checked against the unique index and
    // required fields, no row events, the cursor is not moved.
    void appendRow(std::vector<Value> values);
    // Sets the fields of the edit buffer from the source's current record, by
    // field name; fields the source lacks are left alone. Needs the edit or
    // insert state; a read-only field here refuses the copy before any is set.
    void copyRecordFrom(const MemTable& source);

    // ---- State -----------------------------------------------------------
    // Opens the table on its first row. Throws ks::Error when it has no fields.
    void open();
    // Cancels a pending edit, drops the rows and makes the table inactive.
    void close();
    bool active() const { return state_ != TableState::Inactive; }
    TableState state() const { return state_; }
    // Drops every row (a pending edit is cancelled); the structure stays.
    void emptyTable();

    // ---- Cursor ----------------------------------------------------------
    // Counts and positions consider only rows the filter lets through.
    // Moving while editing posts the edit first.
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    // 1-based position of the current record; 0 when there is none. While
    // inserting, the position the new record will take.
    int recNo() const;
    // Moves to the n-th record (clamped to the existing ones).
    void setRecNo(int n);
    void first();
    void last();
    void next();
    void prior();
    // Moves by n records; answers how many it moved (negative backward).
    int moveBy(int n);
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    // Moves to the bookmarked row; false (cursor unchanged) when it was deleted
    // or is hidden by the filter.
    bool gotoBookmark(Bookmark b);

    // Moves to the first record whose fields (names separated by ';') hold the
    // given values; false and no move when none does.
    bool locate(std::string_view fieldNames, const std::vector<Value>& values, LocateOptions options = {});
    bool locate(std::string_view fieldName, const Value& value, LocateOptions options = {});
    // The result field's value in the first matching record, without moving;
    // null when none matches.
    Value lookup(std::string_view keyFields, const std::vector<Value>& values, std::string_view resultField) const;

    // ---- Editing ---------------------------------------------------------
    // append/insert start a new record (at the end / before the current one);
    // edit starts editing the current one (on an empty table it appends).
    // post stores the buffer, cancel discards it. A failing check or a throwing
    // beforePost handler leaves the table in its editing state.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    // Deletes the current record and moves to the one after it (or the new last
    // one). While inserting, cancels instead. Throws on an empty table.
    void deleteRecord();
    // Posts a pending edit; does nothing while browsing.
    void checkBrowseMode();
    // A value of the buffer was set since the edit began.
    bool modified() const { return modified_; }

    // ---- Values of the current record -------------------------------------
    const Value& value(std::size_t fieldIndex) const {
        if (state_ == TableState::Browse && cur_ != npos && !evalRow_ && fieldIndex < fields_.size())
            return rows_[cur_].values[fieldIndex];
        return valueSlow(fieldIndex);
    }
    void setValue(std::size_t fieldIndex, Value v) { field(fieldIndex).setValue(std::move(v)); }
    const Value& fieldValue(std::string_view name) const { return fieldByName(name).value(); }
    void setFieldValue(std::string_view name, Value v) { fieldByName(name).setValue(std::move(v)); }

    // ---- Unique index ----------------------------------------------------
    // Makes one field's values unique among the rows (nulls are not indexed).
    // Throws ks::Error when the rows already hold a duplicate. An empty name
    // drops the index.
    void setUniqueField(std::string_view name);
    std::string uniqueField() const;

    // ---- Filter ----------------------------------------------------------
    // While filtered, the cursor skips rows for which the predicate answers
    // false. The predicate reads the row through the table's fields.
    void setFilter(Filter predicate);
    bool filtered() const { return filtered_; }
    void setFiltered(bool on);
    // Evaluates the predicate again for every row.
    void refreshFilter();

    // ---- Sorting ---------------------------------------------------------
    // Reorders the rows once (stable); later appends go to the end. The cursor
    // stays on its row.
    void sort(const std::vector<SortKey>& keys);
    // Field names separated by ';', all in one direction.
    void sortOn(std::string_view fieldNames, bool descending = false);

    // ---- Observers -------------------------------------------------------
    void addListener(TableListener* listener);
    void removeListener(TableListener* listener);
    // Counted; while above zero listeners hear nothing (events still run).
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // ---- Events ----------------------------------------------------------
    // A handler may throw to stop the operation (the before-handlers).
    Event beforeScroll, afterScroll;
    Event beforeInsert, afterInsert, onNewRecord;
    Event beforeEdit, afterEdit;
    Event beforePost, afterPost;
    Event beforeCancel, afterCancel;
    Event beforeDelete, afterDelete;

private:
    friend class Field;
    friend class MemTableSource;
    struct Row {
        std::vector<Value> values;
        Bookmark id = 0;
        bool hidden = false;
    };
    struct UniqueIndex;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void requireActive() const;
    [[noreturn]] Field& badField(std::size_t index) const;
    const Value& valueSlow(std::size_t fieldIndex) const;
    void setFieldValue(std::size_t index, Value&& v);
    void notify(TableChange change, int field = -1) {
        if (!listeners_.empty()) dispatch(change, field);
    }
    void dispatch(TableChange change, int field);
    void setState(TableState s);
    void fire(const Event& e) { if (e) e(*this); }
    bool rowVisible(std::size_t i) const { return !rows_[i].hidden; }
    std::size_t firstVisible() const;
    std::size_t lastVisible() const;
    std::size_t nextVisible(std::size_t i) const;
    std::size_t priorVisible(std::size_t i) const;
    bool evalFilter(const Row& row) const;
    void moveTo(std::size_t row);
    // Moves with the scroll events around the move.
    void scrollTo(std::size_t row, bool bof = false, bool eof = false);
    std::size_t rowOf(Bookmark b) const;
    void rebuildNames();
    std::vector<std::size_t> resolveFields(std::string_view names) const;
    std::size_t findRow(const std::vector<std::size_t>& cols, const std::vector<Value>& values,
                        LocateOptions options) const;
    void checkRequired(const std::vector<Value>& values) const;
    std::size_t appendRowsChecked(std::vector<Row>&& rows);
    void appendRowsChecked(std::vector<Value>&& values);
    void dropRows();
    void resetCursor();
    void replaceStructure(std::vector<FieldDef> defs);
    void beginInsert(bool atEnd);

    std::string name_;
    std::vector<std::unique_ptr<Field>> fields_;
    // Looked up by a string_view without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> nameIndex_;  // lower-case name -> index
    std::vector<Row> rows_;
    std::size_t cur_ = npos;  // index into rows_ of the current record
    bool bof_ = true;
    bool eof_ = true;
    TableState state_ = TableState::Inactive;
    std::vector<Value> buffer_;  // the edit buffer in the edit and insert states
    std::size_t insertPos_ = 0;  // where an inserted record goes
    bool modified_ = false;
    Bookmark nextId_ = 1;
    std::unique_ptr<UniqueIndex> unique_;
    Filter filter_;
    bool filtered_ = false;
    std::size_t visibleCount_ = 0;
    mutable const std::vector<Value>* evalRow_ = nullptr;  // row under the filter
    std::vector<TableListener*> listeners_;
    int dispatching_ = 0;  // listeners removed while > 0 are nulled, not erased
    int disableCount_ = 0;
    bool idsSorted_ = true;  // rows_ are in bookmark order (no insert or sort yet)
};

inline const Value& Field::value() const { return table_->value(index_); }

// Reads a MemTable's visible rows in order without moving its cursor (posted
// values; a pending edit is not seen).
class MemTableSource final : public RowSource {
public:
    explicit MemTableSource(const MemTable& table);
    const std::vector<FieldDef>& fields() const override { return defs_; }
    bool next() override;
    Value value(std::size_t column) const override;
    const Value& ref(std::size_t column) const;

private:
    const MemTable& table_;
    std::vector<FieldDef> defs_;
    std::size_t pos_ = 0;
    bool started_ = false;
};

}  // namespace ks
