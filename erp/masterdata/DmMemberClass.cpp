/*
 * Keeps the member classes in one data set: Open loads them all, and each save runs BeforeSend
 * before SendDelta passes the packed changes to the server. BeforeSend makes two passes in order
 * of starting amount, a forward one that only checks and a backward one that only writes. A
 * refused band therefore leaves the upper bounds untouched.
 */
#include "erp/masterdata/DmMemberClass.h"

#include "core/DmGlobal.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Currency LastClassEnd = Currency::fromInt(99999999);
constexpr Currency MinClassGap = Currency::fromInt(100);
constexpr Currency Cent = Currency::fromRaw(Currency::Scale / 100);

} // namespace

TDmMemberClass::TDmMemberClass(QObject* Owner)
    : TDataModule(Owner),
      m_cdsMemberClass(DeclareDataSet(
          this, u"CdsMemberClass"_s,
          {
              {u"MemberClassName", u"级别名称", ftWideString, 30, fsKey | fsRequired},
              {u"FromSalesTotal", u"起始消费金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
              {u"ToSalesTotal", u"终止消费金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
              {u"Note", u"备注", ftWideString, 300},
              {u"ModifyUser", u"修改人", ftWideString, 30, fsHidden},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
          })) {
    setObjectName(u"DmMemberClass"_s);
    SetMainDataSet(m_cdsMemberClass, {.ModuleName = u"会员级别"_s, .MaxDecimal = 100000000});
}

void TDmMemberClass::Open() {
    LoadMainPacket(Global().RIOErpWeb()->GetMemberClass(Global().LoginId()));
}

bool TDmMemberClass::IsNameExists(const QString& MemberClassName) {
    return Exists(u"MemberClassName"_s, MemberClassName);
}

// Starts of 0, 1000 and 5000 get the upper bounds 999.99, 4999.99 and 99999999.00. With no class
// left there is nothing to check, so deleting the last one can be saved.
void TDmMemberClass::BeforeSend() {
    TClientDataSet* cds = m_cdsMemberClass;
    if (cds->IsEmpty()) return;
    TField* from = cds->FieldByName(u"FromSalesTotal"_s);
    TField* to = cds->FieldByName(u"ToSalesTotal"_s);
    const TQuietScope quiet(cds, qsKeepPosition);
    // The bands in order of their starts, as the list shows them too.
    if (cds->IndexFieldNames().compare(u"FromSalesTotal"_s, Qt::CaseInsensitive) != 0)
        cds->setIndexFieldNames(u"FromSalesTotal"_s);
    cds->First();
    if (from->AsCurrency() > Currency()) throw EKvoError(u"第一个级别的起始消费金额必须为0"_s);
    Currency previous = from->AsCurrency();
    for (cds->Next(); !cds->Eof(); cds->Next()) {
        const Currency start = from->AsCurrency();
        // Two equal starts have a gap of 0 and are refused here too; a gap of exactly 100 passes.
        if (start - previous < MinClassGap) throw EKvoError(u"级别之间的起始消费金额差距必须大于100"_s);
        previous = start;
    }
    // Every upper bound is written again, so the bounds always travel with a save.
    cds->Last();
    cds->Edit();
    to->setAsCurrency(LastClassEnd);
    cds->Post();
    // The backward walk carries the start of the row above it in nextStart. It edits ToSalesTotal
    // only, never the index field, so no Post can move a row during the walk.
    Currency nextStart = from->AsCurrency();
    for (cds->Prior(); !cds->Bof(); cds->Prior()) {
        cds->Edit();
        to->setAsCurrency(nextStart - Cent);
        cds->Post();
        nextStart = from->AsCurrency();
    }
}

QString TDmMemberClass::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetMemberClass(Global().LoginId(), PackedDelta);
    return QString();
}
