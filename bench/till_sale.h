#pragma once

// What the benches of the till share: the company a till sells in (a phone with codes, a member
// with savings, a vendor the codes come from), codes received on the server, and a sale packed as
// the till sends it (twenty IMEIs, cash and the member's savings).

#include "server_fixture.h"

#include <QUuid>

#include <memory>

namespace kvo::bench {

inline const QString MainDepot = u"{A1000000-0000-4000-8000-000000000001}"_s;
// Lines of a sale.
inline constexpr int SaleLines = 20;

inline void SetText(TClientDataSet& Data, const char16_t* Field, const QString& Value) {
    Data.FieldByName(QString::fromUtf16(Field))->setAsString(Value);
}

inline TClientDataSet* Nested(TClientDataSet& Data, const char16_t* Field) {
    return static_cast<TDataSetField*>(Data.FieldByName(QString::fromUtf16(Field)))->NestedDataSet();
}

struct TTillCompany {
    QString phone, member, vendor;
};

// A phone sold by its codes, a member with savings enough for every sale (as a deposit would
// have made them) and a rebate on sales, and a new vendor.
inline TTillCompany PrepareTillCompany(TSignedInServer& Server) {
    namespace dc = kvo::server::demo_company;
    TSignedInServer& s = Server;
    const auto first = [](const QVariant& packed, const QString& field) {
        return Open(packed)->FieldByName(field)->AsString();
    };
    TTillCompany c;
    c.phone = first(
        s.erp->GetProduct(s.loginId, u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s, {}),
        u"ProductId"_s);
    c.member = first(s.erp->GetMemberOverView(s.loginId, u"(State = '启用')"_s, QString()), u"MemberId"_s);
    auto book = Open(s.erp->GetAddressBook(s.loginId, u"上游供货商"_s, u"1 = 0"_s, QString()));
    c.vendor = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    book->Append();
    SetText(*book, u"AddressBookId", c.vendor);
    SetText(*book, u"AddressBookName", u"压测供货商"_s);
    SetText(*book, u"State", u"启用"_s);
    book->Post();
    s.erp->SetAddressBook(s.loginId, u"上游供货商"_s, PackVariant(book->Delta()));
    s.erp->SetProfitRebate(s.loginId, Currency::fromString(u"0.01").value(), Currency());
    s.server->db().exec(
        u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, "
        "Funds) VALUES (?, ?, '会员缴费单', 'BENCH-1', '2026-01-01 00:00:00.000', ?, ?)"_s,
        {dc::CompanyCode, c.member, dc::RootNodeId, qlonglong(100000000) * 10000});
    return c;
}

// The codes received into the main depot in one purchase bill, saved and approved.
inline void ReceiveCodes(IKvoErpWeb& Erp, const QString& LoginId, const TTillCompany& Company,
                         const QStringList& Codes) {
    namespace dc = kvo::server::demo_company;
    auto cds = Open(Erp.GetInout(LoginId, QString()));
    cds->Append();
    SetText(*cds, u"BillType", u"采购入库单"_s);
    SetText(*cds, u"NodeId", dc::RootNodeId);
    SetText(*cds, u"DepotId", MainDepot);
    SetText(*cds, u"PartnerId", Company.vendor);
    SetText(*cds, u"Handler", dc::Admin);
    SetText(*cds, u"State", u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* lines = Nested(*cds, u"AdsInOutDtl");
    for (const QString& code : Codes) {
        lines->Append();
        SetText(*lines, u"ProductId", Company.phone);
        SetText(*lines, u"UniqueCode", code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
        SetText(*lines, u"Price", u"1000"_s);
        lines->Post();
    }
    cds->Post();
    Erp.ApproveInout(LoginId, Erp.SetInout(LoginId, PackVariant(cds->Delta())));
}

// The sale as the till sends it: head with member, a line a code, cash and savings.
inline std::unique_ptr<TClientDataSet> NewSale(IKvoErpWeb& Erp, const QString& LoginId,
                                               const TTillCompany& Company, const QStringList& Codes) {
    namespace dc = kvo::server::demo_company;
    auto cds = Open(Erp.GetRetail(LoginId, QString()));
    cds->Append();
    SetText(*cds, u"BillType", u"零售出库单"_s);
    SetText(*cds, u"NodeId", dc::RootNodeId);
    SetText(*cds, u"Handler", dc::Admin);
    SetText(*cds, u"State", u"未审核"_s);
    SetText(*cds, u"Debt", u"0"_s);
    SetText(*cds, u"MemberId", Company.member);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* lines = Nested(*cds, u"AdsRetailDtl");
    for (const QString& code : Codes) {
        lines->Append();
        SetText(*lines, u"ProductId", Company.phone);
        SetText(*lines, u"DepotId", MainDepot);
        SetText(*lines, u"UniqueCode", code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
        SetText(*lines, u"Price", u"1999.5"_s);
        lines->Post();
    }
    TClientDataSet* pay = Nested(*cds, u"AdsRetailPay");
    for (const auto& [type, amount] : {std::pair{u"现金"_s, u"30000"_s}, {u"会员储蓄金"_s, u"9990"_s}}) {
        pay->Append();
        SetText(*pay, u"PayType", type);
        SetText(*pay, u"PayTotal", amount);
        pay->Post();
    }
    cds->Post();
    return cds;
}

} // namespace kvo::bench
