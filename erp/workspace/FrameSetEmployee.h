#pragma once

// The user editor's tab 用户信息: one user's name, department, shop, password and the flags
// 禁用 and 辅助管理员, saved through the employee cache (and ResetPassword for a password typed
// here), or deleted. A new user starts in the edit state; an existing one in the browse state.

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QToolButton;
class TDmGlobal;

class TFrameSetEmployee : public QWidget {
    Q_OBJECT
public:
    TFrameSetEmployee(QWidget* Owner, TDmGlobal& Global);

    // Fills the fields from the cache row of the user (empty: a new user); "姓名不存在: " + name
    // when the cache has no such user.
    void Open(const QString& UserName);
    const QString& UserName() const { return m_userName; }
    bool DataChanged() const { return m_dataChanged; }
    bool Editing() const { return m_editing; }

    // The commands (public so the dialog, keys and tests drive them as clicks do).
    void ToolButtonSaveClick();
    void ToolButtonDeleteClick();
    void ToolButtonCancelClick();
    void ButtonSelectNodeClick();

    // A new user saved: the dialog takes the name (and so the right tabs work on it).
    std::function<void(const QString& UserName)> OnUserNamed;
    // The edit state changed or the saved row changed (the dialog shows or hides its right tabs).
    std::function<void()> OnStateChanged;
    // Deleted or cancelled: the dialog closes.
    std::function<void()> OnClose;

private:
    void SetEditState(bool Editing);
    void Edited();
    QString NodeIdOf(const QString& NodeName);

    TDmGlobal& m_global;
    QString m_userName;
    bool m_editing = false;
    bool m_dataChanged = false;
    bool m_filling = false;
    QLineEdit* m_editName;
    QLineEdit* m_editDepartment;
    QLineEdit* m_editNodeName;
    QLineEdit* m_editPassword;
    QCheckBox* m_checkBoxDisabled;
    QCheckBox* m_checkBoxIsAssistant;
    QToolButton* m_toolButtonDelete;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
};
