/*
 * Moves values between a combo box and a field, either as a pick list or with free typing.
 * DataChange brings the field's text in; picks are written at once by OnActivated, while typing
 * only marks the link as modified until UpdateRecord runs on Enter, on loss of focus or when the
 * link asks for it. Both user paths first ask the link for edit state and show the field again if
 * that is refused. While m_loading is set, the two handlers return at once.
 */
#include "platform/dbctrls/DBComboBox.h"

#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), m_link(new TDBFieldLink(this)) {
    m_link->SetUpdateData([this] { UpdateRecord(); });
    setEditable(false);
    connect(m_link, &TDBFieldLink::DataChange, this, &TDBComboBox::DataChange);
    connect(this, &QComboBox::activated, this, &TDBComboBox::OnActivated);
}

// The link outlives this part of the control (it is a child): it must not call back into it.
TDBComboBox::~TDBComboBox() {
    m_link->SetUpdateData({});
}

TDataSource* TDBComboBox::DataSource() const {
    return m_link->DataSource();
}

void TDBComboBox::setDataSource(TDataSource* source) {
    m_link->setDataSource(source);
}

QString TDBComboBox::DataField() const {
    return m_link->DataField();
}

void TDBComboBox::setDataField(const QString& fieldName) {
    m_link->setDataField(fieldName);
}

TField* TDBComboBox::Field() const {
    return m_link->Field();
}

void TDBComboBox::setFreeText(bool on) {
    setEditable(on);
    if (on) {
        // Without NoInsert, Enter would add the typed text to the list. The unique connection
        // keeps a repeated setFreeText(true), which leaves the same line edit in place, from
        // connecting the slot twice.
        setInsertPolicy(QComboBox::NoInsert);
        connect(lineEdit(), &QLineEdit::textEdited, this, &TDBComboBox::OnTextEdited, Qt::UniqueConnection);
    }
    DataChange();
}

void TDBComboBox::setItems(const QStringList& items) {
    m_loading = true;
    clear();
    addItems(items);
    m_loading = false;
    // Refilling the list loses the current choice, so it is looked up again from the field.
    DataChange();
}

void TDBComboBox::DataChange() {
    const TField* f = Field();
    const QString value = f ? f->Text() : QString();
    m_loading = true;
    // With a Size of 20, a stored text of 25 characters raises the limit to 25, and one of 5
    // leaves it at 20.
    if (isEditable()) {
        // Free text stops at the field's width, as a bound edit's does.
        if (f && IsStringType(f->DataType()) && f->Size() > 0)
            lineEdit()->setMaxLength(std::max(f->Size(), int(value.size())));
        // The order matters: setting the index replaces the edit text, and clears it when the
        // value is not in the list (-1). Setting the text last shows the value in both cases.
        setCurrentIndex(findText(value));
        setEditText(value);
    } else {
        // A value that is not in the list shows as no choice.
        setCurrentIndex(value.isEmpty() ? -1 : findText(value));
    }
    m_loading = false;
}

void TDBComboBox::OnActivated(int index) {
    if (m_loading) return;
    // Taken before Edit(), since going into edit state may show the field again and move the
    // choice.
    const QString picked = index >= 0 ? itemText(index) : QString();
    bool allowed = false;
    // Refusal comes in two forms: an exception, already reported by RunDBControlAction, or a plain
    // false from Edit().
    if (!RunDBControlAction([&] { allowed = m_link->Edit(); }) || !allowed) {
        DataChange();
        return;
    }
    if (isEditable()) setEditText(picked);
    m_link->setModified(true);
    if (!RunDBControlAction([this, picked] {
            TField* f = Field();
            if (!f) return;
            f->setText(picked);
            m_link->setModified(false);
        }))
        DataChange();
}

void TDBComboBox::OnTextEdited(const QString& text) {
    if (m_loading) return;
    const int pos = lineEdit()->cursorPosition();
    bool allowed = false;
    if (!RunDBControlAction([&] { allowed = m_link->Edit(); }) || !allowed) {
        DataChange();
        return;
    }
    // Edit() may have put the field's value back over the typing, so the text and the cursor are
    // restored before the link is marked as modified.
    if (currentText() != text) {
        m_loading = true;
        setEditText(text);
        lineEdit()->setCursorPosition(pos);
        m_loading = false;
    }
    m_link->setModified(true);
}

void TDBComboBox::UpdateRecord() {
    if (!m_link->Modified()) return;
    if (TField* f = Field()) {
        f->setText(currentText());
        // Reached only if setText did not throw. After a failed write the link stays modified, so
        // the next Enter or loss of focus tries again.
        m_link->setModified(false);
    }
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_link->Modified()) {
        // A failed write swallows the key, so the base class does not act on Enter as if the text
        // had been stored.
        if (!RunDBControlAction([this] { UpdateRecord(); })) {
            event->accept();
            return;
        }
    }
    // Typing is never dropped without a word: the key goes on to the window, whose close asks.
    if (event->key() == Qt::Key_Escape && m_link->Modified()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (m_link->Modified() && !RunDBControlAction([this] { UpdateRecord(); }))
        QTimer::singleShot(0, this, [this] { setFocus(); });
}
