/*
 * Supplies the send-out side of the manufacturer bills: its data set names, its freight columns,
 * the filter for orders that may be added, and the server calls the shared base class makes when
 * it loads, saves, approves or annotates a bill.
 */
#include "aftersales/DmCSToFactory.h"

#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmCSToFactory::TDmCSToFactory(QObject* Owner)
    : TDmCSFactoryBill(Owner, u"CdsCSToFactory"_s, u"CdsCSToFactoryDtl"_s, u"AdsCSToFactoryDtl"_s,
                       {{u"FreightCompanyName", u"快递公司", ftWideString, 30},
                        {u"FreightSerialNo", u"快递单号", ftWideString, 30}},
                       {}) {}

// An order qualifies by the bill's own shop as well as by its progress.
QString TDmCSToFactory::OrderFilter() const {
    return u"%1 and (Progress = '待返厂')"_s.arg(FilterEquals(u"NodeId"_s, BillNodeId()));
}

// The server answers with one comma-separated text. Empty parts are dropped, so "A,,B" gives two
// names and an empty answer gives an empty list.
QStringList TDmCSToFactory::GetRecentFreightCompanyName() {
    return Erp()->GetRecentFreightCompanyName(LoginId(), BillType()).split(u',', Qt::SkipEmptyParts);
}

QVariant TDmCSToFactory::FetchBill(const QString& SerialNo) {
    return Erp()->GetCSToFactory(LoginId(), SerialNo);
}

QString TDmCSToFactory::SendDelta(const QVariant& Delta) {
    return Erp()->SetCSToFactory(LoginId(), Delta);
}

void TDmCSToFactory::SendApprove(const QString& SerialNo) {
    Erp()->ApproveCSToFactory(LoginId(), SerialNo);
}

void TDmCSToFactory::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveCSToFactory(LoginId(), SerialNo);
}

void TDmCSToFactory::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateCSToFactoryNote(LoginId(), SerialNo, Note);
}
