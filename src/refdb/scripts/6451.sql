/* Records one card as written (1), or that the card writer failed to write
   it (0). Args: the /Root/VCB row document (quoted), 1 or 0. */
Exec Customer_VCB1_Build %s , %d
