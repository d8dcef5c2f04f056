/* Member list (server variant): accounts with their patient, current card and
   extension columns. Args: row limit. The member screen appends its WHERE
   clause, so the text ends in the FROM clause; the server takes the row limit
   written before the conditions (TOP n) as a LIMIT after them, and applies
   the conditions to the view vMemberList through its indexes. */
SELECT TOP %d * FROM vMemberList
