/* Introducer rows of the account being edited: the editor starts empty and
   appends its own rows, so this gives the columns only. */
SELECT SAK01, VBU01, SAK03, BCE01, BCE03, SAK06, SAK08 FROM SAK1 WHERE 1 = 0
