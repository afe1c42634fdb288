/*
 * Loads bank accounts for a filter, answers lookups by account name and sends edits back as one
 * packed delta. Lookups work on the rows already loaded, so Open has to run first. BeforePost
 * checks a row and completes its shop id before the change can reach SendDelta.
 */
#include "erp/masterdata/DmBank.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmBank::TDmBank(QObject* Owner)
    : TDataModule(Owner),
      m_cdsBank(DeclareDataSet(
          this, u"CdsBank"_s,
          {
              {u"NodeId", u"", ftGuid, 38, fsKey | fsHidden},
              {u"NodeName", u"所属门店", ftWideString, 60, fsRequired | fsNotSent},
              {u"BankId", u"", ftGuid, 38, fsKey | fsRequired | fsHidden},
              {u"BankName", u"银行账户", ftWideString, 30, fsRequired},
              {u"Note", u"备注", ftWideString, 300},
              {u"State", u"启用状态", ftWideString, 10, fsRequired},
              {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
          })) {
    setObjectName(u"DmBank"_s);
    SetMainDataSet(
        m_cdsBank,
        {.ModuleName = u"银行账户"_s, .Rights = TModuleRights::Administrators, .KeyField = u"BankId"_s});
}

void TDmBank::Open(const QString& Filter) {
    // Kept so that Reload repeats the same selection.
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetBank(Global().LoginId(), Filter));
}

// An account outside the filter of the last Open counts as a miss too, even if the server has it.
QString TDmBank::GetBankId(const QString& BankName) {
    if (auto id = FindText(u"BankName"_s, {BankName}, u"BankId"_s)) return *id;
    throw EKvoError(u"没有找到银行账户"_s);
}

bool TDmBank::IsNameExists(const QString& BankName) {
    return Exists(u"BankName"_s, BankName);
}

void TDmBank::BeforePost() {
    NormalizeRow();
    CheckRequired();
    CheckRanges();
    CheckState();
    // NodeId is not marked fsRequired, so a row carrying only NodeName passes CheckRequired and
    // gets its id here.
    FillNodeId(Global(), m_cdsBank);
}

QString TDmBank::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetBank(Global().LoginId(), PackedDelta);
    return QString();
}
