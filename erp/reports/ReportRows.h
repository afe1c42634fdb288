#pragma once

// Rows copied between a report module's sets and a page's list.

class TClientDataSet;

namespace report_rows {

// Appends one row to To per row of From, every field of To that From also has taking its value
// unchanged; the cursors end on the first rows.
void CopySameNamed(TClientDataSet* From, TClientDataSet* To);

} // namespace report_rows
