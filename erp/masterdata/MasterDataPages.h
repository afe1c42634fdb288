#pragma once

// Registers the master-data pages as entries of the ERP home page (toolkit/PageEntries.h).
// Safe to call more than once.
void RegisterMasterDataPages();
