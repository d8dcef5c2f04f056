-- Name: Mem_Back_Deposit
-- Params: VBU01=%d\r\nVCB01=%d
-- Description: 卡状态变更前检查未退押金
-- Deposits still held for the card (VCB01 above 0) or for every card of the
-- account: DoStyle 1 with a message asks the operator to choose deposits to
-- return, DoStyle 0 lets the change go on. (Server variant: to_char for the
-- amount.)
SELECT CASE WHEN d.N > 0 THEN 1 ELSE 0 END AS DoStyle,
       CASE WHEN d.N > 0
            THEN '该卡有未退押金' || d.N || '笔，共' || to_char(d.Total, 'FM99999999999990.00') || '元，请选择需要退还的押金。'
            ELSE '' END AS Msg
FROM (SELECT COUNT(*) AS N, COALESCE(SUM(b.VBL13C), 0) AS Total
      FROM VBL1 b
      WHERE b.VBU01 = CAST(:VBU01 AS INTEGER) AND b.VBL13C > 0
        AND (CAST(:VCB01 AS INTEGER) <= 0 OR b.VCB01 = CAST(:VCB01 AS INTEGER))
        AND NOT EXISTS (SELECT 1 FROM VBL1 r WHERE r.VBL01A = b.VBL01 AND r.VBL13C < 0)) d
