#pragma once

// Rules the statistics, chart and cross-table frames share about which columns they offer.

#include <QString>

class QWidget;
class TClientDataSet;
class TField;

namespace analysis_fields {

// Visible, and not a masked amount: integer, float, currency, BCD and date-time columns whose
// display format starts with "*" (cost prices and the like) are never analysed.
bool IsEligible(const TField* Field);
// The name of the first field whose DisplayLabel equals Label ignoring case; empty when none.
QString FieldNameOfLabel(const TClientDataSet* DataSet, const QString& Label);

// Makes a frame fill its parent (a tab sheet): it joins the parent's layout, or gets one.
void FillParent(QWidget* Frame);

} // namespace analysis_fields
