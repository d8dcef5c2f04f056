// The member list's WHERE text: every part of the filter, values literal.
#include <gtest/gtest.h>

#include "module/member/member_filter.h"

namespace member_test {
namespace {

// Every case resets the filter on 2024-06-03 09:30, so the expected WHERE always opens with that
// day and the next day and then the case's tail. An operator of 0 or below adds nothing. The
// status ";0,1,2" (all three codes) or "" adds nothing. One code gives "=", two give "in", and ";"
// alone gives IS NULL. The salesman's quote is doubled, while % and _ stay as written.
TEST(MemberListWhere, EachPartOfTheFilterAddsItsConditionWithLiteralValues) {
    struct Case {
        int operatorId;
        const char* salesman;
        const char* status;
        const char* tail;
    } cases[] = {
        {0, "", ";0,1,2", ""},
        {0, "", ";1", " AND VBU21 = 1"},
        {0, "", ";0,2", " AND VBU21 in (0,2)"},
        {0, "", "", ""},
        {0, "", ";", " AND VBU21 IS NULL"},
        {7, "", ";0,1,2", " AND BCE01A=7"},
        {-3, "", ";0,1,2", ""},
        {0, "O'Brien", ";2", " AND VBU11='O''Brien' AND VBU21 = 2"},
        {0, "50%_x", ";0,1,2", " AND VBU11='50%_x'"},
        // A selection that was tampered with still gives only the three codes.
        {0, "", ";1) OR (1=1", " AND VBU21 = 1"},
    };
    for (const Case& c : cases) {
        ksc::TMemberListFilter f;
        // The time of day is dropped, so 09:30 still gives '2024-06-03' to '2024-06-04'.
        f.Reset(ks::DateTime::fromParts({2024, 6, 3, 9, 30, 0}));
        f.OperatorId = c.operatorId;
        f.Salesman = c.salesman;
        f.Status = c.status;
        // The expected text starts with CR LF before WHERE.
        EXPECT_EQ(ksc::BuildMemberListWhere(f),
                  std::string("\r\nWHERE VBU23 BETWEEN '2024-06-03' AND '2024-06-04'") + c.tail)
            << c.salesman << " " << c.status;
    }
}

TEST(MemberListWhere, InitialFilterRunsFromTodayToTomorrowForEveryone) {
    ksc::TMemberListFilter f;
    f.OperatorId = 9;
    // Resetting at 23:59 on the last day of the year moves the end date into the next year,
    // 2025-01-01.
    f.Reset(ks::DateTime::fromParts({2024, 12, 31, 23, 59, 0}));
    EXPECT_EQ(f.StartDate, ks::DateTime::fromDate(2024, 12, 31));
    EXPECT_EQ(f.EndDate, ks::DateTime::fromDate(2025, 1, 1));
    // Reset overwrites the operator 9 that was set before it was called.
    EXPECT_EQ(f.OperatorId, 0);
    EXPECT_EQ(f.OperatorName, "所有");
    EXPECT_EQ(f.Status, ";0,1,2");
    EXPECT_EQ(f.RowLimit, 50);
    // The three flags stand, in order, for codes 0, 1 and 2; true, false, true gives ";0,2".
    EXPECT_EQ(ksc::StatusSelection(true, false, true), ";0,2");
}

}  // namespace
}  // namespace member_test
