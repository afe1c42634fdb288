#pragma once

// What the till tests share: the stock fixture (the demo company's administrator at the head
// office, a phone with codes and a part without, purchases received into the main depot), a
// demo member with bonus money of his own, and the stand-in payment provider's notice.

#include "tests/erp/workspace/StockFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/retail/DmRetail.h"
#include "platform/base/Currency.h"
#include "platform/data/Bcd.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace kvo::test {

class TTillTest : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        TClientDataSet members;
        members.setData(UnpackVariant(Global->RIOErpWeb()->GetMemberOverView(
                                          Global->LoginId(), u"(State = '启用')"_s, QString()))
                            .toByteArray());
        ASSERT_FALSE(members.IsEmpty());
        MemberId = Text(&members, u"MemberId"_s);
        MemberMobile = Text(&members, u"Mobile"_s);
        // Bonus and savings of his own, as an adjustment bill would have given them.
        for (const char* table : {"MemberBonuse", "MemberFunds"})
            (*Server)->db().exec(
                u"INSERT INTO %1 (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, %2) "
                "VALUES ('10000', ?, '奖励金调整单', 'TEST-1', '2026-01-01 00:00:00.000', ?, 5000000)"_s.arg(
                    QString::fromLatin1(table), QString::fromLatin1(table).mid(6)),
                {MemberId, dc::RootNodeId});
    }
    void TearDown() override {
        Dm.reset();
        TStockTest::TearDown();
    }

    // A new till bill of the type, nothing on it yet.
    TDmRetail& NewBill(const QString& billType = u"零售出库单"_s) {
        Dm = std::make_unique<TDmRetail>(Global.get());
        Dm->Open(billType, QString());
        Dm->CdsRetail()->Append();
        return *Dm;
    }
    void AddLine(const QString& product, const QString& code, const QString& price, int quantity = 1) {
        TClientDataSet* lines = Dm->CdsRetailDtl();
        lines->Append();
        Set(lines, u"DepotId"_s, MainDepotId);
        Set(lines, u"DepotName"_s, u"总仓"_s);
        Set(lines, u"ProductCode"_s, product);
        Set(lines, u"UniqueCode"_s, code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        Set(lines, u"Price"_s, price);
        lines->Post();
    }
    void AddPay(const QString& payType, const QString& amount) {
        TClientDataSet* pay = Dm->CdsRetailPay();
        pay->Append();
        Set(pay, u"PayType"_s, payType);
        Set(pay, u"PayTotal"_s, amount);
        pay->Post();
    }
    void SetHead(const QString& field, const QString& value) {
        TClientDataSet* head = Dm->CdsRetail();
        if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
        Set(head, field, value);
    }
    void SetMember() {
        SetHead(u"MemberId"_s, MemberId);
        SetHead(u"Mobile"_s, MemberMobile);
    }
    // pay type → amount, as the bill holds them now.
    QMap<QString, QString> Pays() const {
        QMap<QString, QString> out;
        TClientDataSet* pay = Dm->CdsRetailPay();
        for (pay->First(); !pay->Eof(); pay->Next())
            out.insert(Text(pay, u"PayType"_s), Text(pay, u"PayTotal"_s));
        return out;
    }
    // The member's figures as the server keeps them.
    Currency MemberFigure(const QString& column) {
        return Currency::fromRaw(
            (*Server)
                ->db()
                .scalar(u"SELECT %1 FROM MemberTotal WHERE MemberId = ?"_s.arg(column), {MemberId})
                .toLongLong());
    }
    // The payment provider's notice about the bill's open collection ("paid" or "closed").
    void ProviderNotice(const QString& serial, const QString& result = u"paid"_s) {
        httplib::Client http("127.0.0.1", (*Server)->port());
        const std::string body = QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode},
                                                           {u"SerialNo"_s, serial},
                                                           {u"Result"_s, result}})
                                     .toJson()
                                     .toStdString();
        const auto r = http.Post("/admin/pay-o2o",
                                 {{"Authorization", "Bearer " + (*Server)->adminToken().toStdString()}}, body,
                                 "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // The codes in stock passing the filter, as "code:remaining", sorted.
    QStringList InStock(const QString& filter) {
        TClientDataSet cds;
        cds.setData(UnpackVariant(Global->RIOErpWeb()->GetInStock(Global->LoginId(),
                                                                  filter + u" and (InRemainQuantity > 0)"_s,
                                                                  QString()))
                        .toByteArray());
        QStringList codes;
        for (cds.First(); !cds.Eof(); cds.Next())
            codes << Text(&cds, u"UniqueCode"_s) + u':' + Text(&cds, u"InRemainQuantity"_s);
        codes.sort();
        return codes;
    }
    int Collections(const QString& serial) {
        return (*Server)
            ->db()
            .scalar(u"SELECT COUNT(*) FROM PayO2OIndent WHERE SerialNo = ?"_s, {serial})
            .toInt();
    }

    std::unique_ptr<TDmRetail> Dm;
    QString MemberId, MemberMobile;
};

// A money field as the grid shows it, without grouping.
inline QString MoneyText(TField* f) {
    return f->AsBCD().toCurrency().toString(2);
}

} // namespace kvo::test
