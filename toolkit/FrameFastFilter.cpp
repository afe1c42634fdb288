/*
 * Builds a keyword filter from what the user types and tells the page through OnExecute, which
 * gets the frame itself. The button and Enter go through Execute, which reports input it cannot
 * use; typing goes through EditContentEdited, which stays silent. Both leave the filter text in
 * m_sql before calling. The fields have to be set before the default field, which is looked up
 * among them.
 */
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

    m_speedButtonOk = new QToolButton(this);
    m_speedButtonOk->setObjectName(u"SpeedButtonOk"_s);
    m_speedButtonOk->setAutoRaise(true);
    m_speedButtonOk->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_speedButtonOk->setFixedSize(24, 22);

    m_comboBoxKeyField = new QComboBox(this);
    m_comboBoxKeyField->setObjectName(u"ComboBoxKeyField"_s);
    m_comboBoxKeyField->setEditable(false);
    m_comboBoxKeyField->setMaxVisibleItems(24);
    QFont small = m_comboBoxKeyField->font();
    small.setPointSize(8);
    m_comboBoxKeyField->setFont(small);
    QPalette grey = m_comboBoxKeyField->palette();
    grey.setColor(QPalette::Text, Qt::gray);
    grey.setColor(QPalette::ButtonText, Qt::gray);
    m_comboBoxKeyField->setPalette(grey);
    m_comboBoxKeyField->setFixedWidth(KeyFieldWidth);
    m_comboBoxKeyField->hide();

    m_editContent = new QLineEdit(this);
    m_editContent->setObjectName(u"EditContent"_s);
    m_editContent->setPlaceholderText(u"多个关键字用空格隔开"_s);
    m_editContent->setToolTip(u"多个关键字用空格隔开"_s);
    m_editContent->setFixedWidth(180);
    // Needed for Enter, which eventFilter handles.
    m_editContent->installEventFilter(this);

    // Left to right: the button, the field box, the edit.
    row->addWidget(m_speedButtonOk);
    row->addWidget(m_comboBoxKeyField);
    row->addWidget(m_editContent);
    UpdateWidth();

    ConnectGuarded(m_speedButtonOk, &QToolButton::clicked, this, [this] { SpeedButtonOkClick(); });
    // textEdited fires for the user's typing only, so setText in Execute and SetDefaultContent
    // starts no search.
    ConnectGuarded(m_editContent, &QLineEdit::textEdited, this, [this] {
        if (m_asYouType) EditContentEdited();
    });
}

bool TFrameFastFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editContent && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Goes through the button, so Enter does what a click does, and nothing while the
            // button is disabled. Returning true keeps the key from reaching a dialog's default
            // button.
            m_speedButtonOk->click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Null empties the field list. The fields are read once here, so later changes to the columns need
// another call.
void TFrameFastFilter::SetDataset(TClientDataSet* dataSet) {
    m_dataSet = dataSet;
    SetFields(dataSet ? query_text::FieldsOf(*dataSet) : TQueryFields());
}

// m_fields keeps every field for the filter, while the box lists just those offered for search. A
// default field chosen before is not selected again, so SetDefaultField has to follow.
void TFrameFastFilter::SetFields(TQueryFields fields) {
    m_fields = std::move(fields);
    m_comboBoxKeyField->clear();
    for (const auto& f : m_fields)
        if (query_text::IsOfferedForSearch(f)) m_comboBoxKeyField->addItem(f.DisplayLabel);
    // A combo box selects its first item by itself; -1 means that no single field is chosen.
    m_comboBoxKeyField->setCurrentIndex(-1);
    // Wide enough for the longest field name, so the field searched is read whole.
    int widest = 0;
    for (int i = 0; i < m_comboBoxKeyField->count(); ++i)
        widest = std::max(
            widest, m_comboBoxKeyField->fontMetrics().horizontalAdvance(m_comboBoxKeyField->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(m_comboBoxKeyField);
    const QSize hint = m_comboBoxKeyField->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(widest + 4, m_comboBoxKeyField->fontMetrics().height()),
        m_comboBoxKeyField);
    // The style adds frame and arrow to the text width. A hint of one and a half KeyFieldWidth is
    // used as it is, one of three is cut to two.
    m_comboBoxKeyField->setFixedWidth(std::clamp(hint.width(), KeyFieldWidth, 2 * KeyFieldWidth));
    UpdateWidth();
}

// An unknown name still shows the box, with nothing selected. An empty one hides it and clears the
// choice, so a hidden field cannot narrow the search.
void TFrameFastFilter::SetDefaultField(const QString& fieldName) {
    m_defaultField = fieldName;
    if (!fieldName.isEmpty()) {
        const TQueryField* f = query_text::FindByName(m_fields, fieldName);
        m_comboBoxKeyField->setCurrentIndex(f ? m_comboBoxKeyField->findText(f->DisplayLabel) : -1);
        m_comboBoxKeyField->show();
    } else {
        m_comboBoxKeyField->setCurrentIndex(-1);
        m_comboBoxKeyField->hide();
    }
    UpdateWidth();
}

void TFrameFastFilter::UpdateWidth() {
    int w = m_editContent->width() + m_speedButtonOk->width();
    // isHidden rather than isVisible, which is false for every child until the frame itself is
    // shown. Without the box the width is 180 + 24 = 204.
    if (!m_comboBoxKeyField->isHidden()) w += m_comboBoxKeyField->width();
    setFixedWidth(w);
}

void TFrameFastFilter::SetDefaultContent(const QString& text) {
    m_defaultContent = text.trimmed();
    m_editContent->setText(m_defaultContent);
}

void TFrameFastFilter::SpeedButtonOkClick() {
    Execute();
}

// Blank input does nothing and keeps the previous filter. "华" raises the error, "华为" is searched.
// If building the filter fails, m_sql stays unchanged and OnExecute is not called.
void TFrameFastFilter::Execute() {
    const QString text = m_editContent->text().trimmed();
    m_editContent->setText(text);
    if (text.isEmpty()) return;
    if (text.size() < 2) throw EKvoError(u"查询时需要输入2个以上的字符"_s);
    m_sql = query_text::BuildKeywordFilter(m_fields, text, KeyFieldName());
    if (OnExecute) OnExecute(this);
}

// The box holds labels, the filter wants field names. With nothing selected the name is empty.
QString TFrameFastFilter::KeyFieldName() const {
    const QString label = m_comboBoxKeyField->currentText();
    if (label.isEmpty()) return QString();
    const TQueryField* f = query_text::FindByLabel(m_fields, label);
    if (!f) throw EKvoError(u"列名不存在: "_s + label);
    return f->FieldName;
}

void TFrameFastFilter::EditContentEdited() {
    // The text stays as typed (a blank before the next keyword included).
    const QString text = m_editContent->text().trimmed();
    // One character is too short to search, so the last filter stays in force while the user types
    // on or deletes back to it.
    if (text.size() == 1) return;
    QString sql;
    // Unlike in Execute, an emptied edit goes on with an empty filter and OnExecute runs, so the
    // page can show all its rows again.
    if (!text.isEmpty()) {
        try {
            sql = query_text::BuildKeywordFilter(m_fields, text, KeyFieldName());
        } catch (const EKvoError&) {
            return; // not a search yet: Enter says why
        }
    }
    m_sql = sql;
    if (OnExecute) OnExecute(this);
}
