#pragma once
// A picker fixture whose screen lists members in one grid: name (VAA05), balance
// (VBU14), one field the test chooses, and the patient id (VAA01), in that order.
#include <string>
#include <utility>
#include <vector>

#include "picker/picker_fixture.h"

namespace ksc::test {

class MemberGridFixture : public PickerFixture {
protected:
    // Fills the screen's table with the member fields around `third` and these rows.
    void fillMembers(std::pair<std::string, ks::FieldType> third, const std::vector<std::vector<ks::Value>>& rows) {
        fillTable(screen.table,
                  {{"VAA05", ks::FieldType::WideString},
                   {"VBU14", ks::FieldType::Currency},
                   std::move(third),
                   {"VAA01", ks::FieldType::Integer}},
                  rows);
    }

    GridScreen screen;
};

}  // namespace ksc::test
