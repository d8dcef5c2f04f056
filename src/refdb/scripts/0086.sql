/* Id of a named query of the host's report-query component.
   Args: name (quoted). Columns: ID. */
SELECT ID FROM KSQuery WHERE Name = %s
