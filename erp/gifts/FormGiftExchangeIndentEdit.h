#pragma once

// The edit dialog of the gift order (礼品兑换订单) on the bill dialog base as orders have it: no
// shop rule, "强制完成" of an open order, the member picker (F7) and card (F8), gifts picked from
// the gift list only, the import that takes no bonus from the sheet, and the tab "发货记录" with
// what the gift exchanges delivered against the order.

#include "erp/workspace/FormBillEditBase.h"

class TDmGiftExchangeIndent;

class TFormGiftExchangeIndentEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormGiftExchangeIndentEdit(QWidget* Parent = nullptr);

    TDmGiftExchangeIndent* DmGiftExchangeIndent() const { return m_dmGiftExchangeIndent; }
    TClientDataSet* CdsOutStockDtl() const { return DeliveryRecords(); }

    void ButtonSelectMemberClick();
    void MemberSelected(TClientDataSet* Member);
    void ButtonMemberBizListClick();
    void SpeedButtonPrintClick() override;

protected:
    void ShapeDialog() override;
    void AddLines() override;
    void FillLine(TClientDataSet* Lines) override;
    void CheckImportChoices() override;
    void CheckImportColumns(TFormImportData* Import) override;
    QString ExportShortName(int Tab) const override;

private:
    TDmGiftExchangeIndent* m_dmGiftExchangeIndent;
};
