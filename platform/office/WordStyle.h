#pragma once

// Writes the default word-processing template of a record form: the module name as title, then
// one table of six columns in which each form row alternates caption and tag cells and each list
// of related records is a title row over a tag row, so the Word template filler fills it.

#include "platform/office/StyleForm.h"

#include <QList>
#include <QString>

class TWordDocument;

class TWordStyle {
public:
    QString ModuleName() const { return m_moduleName; }
    void setModuleName(const QString& Name) { m_moduleName = Name; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& Name) { m_fileName = Name; }
    void setPages(const QList<TStylePage>& Pages) { m_pages = Pages; }

    // Writes the template to FileName (saved as a Word template in Office Open XML, also under
    // the legacy name .dot).
    void CreateModule();
    void Build(TWordDocument& Document);

    // One table cell as the builder lays it out.
    struct Cell {
        QString text;
        bool title = false; // grey caption or column title
        int span = 1;       // grid columns covered after merging
    };
    using Row = QList<Cell>;
    // The table rows of the pages.
    QList<Row> TableRows() const;

private:
    void WritePage(QList<Row>& Rows, const QList<TStyleControl>& Controls) const;
    static void MergeCells(Row& R, int From, int To);

    QString m_moduleName;
    QString m_fileName;
    QList<TStylePage> m_pages;
};
