#pragma once
// The module's datasets as the host sees them: TKSFieldAdapter (IKSField) over one
// field of an in-memory table and TKSDataSetAdapter (IKSDataSet) over the table,
// optionally with the query that fills it. Errors go back to the host as failed
// calls; nothing throws across the interface.
#include <cstdint>
#include <new>
#include <string>

#include "base/value.h"
#include "kestrel/com_object.h"
#include "kestrel/picker.h"
#include "memtable/mem_table.h"

namespace ks {
class Query;
}

namespace ksc {

// Reference counting and interface lookup for the module's interface objects.
// An object starts with one reference, its creator's (kestrel/com_object.h).
template <class I>
class TKSInterfacedObject : public ks::ComObject<I> {
public:
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override {
        return this->queryChain(iid, obj, {ks::IKsUnknown::kIID, I::kIID});
    }

protected:
    TKSInterfacedObject() noexcept = default;

    // Runs body and turns an escaping exception into a failed call whose text
    // LastError keeps (a call that succeeds leaves it as it was).
    template <class F>
    ks::KsResult Guard(F&& body) noexcept {
        try {
            body();
            return ks::kOk;
        } catch (const std::bad_alloc&) {
            Remember("内存不足.");
            return ks::kOutOfMemory;
        } catch (const std::exception& e) {
            Remember(e.what());
            return ks::kFail;
        } catch (...) {
            Remember("未知错误.");
            return ks::kFail;
        }
    }
    const std::string& LastError() const { return lastError_; }

private:
    void Remember(const char* text) noexcept {
        try {
            lastError_ = text;
        } catch (...) {
        }
    }

    std::string lastError_;
};

// Typed values across the interface. FromVariant of a kVtString copies the text;
// ToVariant allocates the string of a text value (the receiver clears it).
ks::Value FromVariant(const ks::KsVariant& v);
void ToVariant(const ks::Value& value, ks::KsVariant& out);
// The allocation-free part of ToVariant: every value but text and bytes (then
// false, with out left kVtEmpty for the caller's own string).
bool ToScalarVariant(const ks::Value& value, ks::KsVariant& out);
std::int32_t FieldTypeCode(ks::FieldType type);

// Holds its field by table, position and name rather than by reference: a load
// that changes the table's structure destroys the field, and every later call
// then fails ("字段[...]已不存在") instead of reaching freed memory. A load that
// keeps the field's name at its position keeps the adapter working on it. The
// table must outlive the adapter, as for TKSDataSetAdapter.
class TKSFieldAdapter final : public TKSInterfacedObject<ks::IKSField> {
public:
    explicit TKSFieldAdapter(ks::Field& field) : table_(field.table()), index_(field.index()), name_(field.name()) {}
    // The field; throws ks::Error when the table no longer has it.
    ks::Field& Field() const;

    ks::KsResult GetFieldName(ks::KsStr* Name) override;
    ks::KsResult GetDataType(std::int32_t* Type) override;
    ks::KsResult GetSize(std::int32_t* Size) override;
    ks::KsResult GetFieldNo(std::int32_t* No) override;
    ks::KsResult GetValue(ks::KsVariant* Value) override;
    ks::KsResult SetValue(const ks::KsVariant* Value) override;
    ks::KsResult GetAsText(ks::KsStr* Text) override;
    ks::KsResult SetAsText(ks::KsStrIn Text) override;
    ks::KsResult GetIsNull(ks::KsBool* IsNull) override;
    ks::KsResult GetAsInteger(std::int32_t* Value) override;
    ks::KsResult SetAsInteger(std::int32_t Value) override;
    ks::KsResult GetAsFloat(double* Value) override;
    ks::KsResult SetAsFloat(double Value) override;
    ks::KsResult GetAsBoolean(ks::KsBool* Value) override;
    ks::KsResult SetAsBoolean(ks::KsBool Value) override;
    ks::KsResult GetLastError(ks::KsStr* Text) override;

private:
    ks::MemTable& table_;
    std::size_t index_;
    std::string name_;
};

class TKSDataSetAdapter final : public TKSInterfacedObject<ks::IKSDataSet> {
public:
    // With a query, Open runs it and loads its rows into the table, and Execute
    // runs its text.
    explicit TKSDataSetAdapter(ks::MemTable& table, ks::Query* query = nullptr) : table_(table), query_(query) {}
    ks::MemTable& DataSet() const { return table_; }
    bool ScrollSuspended() const { return scrollSuspended_; }

    ks::KsResult GetActive(ks::KsBool* Active) override;
    ks::KsResult GetFilter(ks::KsStr* Filter) override;
    ks::KsResult SetFilter(ks::KsStrIn Filter) override;
    ks::KsResult GetFiltered(ks::KsBool* Filtered) override;
    ks::KsResult SetFiltered(ks::KsBool Filtered) override;
    ks::KsResult GetSQL(ks::KsStr* Sql) override;
    ks::KsResult SetSQL(ks::KsStrIn Sql) override;
    ks::KsResult GetRecNo(std::int32_t* RecNo) override;
    ks::KsResult SetRecNo(std::int32_t RecNo) override;
    ks::KsResult FieldByNumber(std::int32_t Index, ks::IKSField** Field) override;
    ks::KsResult GetFieldValue(ks::KsStrIn Name, ks::KsVariant* Value) override;
    ks::KsResult SetFieldValue(ks::KsStrIn Name, const ks::KsVariant* Value) override;
    ks::KsResult GetRecordCount(std::int32_t* Count) override;
    ks::KsResult Open() override;
    ks::KsResult Execute(std::int32_t* RowsAffected) override;
    ks::KsResult Append() override;
    ks::KsResult Insert() override;
    ks::KsResult Cancel() override;
    ks::KsResult Close() override;
    ks::KsResult Delete() override;
    ks::KsResult Edit() override;
    ks::KsResult Post() override;
    ks::KsResult DisableControls() override;
    ks::KsResult EnableControls() override;
    ks::KsResult SuspendScroll() override;
    ks::KsResult ResumeScroll() override;
    ks::KsResult FireScroll() override;
    ks::KsResult First() override;
    ks::KsResult Prior() override;
    ks::KsResult Next() override;
    ks::KsResult Last() override;
    ks::KsResult GetFieldCount(std::int32_t* Count) override;
    ks::KsResult GetEof(ks::KsBool* Eof) override;
    ks::KsResult GetBof(ks::KsBool* Bof) override;
    ks::KsResult IsEmpty(ks::KsBool* Empty) override;
    ks::KsResult FieldByName(ks::KsStrIn Name, ks::IKSField** Field) override;
    ks::KsResult FindField(ks::KsStrIn Name, ks::IKSField** Field) override;
    ks::KsResult GetLastError(ks::KsStr* Text) override;

private:
    ks::MemTable& table_;
    ks::Query* query_;
    std::string filter_;
    ks::MemTable::Event savedBeforeScroll_, savedAfterScroll_;
    bool scrollSuspended_ = false;
};

ks::ComPtr<ks::IKSField> NewFieldAdapter(ks::Field& field);
ks::ComPtr<ks::IKSDataSet> NewDataSetAdapter(ks::MemTable& dataSet, ks::Query* query = nullptr);

}  // namespace ksc
