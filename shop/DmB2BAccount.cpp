/*
 * Carries the wholesale accounts from load to save. Open fills the one data set, NewRecord and
 * BeforePost prepare and check a row, and SendDelta hands the packed changes to the web service.
 * Saved then reads the codes out of the data set's delta, so it needs that delta still in place
 * when it runs. It is the only place that fills m_savedCodes, which SavedCode answers from.
 */
#include "shop/DmB2BAccount.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

// PartnerId is the key, which ties a row to its customer. The customer's name, code and contact
// are there for display and are marked fsNotSent.
TDmB2BAccount::TDmB2BAccount(QObject* Owner)
    : TDataModule(Owner),
      m_cdsB2BAccount(
          DeclareDataSet(this, u"CdsB2BAccount"_s,
                         {
                             {u"PartnerName", u"下游批发商名称", ftWideString, 60, fsNotSent},
                             {u"PartnerCode", u"下游批发商编码", ftWideString, 30, fsNotSent},
                             {u"LinkMan", u"联系人", ftWideString, 30, fsNotSent},
                             {u"B2BMobile", u"手机号码", ftWideString, 30, fsRequired},
                             // Never answered by the server: in the change set only when set or reset.
                             {u"B2BPassword", u"验证码", ftWideString, 60, fsNotInWhere},
                             {u"PartnerId", u"", ftGuid, 38, fsKey | fsHidden},
                             {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                             {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                         })) {
    setObjectName(u"DmB2BAccount"_s);
    SetMainDataSet(m_cdsB2BAccount, {.ModuleName = u"批发商城账号"_s});
}

// Reload runs this too, so a reload also puts the cursor back on the first row.
void TDmB2BAccount::Open() {
    LoadMainPacket(Global().RIOErpWeb()->GetB2BAccount(Global().LoginId(), QString()));
    m_cdsB2BAccount->First();
}

// bounded(9000) gives 0 to 8999, so the sum runs from 1000 to 9999: no leading zero, and long
// enough for the length check in BeforePost.
QString TDmB2BAccount::NewLoginCode() {
    return QString::number(1000 + QRandomGenerator::system()->bounded(9000));
}

// Scans the loaded rows and compares the mobile as exact text, so the caller trims it first. The
// row being edited is told apart only by its PartnerId, compared without case, so that must be
// filled in before the call.
std::optional<QString> TDmB2BAccount::IsB2BMobileUsed(const QString& B2BMobile, const QString& PartnerId) {
    // A clone of the rows with unsaved changes; the page's cursor, filter and order stay.
    TClientDataSet rows;
    rows.CloneCursor(m_cdsB2BAccount, true);
    TField* mobile = rows.FieldByName(u"B2BMobile"_s);
    TField* id = rows.FieldByName(u"PartnerId"_s);
    for (rows.First(); !rows.Eof(); rows.Next())
        if (mobile->AsString() == B2BMobile && id->AsString().compare(PartnerId, Qt::CaseInsensitive) != 0)
            return rows.FieldByName(u"PartnerName"_s)->AsString();
    return std::nullopt;
}

void TDmB2BAccount::NewRecord() {
    TDataModule::NewRecord();
    // A new row must have a code to pass BeforePost, so it starts with a generated one that the
    // user may overwrite.
    m_cdsB2BAccount->FieldByName(u"B2BPassword"_s)->setAsString(NewLoginCode());
}

void TDmB2BAccount::BeforePost() {
    NormalizeRow();
    CheckRequired();
    TClientDataSet* cds = m_cdsB2BAccount;
    // An imported row names its customer by code only.
    if (cds->FieldByName(u"PartnerId"_s)->AsString().isEmpty()) {
        const QString code = cds->FieldByName(u"PartnerCode"_s)->AsString();
        TClientDataSet* customers = Global().DmCustom()->CdsAddressBook();
        // Lookup gives an invalid or null value when no customer has this code; the row is then
        // refused before any customer field is written.
        const QVariant id = customers->Lookup(u"AddressBookCode"_s, code, u"AddressBookId"_s);
        if (!id.isValid() || id.isNull()) throw EKvoError(u"下游批发商编码不存在: "_s + code);
        cds->FieldByName(u"PartnerId"_s)->setAsString(id.toString());
        cds->FieldByName(u"PartnerName"_s)
            ->setAsString(customers->Lookup(u"AddressBookCode"_s, code, u"AddressBookName"_s).toString());
        cds->FieldByName(u"LinkMan"_s)
            ->setAsString(customers->Lookup(u"AddressBookCode"_s, code, u"LinkMan"_s).toString());
    }
    TField* mobile = cds->FieldByName(u"B2BMobile"_s);
    // The trimmed text is written back, so the format check, the duplicate search and the stored
    // value all use the same number.
    mobile->setAsString(mobile->AsString().trimmed());
    if (!IsMobile(mobile->AsString())) {
        cds->FocusControl(mobile);
        throw EKvoError(u"手机号码不正确: "_s + mobile->AsString());
    }
    // Comes after the PartnerId lookup above: with an empty id an imported row would match itself
    // and be refused as a duplicate.
    if (const auto other =
            IsB2BMobileUsed(mobile->AsString(), cds->FieldByName(u"PartnerId"_s)->AsString())) {
        cds->FocusControl(mobile);
        throw EKvoError(u"手机号码不能重复，已存在相同的记录: "_s + *other);
    }
    TField* code = cds->FieldByName(u"B2BPassword"_s);
    code->setAsString(code->AsString().trimmed());
    // A saved account keeps its code unless a new one is given.
    const bool needed = IsNewRow() || !code->AsString().isEmpty();
    // Only a new row can fail here. A saved row with a blank code has needed false and skips both
    // checks, while a code of "123" is refused below for new and saved rows alike.
    if (needed && code->AsString().isEmpty()) {
        cds->FocusControl(code);
        throw EKvoError(u"验证码 不能空白"_s);
    }
    if (needed && code->AsString().size() < 4) {
        cds->FocusControl(code);
        throw EKvoError(u"验证码至少需要4位"_s);
    }
}

QString TDmB2BAccount::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetB2BAccount(Global().LoginId(), PackedDelta);
    return QString();
}

void TDmB2BAccount::Saved(const QString&) {
    // The codes just sent stay known for the SMS of this session only.
    auto delta = m_cdsB2BAccount->DeltaDataSet();
    TField* id = delta->FindField(u"PartnerId"_s);
    TField* code = delta->FindField(u"B2BPassword"_s);
    if (!id || !code) return;
    // A changed row comes as its original (with the id) followed by the changes.
    QString partner;
    // The id is carried over from row to row: an original with id "A1" and no code, then its
    // changes with a null id and code "4821", store "4821" under "a1". Lower case matches the key
    // SavedCode looks up, and a later code for the same customer replaces the earlier one.
    for (delta->First(); !delta->Eof(); delta->Next()) {
        if (!id->IsNull()) partner = id->AsString();
        if (!code->IsNull() && !code->AsString().isEmpty())
            m_savedCodes.insert(partner.toLower(), code->AsString());
    }
}
