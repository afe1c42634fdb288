/*
 * Lays out a white page with an enlarged bold caption and a fixed note below it.
 */
#include "core/FramePlaceholder.h"

#include "core/PageAlign.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFramePlaceholder::TFramePlaceholder(QWidget* Owner, const QString& Caption) : QWidget(Owner) {
    // Without auto-fill the widget would not paint the white Window colour set in its palette.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_labelCaption = new QLabel(Caption, this);
    m_labelCaption->setObjectName(u"LabelCaption"_s);
    QFont f = m_labelCaption->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    m_labelCaption->setFont(f);
    m_labelCaption->setAlignment(Qt::AlignCenter);

    m_labelNote = new QLabel(u"本页面的功能正在建设中，敬请期待。"_s, this);
    m_labelNote->setObjectName(u"LabelNote"_s);
    m_labelNote->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    // The stretches share spare height 1:2, so of 300 spare pixels 100 go above the text and 200
    // below.
    layout->addStretch(1);
    layout->addWidget(m_labelCaption);
    layout->addWidget(m_labelNote);
    layout->addStretch(2);
    AlignClient(this);
}
