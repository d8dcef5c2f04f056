/* Any row: refunds of secondary cards take their amount from script 6507.
   The site switches this on by applying the rule of rule type 5 to a member
   type. */
SELECT d.SAD01 FROM SAD1 d JOIN SAC1 r ON r.SAC01 = d.SAC01 WHERE r.SAB01 = 5
