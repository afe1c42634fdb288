#pragma once

// The preview of a filled template: its PDF (made by LibreOffice) shown page by page in a Qt PDF
// view fitted to the width, and printed through the printer dialog's printer by rendering the
// pages.

#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;
class QPrinter;

class TPdfPreview : public QWidget {
    Q_OBJECT
public:
    explicit TPdfPreview(QWidget* parent = nullptr);
    ~TPdfPreview() override;

    // Shows the PDF file; raises EKvoError when it cannot be read.
    void Load(const QString& PdfFileName);
    int PageCount() const;
    QPdfDocument* Document() const { return m_document; }

    // Prints every page of PdfFileName on Printer, Copies times (one copy each, in order).
    // Raises EKvoError when the file cannot be read or the printer refuses.
    static void PrintPdf(const QString& PdfFileName, QPrinter& Printer, int Copies);
    // The pages of a PDF file (0 when it cannot be read).
    static int PdfPageCount(const QString& PdfFileName);

private:
    QPdfDocument* m_document;
    QPdfView* m_view;
};
