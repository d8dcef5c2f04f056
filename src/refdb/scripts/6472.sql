/* Patient by identity number, the newest first. Args: identity number (quoted). */
SELECT VAA01, VAA05, VAA15, ABW01, VAA12 FROM VAA1 WHERE VAA15 = upper(%s) ORDER BY VAA01 DESC
