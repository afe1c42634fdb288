#pragma once

// The "受理" tab of the work-order dialog: who brought which device with which fault, the test,
// warranty and processing mode, and the approval that starts the repair or the dispatch to the
// manufacturer. Pickers for the test engineer (F6), the member (F7, 会员信息 F8) and the dealer
// (F9); the device's repair history; a code that an unfinished order of the shop already has is
// refused when the code box is left.

#include "aftersales/FrameCSStepBase.h"

class TDmCSFromCustom;
class TDBComboBox;
class TDBEdit;

class TFrameCSFromCustomEdit : public TFrameCSStepBase {
    Q_OBJECT
public:
    explicit TFrameCSFromCustomEdit(TFormCSEdit* Dialog);

    TDmCSFromCustom* DmCSFromCustom() const { return m_dmCSFromCustom; }
    void Open(const QString& BillType, const QString& SerialNo);

    void SpeedButtonAppendClick() override;
    // 删除 and 取消 of an order never saved close the dialog too.
    void SpeedButtonDeleteClick() override;
    void SpeedButtonSaveClick() override;
    void SpeedButtonCancelClick() override;
    void SpeedButtonPrintClick() override;
    void ButtonSelectTestEngineerClick();
    void ButtonSelectMemberClick();
    void ButtonSelectSellerClick();
    void ButtonMemberOverViewClick();
    void ButtonCSUniqueCodeHistoryClick();
    // Delete or Backspace on the member's mobile or the dealer; true when consumed.
    bool DBEditMemberIdKeyDown(int Key);
    bool DBEditSellerNameKeyDown(int Key);
    void DBEditUniqueCodeExit();
    void InnerSetButtonState() override;

private:
    void Reopen() override;

    TDmCSFromCustom* m_dmCSFromCustom;
    TDBEdit* m_dbEditBillDate;
    TDBEdit* m_dbEditUniqueCode;
    TDBComboBox* m_comboType;
    TDBComboBox* m_comboBrand;
    TDBComboBox* m_comboName;
};
