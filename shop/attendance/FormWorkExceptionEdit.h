#pragma once

// The request dialog "考勤申请单" over a module of its own: opened by bill type and serial number
// (empty: a new request). Only the author's shop saves, cancels and deletes; 审核 F3 and 反审核 are
// for the head office or the request's shop; 打印 F4 prints a completed request through the
// company's Excel template.

#include "toolkit/FormEditBase.h"

class QLabel;
class QToolButton;
class TDBComboBox;
class TDmWorkException;

class TFormWorkExceptionEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormWorkExceptionEdit(QWidget* Parent);
    TDmWorkException* DmWorkException() const { return m_dmWorkException; }

    void Open(const QString& BillType, const QString& SerialNo);
    void ToolButtonSaveClick() override;
    void SpeedButtonApproveClick();
    void SpeedButtonUnApproveClick();
    void SpeedButtonPrintClick();
    void InnerSetButtonState() override;

protected:
    void FocusFirst() override;
    bool RowChangeable() const override;

private:
    bool OwnShop() const;

    TDmWorkException* m_dmWorkException;
    TDBComboBox* m_type = nullptr;
    QLabel* m_labelState = nullptr;
    QToolButton* m_buttonApprove = nullptr;
    QToolButton* m_buttonUnApprove = nullptr;
    QToolButton* m_buttonPrint = nullptr;
};
