#pragma once
// Records exchanged with the host's insurance component "Ks.Insurance": one
// in-memory table read from and written to one node of an XML row document
// (<Ie RecordID=".." Column=".." .../> per row).
#include <string>
#include <string_view>

#include "kestrel/xml.h"
#include "memtable/mem_table.h"

namespace ksc {

class TKSSIDataSet {
public:
    explicit TKSSIDataSet(std::string NodePath = "/Root/Data");
    virtual ~TKSSIDataSet() = default;
    TKSSIDataSet(const TKSSIDataSet&) = delete;
    TKSSIDataSet& operator=(const TKSSIDataSet&) = delete;

    ks::MemTable& Table() { return table_; }
    const ks::MemTable& Table() const { return table_; }
    const std::string& NodePath() const { return nodePath_; }

    void Edit() { table_.edit(); }
    void Post() { table_.post(); }
    ks::Field& FieldByName(std::string_view Name) { return table_.fieldByName(Name); }

    // Writes every row under Path (the node path when empty) as "Ie" elements with
    // one attribute per column and RecordID from 1.
    virtual void WriteToXML(ks::IKSXMLDocument* Document, std::string_view Path = {});
    // Empties the table and appends one row per child element of the node at Path
    // (the node path when empty), taking every column the element has an attribute
    // for; stands on the first row. A missing node leaves the table empty. A value
    // that does not fit its column fails naming column and value, and leaves the
    // table empty.
    virtual void ReadFromXML(ks::IKSXMLDocument* Document, std::string_view Path = {});

protected:
    // Subclasses add their columns; their constructor calls Define().
    virtual void DefineFields() {}
    // Defines the columns and opens the table.
    void Define();
    // Writes one value into the current row: the first row is appended when the
    // table is empty; a row not being edited is edited and posted.
    void SetValue(std::string_view Name, ks::Value Value);
    // The current row's field when it holds a value; null without a row or value.
    const ks::Field* CurrentField(std::string_view Name) const;
    // The current row's value as display text (empty without a row or value).
    std::string Text(std::string_view Name) const;

private:
    ks::MemTable table_;
    std::string nodePath_;
};

// The insurance registration record (table IAR1).
class TIAR1Helper : public TKSSIDataSet {
public:
    TIAR1Helper();

    std::string IAK05() const { return Text("IAK05"); }  // insurance card number
    std::string IAR13() const { return Text("IAR13"); }  // work unit
    void SetIAA01(int Value) { SetValue("IAA01", ks::Value(static_cast<long long>(Value))); }
    void SetIAK05(std::string_view Value) { SetValue("IAK05", ks::Value(Value)); }

protected:
    void DefineFields() override;
};

}  // namespace ksc
