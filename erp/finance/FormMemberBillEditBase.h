#pragma once

// The edit dialog of the bills whose lines name members (会员缴费单/会员退款单, 奖励金调整单):
// head 单据编号, 单据日期, 门店, 经手人 (F6), 备注; the lines added by the member picker ("添加明细 F5",
// one member per pick, the amount selected next) or imported by mobile ("会员手机号"); no summary,
// cost tabs or code box.

#include "erp/workspace/FormBillEditBase.h"

class TDmMemberBillModule;

class TFormMemberBillEditBase : public TFormBillEditBase {
    Q_OBJECT
public:
    TFormMemberBillEditBase(QWidget* Parent, TBillDialogSpec Spec);

    // A member picked in "添加明细 F5".
    void MemberSelected(TClientDataSet* Member);

protected:
    // Binds the family's module and makes the head fields; Columns are the line grid's, of which
    // AmountField is the one typed.
    void BindMemberModule(TDmMemberBillModule* Module, const QStringList& Columns,
                          const QStringList& ReadOnly, const QString& AmountField);
    void ShapeDialog() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    TDmMemberBillModule* m_module = nullptr;
    QString m_amountField;
};
