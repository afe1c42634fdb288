#pragma once

// One box of an approval flow as the flow designer draws it: the capsules 开始 and 结束, or a
// step (the creator or an approver) with its name in a framed box and a note at its right.
// Boxes are 50 pixels high and stacked without gaps, so the stubs above and below each box join
// into the connector between two boxes.

#include <QFrame>

class QLabel;

enum TFlowItemType { fpStart, fpEnd, fpProcess };

class TFlowItem : public QFrame {
    Q_OBJECT
public:
    TFlowItem(QWidget* Parent, TFlowItemType ItemType);

    TFlowItemType ItemType() const { return m_itemType; }
    QString Caption() const;
    void SetCaption(const QString& Value);
    QString Note() const;
    void SetNote(const QString& Value);
    int Index() const { return m_index; }
    // Places the box: its top is Index × 50 + 50 (the start capsule, at -1, is at the top).
    void SetIndex(int Value);
    // An opaque name label of that colour (otherwise the painted box shows behind its text).
    void SetItemColor(const QColor& Value);
    QLabel* NameLabel() const { return m_nameLabel; }

Q_SIGNALS:
    // A click on the name of a step (capsules do not react).
    void Clicked(TFlowItem* Sender);

protected:
    void paintEvent(QPaintEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TFlowItemType m_itemType;
    int m_index = 0;
    QLabel* m_nameLabel;
    QLabel* m_noteLabel;
};
