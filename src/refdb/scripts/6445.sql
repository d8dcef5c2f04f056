/* Member list: accounts with their patient, current card and extension columns.
   Args: row limit. The member screen appends its WHERE clause (creation
   dates, operator, salesman, status, or one account), so the text ends in
   the FROM clause; ks_member_list(n) applies those conditions to the view
   vMemberList through its indexes and gives at most n rows. */
SELECT * FROM ks_member_list(%d)
