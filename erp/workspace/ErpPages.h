#pragma once

// Registers the ERP home page with the main window (core/PageRegistry.h) and the entries of the
// folders below it (master data). Safe to call more than once.
void RegisterErpPages();
