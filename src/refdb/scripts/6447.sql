/* One account with its patient columns, for the account editor.
   Args: account (the editor passes a second argument, not used). No row for 0.
   Search is the editor's search row; VBU09 the stored password. */
SELECT m.*, a.VBU09,
       (SELECT x.VAA05 FROM VAA1 x WHERE 1 = 0) AS Search
FROM vMemberList m JOIN VBU1 a ON a.VBU01 = m.VBU01
WHERE m.VBU01 = %d
