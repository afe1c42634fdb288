/*
 * Queries the progress of one consignment and lists the answer line by line in a read-only grid of
 * one column. The caller fills in the carrier name and serial number before showing the form,
 * because the first show event runs the query. FormShow passes the answer through SplitLines and
 * writes one grid row for each piece.
 */
#include "erp/workspace/FormFreightInfo.h"

#include "core/DmGlobal.h"
#include "core/KvoSystemWeb.h"
#include "platform/ui/ErrorHandler.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormFreightInfo::TFormFreightInfo(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"快递进度查询"_s);
    resize(640, 420);
    StringGrid1 = Make<QTableWidget>(u"StringGrid1"_s);
    StringGrid1->setColumnCount(1);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
}

QStringList TFormFreightInfo::SplitLines(const QString& Text) {
    QStringList out;
    // Carriage returns split; the line feeds that follow them are trimmed away with the blanks.
    for (const QString& piece : Text.split(QRegularExpression(u"[\r\n]"_s))) {
        const QString t = piece.trimmed();
        // A line ending of "\r\n" is cut twice: "A\r\nB" gives "A", "" and "B", and the empty
        // piece is dropped here.
        if (!t.isEmpty()) out << t;
    }
    return out;
}

void TFormFreightInfo::FormShow() {
    const QString text = ::DmGlobal->RIOSystemWeb()->GetFreightInfo(::DmGlobal->LoginId(), FreightCompanyName,
                                                                    FreightSerialNo);
    const QStringList rows = SplitLines(text);
    StringGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        StringGrid1->setItem(r, 0, new QTableWidgetItem(rows[r]));
    // The column fills the grid less 2 pixels, so 600 gives 598, and it is at least 10 wide.
    StringGrid1->setColumnWidth(0, std::max(10, StringGrid1->width() - 2));
}

QStringList TFormFreightInfo::Rows() const {
    QStringList out;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        out << (StringGrid1->item(r, 0) ? StringGrid1->item(r, 0)->text() : QString());
    return out;
}

void TFormFreightInfo::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    if (m_shown) return;
    // Set before the query, so a later show event does not ask again, even when the first query
    // failed.
    m_shown = true;
    // A failed query is shown and the form does not stay open.
    try {
        // Exceptions are caught here because Qt does not support throwing them out of an event
        // handler.
        FormShow();
    } catch (...) {
        HandleCurrentException();
        reject();
    }
}
