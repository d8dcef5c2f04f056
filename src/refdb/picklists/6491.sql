/* Patients that match the field conditions of a new member (possible
   duplicates). Args: conditions text, built by the module with its values
   quoted. */
SELECT VAA01, VAA05, ABW01, VAA10, AAU01, VAA12, ACK01, VAA14, VAA15, VAA16, BDP02, ABC02,
       ABQ02, BDX02, VAA33, VAA34, VAA35, VAA40, VAA41, VAA44, VAA47, VAA03, VAA04
FROM VAA1
WHERE %s
ORDER BY VAA01 DESC
LIMIT 200
