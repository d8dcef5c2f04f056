/* A user's saved settings of one program between two item numbers.
   Args: user id, system, program, first item, last item.
   Columns: ParamNo, Name, Value. */
SELECT ParamNo, Name, Value
FROM KsParameter
WHERE SystemNo = %1:d AND ProgramNo = %2:d AND UserId = %0:d AND ParamNo BETWEEN %3:d AND %4:d
ORDER BY ParamNo
