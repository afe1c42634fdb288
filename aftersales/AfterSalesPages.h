#pragma once

// Registers the after-sales page with the main window. Safe to call more than once.
void RegisterAfterSalesPages();
