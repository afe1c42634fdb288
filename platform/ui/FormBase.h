#pragma once

// The base of the client's dialogs (TForm…): one-call control makers that create a control,
// name it (objectName = its component name, so tests find it) and connect it guarded; the key
// preview of the system's forms (the dialog sees keys before its controls: function keys press
// their buttons, Enter may move to the next control), with a re-entry guard; and the steps that
// make the control being typed into hand its text over before the data are read: every button
// made here and every bound key's action first asks HandOverTyped, so it acts on what the screen
// shows.
//
//   ButtonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
//   EditName = Make<QLineEdit>(u"EditName"_s);
//   BindKey(Qt::Key_F2, ButtonSave);
//
// Controls stay private members of the concrete dialog.

#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QPushButton;
class QToolButton;

class TFormBase : public QDialog {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* Parent = nullptr);
    ~TFormBase() override;

    // True while a previewed key's action runs (further keys are ignored meanwhile).
    bool IsBusy() const { return m_busy; }

    // Runs the key preview as if the key had been pressed in the dialog; true when the key was
    // consumed (tests and forms that forward keys).
    bool PreviewKey(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);

    // Makes the focused control hand over what was typed: posts a Tab key press to it and
    // processes pending events.
    void PostTabAndProcess();

    // Writes what is being typed into its field (the edit-dialog base: its data-aware controls
    // and grids), as every button and bound key asks before it acts; raises what a field
    // refuses, and the action does not run.
    virtual void HandOverTyped() {}

    // A button whose action drops what is being typed (取消, 删除) does not hand it over first.
    enum class TTyped { HandOver, Drop };

protected:
    // A child of Parent (the dialog when null) named Name.
    template <typename T> T* Make(const QString& Name, QWidget* Parent = nullptr) {
        return MakeNamed<T>(Parent ? Parent : this, Name);
    }
    // The same, with Signal connected guarded to Slot.
    template <typename T, typename Signal, typename Slot>
    T* Make(const QString& Name, Signal signal, Slot&& slot, QWidget* Parent = nullptr) {
        T* w = Make<T>(Name, Parent);
        ConnectGuarded(w, signal, this, std::forward<Slot>(slot));
        return w;
    }
    // Buttons with a caption whose click runs Click guarded, after HandOverTyped.
    QPushButton* MakeButton(const QString& Name, const QString& Caption, std::function<void()> Click,
                            QWidget* Parent = nullptr, TTyped Typed = TTyped::HandOver);
    QToolButton* MakeToolButton(const QString& Name, const QString& Caption, std::function<void()> Click,
                                QWidget* Parent = nullptr, TTyped Typed = TTyped::HandOver);

    // Key preview. A bound key presses its button when the button is visible and enabled, or runs
    // its action (after HandOverTyped); either way the key is consumed.
    void BindKey(int Key, QAbstractButton* Button);
    void BindKey(int Key, std::function<void()> Action);
    // Runs Action (guarded) when Control loses the focus (the control's OnExit), before the
    // control's own handling of it: an action that reads the control's field commits it first.
    void BindExit(QWidget* Control, std::function<void()> Action);
    // Enter (Return or the keypad's Enter) moves the focus to the next control and is consumed.
    void SetEnterAsTab(bool On) { m_enterAsTab = On; }

    // Moves a shown dialog until its frame lies on its screen's free area (a dialog that grew
    // after it was placed for its first size would reach below the screen's bottom).
    void KeepOnScreen();

    // The preview itself; returns true when the key is consumed. Override to add keys (call the
    // base for the bound ones).
    virtual bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);

    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Click, run after what is typed was handed over.
    std::function<void()> AfterHandOver(std::function<void()> Click, TTyped Typed);

    struct TKeyAction {
        QPointer<QAbstractButton> Button;
        std::function<void()> Action;
    };
    std::map<int, TKeyAction> m_keys;
    std::map<QObject*, std::function<void()>> m_exits;
    std::vector<QMetaObject::Connection> m_exitConnections;
    bool m_enterAsTab = false;
    bool m_busy = false;
};
