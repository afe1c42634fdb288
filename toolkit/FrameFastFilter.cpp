#include "toolkit/FrameFastFilter.h"

#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

TFrameFastFilter::TFrameFastFilter(QWidget* parent) : QFrame(parent) {
    AssignUniqueComponentName(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    SpeedButtonOk = new QToolButton(this);
    SpeedButtonOk->setObjectName(u"SpeedButtonOk"_s);
    SpeedButtonOk->setAutoRaise(true);
    SpeedButtonOk->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButtonOk->setFixedSize(24, 22);

    ComboBoxKeyField = new QComboBox(this);
    ComboBoxKeyField->setObjectName(u"ComboBoxKeyField"_s);
    ComboBoxKeyField->setEditable(false);
    ComboBoxKeyField->setMaxVisibleItems(24);
    QFont small = ComboBoxKeyField->font();
    small.setPointSize(8);
    ComboBoxKeyField->setFont(small);
    QPalette grey = ComboBoxKeyField->palette();
    grey.setColor(QPalette::Text, Qt::gray);
    grey.setColor(QPalette::ButtonText, Qt::gray);
    ComboBoxKeyField->setPalette(grey);
    ComboBoxKeyField->setFixedWidth(KeyFieldWidth);
    ComboBoxKeyField->hide();

    EditContent = new QLineEdit(this);
    EditContent->setObjectName(u"EditContent"_s);
    EditContent->setPlaceholderText(u"多个关键字用空格隔开"_s);
    EditContent->setToolTip(u"多个关键字用空格隔开"_s);
    EditContent->setFixedWidth(180);
    EditContent->installEventFilter(this);

    // Left to right: the button, the field box, the edit.
    row->addWidget(SpeedButtonOk);
    row->addWidget(ComboBoxKeyField);
    row->addWidget(EditContent);
    UpdateWidth();

    ConnectGuarded(SpeedButtonOk, &QToolButton::clicked, this, [this] { SpeedButtonOkClick(); });
}

bool TFrameFastFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditContent && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SpeedButtonOk->click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameFastFilter::SetDataset(TClientDataSet* dataSet) {
    m_dataSet = dataSet;
    SetFields(dataSet ? query_text::FieldsOf(*dataSet) : TQueryFields());
}

void TFrameFastFilter::SetFields(TQueryFields fields) {
    m_fields = std::move(fields);
    ComboBoxKeyField->clear();
    for (const auto& f : m_fields)
        if (query_text::IsOfferedForSearch(f)) ComboBoxKeyField->addItem(f.DisplayLabel);
    ComboBoxKeyField->setCurrentIndex(-1);
    // Wide enough for the longest field name, so the field searched is read whole.
    int widest = 0;
    for (int i = 0; i < ComboBoxKeyField->count(); ++i)
        widest = std::max(widest,
                          ComboBoxKeyField->fontMetrics().horizontalAdvance(ComboBoxKeyField->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(ComboBoxKeyField);
    const QSize hint = ComboBoxKeyField->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(widest + 4, ComboBoxKeyField->fontMetrics().height()),
        ComboBoxKeyField);
    ComboBoxKeyField->setFixedWidth(std::clamp(hint.width(), KeyFieldWidth, 2 * KeyFieldWidth));
    UpdateWidth();
}

void TFrameFastFilter::SetDefaultField(const QString& fieldName) {
    m_defaultField = fieldName;
    if (!fieldName.isEmpty()) {
        const TQueryField* f = query_text::FindByName(m_fields, fieldName);
        ComboBoxKeyField->setCurrentIndex(f ? ComboBoxKeyField->findText(f->DisplayLabel) : -1);
        ComboBoxKeyField->show();
    } else {
        ComboBoxKeyField->setCurrentIndex(-1);
        ComboBoxKeyField->hide();
    }
    UpdateWidth();
}

void TFrameFastFilter::UpdateWidth() {
    int w = EditContent->width() + SpeedButtonOk->width();
    if (!ComboBoxKeyField->isHidden()) w += ComboBoxKeyField->width();
    setFixedWidth(w);
}

void TFrameFastFilter::SetDefaultContent(const QString& text) {
    m_defaultContent = text.trimmed();
    EditContent->setText(m_defaultContent);
}

void TFrameFastFilter::SpeedButtonOkClick() {
    Execute();
}

void TFrameFastFilter::Execute() {
    const QString text = EditContent->text().trimmed();
    EditContent->setText(text);
    if (text.isEmpty()) return;
    if (text.size() < 2) throw EKvoError(u"查询时需要输入2个以上的字符"_s);
    QString fieldName;
    const QString label = ComboBoxKeyField->currentText();
    if (!label.isEmpty()) {
        const TQueryField* f = query_text::FindByLabel(m_fields, label);
        if (!f) throw EKvoError(u"列名不存在: "_s + label);
        fieldName = f->FieldName;
    }
    m_sql = query_text::BuildKeywordFilter(m_fields, text, fieldName);
    if (OnExecute) OnExecute(this);
}
