#pragma once

// Turns a workbook (titles in the first row, sample data below) into the field-definition rows
// of a new table module: one column per title, its data type, length, sum flag, width and
// control type guessed from the data. No records are taken, only the columns. A title becomes a
// label by the rule the designer and the server share (refused characters turned into "_",
// digits alone prefixed), once: a repeated label gets a number. The workbook is read with the
// project's own reader; nothing here needs a display or the server.

#include "platform/office/SpreadsheetImport.h"

#include <QByteArray>
#include <QString>

class TExtractModule {
public:
    QString FileName;

    // Reads FileName and builds the rows; the reader's refusals pass unchanged. A sheet whose
    // every title is an audit title ("新建人" …) leaves nothing to define and is refused.
    void Execute();
    // The same from a sheet already read (the rows as the reader gives them).
    void Execute(const TSpreadsheetTable& Table);
    // The data packet of the rows built.
    const QByteArray& Data() const { return m_data; }

    // "字符串类型", "整数类型" or "实数类型" for one cell text; an empty text is no number.
    static QString GuessCellType(const QString& Text);

private:
    QByteArray m_data;
};
