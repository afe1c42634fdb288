#pragma once

// The "维修" tab of the work-order dialog: the one repair record of the order (made at once when
// the order has none and the user may edit), with its engineer (F6), fees and the parts picked
// from the shop's stock (F5; never from the faulty-goods depots).

#include "aftersales/FrameCSStepBase.h"

#include "platform/base/Currency.h"

class TDataSource;
class TDmCSFix;
class TSumDBGrid;
class TDBEdit;

class TFrameCSFixEdit : public TFrameCSStepBase {
    Q_OBJECT
public:
    explicit TFrameCSFixEdit(TFormCSEdit* Dialog);

    TDmCSFix* DmCSFix() const { return m_dmCSFix; }
    void Open(const QString& NodeId, const QString& BillType, const QString& SerialNo);

    void SpeedButtonSaveClick() override;
    // 审核 also makes sure the shop's faulty-goods depots exist (no F3 on this page).
    void SpeedButtonApproveClick() override;
    void ButtonSelectFixEngineerClick();
    void ToolButtonAppendDtlClick();
    void ToolButtonDeleteDtlClick();
    void ToolButtonExportDtlClick();
    void InnerSetButtonState() override;

private:
    void Reopen() override;
    void StockSelected(TClientDataSet* Row);
    Currency GetRetailPrice(const QString& ProductId);

    TDmCSFix* m_dmCSFix;
    TDataSource* m_dsCSFixDtl;
    TSumDBGrid* m_grid;
};
