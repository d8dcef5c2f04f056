#pragma once
// TMemberListFilter: the member screen's list filter (creation dates, creating
// operator, salesman, account statuses, row limit) and the WHERE text script
// 6445 gets appended. Every value goes into the text as a number or a quoted
// literal; a status selection is reduced to the codes 0, 1 and 2.
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace ksc {

struct TMemberListFilter {
    ks::DateTime StartDate;
    ks::DateTime EndDate;
    int OperatorId = 0;               // BCE01A; 0 = any
    std::string OperatorName = "所有";
    std::string Salesman;             // VBU11; empty = any
    std::string Status = ";0,1,2";    // ";" and the chosen VBU21 codes joined by commas
    int RowLimit = 50;

    // The initial values for a day: that day to the next, any operator and
    // salesman, every status, 50 rows.
    void Reset(ks::DateTime today);
};

// The status selection of three choices (codes 0, 1, 2): ";0,1,2", ";1", ";" ...
std::string StatusSelection(bool created, bool issued, bool invalid);
// Whether the selection holds the code.
bool StatusSelected(std::string_view selection, int code);

// CR LF "WHERE VBU23 BETWEEN '<start>' AND '<end>'", then the operator, the
// salesman and the status conditions the filter asks for.
std::string BuildMemberListWhere(const TMemberListFilter& filter);

}  // namespace ksc
