/* Customisable rows of the member account editor. */
SELECT FieldName, Des, Selected, MustInput, CanEdit, ImeName, RowNo
FROM KSFieldDefine
WHERE ProgramId = 116001
ORDER BY RowNo
