#pragma once
// TPersonalInfo: the personal information record the account editor exchanges
// with the insurance component, at node /Root/PersonInfo. It starts with one
// empty row.
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "module/insurance/kssi_dataset.h"

namespace ksc {

class TPersonalInfo : public TKSSIDataSet {
public:
    TPersonalInfo();

    // The current row's values; empty text, 0 or a zero date when not given.
    std::string Address() const { return Text("Address"); }
    int Age() const;
    ks::DateTime BirthDay() const;
    bool HasBirthDay() const;
    std::string Folk() const { return Text("Folk"); }
    std::string IDNumber() const { return Text("IDNumber"); }
    std::string PtName() const { return Text("PtName"); }
    int Sex() const;

    void SetIDNumber(std::string_view Value) { SetValue("IDNumber", ks::Value(Value)); }
    void SetLocation(int Value) { SetValue("Location", ks::Value(static_cast<long long>(Value))); }
    void SetPtName(std::string_view Value) { SetValue("PtName", ks::Value(Value)); }

protected:
    void DefineFields() override;
};

}  // namespace ksc
