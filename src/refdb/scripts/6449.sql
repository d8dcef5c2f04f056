/* Saves the account editor's operation: issue (State 0), card replacement
   (1), loss report (2), return (3), password change (5), or with State 4 a
   loss report or password change with a bill (the document's Root/@Mode says
   which). Parameters: the module's version text, the editor's document, the
   state; returns the account, its patient and the bill (null when none). */
Exec Customer_VBU1_Save :Ver , :Xml , :State , :VBU01 out , :VAA01 out , :VBL01 out
