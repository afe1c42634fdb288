/*
 * Collects the recipients of a mass text from the address book picker, opened for the
 * AddressBookCustom kind. AddRecipients passes the ids already listed as the Hide list, and
 * PartnerSelected checks each picked row before it joins through AppendRecipient. The address
 * book's AddressBookId and AddressBookName become PartnerId and PartnerName in the list.
 */
#include "erp/workspace/FormBatchSmsPartner.h"

#include "core/Global.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;

TFormBatchSmsPartner::TFormBatchSmsPartner(QWidget* Parent, TDmGlobal& Global)
    : TFormBatchSmsBase(Parent, Global,
                        {.Caption = u"批发短信群发"_s,
                         .DataSetName = u"CdsPartner"_s,
                         .NoRecipient = u"请选择下游批发商"_s},
                        {{u"PartnerId", u"", ftGuid, 38, fsHidden | fsKey},
                         {u"PartnerName", u"下游批发商", ftWideString, 60},
                         {u"Mobile", u"手机号码", ftWideString, 30}}) {
    setObjectName(u"FormBatchSmsPartner"_s);
}

void TFormBatchSmsPartner::AddRecipients() {
    QStringList listed;
    {
        TQuietScope quiet(CdsRecipient(), qsKeepPosition);
        for (CdsRecipient()->First(); !CdsRecipient()->Eof(); CdsRecipient()->Next())
            listed << CdsRecipient()->FieldByName(u"PartnerId"_s)->AsString();
    }
    TFormSelectAddressBook::Choose(this, AddressBookCustom,
                                   [this](TClientDataSet* Row) { PartnerSelected(Row); },
                                   {.OnlyOnce = false, .Hide = listed});
}

void TFormBatchSmsPartner::PartnerSelected(TClientDataSet* Row) {
    const QString name = Row->FieldByName(u"AddressBookName"_s)->AsString();
    // Trimmed first, so that a number of blanks counts as empty and the checks see the same text
    // that is stored.
    const QString mobile = Row->FieldByName(u"Mobile"_s)->AsString().trimmed();
    // Both refusals throw before AppendRecipient, so a refused row leaves the list as it was.
    if (mobile.isEmpty()) throw EKvoError(u"不能选择手机号码空白的下游批发商："_s + name);
    // A number that is no mobile would fail the whole mass message later.
    if (!IsMobile(mobile))
        throw EKvoError(u"下游批发商的手机号码不正确："_s + name + u"（"_s + mobile + u"）"_s);
    // Told by name, whereas the Hide list above works on ids.
    if (CdsRecipient()->Locate(u"PartnerName"_s, name, {})) return;
    AppendRecipient({{u"Mobile"_s, mobile},
                     {u"PartnerName"_s, name},
                     {u"PartnerId"_s, Row->FieldByName(u"AddressBookId"_s)->AsString()}});
}
