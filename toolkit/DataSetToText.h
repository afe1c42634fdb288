#pragma once

#include <QString>

#include <functional>

class TSumDBGrid;

// Writes the rows a summing grid shows to a TAB-separated text file: the titles of all grid
// columns first, then one line per record with the texts as the grid shows them, no sums.
// The file is in GBK (the Chinese Windows code page Excel expects for such files); when a text
// holds a character GBK cannot represent, the whole file is written as UTF-8 with a byte-order
// mark instead, so that nothing is lost and Excel still detects the encoding.
class TDataSetToText {
public:
    TSumDBGrid* SumDBGrid = nullptr;
    QString FileName;

    void Execute();

    // The number of records written by the last Execute.
    int RecordCount() const { return m_recordCount; }
    // True when the last Execute had to fall back to UTF-8.
    bool WroteUtf8() const { return m_utf8; }

    // A cell text on one line: CR LF pairs, then lone CR, LF and TAB become one blank each.
    static QString OneLine(const QString& Text);
    // Runs PerRecord on every record of the grid's data set, first to last under its filter and
    // order, with the after-scroll event detached and the controls disabled (both restored, also
    // after an error); the data set stays on its last record. The number of records visited.
    static int WalkRecords(TSumDBGrid* Grid, const std::function<void()>& PerRecord);

private:
    int m_recordCount = 0;
    bool m_utf8 = false;
};
