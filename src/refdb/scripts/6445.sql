/* Member list: accounts with their patient, current card and extension columns.
   Args: row limit. The member screen appends its WHERE clause (creation
   dates, operator, salesman, status, or one account), so the text ends in
   the FROM clause. The comment after SELECT carries the row limit for the
   database layer, which ends the statement with that many rows. */
SELECT /*+TOP %d*/ * FROM vMemberList
