/*
 * Draws a caption as a bar across the control; it has no data editor. The bar keeps 16 pixels free
 * on either side and 4 above and below, so a 300 by 30 control gets a 268 by 22 bar.
 */
#include "crm/form/ControlTypeLine.h"

#include <QLabel>

using namespace Qt::StringLiterals;

TControlTypeLine::TControlTypeLine(QWidget* Owner) : TControlType(Owner) {
    m_labelLine = new QLabel(u"分隔名"_s, this);
    m_labelLine->setObjectName(u"LabelLine"_s);
    m_labelLine->setAutoFillBackground(true);
    m_labelLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelLine->setStyleSheet(u"background: rgb(160, 160, 160); color: white;"_s);
    ArrangeParts();
}

void TControlTypeLine::SetCaption(const QString& Value) {
    TControlType::SetCaption(Value);
    m_labelLine->setText(Value);
}

void TControlTypeLine::ArrangeParts() {
    if (m_labelLine) m_labelLine->setGeometry(16, 4, std::max(0, width() - 32), std::max(0, height() - 8));
}
