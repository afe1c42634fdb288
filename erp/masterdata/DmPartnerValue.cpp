/*
 * Finds the customer's id by the name in the row and writes it as the key; without a PartnerName
 * field, the key stays.
 */
#include "erp/masterdata/DmPartnerValue.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

void TDmPartnerValue::ResolveKey() {
    TClientDataSet* cds = MainDataSet();
    if (TField* name = cds->FindField(u"PartnerName"_s))
        cds->FieldByName(u"PartnerId"_s)
            ->setAsString(Global().DmCustom()->GetAddressBookId(name->AsString()));
}
