#include "platform/ui/FormBase.h"

#include "platform/data/DataSource.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ScreenRoom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

TFormBase::TFormBase(QWidget* Parent) : QDialog(Parent) {
    // The dialog sees the keys of its controls first.
    qApp->installEventFilter(this);
}

TFormBase::~TFormBase() {
    // The dialog's own part is gone already and QDialog hides it next: an editor losing the focus
    // then writes its text into its data set. Whatever the data sets say from now on reaches
    // nothing of this dialog.
    for (TDataSource* source : findChildren<TDataSource*>())
        source->OwnerGoing();
    qApp->removeEventFilter(this);
    // The controls die after this part of the dialog: they must not reach the map any more.
    for (const QMetaObject::Connection& c : m_exitConnections)
        disconnect(c);
}

std::function<void()> TFormBase::AfterHandOver(std::function<void()> Click, TTyped Typed) {
    if (Typed == TTyped::Drop) return Click;
    // A button that takes no focus (a tool button, a picker's) leaves the control being typed
    // into as it is: what it holds would not reach its field before the action reads it.
    return [this, Click = std::move(Click)] {
        HandOverTyped();
        Click();
    };
}

QPushButton* TFormBase::MakeButton(const QString& Name, const QString& Caption, std::function<void()> Click,
                                   QWidget* Parent, TTyped Typed) {
    return ::MakeButton(Parent ? Parent : this, Name, Caption, this, AfterHandOver(std::move(Click), Typed));
}

QToolButton* TFormBase::MakeToolButton(const QString& Name, const QString& Caption,
                                       std::function<void()> Click, QWidget* Parent, TTyped Typed) {
    return ::MakeToolButton(Parent ? Parent : this, Name, Caption, this,
                            AfterHandOver(std::move(Click), Typed));
}

void TFormBase::BindKey(int Key, QAbstractButton* Button) {
    m_keys[Key] = TKeyAction{Button, {}};
}

void TFormBase::BindKey(int Key, std::function<void()> Action) {
    m_keys[Key] = TKeyAction{{}, AfterHandOver(std::move(Action), TTyped::HandOver)};
}

void TFormBase::BindExit(QWidget* Control, std::function<void()> Action) {
    m_exits[Control] = std::move(Action);
    m_exitConnections.push_back(
        connect(Control, &QObject::destroyed, this, [this, Control] { m_exits.erase(Control); }));
}

bool TFormBase::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (Modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const auto it = m_keys.find(Key);
    if (it != m_keys.end()) {
        if (it->second.Action) {
            RunGuarded(it->second.Action);
        } else if (QAbstractButton* b = it->second.Button) {
            if (b->isEnabled() && !b->isHidden()) b->click();
        }
        return true;
    }
    if (m_enterAsTab && (Key == Qt::Key_Return || Key == Qt::Key_Enter)) {
        focusNextChild();
        return true;
    }
    return false;
}

bool TFormBase::PreviewKey(int Key, Qt::KeyboardModifiers Modifiers) {
    const bool ours =
        m_keys.count(Key) > 0 || (m_enterAsTab && (Key == Qt::Key_Return || Key == Qt::Key_Enter));
    if (m_busy) return ours; // a key arriving while another is handled is dropped
    m_busy = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_busy};
    return FormKeyDown(Key, Modifiers);
}

bool TFormBase::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusOut) {
        const auto it = m_exits.find(Watched);
        if (it != m_exits.end()) RunGuarded(it->second);
        return false;
    }
    if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(Watched);
    if (w != this && !isAncestorOf(w)) return false;
    auto* k = static_cast<QKeyEvent*>(Event);
    return PreviewKey(k->key(), k->modifiers());
}

void TFormBase::PostTabAndProcess() {
    QWidget* target = focusWidget() ? focusWidget() : this;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    QCoreApplication::processEvents();
}

void TFormBase::KeepOnScreen() {
    const QScreen* s = screen();
    if (!s || !isVisible() || isMaximized() || isFullScreen()) return;
    const QRect room = ScreenRoom(s);
    const QRect frame = frameGeometry();
    QPoint to = pos();
    if (frame.right() > room.right()) to.rx() -= frame.right() - room.right();
    if (frame.bottom() > room.bottom()) to.ry() -= frame.bottom() - room.bottom();
    to.rx() += std::max(0, room.left() - (frame.left() + to.x() - pos().x()));
    to.ry() += std::max(0, room.top() - (frame.top() + to.y() - pos().y()));
    if (to != pos()) move(to);
}
