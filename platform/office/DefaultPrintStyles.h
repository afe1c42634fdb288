#pragma once

// The platform's default print templates: one spreadsheet template per bill type that prints
// (and the after-sales work order's acceptance and pick-up receipts, the manufacturer's waybill,
// the attendance request), written by the default-template builder (head fields, the lines "明细"
// with totals of quantity and amount, the note). The stand-in server offers them in its download
// catalogue under the category "打印样式"; a company's template library is seeded from there.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// (file name, content) per default template; names are the bill type + ".xlt", the content an
// Office Open XML template (recognised by content by our readers and by LibreOffice).
QList<QPair<QString, QByteArray>> DefaultBillPrintStyles();
// Writes the defaults missing in `folder`; returns the names written.
QStringList WriteDefaultBillPrintStyles(const QString& folder);
