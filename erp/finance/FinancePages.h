#pragma once

// The finance folder's registrations: the dialogs of its bill types (value-added service sales,
// receipts and payments)
// (after those of the folders below).
void RegisterFinancePages();
