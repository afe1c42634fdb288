#pragma once

// Rules the statistics, chart and cross-table frames share about which columns they offer.

#include <QString>

class QFrame;
class QWidget;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;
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

// The read-only result grid of the analysis tabs ("SumDBGrid1", sorting by title click) over
// Source, with its sum line ("PanelSum", returned in PanelSum).
TSumDBGrid* MakeResultGrid(QWidget* Parent, TDataSource* Source, QFrame*& PanelSum);
// "导出数据" of a result grid: "没有数据可以导出" when it shows nothing, "没有导出数据的权限"
// without the right, else the export dialog of the login (the global one when null).
void ExportResult(TDmGlobal* Global, bool CanExport, TSumDBGrid* Grid, const QString& ShortFileName);

} // namespace analysis_fields
