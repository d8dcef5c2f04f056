/* Print templates of one kind.
   Args: kind (quoted). Columns: id, Name, xDefault. */
SELECT id, Name, xDefault, Kind FROM KSPrintTemplate WHERE Kind = %s ORDER BY id
