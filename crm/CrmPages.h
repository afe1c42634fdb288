#pragma once

// Registers the CRM alert and message pages with the main window and the CRM right centre with the user
// editor. Safe to call more than once.
void RegisterCrmPages();
