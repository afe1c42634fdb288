#pragma once

// Registers the CRM home page with the main window. Safe to call more than once.
void RegisterCrmPages();
