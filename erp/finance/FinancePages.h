#pragma once

// The finance folder's registrations: the value-added service sales' dialog for its bill types
// (after those of the folders below).
void RegisterFinancePages();
