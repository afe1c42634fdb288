#pragma once

// The record edit dialog of a designed module: one record of the records module it is given
// (DmRecords, the caller's), in the form TFrameControlsCreator builds from the module's columns
// and the user's rights, with the approval bar (TFrameApproveProgress) above it when the module
// has a flow. Besides the edit dialog's 新建, 删除, 保存 and 取消 it offers 打印 (Word or Excel
// template "自定义OA" + module, a default one made from the form), 复制 and 粘贴 of the record as
// text (one line "【label】value" per column), 提醒 (an alert linked to the record) and 向前/向后
// through the records. Html columns are fetched once per record shown.
//
// Callers (the record list, the reference picker, the related-records box, the alert and message
// views) all do the same:
//
//   TFormEditData dialog(this);
//   dialog.SetDmRecords(records);   // opened on the module, holding the wanted records
//   ExecModal(dialog);
//   if (dialog.DataChanged()) …     // refresh
//
// Nested dialogs are sized from the screen: 100 pixels smaller per dialog open below them.

#include "toolkit/FormEditBase.h"

#include <QPointer>

class QHBoxLayout;
class QToolButton;
class TDmRecords;
class TFrameApproveProgress;
class TFrameControlsCreator;

class TFormEditData : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormEditData(QWidget* Parent);
    ~TFormEditData() override;

    TDmRecords* DmRecords() const { return m_dmRecords; }
    // Builds the form for the module and shows its current record.
    void SetDmRecords(TDmRecords* Value);
    const QString& ModuleName() const { return m_moduleName; }

    TFrameControlsCreator* FrameControlsCreator() const { return m_frameControlsCreator; }
    TFrameApproveProgress* ApproveProgress() const { return m_approveProgress; }

    // The record as text: "【label】value" per column of text, number, date or time with a value.
    QString RecordText() const;
    // Writes the entries of such a text into the record (edit state first): only into columns
    // the user may change, never a formula column; unknown labels are skipped.
    void PasteRecordText(const QString& Text);
    // The print template of the module: "自定义OA" + its name reduced to a safe file name + Ext.
    QString StyleFileName(const QString& Ext) const;

    void ToolButtonSaveClick() override;
    void ToolButtonDeleteClick() override;
    void SpeedButtonPrintClick();
    void SpeedButtonCopyClick();
    void SpeedButtonPasteClick();
    void SpeedButtonAlertClick();
    void SpeedButtonPriorClick();
    void SpeedButtonNextClick();
    void InnerSetButtonState() override;
    // The record shown changed (Field null) or one field: Html columns are fetched once per record.
    void DsRecordDataChange(TField* Field);

    // Writes a default template of the form (Word: ".dot", Excel: ".xlt") into the template cache,
    // after asking before it replaces one.
    void CreateStyle(bool Word);

protected:
    void FocusFirst() override;
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

private:
    TDmRecords* m_dmRecords = nullptr;
    QString m_moduleName;
    QString m_recordId;
    bool m_dontFetchHtml = false;
    bool m_hasHtml = false;
    QWidget* m_panelData;
    QHBoxLayout* m_dataRow;
    TFrameControlsCreator* m_frameControlsCreator;
    TFrameApproveProgress* m_approveProgress = nullptr;
    QToolButton* m_toolButtonPrint;
    QToolButton* m_toolButtonCopy;
    QToolButton* m_toolButtonPaste;
    QToolButton* m_toolButtonAlert;
    QToolButton* m_toolButtonPrior;
    QToolButton* m_toolButtonNext;
};
