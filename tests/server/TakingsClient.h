#pragma once

// Takings for the tests of the daily takings and their arrival: approved value-added service
// sales (no stock needed) paid as the test says, and daily takings and arrival bills written as
// any SOAP caller could.

#include "tests/server/BillClient.h"

#include <vector>

namespace kvo::test {

struct PayLine {
    QString type, amount;
};

// A service sale ("增值服务销售单") or return ("增值服务退货单") of the shop today, one service at
// the sum of the pay lines, saved and approved; its number.
inline QString ServiceSale(BillClient& b, const QString& billType, const QString& nodeId,
                           const std::vector<PayLine>& pays, const QString& memberId = QString()) {
    auto services = openPacket(b.c.erp.GetVirtualProduct(b.id, u"(State = '启用')"_s, QString()));
    auto cds = openPacket(b.c.erp.GetVirtualSales(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    if (!memberId.isEmpty()) BillClient::Set(*cds, u"MemberId"_s, memberId);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    Currency total;
    for (const PayLine& p : pays)
        total += *Currency::fromString(QStringView(p.amount));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsVirtualSalesDtl"_s);
    dtl->Append();
    BillClient::Set(*dtl, u"ProductId"_s, services->FieldByName(u"ProductId"_s)->AsString());
    dtl->FieldByName(u"Quantity"_s)->setAsInteger(1);
    BillClient::Set(*dtl, u"Price"_s, total.toString(2));
    dtl->Post();
    TClientDataSet* pay = BillClient::Lines(*cds, u"AdsVirtualSalesPay"_s);
    for (const PayLine& p : pays) {
        pay->Append();
        BillClient::Set(*pay, u"PayType"_s, p.type);
        BillClient::Set(*pay, u"PayTotal"_s, p.amount);
        pay->Post();
    }
    cds->Post();
    const QString serial = b.c.erp.SetVirtualSales(b.id, PackVariant(cds->Delta()));
    b.c.erp.ApproveVirtualSales(b.id, serial);
    return serial;
}

struct DayEndLine {
    QString incBillType, payType, total;
};

// A daily takings bill of the shop for today as any caller could send it; its number.
inline QString SaveDayEnd(BillClient& b, const QString& nodeId, const std::vector<DayEndLine>& lines) {
    auto cds = openPacket(b.c.erp.GetIncomeDayEnd(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"营业款日结单"_s);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsIncomeDayEndDtl"_s);
    for (const DayEndLine& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"IncBillType"_s, l.incBillType);
        BillClient::Set(*dtl, u"PayType"_s, l.payType);
        BillClient::Set(*dtl, u"Total"_s, l.total);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetIncomeDayEnd(b.id, PackVariant(cds->Delta()));
}

struct ArriveLine {
    QString incSerialNo, payType, decTotal;
};

// A takings arrival bill of the head office into the account; its number.
inline QString SaveArrive(BillClient& b, const QString& bankId, const std::vector<ArriveLine>& lines,
                          const QString& nodeId = server::demo_company::RootNodeId) {
    auto cds = openPacket(b.c.erp.GetIncomeArrive(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"营业款入账单"_s);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"BankId"_s, bankId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsIncomeArriveDtl"_s);
    for (const ArriveLine& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"IncSerialNo"_s, l.incSerialNo);
        BillClient::Set(*dtl, u"PayType"_s, l.payType);
        BillClient::Set(*dtl, u"DecTotal"_s, l.decTotal);
        // A client's stale copy of what is left: the server keeps its own.
        BillClient::Set(*dtl, u"IncRemainTotal"_s, u"99999"_s);
        dtl->Post();
    }
    cds->Post();
    return b.c.erp.SetIncomeArrive(b.id, PackVariant(cds->Delta()));
}

} // namespace kvo::test
