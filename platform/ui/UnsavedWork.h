#pragma once

// A page that keeps work of its own inside the main window (a designer) says how to keep it, so
// that leaving the program asks about it as a dialog's close does.

#include <QMessageBox>

class QWidget;

class TUnsavedWork {
public:
    virtual ~TUnsavedWork() = default;
    // Closing now would lose what the user typed or changed.
    virtual bool HasUnsavedWork() const = 0;
    // 保存: raises what refuses (the work stays).
    virtual void SaveWork() = 0;
    // Drops the work.
    virtual void DropWork() = 0;
};

// Asks every page of Root (Root included) holding unsaved work "是否保存数据？": 是 saves it (a
// refusal is shown and the user stays), 否 drops it, 取消 stays. False when the user stays.
bool AskUnsavedWork(QWidget* Root);
