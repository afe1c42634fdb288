#pragma once

// What the step pages of a work order (acceptance, repair, pick-up) share on the tabs of
// TFormCSEdit: the data source of their record (and its lines), data-aware controls made by
// name and focused when a rule refuses their field, the tool bar with the keys the dialog
// presses on them, the state strip and the footer stamps, the dirty and own-shop tests, and the
// save step (the focused control hands its text over first, the hourglass, the buttons after).

#include "platform/ui/FormLayout.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TClientDataSet;
class TDataSource;
class TDmBillModule;
class TFormCSEdit;

class TFrameCSStepBase : public QWidget {
    Q_OBJECT
public:
    TFrameCSStepBase(TFormCSEdit* Dialog, TDmBillModule* Module, const QString& SourceName);

    // The record or a line is being edited or inserted (leaving the tab is refused then).
    bool IsEditing() const;
    // Editing, or changes not sent yet.
    bool IsDirty() const;
    // The button a function key presses on this page, if any.
    QAbstractButton* KeyButton(int Key) const;
    virtual void InnerSetButtonState() = 0;

    // The record's tool bar (AddRecordButtons). By default 取消 drops the record's and its lines'
    // edits, 删除 asks and deletes, 审核, 反审核 and 添加备注 are the module's steps; each a change
    // the server made to the work order (RunChange).
    virtual void SpeedButtonAppendClick() {}
    virtual void SpeedButtonSaveClick() = 0;
    virtual void SpeedButtonCancelClick();
    virtual void SpeedButtonDeleteClick();
    virtual void SpeedButtonApproveClick();
    virtual void SpeedButtonUnApproveClick();
    virtual void SpeedButtonPrintClick() {}
    virtual void ToolButtonAddNoteClick();

protected:
    // What the record's tool bar offers besides 删除, 保存 F2, 取消, 审核 F3, 反审核, 添加备注 and 提醒.
    struct TRecordButtons {
        bool Append = false; // 新建 F1 first
        bool Print = false;  // 打印 F4
    };
    void AddRecordButtons(TRecordButtons Buttons);
    // The work order's shop, type and number the page was opened on.
    void SetOrder(const QString& NodeId, const QString& BillType, const QString& SerialNo);
    const QString& NodeId() const { return m_nodeId; }
    const QString& BillType() const { return m_billType; }
    const QString& SerialNo() const { return m_serialNo; }

    template <typename T>
    T* MakeDB(const QString& Name, const QString& Field, TDataSource* Source = nullptr) {
        T* w = MakeNamed<T>(this, Name);
        Bind(w, Field, Source);
        return w;
    }
    QToolButton* AddToolButton(const QString& Name, const QString& Caption, std::function<void()> Click,
                               int Key = 0, QToolBar* Bar = nullptr);
    QToolButton* ToolButton(const QString& Name) const;
    void BindKey(int Key, QAbstractButton* Button) { m_keys[Key] = Button; }
    // Caption and control (and a picker button) in a grid row's pair of cells.
    void AddField(QGridLayout* Grid, int Row, int Column, const QString& Caption, QWidget* Control,
                  QWidget* Button = nullptr, bool Bold = false);

    TFormCSEdit* Dialog() const { return m_dialog; }
    TDmBillModule* Module() const { return m_module; }
    TClientDataSet* Head() const;
    TDataSource* HeadSource() const { return m_dsHead; }
    QString HeadText(const QString& Field) const;
    bool HasRecord() const;
    // The record's shop is the user's; the user is of the head office.
    bool Own() const;
    bool HeadOffice() const;
    // The order's progress from the dialog's joint view.
    QString Progress() const;

    QVBoxLayout* Body() const { return m_body; }
    QToolBar* ToolBar() const { return m_toolBar; }
    // The state strip: the record's State, hidden once "已完成".
    void ShowState();
    // "制单人" and "审核人" stamps under the body.
    void AddFooter(const QString& ModifyCaption, const QString& ApproveCaption);
    // Save, approve and the like: the focused control hands its text over, hourglass, and the
    // buttons updated on every path.
    void RunAction(const std::function<void()>& Action);
    // A change the server made to the work order: run as RunAction, the dialog is told, and unless
    // ReadAgain is false the order is read again on this page's tab.
    void RunChange(const std::function<void()>& Change, bool ReadAgain = true);
    virtual void Reopen() = 0;
    // "提醒": the alert editor on the work order (enabled while nothing is pending).
    void AddAlertButton();
    // The standard note dialog on the record's Note; the note when accepted.
    bool AskNote(QString& Note);

private:
    void Bind(QWidget* Control, const QString& Field, TDataSource* Source);

    TFormCSEdit* m_dialog;
    TDmBillModule* m_module;
    TDataSource* m_dsHead;
    QVBoxLayout* m_body;
    QToolBar* m_toolBar;
    QLabel* m_labelState;
    QLabel* m_labelModify = nullptr;
    QLabel* m_labelApprove = nullptr;
    std::map<int, QAbstractButton*> m_keys;
    QHash<QString, QWidget*> m_controls; // by field name, for the rules' focus
    QString m_nodeId;
    QString m_billType;
    QString m_serialNo;
};
