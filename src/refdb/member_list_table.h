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
struct sqlite3;

namespace ks::refdb {

// Makes ks_member_list available on every engine connection the process opens
// from now on (and on none opened before). Safe to call any number of times.
void registerSqlExtensions();

// Adds ks_member_list to one open engine connection. Returns the engine's
// result code.
int installMemberListTable(sqlite3* db);

}  // namespace ks::refdb
