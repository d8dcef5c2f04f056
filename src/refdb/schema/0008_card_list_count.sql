/*
  Schema version 8: the stock-in list counts the cards of each record still in
  stock (VCB12 below 2). With the record and the status side by side in one
  index the count reads a short range of that index instead of fetching every
  card of the record from the table.
*/

CREATE INDEX VCB1_FAH01_VCB12 ON VCB1(FAH01, VCB12);
