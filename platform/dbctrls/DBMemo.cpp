#include "platform/dbctrls/DBMemo.h"

#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), m_link(new TDBFieldLink(this)) {
    setWantTabs(false);
    m_link->SetUpdateData([this] { UpdateRecord(); });
    connect(m_link, &TDBFieldLink::DataChange, this, &TDBMemo::DataChange);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::OnTextChanged);
    connect(document(), &QTextDocument::contentsChange, this, [this](int at, int, int added) {
        m_addedAt = at;
        m_added = added;
    });
}

// The link outlives this part of the control (it is a child): it must not call back into it.
TDBMemo::~TDBMemo() {
    m_link->SetUpdateData({});
}

TDataSource* TDBMemo::DataSource() const {
    return m_link->DataSource();
}

void TDBMemo::setDataSource(TDataSource* source) {
    m_link->setDataSource(source);
}

QString TDBMemo::DataField() const {
    return m_link->DataField();
}

void TDBMemo::setDataField(const QString& fieldName) {
    m_link->setDataField(fieldName);
}

TField* TDBMemo::Field() const {
    return m_link->Field();
}

void TDBMemo::DataChange() {
    const TField* f = Field();
    m_loading = true;
    m_shown = f ? f->AsString() : QString();
    setPlainText(m_shown);
    m_loading = false;
}

int TDBMemo::MaxLength() const {
    const TField* f = Field();
    return f && IsStringType(f->DataType()) && f->Size() > 0 ? f->Size() : 0;
}

void TDBMemo::OnTextChanged() {
    if (m_loading || toPlainText() == m_shown) return;
    // Typing stops at the field's width, as a one-line edit's does: what the last change added
    // past it is dropped where it was typed or pasted (a text already longer is not cut).
    if (const int max = MaxLength(); max > 0 && m_added > 0 && toPlainText().size() > max) {
        const int over = std::min(m_added, int(toPlainText().size()) - max);
        QTextCursor drop(document());
        drop.setPosition(m_addedAt + m_added - over);
        drop.setPosition(m_addedAt + m_added, QTextCursor::KeepAnchor);
        m_loading = true;
        drop.removeSelectedText();
        m_loading = false;
        m_added = 0;
        if (toPlainText() == m_shown) return;
    }
    const QString typed = toPlainText();
    const QTextCursor cursor = textCursor();
    const int pos = cursor.position();
    bool allowed = false;
    if (!m_link->Modified()) {
        const bool ran = RunDBControlAction([&] { allowed = m_link->Edit(); });
        if (!ran || !allowed) {
            DataChange();
            return;
        }
        if (toPlainText() != typed) {
            m_loading = true;
            setPlainText(typed);
            QTextCursor c = textCursor();
            c.setPosition(qMin(pos, int(typed.size())));
            setTextCursor(c);
            m_loading = false;
        }
    }
    m_link->setModified(true);
}

void TDBMemo::UpdateRecord() {
    if (!m_link->Modified()) return;
    if (TField* f = Field()) {
        f->setAsString(toPlainText());
        m_link->setModified(false);
    }
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_wantReturns) {
        event->ignore();
        return;
    }
    // Typing is never dropped without a word: the key goes on to the window, whose close asks.
    if (event->key() == Qt::Key_Escape && m_link->Modified()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
    if (source->hasText() && !PasteFits(Field(), toPlainText().size() - textCursor().selectedText().size() +
                                                     source->text().size()))
        return;
    if ((m_wantReturns && WantTabs()) || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Without line breaks a pasted text stays on one line; without tabs it holds none.
    QString text = source->text();
    if (!m_wantReturns) text.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
    if (!WantTabs()) text.replace(u'\t', u' ');
    insertPlainText(text);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (m_link->Modified() && !RunDBControlAction([this] { UpdateRecord(); }))
        QTimer::singleShot(0, this, [this] { setFocus(); });
}
