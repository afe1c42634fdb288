#pragma once

// This folder's bill dialogs (the till's, the transfers'), registered with the bill services by bill
// type (after the folders below it register theirs).
void RegisterRetailPages();
