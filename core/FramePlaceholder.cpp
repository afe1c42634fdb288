#include "core/FramePlaceholder.h"

#include "core/PageAlign.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFramePlaceholder::TFramePlaceholder(QWidget* Owner, const QString& Caption) : QWidget(Owner) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    LabelCaption = new QLabel(Caption, this);
    LabelCaption->setObjectName(u"LabelCaption"_s);
    QFont f = LabelCaption->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    LabelCaption->setFont(f);
    LabelCaption->setAlignment(Qt::AlignCenter);

    LabelNote = new QLabel(u"本页面的功能正在建设中，敬请期待。"_s, this);
    LabelNote->setObjectName(u"LabelNote"_s);
    LabelNote->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(LabelCaption);
    layout->addWidget(LabelNote);
    layout->addStretch(2);
    AlignClient(this);
}
