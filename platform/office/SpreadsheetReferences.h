#pragma once

#include <QString>

#include <functional>

// One A1-style reference inside a formula or a range list ("$B$5", "B:C", "3:7"). `sheet` is
// the sheet name it is qualified with (unquoted), empty for the formula's own sheet.
struct TSpreadsheetReference {
    QString sheet;
    bool hasColumn = false;
    bool hasRow = false;
    bool columnAbsolute = false;
    bool rowAbsolute = false;
    int column = 0;
    int row = 0;
};

// Rewrites every cell, row and column reference of a formula (string literals, function
// names, defined names and structured references stay as they are). The callback may change
// a reference, or return false to make it "#REF!" (a reference moved off the sheet).
QString TransformSpreadsheetReferences(const QString& formula,
                                       const std::function<bool(TSpreadsheetReference&)>& change);
