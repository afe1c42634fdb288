/*
 * Drives a work order through its life with the client's own data modules, so a test exercises the
 * same path as the pages. Each step works on a dataset that the module then saves and approves,
 * and the steps are tied together by the serial number SaveOrder returns. The usual order is
 * SaveOrder, Approve, NewFix, any AddPart calls, then the module's SetCSFix and ApproveCSFix. The
 * reading helpers query again on each call, so they show what was stored and not what a dataset
 * still holds.
 */
#pragma once

// What the after-sales tests share: the stock fixture (the demo company's administrator at the
// head office, a phone with codes and a part without, received into the main depot), work
// orders saved and moved on through the client's data modules, and the order's facts as the
// server keeps them.

#include "tests/erp/workspace/StockFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "aftersales/DmCSFix.h"
#include "aftersales/DmCSFromCustom.h"
#include "aftersales/DmCSToCustom.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmBill.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace kvo::test {

class TAfterSalesTest : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        RegisterAfterSalesPages();
    }

    // Tests name just the fields they change, as in {.code = ..., .seller = dealer}. Designated
    // initialisers must follow the declaration order, so keep it when adding a field.
    struct TOrder {
        QString code;
        QString mode = u"自修"_s;
        QString guarantee = u"保修"_s;
        QString seller;
    };
    // A new acceptance, filled and saved; its number.
    QString SaveOrder(const TOrder& o) {
        TDmCSFromCustom dm(Global.get());
        dm.Open(CSWorkOrder, QString());
        TClientDataSet* head = dm.CdsCSFromCustom();
        head->Append();
        Set(head, u"CustomName"_s, u"张三"_s);
        Set(head, u"CustomTel"_s, u"13912345678"_s);
        Set(head, u"ProductType"_s, u"手机"_s);
        Set(head, u"ProductBrand"_s, u"华为"_s);
        Set(head, u"ProductName"_s, u"Mate 60"_s);
        Set(head, u"UniqueCode"_s, o.code);
        Set(head, u"Guarantee"_s, o.guarantee);
        Set(head, u"ProcessMode"_s, o.mode);
        // Without a seller the field is left as Append made it, not overwritten with an empty
        // text.
        if (!o.seller.isEmpty()) Set(head, u"SellerId"_s, o.seller);
        return dm.SetCSFromCustom(false);
    }
    // Loads the order by its serial into a module of its own, so what gets approved is the saved
    // order.
    void Approve(const QString& serial) {
        TDmCSFromCustom dm(Global.get());
        dm.Open(CSWorkOrder, serial);
        dm.ApproveCSFromCustom();
    }
    // The order's row of the joint view.
    QString Fact(const QString& serial, const QString& field) {
        TDmBill bill(Global.get());
        bill.QueryCSBill(FilterEquals(u"SerialNo"_s, serial));
        if (bill.CdsCSBill()->IsEmpty()) return u"<none>"_s;
        return Text(bill.CdsCSBill(), field);
    }
    QString FactMoney(const QString& serial, const QString& field) {
        TDmBill bill(Global.get());
        bill.QueryCSBill(FilterEquals(u"SerialNo"_s, serial));
        if (bill.CdsCSBill()->IsEmpty()) return u"<none>"_s;
        // Money is compared as text with two decimals, so 50 reads "50.00".
        return FieldMoney(bill.CdsCSBill()->FieldByName(field)).toString(2);
    }
    QString Progress(const QString& serial) { return Fact(serial, u"Progress"_s); }
    // Writes straight to the server's database, past the client modules. The params fill the
    // question marks in their order.
    void Sql(const QString& sql, const std::vector<QVariant>& params = {}) {
        (*Server)->db().exec(sql, params);
    }

    // A repair record with its engineer and labour fee, not saved yet.
    void NewFix(TDmCSFix& dm, const QString& serial, const QString& labour = u"80"_s) {
        // The caller owns the module and keeps it open, so it can add parts before calling
        // SetCSFix and ApproveCSFix on the same object.
        dm.Open(dc::RootNodeId, serial);
        TClientDataSet* head = dm.CdsCSFix();
        head->Append();
        Set(head, u"FixEngineer"_s, u"admin"_s);
        Set(head, u"LaborFee"_s, labour);
    }
    // Call it after NewFix on the same module; nothing is saved until SetCSFix. A part without
    // codes takes an empty code and a quantity, while price is the charge for one piece: 5 at "30"
    // make a part fee of 150.00.
    void AddPart(TDmCSFix& dm, const QString& product, const QString& code, const QString& price,
                 int quantity = 1, const QString& depot = MainDepotId, const QString& depotName = u"总仓"_s) {
        TClientDataSet* lines = dm.CdsCSFixDtl();
        lines->Append();
        Set(lines, u"DepotId"_s, depot);
        Set(lines, u"DepotName"_s, depotName);
        Set(lines, u"ProductCode"_s, product);
        Set(lines, u"UniqueCode"_s, code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        Set(lines, u"Price"_s, price);
        // Posting completes this line, so a further AddPart can append the next one.
        lines->Post();
    }
    // An order at 待取机: accepted, approved, repaired (labour only) and the repair approved.
    QString RepairedOrder(const TOrder& o, const QString& labour = u"80"_s) {
        // The acceptance is approved before the repair is opened on its serial, and the repair is
        // saved before it is approved. With labour only, no stock has to be received first.
        const QString serial = SaveOrder(o);
        Approve(serial);
        TDmCSFix fix(Global.get());
        NewFix(fix, serial, labour);
        fix.SetCSFix(false);
        fix.ApproveCSFix();
        return serial;
    }
    QString AddDealer() { return AddPartner(u"下游批发商"_s, u"售后测试经销商"_s); }
    QString AddPartner(const QString& kind, const QString& name) {
        // The id is made here, so it can be returned for use as TOrder::seller without reading the
        // partner back.
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        // The condition 1 = 0 matches no row, so the book arrives with its columns but empty. The
        // delta sent below then holds the new partner alone.
        book.setData(
            UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), kind, u"1 = 0"_s, QString()))
                .toByteArray());
        book.Append();
        book.FieldByName(u"AddressBookId"_s)->setAsString(id);
        book.FieldByName(u"AddressBookName"_s)->setAsString(name);
        book.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book.Post();
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), kind, PackVariant(book.Delta()));
        return id;
    }
    // The payment provider's notice about the order's open collection.
    void ProviderNotice(const QString& serial) {
        httplib::Client http("127.0.0.1", (*Server)->port());
        const std::string body = QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode},
                                                           {u"SerialNo"_s, serial},
                                                           {u"Result"_s, u"paid"_s}})
                                     .toJson()
                                     .toStdString();
        const auto r = http.Post("/admin/pay-o2o",
                                 {{"Authorization", "Bearer " + (*Server)->adminToken().toStdString()}}, body,
                                 "application/json");
        // The result is tested before it is dereferenced, since a failed connection leaves no
        // response. ASSERT macros need a void function and end only this helper; the calling test
        // runs on unless it checks for the failure.
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // The codes (or "product:remaining" of the part) in the main depot.
    QString InStock(const QString& filter) {
        TClientDataSet cds;
        // The filter is joined with "and", so one with an "or" at its top level needs its own
        // brackets. Only the filter narrows the rows to a product, code or depot.
        cds.setData(UnpackVariant(Global->RIOErpWeb()->GetInStock(Global->LoginId(),
                                                                  filter + u" and (InRemainQuantity > 0)"_s,
                                                                  QString()))
                        .toByteArray());
        qint64 remaining = 0;
        for (cds.First(); !cds.Eof(); cds.Next())
            remaining += cds.FieldByName(u"InRemainQuantity"_s)->AsLargeInt();
        // The result is the summed remainder as text: 10 received in one row and 5 issued from it
        // give "5", and no matching row gives "0".
        return QString::number(remaining);
    }
};

} // namespace kvo::test
