/*
 * Turns a stored item list into memo lines and back, with the caption, hint, empty-line rule and
 * refusal text supplied by the TSpec of the concrete dialog. SetDefaultValue fills the memo;
 * ButtonOkClick reads it again and replaces the stored value, while Cancel leaves that value as it
 * was.
 */
#include "crm/designer/FormDefineLines.h"

#include "platform/base/Errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineLines::TFormDefineLines(QWidget* Parent, TSpec Spec) : TFormBase(Parent), m_spec(std::move(Spec)) {
    setWindowTitle(m_spec.Caption);
    auto* text = new QLabel(m_spec.Text, this);
    text->setWordWrap(true);
    m_memo = Make<QPlainTextEdit>(u"Memo1"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
}

void TFormDefineLines::SetDefaultValue(const QString& Value) {
    m_defaultValue = Value;
    QStringList lines;
    if (!Value.isEmpty())
        for (const QString& piece : Value.split(u'|')) {
            // Trimming takes off the blanks that belong to the separator: "A | B" becomes the
            // lines "A" and "B".
            const QString item = piece.trimmed();
            if (m_spec.KeepEmpty || !item.isEmpty()) lines << item;
        }
    m_memo->setPlainText(lines.join(u'\n'));
}

void TFormDefineLines::ButtonOkClick() {
    QStringList items;
    for (const QString& line : m_memo->toPlainText().split(u'\n')) {
        const QString item = line.trimmed();
        if (m_spec.KeepEmpty || !item.isEmpty()) items << item;
    }
    // A trailing line break is not an item.
    while (m_spec.KeepEmpty && items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    // With KeepEmpty, the lines "", "A", "B", "" give " | A | B": the leading empty item survives,
    // the trailing one does not.
    const QString value = items.join(u" | "_s);
    // Thrown before the assignment, so a refused list leaves m_defaultValue alone.
    if (value.trimmed().isEmpty()) throw EKvoError(m_spec.EmptyRefusal);
    m_defaultValue = value;
    accept();
}
