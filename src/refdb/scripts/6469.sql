/* Pending charges of other modules that the patient's balance can settle.
   Args: patient, 1 (today's) or 2 (all). One row; its columns become the
   rows of the editor's summary: 笔数 count, 金额 total, 余额 the basic
   balance of the patient's accounts in use, 差额 what the balance lacks. */
WITH pending AS (
  SELECT COUNT(*) AS N, COALESCE(SUM(v.VAI13), 0) AS Total
  FROM VAI1 v
  WHERE v.VAA01 = %0:d AND v.VAI22 = 0 AND (%1:d = 2 OR v.VAI31 >= date(getdate()))),
balance AS (
  SELECT COALESCE(SUM(a.VBU14), 0) AS Total FROM VBU1 a WHERE a.VAA01 = %0:d AND a.VBU21 = 1)
SELECT pending.N AS "笔数",
       CAST(ROUND(pending.Total, 4) AS REAL) AS "金额",
       CAST(ROUND(balance.Total, 4) AS REAL) AS "余额",
       CAST(ROUND(max(pending.Total - balance.Total, 0), 4) AS REAL) AS "差额"
FROM pending, balance
