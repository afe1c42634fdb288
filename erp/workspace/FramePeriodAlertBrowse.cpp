/*
 * Declares the stock-age list for TFrameKeptValueBrowse, with HighPeriod as the value column of
 * the shared product layout. Only enabled products are loaded, and an import sheet needs both the
 * product code and the ceiling.
 */
#include "erp/workspace/FramePeriodAlertBrowse.h"

#include "erp/masterdata/DmPeriodAlert.h"

#include "erp/workspace/FormPeriodAlertEdit.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFramePeriodAlertBrowse::TFramePeriodAlertBrowse(QWidget* Owner)
    : TFrameKeptValueBrowse(Owner, ProductSpec(u"滞销库龄"_s, u"DsPeriodAlert"_s, u"HighPeriod"_s),
                            TKeyPicker::Product, new TDmPeriodAlert(nullptr), u"(Product.State = '启用')"_s,
                            {u"商品编码"_s, u"库龄上限"_s}) {}

TFormKeyedEdit* TFramePeriodAlertBrowse::CreateKeyedDialog() {
    return new TFormPeriodAlertEdit(this);
}
