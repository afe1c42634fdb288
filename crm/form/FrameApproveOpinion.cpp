/*
 * Stacks one item per approval opinion of the current record in a scrolling pane, placing them by
 * hand at running pixel offsets. Open empties the pane, reads the record's Id through the data
 * source, loads its opinions with a TDmApproval that lives only for the call, and builds the items
 * anew; Items finds them again as children of the box. The module name and source must be set
 * before Open, which without a source leaves the pane empty.
 */
#include "crm/form/FrameApproveOpinion.h"

#include "crm/data/DmApproval.h"
#include "crm/form/ApproveOpinionItem.h"
#include "crm/form/FrameApproveProgress.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameApproveOpinion::TFrameApproveOpinion(QWidget* Owner) : QWidget(Owner) {
    setObjectName(u"FrameApproveOpinion"_s);
    setFixedWidth(180);
    m_scrollBox1 = new QScrollArea(this);
    m_scrollBox1->setObjectName(u"ScrollBox1"_s);
    m_scrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBox1->setWidgetResizable(false);
    m_box = new QWidget(m_scrollBox1);
    m_scrollBox1->setWidget(m_box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox1);
}

QList<TApproveOpinionItem*> TFrameApproveOpinion::Items() const {
    return m_box->findChildren<TApproveOpinionItem*>(QString(), Qt::FindDirectChildrenOnly);
}

void TFrameApproveOpinion::Open() {
    // Clearing comes before the tests below, so a closed, empty or unsaved record never shows the
    // opinions of the one before.
    for (QWidget* w : m_box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // A record not saved yet has no opinions.
    if (ds->State() == dsInsert || ds->UpdateStatus() == usInserted) return;
    TDmApproval approval(this);
    approval.GetOpinion(m_moduleName, ds->FieldByName(u"Id"_s)->AsString());
    TClientDataSet* opinions = approval.CdsOpinion();
    // The pane's own width (its viewport is laid out later than this may run), less room for the
    // vertical scroll bar a long list takes.
    const int width = this->width() - 2 * m_scrollBox1->frameWidth() -
                      m_scrollBox1->verticalScrollBar()->sizeHint().width();
    // With items 40 high the first sits at 6 and the second at 46; had the first been a refusal,
    // the line takes 46 and the second item moves to 51.
    int top = 6;
    bool refusedBefore = false;
    TApproveOpinionItem* last = nullptr;
    for (opinions->First(); !opinions->Eof(); opinions->Next()) {
        if (refusedBefore) {
            auto* line = new QFrame(m_box);
            line->setObjectName(u"LineRefused"_s);
            line->setStyleSheet(u"background: red;"_s);
            line->setGeometry(3, top, 161, 1);
            line->show();
            top += 5;
        }
        const bool passed = opinions->FieldByName(u"Passed"_s)->AsBoolean();
        auto* item = new TApproveOpinionItem(m_box);
        item->setGeometry(0, top, width, 40);
        item->SetStatusBitmap(TFrameApproveProgress::Mark(passed ? 1 : 0, 16));
        item->SetOpinionColor(passed ? QColor(Qt::gray) : QColor(Qt::red));
        item->SetUserName(opinions->FieldByName(u"EmployeeName"_s)->AsString());
        item->SetAppendTime(opinions->FieldByName(u"AppendTime"_s)->AsDateTime());
        item->SetOpinion(opinions->FieldByName(u"Opinion"_s)->AsString());
        item->show();
        top += item->height();
        // Carried into the next row, so a refusal that ends the list draws no line.
        refusedBefore = !passed;
        last = item;
    }
    m_box->resize(width, top + 6);
    if (last) m_scrollBox1->ensureWidgetVisible(last);
}
