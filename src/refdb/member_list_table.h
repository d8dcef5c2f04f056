#pragma once
// The member list as a table-valued function of the engine:
//
//   SELECT * FROM ks_member_list(50) WHERE VBU23 BETWEEN '2024-03-15' AND '2024-03-16' AND VBU21 = 1
//
// gives the rows of the view vMemberList that meet the conditions, at most as
// many as the argument says. Script 6445 is written this way so that the member
// screen can append its WHERE clause after the row limit. The conditions the
// engine hands over (=, <, <=, >, >=, <>, IN, IS, IS NOT, IS NULL, IS NOT NULL,
// LIKE, GLOB on the list's columns) are applied, with their values bound, in a
// query on the view that ends in LIMIT, so the view's indexes serve them; a
// condition of another shape is left to the engine and can only drop rows.
// Columns keep the declared types of the view.
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace ks::refdb {

// A condition ks_member_list applies itself in its query on the view.
struct MemberListCondition {
    std::string column;  // a column of vMemberList
    std::string op;      // =, <, <=, >, >=, <>, IN, IS, IS NOT, IS NULL, IS NOT NULL, LIKE, GLOB
    int inValues = 0;    // IN: the number of values in the list (none matches nothing)
};

// The query ks_member_list runs on the view for these conditions: the values
// are bound in order as ?, then the row limit.
std::string memberListStatement(const std::vector<MemberListCondition>& conditions);

// The conditions ks_member_list takes over for a plan its planner chose, as
// EXPLAIN QUERY PLAN shows it after "VIRTUAL TABLE INDEX <n>:" (the view's
// columns are read on db). An IN list counts inValues values each. Throws
// ks::Error when the plan is not one of ks_member_list's.
std::vector<MemberListCondition> memberListConditions(sqlite3* db, std::string_view plan, int inValues = 1);

// Makes ks_member_list available on every engine connection the process opens
// from now on (and on none opened before). Safe to call any number of times.
void registerSqlExtensions();

// Adds ks_member_list to one open engine connection. Returns the engine's
// result code.
int installMemberListTable(sqlite3* db);

}  // namespace ks::refdb
