/*
 * Shows a PDF in a scrolling view and, separately, prints or counts the pages of a PDF file. The
 * static methods open a document of their own, so they need no preview widget and leave a shown
 * one untouched. Printing draws each page as an image onto the printer's page.
 */
#include "toolkit/PdfPreview.h"

#include "platform/base/Errors.h"

#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrinter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString loadError(const QString& file) {
    return u"无法打开打印预览文件“%1”"_s.arg(QDir::toNativeSeparators(file));
}

} // namespace

// The document and the view are children of this widget, which frees them.
TPdfPreview::TPdfPreview(QWidget* parent)
    : QWidget(parent), m_document(new QPdfDocument(this)), m_view(new QPdfView(this)) {
    setObjectName(u"PdfPreview"_s);
    m_view->setObjectName(u"PdfView"_s);
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setPageSpacing(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

TPdfPreview::~TPdfPreview() = default;

void TPdfPreview::Load(const QString& PdfFileName) {
    // Closing first means that a failed load does not leave the previous file on display.
    m_document->close();
    if (m_document->load(PdfFileName) != QPdfDocument::Error::None) throw EKvoError(loadError(PdfFileName));
}

int TPdfPreview::PageCount() const {
    return m_document->pageCount();
}

int TPdfPreview::PdfPageCount(const QString& PdfFileName) {
    QPdfDocument doc;
    return doc.load(PdfFileName) == QPdfDocument::Error::None ? doc.pageCount() : 0;
}

void TPdfPreview::PrintPdf(const QString& PdfFileName, QPrinter& Printer, int Copies) {
    QPdfDocument doc;
    if (doc.load(PdfFileName) != QPdfDocument::Error::None) throw EKvoError(loadError(PdfFileName));
    QPainter painter;
    if (!painter.begin(&Printer)) throw EKvoError(u"无法使用打印机“%1”"_s.arg(Printer.printerName()));
    const int dpi = Printer.resolution();
    bool first = true;
    // A count of zero or less still prints one copy.
    for (int copy = 0; copy < std::max(Copies, 1); ++copy) {
        for (int page = 0; page < doc.pageCount(); ++page) {
            // Beginning the painter already opens the first page, so a new one is asked for only
            // before the later ones: 2 copies of 3 pages take 5 calls.
            if (!first && !Printer.newPage()) throw EKvoError(u"打印机无法开始新的一页"_s);
            first = false;
            // Rendered at the printer's resolution and fitted into its page, keeping the proportions.
            const QSizeF points = doc.pagePointSize(page);
            // Page sizes are in points, 72 to the inch: a width of 595 points at 600 dpi gives
            // 4958 pixels.
            const QSize pixels(int(points.width() * dpi / 72.0), int(points.height() * dpi / 72.0));
            const QImage image = doc.render(page, pixels);
            const QRect target = painter.viewport();
            // The viewport can differ in size from the PDF page; the image is scaled to fit inside
            // it and set at its top left corner.
            const QSize fitted = pixels.scaled(target.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(target.topLeft(), fitted), image);
        }
    }
    painter.end();
}
