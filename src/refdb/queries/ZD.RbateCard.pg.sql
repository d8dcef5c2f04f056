-- Name: ZD.RbateCard
-- Params:
-- Conditions: BeginDate=发放开始日期\r\nEndDate=发放结束日期\r\nVAA05=领用人
-- Description: 会员折扣卡
-- Discount cards, newest first; an empty condition does not limit. (Server
-- variant: dates are typed, so an empty text is never read as one.)
SELECT d.VDN01, d.VAA01, p.VAA05, d.SAA04, d.ABC02, d.VDN05, d.VDN06, d.VDN09, d.VDN10,
       CASE d.VDN10 WHEN 2 THEN '作废' ELSE '有效' END AS NVDN10, d.BCE03
FROM VDN1 d LEFT JOIN VAA1 p ON p.VAA01 = d.VAA01
WHERE (:BeginDate = '' OR d.VDN09 >= CAST(NULLIF(:BeginDate, '') AS timestamp))
  AND (:EndDate = '' OR d.VDN09 < CAST(NULLIF(:EndDate, '') AS date) + 1)
  AND (:VAA05 = '' OR strpos(p.VAA05, :VAA05) > 0)
ORDER BY d.VDN09 DESC, d.VDN01 DESC
