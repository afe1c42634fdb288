/*
 * Stacks flow boxes on a white canvas inside a scroll area. The start box has index -1, the steps
 * 0 to n-1 and the end box n, so each insertion or deletion renumbers the boxes after it and then
 * fits the canvas.
 */
#include "crm/form/FlowChart.h"

#include "platform/base/Errors.h"

using namespace Qt::StringLiterals;

TFlowChart::TFlowChart(QWidget* Owner) : QScrollArea(Owner) {
    setObjectName(u"FlowChart"_s);
    setFrameShape(QFrame::NoFrame);
    resize(490, 300);
    m_canvas = new QWidget;
    m_canvas->setAutoFillBackground(true);
    QPalette white = m_canvas->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_canvas->setPalette(white);
    setWidget(m_canvas);
    m_startItem = new TFlowItem(m_canvas, fpStart);
    m_startItem->SetIndex(-1);
    m_endItem = new TFlowItem(m_canvas, fpEnd);
    m_endItem->SetIndex(0);
    Resize();
}

void TFlowChart::Resize() {
    // Two rows more than there are steps, for the capsules: 3 steps give (3 + 2) * 50 = 250
    // pixels.
    m_canvas->resize(450, (ItemCount() + 2) * 50);
}

TFlowItem* TFlowChart::AddItem() {
    auto* item = new TFlowItem(m_canvas, fpProcess);
    // Before the push the count is the new step's index; after it, the end box's.
    item->SetIndex(ItemCount());
    m_items.push_back(item);
    m_endItem->SetIndex(ItemCount());
    connect(item, &TFlowItem::Clicked, this,
            [this](TFlowItem* sender) { Q_EMIT ItemClick(sender, sender->Index()); });
    item->show();
    Resize();
    return item;
}

void TFlowChart::DeleteItem(int Index) {
    if (Index < 0 || Index >= ItemCount()) throw EKvoError(u"列表索引越界 (%1)"_s.arg(Index));
    delete m_items[size_t(Index)];
    m_items.erase(m_items.begin() + Index);
    for (int i = Index; i < ItemCount(); ++i)
        m_items[size_t(i)]->SetIndex(i);
    m_endItem->SetIndex(ItemCount());
    Resize();
}

void TFlowChart::Clear() {
    while (ItemCount() > 0)
        DeleteItem(0);
}

TFlowItem* TFlowChart::GetItem(int Index) const {
    if (Index < 0 || Index >= ItemCount()) throw EKvoError(u"列表索引越界 (%1)"_s.arg(Index));
    return m_items[size_t(Index)];
}
