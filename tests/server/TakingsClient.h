#pragma once

// Takings for the tests of the daily takings and their arrival (of the server and of the
// dialogs): approved value-added service sales (no stock needed) paid as the test says, and daily
// takings and arrival bills written as any SOAP caller could.

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"

#include <QDate>
#include <QDateTime>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::test::takings {

inline std::unique_ptr<TClientDataSet> Open(const QVariant& packed) {
    auto cds = std::make_unique<TClientDataSet>();
    cds->setData(UnpackVariant(packed).toByteArray());
    return cds;
}
inline TClientDataSet* Lines(TClientDataSet& bill, const QString& field) {
    return static_cast<TDataSetField*>(bill.FieldByName(field))->NestedDataSet();
}
inline void Set(TClientDataSet& cds, const QString& field, const QString& value) {
    cds.FieldByName(field)->setAsString(value);
}

struct PayLine {
    QString type, amount;
};

// A service sale ("增值服务销售单") or return ("增值服务退货单") of the shop today, one service at
// the sum of the pay lines, saved and approved; its number.
inline QString ServiceSale(IKvoErpWeb& Erp, const QString& LoginId, const QString& billType,
                           const QString& nodeId, const std::vector<PayLine>& pays,
                           const QString& memberId = QString(), const QDate& day = QDate::currentDate()) {
    auto services = Open(Erp.GetVirtualProduct(LoginId, u"(State = '启用')"_s, QString()));
    auto cds = Open(Erp.GetVirtualSales(LoginId, QString()));
    cds->Append();
    Set(*cds, u"BillType"_s, billType);
    Set(*cds, u"NodeId"_s, nodeId);
    Set(*cds, u"Handler"_s, u"admin"_s);
    Set(*cds, u"State"_s, u"未审核"_s);
    if (!memberId.isEmpty()) Set(*cds, u"MemberId"_s, memberId);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
    Currency total;
    for (const PayLine& p : pays)
        total += *Currency::fromString(QStringView(p.amount));
    TClientDataSet* dtl = Lines(*cds, u"AdsVirtualSalesDtl"_s);
    dtl->Append();
    Set(*dtl, u"ProductId"_s, services->FieldByName(u"ProductId"_s)->AsString());
    dtl->FieldByName(u"Quantity"_s)->setAsInteger(1);
    Set(*dtl, u"Price"_s, total.toString(2));
    dtl->Post();
    TClientDataSet* pay = Lines(*cds, u"AdsVirtualSalesPay"_s);
    for (const PayLine& p : pays) {
        pay->Append();
        Set(*pay, u"PayType"_s, p.type);
        Set(*pay, u"PayTotal"_s, p.amount);
        pay->Post();
    }
    cds->Post();
    const QString serial = Erp.SetVirtualSales(LoginId, PackVariant(cds->Delta()));
    Erp.ApproveVirtualSales(LoginId, serial);
    return serial;
}

struct DayEndLine {
    QString incBillType, payType, total;
};

// A daily takings bill of the shop for a day (today unless given) as any caller could send it;
// its number.
inline QString SaveDayEnd(IKvoErpWeb& Erp, const QString& LoginId, const QString& nodeId,
                          const std::vector<DayEndLine>& lines, const QDate& day = QDate::currentDate()) {
    auto cds = Open(Erp.GetIncomeDayEnd(LoginId, QString()));
    cds->Append();
    Set(*cds, u"BillType"_s, u"营业款日结单"_s);
    Set(*cds, u"NodeId"_s, nodeId);
    Set(*cds, u"Handler"_s, u"admin"_s);
    Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
    TClientDataSet* dtl = Lines(*cds, u"AdsIncomeDayEndDtl"_s);
    for (const DayEndLine& l : lines) {
        dtl->Append();
        Set(*dtl, u"IncBillType"_s, l.incBillType);
        Set(*dtl, u"PayType"_s, l.payType);
        Set(*dtl, u"Total"_s, l.total);
        dtl->Post();
    }
    cds->Post();
    return Erp.SetIncomeDayEnd(LoginId, PackVariant(cds->Delta()));
}

struct ArriveLine {
    QString incSerialNo, payType, decTotal;
};

// A takings arrival bill of the head office into the account; its number.
inline QString SaveArrive(IKvoErpWeb& Erp, const QString& LoginId, const QString& bankId,
                          const std::vector<ArriveLine>& lines,
                          const QString& nodeId = server::demo_company::RootNodeId) {
    auto cds = Open(Erp.GetIncomeArrive(LoginId, QString()));
    cds->Append();
    Set(*cds, u"BillType"_s, u"营业款入账单"_s);
    Set(*cds, u"NodeId"_s, nodeId);
    Set(*cds, u"BankId"_s, bankId);
    Set(*cds, u"Handler"_s, u"admin"_s);
    Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = Lines(*cds, u"AdsIncomeArriveDtl"_s);
    for (const ArriveLine& l : lines) {
        dtl->Append();
        Set(*dtl, u"IncSerialNo"_s, l.incSerialNo);
        Set(*dtl, u"PayType"_s, l.payType);
        Set(*dtl, u"DecTotal"_s, l.decTotal);
        // A client's stale copy of what is left: the server keeps its own.
        Set(*dtl, u"IncRemainTotal"_s, u"99999"_s);
        dtl->Post();
    }
    cds->Post();
    return Erp.SetIncomeArrive(LoginId, PackVariant(cds->Delta()));
}

} // namespace kvo::test::takings
