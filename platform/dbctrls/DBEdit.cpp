#include "platform/dbctrls/DBEdit.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), m_link(new TDBFieldLink(this)) {
    m_link->SetUpdateData([this] { UpdateRecord(); });
    connect(m_link, &TDBFieldLink::DataChange, this, [this] { DataChange(); });
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::OnTextEdited);
}

// The link outlives this part of the control (it is a child): it must not call back into it.
TDBEdit::~TDBEdit() {
    m_link->SetUpdateData({});
}

TDataSource* TDBEdit::DataSource() const {
    return m_link->DataSource();
}

void TDBEdit::setDataSource(TDataSource* source) {
    m_link->setDataSource(source);
}

QString TDBEdit::DataField() const {
    return m_link->DataField();
}

void TDBEdit::setDataField(const QString& fieldName) {
    m_link->setDataField(fieldName);
}

TField* TDBEdit::Field() const {
    return m_link->Field();
}

bool TDBEdit::EditCanModify() {
    return m_link->Edit();
}

void TDBEdit::DataChange() {
    const TField* f = Field();
    m_loading = true;
    if (!f) {
        // Not bound yet (a form binds the source, then the field): an empty edit stays as it is.
        if (!text().isEmpty() || isModified()) setText(QString());
    } else {
        // Typing stops at the field's width; a stored text already longer is shown whole (the
        // edit would cut it), and the field refuses it if it is written back. Each change of the
        // limit sets the text again.
        if (IsStringType(f->DataType())) {
            const int most = std::max(f->Size() > 0 ? f->Size() : 32767, int(f->AsString().size()));
            if (maxLength() != most) setMaxLength(most);
        }
        switch (f->Alignment()) {
        case taRightJustify:
            setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case taCenter:
            setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            break;
        default:
            setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        setText(hasFocus() && m_link->CanModify() ? f->Text() : f->DisplayText());
    }
    m_loading = false;
}

void TDBEdit::OnTextEdited(const QString& text) {
    if (m_loading) return;
    const int pos = cursorPosition();
    bool allowed = false;
    const bool ran = RunDBControlAction([&] { allowed = EditCanModify(); });
    if (!ran || !allowed) {
        // The field cannot change: show its value again.
        DataChange();
        return;
    }
    // Going into edit state may have shown the field again; keep what the user typed.
    if (this->text() != text) {
        m_loading = true;
        setText(text);
        setCursorPosition(pos);
        m_loading = false;
    }
    m_link->setModified(true);
}

void TDBEdit::UpdateRecord() {
    if (!m_link->Modified()) return;
    TField* f = Field();
    if (!f) return;
    const QString typed = text();
    f->setText(typed);
    m_link->setModified(false);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && !PasteFitsField(QGuiApplication::clipboard()->text())) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Typing is never dropped without a word: the key goes on to the window, whose close
        // asks about it (a page keeps it).
        if (m_link->Modified()) {
            event->ignore();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_link->Modified() && !RunDBControlAction([this] { UpdateRecord(); })) {
            selectAll();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

bool TDBEdit::PasteFitsField(const QString& Pasted) {
    return PasteFits(Field(), text().size() - selectedText().size() + Pasted.size());
}

void TDBEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's 粘贴 weighs the text as Ctrl+V does.
    if (auto* paste = menu->findChild<QAction*>(u"edit-paste"_s)) {
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] {
            if (PasteFitsField(QGuiApplication::clipboard()->text())) QLineEdit::paste();
        });
    }
    menu->popup(event->globalPos());
    event->accept();
}

void TDBEdit::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasText() && !PasteFitsField(event->mimeData()->text())) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!m_link->Modified()) DataChange();
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!m_link->Modified()) {
        DataChange();
        return;
    }
    if (!RunDBControlAction([this] { UpdateRecord(); })) {
        // The text could not be stored: keep it and bring the user back to correct it.
        QTimer::singleShot(0, this, [this] {
            setFocus();
            selectAll();
        });
    }
}
