/*
 * Lists the wholesale customers' accounts and adds new ones from picked address book rows or an
 * import sheet. A pick reaches PartnerSelected, which finds or appends the row in the module's
 * dataset and then opens the dialog on it. Open loads the module before attaching the page to it,
 * and the import check asks the same module which codes and mobiles are taken.
 */
#include "shop/FrameB2BAccountBrowse.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ComponentName.h"
#include "shop/DmB2BAccount.h"
#include "shop/FormB2BAccountEdit.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameB2BAccountBrowse::TFrameB2BAccountBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"批发商城账号"_s,
                               .SourceName = u"DsB2BAccount"_s,
                               .SortFields = u"PartnerName Asc"_s,
                               .Columns = {u"PartnerName"_s, u"PartnerCode"_s, u"LinkMan"_s, u"B2BMobile"_s},
                               .ImportKeyFields = u"PartnerCode"_s,
                               .ReloadAfterImport = true,
                               .KeyField = u"PartnerId"_s}),
      m_dmB2BAccount(new TDmB2BAccount(this)) {
    setObjectName(u"FrameB2BAccountBrowse"_s);
    AssignUniqueComponentName(this);
}

void TFrameB2BAccountBrowse::Open() {
    m_dmB2BAccount->Open();
    OpenOn(m_dmB2BAccount);
}

TFormEditBase* TFrameB2BAccountBrowse::CreateEditDialog() {
    return new TFormB2BAccountEdit(this);
}

void TFrameB2BAccountBrowse::ToolButtonNewClick() {
    // Has to come before the loop, which collects only the rows the dataset shows at that moment.
    LabelAllDataClick();
    QStringList hidden;
    {
        TClientDataSet* ds = DataSet();
        // The inner block ends this scope before the picker opens, so the changes PartnerSelected
        // makes fall outside it.
        TQuietScope quiet(ds, qsKeepPosition);
        for (ds->First(); !ds->Eof(); ds->Next())
            hidden << ds->FieldByName(u"PartnerId"_s)->AsString();
    }
    TFormSelectAddressBook::Choose(this, AddressBookCustom,
                                   [this](TClientDataSet* Row) { PartnerSelected(Row); },
                                   {.OnlyOnce = false, .Hide = hidden});
}

void TFrameB2BAccountBrowse::PartnerSelected(TClientDataSet* Row) {
    TClientDataSet* cds = m_dmB2BAccount->CdsB2BAccount();
    const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
    // The hidden list is built once, before the picker opens, and is not renewed between picks.
    // Should a customer come in again, Locate finds the existing row and no second account is
    // appended.
    if (cds->Locate(u"PartnerId"_s, id)) {
        cds->Edit();
    } else {
        cds->Append();
        cds->FieldByName(u"PartnerId"_s)->setAsString(id);
        cds->FieldByName(u"PartnerCode"_s)->setAsString(Row->FieldByName(u"AddressBookCode"_s)->AsString());
        cds->FieldByName(u"PartnerName"_s)->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
        cds->FieldByName(u"LinkMan"_s)->setAsString(Row->FieldByName(u"LinkMan"_s)->AsString());
    }
    // The row is not posted here: it goes to the dialog still being edited or inserted, with no
    // mobile filled in for a new account.
    ToolButtonOpenClick();
}

void TFrameB2BAccountBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"下游批发商编码"_s});
    const int code = Import->FindCol(u"下游批发商编码"_s);
    // The first function reads a row's key, the second answers an error text or an empty string
    // when the module does not hold the key, and the third words a repeat within the sheet. With
    // earlier 2 and key A01 its text ends in 与第2行重复: A01. Case is ignored, so A01 and a01 are the
    // same code.
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(code, row).trimmed(); },
        [&](const QString& key) {
            return m_dmB2BAccount->IsPartnerCodeExists(key)
                       ? u"下游批发商编码不能重复，已存在相同的记录: "_s + key
                       : QString();
        },
        [](int earlier, const QString& key) {
            return u"下游批发商编码不能重复，与第"_s + QString::number(earlier) + u"行重复: "_s + key;
        },
        Qt::CaseInsensitive);
    RequireColumns(Import, {u"手机号码"_s});
    const int mobile = Import->FindCol(u"手机号码"_s);
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(mobile, row).trimmed(); },
        [&](const QString& key) {
            return m_dmB2BAccount->IsB2BMobileExists(key) ? u"手机号码不能重复，已存在相同的记录: "_s + key
                                                          : QString();
        },
        [](int earlier, const QString& key) {
            return u"手机号码不能重复，与第"_s + QString::number(earlier) + u"行重复: "_s + key;
        });
    // Only the presence of the column is required; its cells are not looked at here.
    RequireColumns(Import, {u"验证码"_s});
}
