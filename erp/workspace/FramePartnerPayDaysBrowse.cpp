/*
 * Declares the payment terms list for TFrameKeptValueBrowse: one PayDays value per customer, keyed
 * by PartnerId but imported by PartnerName. The filter loads only customers whose state is
 * enabled, the import insists on the customer column alone, and adding or opening a row leads to
 * the dialog made here.
 */
#include "erp/workspace/FramePartnerPayDaysBrowse.h"

#include "erp/masterdata/DmPartnerPayDays.h"

#include "erp/workspace/FormPartnerPayDaysEdit.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFramePartnerPayDaysBrowse::TFramePartnerPayDaysBrowse(QWidget* Owner)
    : TFrameKeptValueBrowse(Owner,
                            {.Caption = u"账期"_s,
                             .SourceName = u"DsPartnerPayDays"_s,
                             .SortFields = u"PartnerName Asc"_s,
                             .Columns = {u"PartnerName"_s, u"PayDays"_s},
                             .ImportKeyFields = u"PartnerName"_s,
                             .ReloadAfterImport = true,
                             .KeyField = u"PartnerId"_s},
                            TKeyPicker::Customer, new TDmPartnerPayDays(nullptr),
                            u"(Partner.State = '启用')"_s, {u"往来单位"_s}) {}

TFormKeyedEdit* TFramePartnerPayDaysBrowse::CreateKeyedDialog() {
    return new TFormPartnerPayDaysEdit(this);
}
