/*
 * Sets up a kept-value dialog on a TDmPartnerPayDays: the key's names above a PayDays field whose
 * hint works through an example. Loading runs the base first, then settles a new row so that the
 * dialog does not open on a pending insert.
 */
#include "erp/workspace/FormPartnerPayDaysEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmPartnerPayDays.h"
#include "platform/data/ClientDataSet.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormPartnerPayDaysEdit::TFormPartnerPayDaysEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"账期"_s, u"DsPartnerPayDays"_s, new TDmPartnerPayDays(nullptr)) {
    setObjectName(u"FormPartnerPayDaysEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(
        grid, u" 控制信息"_s, u"DBEditPayDays"_s, u"账期"_s,
        u"例如：账期为3天，在7月1日和7月3日有两张批发出库单，今天是7月5日，则7月1日的欠款超期2天，7月3日的欠款没有超期。"_s);
    resize(480, 320);
}

TDataModule* TFormPartnerPayDaysEdit::LoadKey(const QString& Id) {
    TDataModule* dm = TFormKeptValueEdit::LoadKey(Id);
    // The default of 7 days is shown as a posted, unsaved row.
    TClientDataSet* cds = dm->MainDataSet();
    // Only a row the base left in insert state is posted; a row in another state is handed on
    // unchanged.
    if (cds->State() == dsInsert) cds->Post();
    return dm;
}
