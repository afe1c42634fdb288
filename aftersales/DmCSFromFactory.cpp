/*
 * Specialises the shared factory bill for goods coming back from the manufacturer. It adds the
 * replacement code and the factory's fee to each line, limits the orders on offer, and routes
 * loading, saving, approval and notes to the matching server calls.
 */
#include "aftersales/DmCSFromFactory.h"

#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmCSFromFactory::TDmCSFromFactory(QObject* Owner)
    : TDmCSFactoryBill(
          Owner, u"CdsCSFromFactory"_s, u"CdsCSFromFactoryDtl"_s, u"AdsCSFromFactoryDtl"_s, {},
          {{u"NewUniqueCode", u"新唯一码", ftWideString, 30},
           {u"FactoryFee", u"厂家收费", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"}}) {}

// The factory is read from the head at each call, so a filter built earlier no longer fits once
// the factory changes. Both conditions are put in by one arg call, which keeps a percent sign in
// the first value from being taken as a placeholder for the second.
QString TDmCSFromFactory::OrderFilter() const {
    return u"%1 and %2 and (Progress = '待返回')"_s.arg(
        FilterEquals(u"NodeId"_s, BillNodeId()),
        FilterEquals(u"FactoryId"_s, CdsHead()->FieldByName(u"FactoryId"_s)->AsString()));
}

void TDmCSFromFactory::NewLine() {
    CdsLines()->FieldByName(u"NewUniqueCode"_s)->setAsString(QString());
}

QVariant TDmCSFromFactory::FetchBill(const QString& SerialNo) {
    return Erp()->GetCSFromFactory(LoginId(), SerialNo);
}

QString TDmCSFromFactory::SendDelta(const QVariant& Delta) {
    return Erp()->SetCSFromFactory(LoginId(), Delta);
}

void TDmCSFromFactory::SendApprove(const QString& SerialNo) {
    Erp()->ApproveCSFromFactory(LoginId(), SerialNo);
}

void TDmCSFromFactory::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveCSFromFactory(LoginId(), SerialNo);
}

void TDmCSFromFactory::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateCSFromFactoryNote(LoginId(), SerialNo, Note);
}
