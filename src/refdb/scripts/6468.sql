/* Patient data to prefill a new account. Args: patient, caller's second id
   (not used). */
SELECT VAA01, VAA02, VAA03, VAA04, VAA05, ABW01, VAA10, AAU01, VAA12, ACK01, VAA14, VAA15,
       VAA16, BDP02, ABC02, ABQ02, BDX02, VAA33, VAA34, VAA35, VAA40, VAA41, VAA44, VAA47
FROM VAA1
WHERE VAA01 = %d
