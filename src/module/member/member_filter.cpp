/*
 * Builds the member list's filter state and turns it into the WHERE text of its query. Reset gives
 * one day's defaults, StatusSelection and StatusSelected convert between three status choices and
 * the ";"-led code list, and BuildMemberListWhere rebuilds that list from Status before adding its
 * conditions.
 */
#include "module/member/member_filter.h"

#include "base/sql_text.h"

namespace ksc {

void TMemberListFilter::Reset(ks::DateTime today) {
    *this = TMemberListFilter{};
    // The dates are set after a fresh object is assigned, so every other member keeps its default.
    StartDate = today.date();
    EndDate = StartDate.addDays(1);
}

std::string StatusSelection(bool created, bool issued, bool invalid) {
    std::string codes;
    for (auto [on, code] : {std::pair{created, '0'}, {issued, '1'}, {invalid, '2'}}) {
        if (!on) continue;
        if (!codes.empty()) codes += ',';
        codes += code;
    }
    return ";" + codes;
}

bool StatusSelected(std::string_view selection, int code) {
    return selection.find(static_cast<char>('0' + code)) != std::string_view::npos;
}

std::string BuildMemberListWhere(const TMemberListFilter& filter) {
    std::string where = "\r\nWHERE VBU23 BETWEEN " + ks::quoteSqlDate(filter.StartDate) + " AND " +
                        ks::quoteSqlDate(filter.EndDate);
    if (filter.OperatorId > 0) where += " AND BCE01A=" + std::to_string(filter.OperatorId);
    if (!filter.Salesman.empty()) where += " AND VBU11=" + ks::quoteSql(filter.Salesman);
    // Only the three status codes reach the text, whatever the selection holds.
    const std::string status =
        filter.Status.empty()
            ? std::string()
            : StatusSelection(StatusSelected(filter.Status, 0), StatusSelected(filter.Status, 1),
                              StatusSelected(filter.Status, 2));
    // ";0,1,2" has 6 characters and means every status, so no condition is added; an empty Status
    // also adds none.
    if (status.empty() || status.size() >= 6) return where;
    // No status chosen: no account (an account's status is never null).
    if (status.size() == 1) return where + " AND VBU21 IS NULL";
    // For example, ";1" adds " AND VBU21 = 1" and ";0,2" adds " AND VBU21 in (0,2)".
    if (status.size() == 2) return where + " AND VBU21 = " + status.substr(1);
    return where + " AND VBU21 in (" + status.substr(1) + ")";
}

}  // namespace ksc
