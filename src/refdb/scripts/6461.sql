/* Saves the member info editor's /Root/VBU1 row: the account's type, dates,
   memo, salesman and introducer, and the patient's data. Refused when the
   stored row no longer holds the values the editor loaded (the row's Old*
   attributes). Args: the module's version text (quoted), the document
   (quoted). */
Exec Customer_VBU1_Updata %s , %s
