/*
 * Exposes an in-memory table and its fields to the host through interface objects, converting
 * values between host variants and ks::Value and strings between UTF-16 and UTF-8. Every method
 * runs its work inside Guard, so any exception becomes a failed result code, and its text is kept
 * for GetLastError. A field adapter finds its field again on every call through Field(). The
 * dataset adapter forwards to the table and, when it has a query, runs that query and loads its
 * rows into the table. Scroll handlers can be parked in the adapter between SuspendScroll and
 * ResumeScroll and still be run by FireScroll.
 */
#include "module/data/dataset_adapter.h"

#include <limits>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/query.h"
#include "module/data/dataset_filter.h"

namespace ksc {

namespace {

std::string InText(ks::KsStrIn s) { return ks::utf16ToUtf8(ks::viewIn(s)); }

// Allocates a host string holding text converted to UTF-16 and stores it in *out. A null out
// throws, and Guard turns that into a failed call.
void PutText(ks::KsStr* out, std::string_view text) {
    if (!out) throw ks::Error("null out-parameter");
    *out = ks::allocString(ks::utf8ToUtf16(text));
}

// Dereferences an out-parameter, throwing on null, so every getter refuses a null pointer before
// it writes anything.
template <class T>
T& Out(T* p) {
    if (!p) throw ks::Error("null out-parameter");
    return *p;
}

}  // namespace

// A nonzero Int reads as true for kVtBool, so both 1 and -1 give true. Currency keeps its raw
// integer, and DateTime is built from a day count held in Float. Any other variant type gives an
// empty Value.
ks::Value FromVariant(const ks::KsVariant& v) {
    switch (v.Type) {
        case ks::kVtInt: return ks::Value(static_cast<long long>(v.Int));
        case ks::kVtFloat: return ks::Value(v.Float);
        case ks::kVtCurrency: return ks::Value(ks::Currency::fromRaw(v.Int));
        case ks::kVtDateTime: return ks::Value(ks::DateTime::fromDays(v.Float));
        case ks::kVtString: return ks::Value(ks::utf16ToUtf8(ks::viewIn(v.Str)));
        case ks::kVtBool: return ks::Value(v.Int != 0);
        default: return ks::Value();
    }
}

bool ToScalarVariant(const ks::Value& value, ks::KsVariant& out) {
    // Resetting out first means a false return leaves it holding an empty-typed variant with
    // nothing allocated.
    out = ks::KsVariant{};
    switch (value.kind()) {
        case ks::Value::Kind::Null: out.Type = ks::kVtNull; return true;
        case ks::Value::Kind::Bool:
            out.Type = ks::kVtBool;
            // True is stored as -1 and false as 0. FromVariant reads any nonzero value as true, so
            // a round trip keeps the value.
            out.Int = value.asBool() ? -1 : 0;
            return true;
        case ks::Value::Kind::Int:
            out.Type = ks::kVtInt;
            out.Int = value.asInt();
            return true;
        case ks::Value::Kind::Double:
            out.Type = ks::kVtFloat;
            out.Float = value.asDouble();
            return true;
        case ks::Value::Kind::Currency:
            out.Type = ks::kVtCurrency;
            out.Int = value.asCurrency().raw();
            return true;
        case ks::Value::Kind::DateTime:
            out.Type = ks::kVtDateTime;
            out.Float = value.asDateTime().toDays();
            return true;
        case ks::Value::Kind::Text:
        // Text and bytes need an allocated string, so they are left to ToVariant.
        case ks::Value::Kind::Bytes: return false;
    }
    return false;
}

void ToVariant(const ks::Value& value, ks::KsVariant& out) {
    if (ToScalarVariant(value, out)) return;
    // Bytes also take this path, as asString text. Type is set only after the allocation succeeds,
    // so if allocation throws, out is still empty-typed and holds no string.
    out.Str = ks::allocString(ks::utf8ToUtf16(value.asString()));
    out.Type = ks::kVtString;
}

// Each FieldType maps to its host code. Unknown, and any value outside the switch, falls through
// to kFtUnknown.
std::int32_t FieldTypeCode(ks::FieldType type) {
    using ks::FieldType;
    switch (type) {
        case FieldType::String: return ks::kFtString;
        case FieldType::WideString: return ks::kFtWideString;
        case FieldType::Memo: return ks::kFtMemo;
        case FieldType::WideMemo: return ks::kFtWideMemo;
        case FieldType::SmallInt: return ks::kFtSmallint;
        case FieldType::Integer: return ks::kFtInteger;
        case FieldType::Word: return ks::kFtWord;
        case FieldType::LargeInt: return ks::kFtLargeint;
        case FieldType::Float: return ks::kFtFloat;
        case FieldType::Currency: return ks::kFtCurrency;
        case FieldType::BCD: return ks::kFtBCD;
        case FieldType::Date: return ks::kFtDate;
        case FieldType::Time: return ks::kFtTime;
        case FieldType::DateTime: return ks::kFtDateTime;
        case FieldType::Boolean: return ks::kFtBoolean;
        case FieldType::Blob: return ks::kFtBlob;
        case FieldType::Graphic: return ks::kFtGraphic;
        case FieldType::Unknown: break;
    }
    return ks::kFtUnknown;
}

// ---- TKSFieldAdapter ------------------------------------------------------

ks::Field& TKSFieldAdapter::Field() const {
    // The field must still be in range at the remembered index and still carry the remembered
    // name. For example, an adapter made for "Price" at index 2 fails on every call after a reload
    // puts "Qty" at index 2.
    if (index_ < table_.fieldCount()) {
        ks::Field& f = table_.field(index_);
        if (f.name() == name_) return f;
    }
    throw ks::Error("字段[" + name_ + "]已不存在: 数据集[" + table_.name() + "]的结构已改变.");
}

ks::KsResult TKSFieldAdapter::GetLastError(ks::KsStr* Text) {
    // This is guarded too, so a failure of this call itself (a null Text) replaces the remembered
    // text.
    return Guard([&] { PutText(Text, LastError()); });
}

ks::KsResult TKSFieldAdapter::GetFieldName(ks::KsStr* Name) {
    return Guard([&] { PutText(Name, Field().name()); });
}
ks::KsResult TKSFieldAdapter::GetDataType(std::int32_t* Type) {
    return Guard([&] { Out(Type) = FieldTypeCode(Field().type()); });
}
ks::KsResult TKSFieldAdapter::GetSize(std::int32_t* Size) {
    return Guard([&] { Out(Size) = Field().size(); });
}
ks::KsResult TKSFieldAdapter::GetFieldNo(std::int32_t* No) {
    // Reports a 1-based number, so the field at index 0 answers 1; FieldByNumber takes 0-based
    // indexes.
    return Guard([&] { Out(No) = static_cast<std::int32_t>(Field().index()) + 1; });
}
ks::KsResult TKSFieldAdapter::GetValue(ks::KsVariant* Value) {
    // A text value allocates a host string that the receiver owns.
    return Guard([&] { ToVariant(Field().value(), Out(Value)); });
}
ks::KsResult TKSFieldAdapter::SetValue(const ks::KsVariant* Value) {
    // A variant type that FromVariant does not map is stored as a null value.
    return Guard([&] { Field().setValue(FromVariant(Out(Value))); });
}
ks::KsResult TKSFieldAdapter::GetAsText(ks::KsStr* Text) {
    return Guard([&] { PutText(Text, Field().asString()); });
}
ks::KsResult TKSFieldAdapter::SetAsText(ks::KsStrIn Text) {
    return Guard([&] {
        // A text field receives the empty string itself; any other non-empty text is passed to
        // setValue as a text value.
        const std::string text = InText(Text);
        // An empty text clears a field that is not text.
        Field().setValue(text.empty() && !ks::isTextType(Field().type()) ? ks::Value() : ks::Value(text));
    });
}
ks::KsResult TKSFieldAdapter::GetIsNull(ks::KsBool* IsNull) {
    return Guard([&] { Out(IsNull) = ks::toKsBool(Field().isNull()); });
}
ks::KsResult TKSFieldAdapter::GetAsInteger(std::int32_t* Value) {
    return Guard([&] {
        const std::int64_t v = Field().asInt();
        // asInt yields 64 bits, so the value is refused rather than truncated when it is outside
        // int32. For example, 3000000000 fails, while -2147483648 is accepted.
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            throw ks::Error("value out of the 32-bit range");
        Out(Value) = static_cast<std::int32_t>(v);
    });
}
ks::KsResult TKSFieldAdapter::SetAsInteger(std::int32_t Value) {
    return Guard([&] { Field().setValue(ks::Value(Value)); });
}
ks::KsResult TKSFieldAdapter::GetAsFloat(double* Value) {
    return Guard([&] { Out(Value) = Field().asDouble(); });
}
ks::KsResult TKSFieldAdapter::SetAsFloat(double Value) {
    return Guard([&] { Field().setValue(ks::Value(Value)); });
}
ks::KsResult TKSFieldAdapter::GetAsBoolean(ks::KsBool* Value) {
    return Guard([&] { Out(Value) = ks::toKsBool(Field().asBool()); });
}
ks::KsResult TKSFieldAdapter::SetAsBoolean(ks::KsBool Value) {
    // fromKsBool turns the host boolean into bool before it is stored.
    return Guard([&] { Field().setValue(ks::Value(ks::fromKsBool(Value))); });
}

// ---- TKSDataSetAdapter ----------------------------------------------------

ks::KsResult TKSDataSetAdapter::GetActive(ks::KsBool* Active) {
    return Guard([&] { Out(Active) = ks::toKsBool(table_.active()); });
}
ks::KsResult TKSDataSetAdapter::GetFilter(ks::KsStr* Filter) {
    return Guard([&] { PutText(Filter, filter_); });
}
ks::KsResult TKSDataSetAdapter::SetFilter(ks::KsStrIn Filter) {
    // filter_ changes only after CompileFilter and setFilter have both succeeded. A refused
    // expression therefore leaves the table's filter and the text from GetFilter as they were.
    // Whether the filter is applied is a separate flag, set through SetFiltered.
    return Guard([&] {
        std::string text = InText(Filter);
        table_.setFilter(CompileFilter(table_, text));
        filter_ = std::move(text);
    });
}
ks::KsResult TKSDataSetAdapter::GetFiltered(ks::KsBool* Filtered) {
    return Guard([&] { Out(Filtered) = ks::toKsBool(table_.filtered()); });
}
ks::KsResult TKSDataSetAdapter::SetFiltered(ks::KsBool Filtered) {
    return Guard([&] { table_.setFiltered(ks::fromKsBool(Filtered)); });
}
ks::KsResult TKSDataSetAdapter::GetSQL(ks::KsStr* Sql) {
    // A dataset with no query answers an empty string rather than failing.
    return Guard([&] { PutText(Sql, query_ ? query_->sql() : std::string()); });
}
ks::KsResult TKSDataSetAdapter::SetSQL(ks::KsStrIn Sql) {
    return Guard([&] {
        // Setting SQL is refused on a dataset that has no query.
        if (!query_) throw ks::Error("not a query");
        query_->setSql(InText(Sql));
    });
}
ks::KsResult TKSDataSetAdapter::GetRecNo(std::int32_t* RecNo) {
    return Guard([&] { Out(RecNo) = table_.recNo(); });
}
ks::KsResult TKSDataSetAdapter::SetRecNo(std::int32_t RecNo) {
    return Guard([&] { table_.setRecNo(RecNo); });
}
// Index is 0-based. An index out of range is not a failure: *Field stays null and the result is
// kFalseResult. For example, with 3 fields, Index 3 gives kFalseResult. detach hands the creator's
// reference to the caller.
ks::KsResult TKSDataSetAdapter::FieldByNumber(std::int32_t Index, ks::IKSField** Field) {
    ks::KsResult r = ks::kOk;
    const ks::KsResult g = Guard([&] {
        Out(Field) = nullptr;
        if (Index < 0 || static_cast<std::size_t>(Index) >= table_.fieldCount()) {
            r = ks::kFalseResult;
            return;
        }
        *Field = NewFieldAdapter(table_.field(static_cast<std::size_t>(Index))).detach();
    });
    // A failure caught by Guard outranks the not-found answer.
    return ks::failed(g) ? g : r;
}
ks::KsResult TKSDataSetAdapter::GetFieldValue(ks::KsStrIn Name, ks::KsVariant* Value) {
    return Guard([&] { ToVariant(table_.fieldValue(InText(Name)), Out(Value)); });
}
ks::KsResult TKSDataSetAdapter::SetFieldValue(ks::KsStrIn Name, const ks::KsVariant* Value) {
    return Guard([&] { table_.setFieldValue(InText(Name), FromVariant(Out(Value))); });
}
ks::KsResult TKSDataSetAdapter::GetRecordCount(std::int32_t* Count) {
    return Guard([&] { Out(Count) = table_.recordCount(); });
}
ks::KsResult TKSDataSetAdapter::Open() {
    return Guard([&] {
        // With a query, an already active table returns at once, so a second Open does not run the
        // query again. Otherwise the query is opened and its rows are loaded into the table.
        if (query_) {
            if (table_.active()) return;
            query_->open();
            table_.loadFrom(query_->rows(), true);
        } else {
            table_.open();
        }
    });
}
ks::KsResult TKSDataSetAdapter::Execute(std::int32_t* RowsAffected) {
    return Guard([&] {
        // -1 is written first, so a dataset with no query reports -1. The table is closed before
        // the statement runs, and the query is closed before execSql.
        Out(RowsAffected) = -1;
        table_.close();
        if (query_) {
            query_->close();
            const long long n = query_->execSql();
            *RowsAffected = static_cast<std::int32_t>(n);
        }
    });
}
ks::KsResult TKSDataSetAdapter::Append() { return Guard([&] { table_.append(); }); }
ks::KsResult TKSDataSetAdapter::Insert() { return Guard([&] { table_.insert(); }); }
ks::KsResult TKSDataSetAdapter::Cancel() { return Guard([&] { table_.cancel(); }); }
ks::KsResult TKSDataSetAdapter::Close() {
    return Guard([&] {
        // The table is closed first, then the query if there is one.
        table_.close();
        if (query_) query_->close();
    });
}
ks::KsResult TKSDataSetAdapter::Delete() { return Guard([&] { table_.deleteRecord(); }); }
ks::KsResult TKSDataSetAdapter::Edit() { return Guard([&] { table_.edit(); }); }
ks::KsResult TKSDataSetAdapter::Post() { return Guard([&] { table_.post(); }); }
ks::KsResult TKSDataSetAdapter::DisableControls() { return Guard([&] { table_.disableControls(); }); }
ks::KsResult TKSDataSetAdapter::EnableControls() { return Guard([&] { table_.enableControls(); }); }

ks::KsResult TKSDataSetAdapter::SuspendScroll() {
    return Guard([&] {
        // A second call returns early, so the handlers already saved are not overwritten by the
        // nulls left on the table.
        if (scrollSuspended_) return;
        savedAfterScroll_ = std::move(table_.afterScroll);
        savedBeforeScroll_ = std::move(table_.beforeScroll);
        // Both table handlers are set to null explicitly rather than relying on their moved-from
        // state, so the table's own scrolling runs no handler while suspended.
        table_.afterScroll = nullptr;
        table_.beforeScroll = nullptr;
        scrollSuspended_ = true;
    });
}
ks::KsResult TKSDataSetAdapter::ResumeScroll() {
    return Guard([&] {
        // When resumed, the saved handlers replace any handler assigned on the table during the
        // suspension.
        if (!scrollSuspended_) return;
        table_.afterScroll = std::move(savedAfterScroll_);
        table_.beforeScroll = std::move(savedBeforeScroll_);
        savedAfterScroll_ = nullptr;
        savedBeforeScroll_ = nullptr;
        scrollSuspended_ = false;
    });
}
ks::KsResult TKSDataSetAdapter::FireScroll() {
    return Guard([&] {
        // Copies: a handler may suspend or resume again while it runs.
        const ks::MemTable::Event before = scrollSuspended_ ? savedBeforeScroll_ : table_.beforeScroll;
        const ks::MemTable::Event after = scrollSuspended_ ? savedAfterScroll_ : table_.afterScroll;
        if (before) before(table_);
        if (after) after(table_);
    });
}
ks::KsResult TKSDataSetAdapter::First() { return Guard([&] { table_.first(); }); }
ks::KsResult TKSDataSetAdapter::Prior() { return Guard([&] { table_.prior(); }); }
ks::KsResult TKSDataSetAdapter::Next() { return Guard([&] { table_.next(); }); }
ks::KsResult TKSDataSetAdapter::Last() { return Guard([&] { table_.last(); }); }
ks::KsResult TKSDataSetAdapter::GetFieldCount(std::int32_t* Count) {
    // The size_t count is cast to the host's int32.
    return Guard([&] { Out(Count) = static_cast<std::int32_t>(table_.fieldCount()); });
}
ks::KsResult TKSDataSetAdapter::GetEof(ks::KsBool* Eof) {
    return Guard([&] { Out(Eof) = ks::toKsBool(table_.eof()); });
}
ks::KsResult TKSDataSetAdapter::GetBof(ks::KsBool* Bof) {
    return Guard([&] { Out(Bof) = ks::toKsBool(table_.bof()); });
}
ks::KsResult TKSDataSetAdapter::IsEmpty(ks::KsBool* Empty) {
    return Guard([&] { Out(Empty) = ks::toKsBool(table_.isEmpty()); });
}
ks::KsResult TKSDataSetAdapter::FieldByName(ks::KsStrIn Name, ks::IKSField** Field) {
    // An unknown name answers none, as FindField does.
    return FindField(Name, Field);
}
// The result is kOk with a new adapter when the name is found, or kFalseResult with *Field null
// when it is not. A failure caught by Guard outranks both.
ks::KsResult TKSDataSetAdapter::FindField(ks::KsStrIn Name, ks::IKSField** Field) {
    bool found = false;
    const ks::KsResult g = Guard([&] {
        Out(Field) = nullptr;
        if (ks::Field* f = table_.findField(InText(Name))) {
            *Field = NewFieldAdapter(*f).detach();
            found = true;
        }
    });
    return ks::failed(g) ? g : (found ? ks::kOk : ks::kFalseResult);
}

ks::KsResult TKSDataSetAdapter::GetLastError(ks::KsStr* Text) {
    return Guard([&] { PutText(Text, LastError()); });
}

// The returned ComPtr holds the new object's single starting reference.
ks::ComPtr<ks::IKSField> NewFieldAdapter(ks::Field& field) { return ks::makeComObject<TKSFieldAdapter>(field); }

// query may be null, giving a dataset that only wraps the table.
ks::ComPtr<ks::IKSDataSet> NewDataSetAdapter(ks::MemTable& dataSet, ks::Query* query) {
    return ks::makeComObject<TKSDataSetAdapter>(dataSet, query);
}

}  // namespace ksc
