/*
 * Draws one box of a flow and reports clicks on a step's name. The name and the note are child
 * labels placed by a layout, while the frame, capsule and connector stubs are painted by the
 * parent behind them. Painting takes its rectangle from the name label's geometry, so the margins,
 * label widths and LineX must agree.
 */
#include "crm/form/FlowItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
// The x of the connector, which is also the middle of the name label: 15 + 120 / 2 for a step and
// 35 + 80 / 2 for a capsule both give 75.
constexpr int LineX = 75;
}

TFlowItem::TFlowItem(QWidget* Parent, TFlowItemType ItemType) : QFrame(Parent), m_itemType(ItemType) {
    setFixedSize(450, 50);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(u"LabelName"_s);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setWordWrap(true);
    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(u"LabelNote"_s);
    m_noteLabel->setFixedWidth(300);
    m_noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_noteLabel->setWordWrap(true);
    if (ItemType == fpProcess) {
        // The box is one pixel outside the label; the stubs take the 10 pixels above and below.
        layout->setContentsMargins(LineX - 60, 10, 4, 10);
        m_nameLabel->setFixedWidth(120);
        m_nameLabel->setContentsMargins(2, 2, 2, 2);
        // A QLabel has no clicked signal, so its mouse events are watched from here.
        m_nameLabel->installEventFilter(this);
        m_nameLabel->setCursor(Qt::PointingHandCursor);
    } else {
        layout->setContentsMargins(LineX - 40, 10, 4, 10);
        m_nameLabel->setFixedWidth(80);
        m_nameLabel->setText(ItemType == fpStart ? u"开始"_s : u"结束"_s);
        QPalette font = m_nameLabel->palette();
        font.setColor(QPalette::WindowText, Qt::white);
        m_nameLabel->setPalette(font);
    }
    layout->addWidget(m_nameLabel);
    layout->addSpacing(20);
    layout->addWidget(m_noteLabel);
    layout->addStretch(1);
}

// A capsule reports an empty caption although its label shows text, and SetCaption leaves that
// text alone.
QString TFlowItem::Caption() const {
    return m_itemType == fpProcess ? m_nameLabel->text() : QString();
}

void TFlowItem::SetCaption(const QString& Value) {
    if (m_itemType == fpProcess) m_nameLabel->setText(Value);
}

QString TFlowItem::Note() const {
    return m_noteLabel->text();
}

void TFlowItem::SetNote(const QString& Value) {
    m_noteLabel->setText(Value);
}

void TFlowItem::SetIndex(int Value) {
    m_index = Value;
    // Index -1 gives 0, index 0 gives 50 and index 2 gives 150.
    move(0, Value * 50 + 50);
}

void TFlowItem::SetItemColor(const QColor& Value) {
    m_nameLabel->setAutoFillBackground(true);
    QPalette p = m_nameLabel->palette();
    p.setColor(QPalette::Window, Value);
    m_nameLabel->setPalette(p);
}

bool TFlowItem::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_nameLabel && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        Q_EMIT Clicked(this);
        // The release is consumed here and does not reach the label.
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TFlowItem::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    QPainter p(this);
    const int h = height();
    const QRect around = m_nameLabel->geometry().adjusted(-1, -1, 1, 1);
    p.setPen(Qt::black);
    // The first box has no line coming in and the last none going out.
    if (m_itemType != fpStart) p.drawLine(LineX, 0, LineX, 10);
    if (m_itemType != fpEnd) p.drawLine(LineX, h, LineX, h - 10);
    if (m_itemType == fpProcess) {
        p.setBrush(Qt::white);
        p.drawRect(around);
        return;
    }
    // A capsule: a round rectangle whose corners are as large as the rectangle.
    p.setPen(Qt::gray);
    p.setBrush(Qt::gray);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawRoundedRect(around, around.height() / 2.0, around.height() / 2.0);
}
