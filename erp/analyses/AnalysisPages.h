#pragma once

// Registers the analysis pages (report centres, plans and targets) on the ERP home page, with the
// report pages they build on.
void RegisterAnalysisPages();
