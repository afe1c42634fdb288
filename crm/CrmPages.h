#pragma once

// Registers the CRM home page with the main window and the CRM right centre with the user
// editor. Safe to call more than once.
void RegisterCrmPages();
