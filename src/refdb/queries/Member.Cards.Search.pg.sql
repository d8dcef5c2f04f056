-- Name: Member.Cards.Search
-- Params:
-- Conditions: BeginDate=入库开始日期\r\nEndDate=入库结束日期\r\nFAH05=建卡类型(1会员卡 2储值卡 3消费卡 4就诊卡)
-- Description: 会员卡入库单
-- Stock-in records, newest first; an empty condition does not limit.
-- FAH14 counts the cards still in stock (not yet issued). (Server variant:
-- typed dates and numbers, so an empty text is never read as one.)
SELECT f.FAH01, f.FAH02, f.FAH05, f.FAH06, f.FAH07, f.FAH08, f.FAH09, f.FAH12, f.FAH13,
       (SELECT COUNT(*) FROM VCB1 c WHERE c.FAH01 = f.FAH01 AND c.VCB12 < 2) AS FAH14,
       f.FAH15, f.FAH21, f.FAH22, f.BCE01A, f.BCE03A
FROM FAH1 f
WHERE f.FAH01 <> 0
  AND (:BeginDate = '' OR f.FAH15 >= CAST(NULLIF(:BeginDate, '') AS timestamp))
  AND (:EndDate = '' OR f.FAH15 < CAST(NULLIF(:EndDate, '') AS date) + 1)
  AND (:FAH05 = '' OR f.FAH05 = CAST(NULLIF(:FAH05, '') AS INTEGER))
ORDER BY f.FAH15 DESC, f.FAH01 DESC
