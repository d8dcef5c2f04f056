/* Takes a batch of cards into stock. Params: VER the module's version text,
   XML the stock-in document, State 0 numbered from the range, 1 the typed
   cards, 2 the typed cards already written. */
Exec Customer_FAH1_Create :VER , :XML , :State
