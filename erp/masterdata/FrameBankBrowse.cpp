/*
 * Lists bank accounts from a TDmBank the page creates for itself. Open loads that module before
 * binding the page to it, and the import check asks the same module which names are taken, so it
 * depends on Open having run.
 */
#include "erp/masterdata/FrameBankBrowse.h"

#include "erp/masterdata/DmBank.h"
#include "erp/masterdata/FormBankEdit.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameBankBrowse::TFrameBankBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"银行账户"_s,
                               .SourceName = u"DsBank"_s,
                               .GroupFields = u"NodeName"_s,
                               .FixedGrouping = true,
                               .SortFields = u"NodeName Asc;BankName Asc"_s,
                               .ImportKeyFields = u"BankName"_s,
                               .KeyField = u"BankId"_s}),
      m_dmBank(new TDmBank(this)) {}

void TFrameBankBrowse::Open() {
    m_dmBank->Open(QString());
    OpenOn(m_dmBank);
}

TFormEditBase* TFrameBankBrowse::CreateEditDialog() {
    return new TFormBankEdit(this);
}

void TFrameBankBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"所属门店"_s, u"银行账户"_s});
    const int bank = Import->FindCol(u"银行账户"_s);
    // The key is the account name alone, although the shop column is required too: one name under
    // two shops in the same sheet counts as a repeat.
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(bank, row).trimmed(); },
        [&](const QString& key) {
            return m_dmBank->IsNameExists(key) ? u"银行账户不能重复，数据库中已存在相同的记录: "_s + key
                                               : QString();
        },
        [](int earlier, const QString& key) {
            return u"银行账户不能重复，与第"_s + QString::number(earlier) + u"行重复: "_s + key;
        });
}
