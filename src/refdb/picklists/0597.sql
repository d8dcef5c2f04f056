/* Relations of a contact person to the member. */
SELECT AAZ01, AAZ02 FROM AAZ1
WHERE :Text = '' OR instr(AAZ02, :Text) > 0
ORDER BY AAZ01
