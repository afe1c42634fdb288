#pragma once

// The flow designer's drawing: the 开始 capsule, the steps in order and the 结束 capsule, one
// under another in a scroll box. A click on a step's name is passed on with its position.

#include "crm/form/FlowItem.h"

#include <QScrollArea>

#include <vector>

class TFlowChart : public QScrollArea {
    Q_OBJECT
public:
    explicit TFlowChart(QWidget* Owner);

    // A new step at the end (the end capsule moves down under it).
    TFlowItem* AddItem();
    // Frees the step at Index; the later steps and the end capsule move up. An index outside the
    // list is an error.
    void DeleteItem(int Index);
    void Clear();
    TFlowItem* GetItem(int Index) const;
    int ItemCount() const { return int(m_items.size()); }
    TFlowItem* StartItem() const { return m_startItem; }
    TFlowItem* EndItem() const { return m_endItem; }

Q_SIGNALS:
    void ItemClick(TFlowItem* Sender, int Index);

private:
    void Resize();

    QWidget* m_canvas;
    TFlowItem* m_startItem;
    TFlowItem* m_endItem;
    std::vector<TFlowItem*> m_items;
};
