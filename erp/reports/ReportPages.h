#pragma once

// Registers the ERP home page's entries of the queries and reports (after those of the folders
// below).
void RegisterReportPages();
