#pragma once

// The charts of the operations brief's panels, drawn from their result rows.

#include <QString>

class QChart;
class TClientDataSet;

// Horizontal bars of the first Count rows in their order: one bar per row, labelled with
// LabelField, as long as ValueField.
void ShowBars(QChart* Chart, TClientDataSet* Rows, const QString& LabelField, const QString& ValueField,
              int Count);

// No drawing but the hidden figure's "*": a chart of a figure the user may not view.
void ShowHidden(QChart* Chart);

// A pie of the rows of a top-share packet (ItemName, ItemValue: the largest items and "其它").
void ShowPie(QChart* Chart, TClientDataSet* Shares);
