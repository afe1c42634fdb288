#pragma once

// The ERP home page's entries of the settings lists kept per customer or product.
void RegisterSettingsListPages();
