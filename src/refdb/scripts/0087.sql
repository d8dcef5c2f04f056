/* Parameters of one program as "system.program.item.scope=value" lines.
   Args: user id, system, program, scope. Scope 0 reads the site-wide values,
   any other scope the user's own values, falling back to the site-wide ones. */
SELECT p.SystemNo || '.' || p.ProgramNo || '.' || p.ParamNo || '.' || %3:d || '=' || p.Value AS Line
FROM KsParameter p
WHERE p.SystemNo = %1:d AND p.ProgramNo = %2:d
  AND p.UserId = CASE WHEN %3:d = 0 THEN 0 ELSE
      (SELECT MAX(q.UserId) FROM KsParameter q
       WHERE q.SystemNo = p.SystemNo AND q.ProgramNo = p.ProgramNo AND q.ParamNo = p.ParamNo
         AND q.UserId IN (0, %0:d)) END
ORDER BY p.ParamNo
