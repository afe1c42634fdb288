#pragma once

#include <QLayout>
#include <QList>

// A row of widgets that wraps onto further rows when the width runs out (large text, small
// screens), aligned left or right; its height follows the width it is given.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* Parent = nullptr, Qt::Alignment Align = Qt::AlignLeft);
    ~TFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in Rect (only measures when Apply is false); the height used.
    int doLayout(const QRect& Rect, bool Apply) const;

    QList<QLayoutItem*> m_items;
    Qt::Alignment m_align;
};
