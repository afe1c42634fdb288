#pragma once

// Registers the online-shop, attendance and industry-comparison pages with the main window.
// Safe to call more than once.
void RegisterShopPages();
