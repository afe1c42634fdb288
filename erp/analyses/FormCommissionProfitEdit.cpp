/*
 * Lays out the dialog for one profit band, its starting profit and its rate, both bound by field
 * name to the row being edited. The base form does the loading and saving.
 */
#include "erp/analyses/FormCommissionProfitEdit.h"

#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormCommissionProfitEdit::TFormCommissionProfitEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"毛利提成方案"_s, u"DsCommissionProfit"_s) {
    setObjectName(u"FormCommissionProfitEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 毛利区间"_s);
    // Kept in a member because FocusFirst puts the cursor here.
    m_fromProfit = MakeDB<TDBEdit>(u"DBEditFromProfit"_s, u"FromProfit"_s);
    AddField(
        grid, u"起始毛利"_s, m_fromProfit,
        u"对于每张零售单据，如果整单毛利大于或等于这里设定的起始毛利，则按照下面设定的提成比例计算提成。"_s,
        true);
    AddBand(grid, u" 提成信息"_s);
    AddField(grid, u"提成比例"_s, MakeDB<TDBEdit>(u"DBEditCommissionRate"_s, u"CommissionRate"_s), QString(),
             true);
    SetCloseAfterSave(true);
    resize(560, 320);
}

void TFormCommissionProfitEdit::FocusFirst() {
    m_fromProfit->setFocus();
}
