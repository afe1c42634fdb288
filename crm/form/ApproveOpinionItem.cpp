/*
 * Shows one opinion with labels placed by hand and fixes the item's height to its content. The
 * setters for mark, name, time and text write their label and then call FitHeight, as a resize
 * does, so they can be called in any order. The width comes from outside; only the height is
 * decided here.
 */
#include "crm/form/ApproveOpinionItem.h"

#include <QLabel>

using namespace Qt::StringLiterals;

TApproveOpinionItem::TApproveOpinionItem(QWidget* Owner) : QFrame(Owner) {
    setFrameShape(QFrame::NoFrame);
    m_status = new QLabel(this);
    m_status->setObjectName(u"ImageStatus"_s);
    m_status->move(4, 4);
    m_userName = new QLabel(this);
    m_userName->setObjectName(u"LabelUserName"_s);
    QFont bold = m_userName->font();
    bold.setBold(true);
    m_userName->setFont(bold);
    m_appendTime = new QLabel(this);
    m_appendTime->setObjectName(u"LabelAppendTime"_s);
    m_appendTime->setStyleSheet(u"color: silver;"_s);
    m_opinion = new QLabel(this);
    m_opinion->setObjectName(u"LabelOpinion"_s);
    m_opinion->setWordWrap(true);
    m_opinion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TApproveOpinionItem::SetStatusBitmap(const QPixmap& Value) {
    m_status->setPixmap(Value);
    // No layout sizes the label, and FitHeight reads its width to place the texts.
    m_status->resize(Value.size());
    FitHeight();
}

void TApproveOpinionItem::SetUserName(const QString& Value) {
    m_userName->setText(Value);
    FitHeight();
}

void TApproveOpinionItem::SetAppendTime(const QDateTime& Value) {
    m_appendTime->setText(Value.toString(u"yyyy-MM-dd hh:mm"_s));
    FitHeight();
}

void TApproveOpinionItem::SetOpinion(const QString& Value) {
    m_opinion->setText(Value);
    FitHeight();
}

void TApproveOpinionItem::SetOpinionColor(const QColor& Color) {
    // Needs no FitHeight, since a colour leaves the text's extent unchanged.
    m_opinion->setStyleSheet(u"color: %1;"_s.arg(Color.name()));
}

QString TApproveOpinionItem::UserName() const {
    return m_userName->text();
}

QString TApproveOpinionItem::Opinion() const {
    return m_opinion->text();
}

void TApproveOpinionItem::FitHeight() {
    // A mark up to 16 pixels wide puts the texts at 44, a 20 pixel one at 48.
    const int left = 4 + std::max(16, m_status->width()) + 24;
    const int line = fontMetrics().height();
    // Name and time may use the item's width to its edge: a time is read whole.
    m_userName->setGeometry(left, 4, std::max(0, width() - left - 2), line);
    m_appendTime->setGeometry(left, 4 + 16, std::max(0, width() - left - 2), line);
    const int top = 4 + 32;
    const int wide = std::max(20, width() - left - 16);
    // Text of blanks only counts as none and gives an item 35 pixels high.
    if (m_opinion->text().trimmed().isEmpty()) {
        m_opinion->hide();
        setFixedHeight(top - 1);
        return;
    }
    m_opinion->show();
    const int high = m_opinion->heightForWidth(wide);
    m_opinion->setGeometry(left, top, wide, std::max(line, high));
    // Wrapped text 40 pixels high gives 36 + 40 + 8 = 84.
    setFixedHeight(top + std::max(line, high) + 8);
}

void TApproveOpinionItem::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    // The fixed height may cause another resize event; at the same width it yields the same
    // height, so this settles.
    FitHeight();
}
