// The manufacturer's send and return bills against the stand-in server: each picks only the
// orders it may take, a factory change clears the lines, an order goes on a bill once, and the
// return's fee and new code become the order's.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/DmCSFromFactory.h"
#include "aftersales/DmCSToFactory.h"
#include "aftersales/FormSelectCSFromCustom.h"
#include "aftersales/FrameBillCS.h"

using namespace Qt::StringLiterals;
using namespace kvo::test;

class FactoryBills : public TAfterSalesTest {
protected:
    // The serial numbers the picker offers for the bill.
    QStringList Offered(TDmCSFactoryBill& bill) {
        TFormSelectCSFromCustom picker(nullptr);
        picker.Open(bill.OrderFilter());
        QStringList out = Column(picker.CdsResult(), "SerialNo");
        out.sort();
        return out;
    }
    // The factory as the picker hands it over.
    void ChooseFactory(TDmCSFactoryBill& bill, const QString& id, const QString& name) {
        TClientDataSet row;
        DeclareFields(&row,
                      {{u"AddressBookId", u"", ftGuid, 38}, {u"AddressBookName", u"", ftWideString, 60}});
        row.CreateDataSet();
        row.Append();
        Set(&row, u"AddressBookId"_s, id);
        Set(&row, u"AddressBookName"_s, name);
        row.Post();
        bill.SetFactory(&row);
    }
    // Picks the order as the picker does: its row of the joint view becomes a line.
    void Pick(TDmCSFactoryBill& bill, const QString& serial) {
        TDmBill orders(Global.get());
        orders.QueryCSBill(FilterEquals(u"SerialNo"_s, serial));
        bill.AppendOrder(orders.CdsCSBill());
    }
};

TEST_F(FactoryBills, ASendBillTakesTheShopsOrdersAtDaiFanChangAndTheReturnOnlyThoseOfItsFactory) {
    const QString factoryB = AddPartner(u"上游供货商"_s, u"售后测试厂家乙"_s);
    const QString sent = SaveOrder({.code = u"FAC-0001"_s, .mode = u"返厂"_s});
    Approve(sent);
    const QString repaired = SaveOrder({.code = u"FAC-0002"_s});
    Approve(repaired);
    const QString elsewhere = SaveOrder({.code = u"FAC-0003"_s, .mode = u"返厂"_s});
    Approve(elsewhere);
    const QString otherShop = (*Server)
                                  ->db()
                                  .scalar(u"SELECT AddressBookId FROM AddressBook WHERE AddressBookType = "
                                          u"'下属门店' AND AddressBookId <> ? "
                                          "LIMIT 1"_s,
                                          {dc::RootNodeId})
                                  .toString();
    ASSERT_FALSE(otherShop.isEmpty());
    Sql(u"UPDATE CSFromCustom SET NodeId = ? WHERE SerialNo = ?"_s, {otherShop, elsewhere});

    TDmCSToFactory send(Global.get());
    send.Open(CSToFactoryBill, QString());
    send.CdsCSToFactory()->Append();
    EXPECT_EQ(ErrorOf([&] { Pick(send, sent); }), u"请先选择厂家名称"_s);
    ChooseFactory(send, Vendor, u"拣选测试供货商"_s);
    EXPECT_EQ(Offered(send), QStringList{sent});
    Pick(send, sent);
    EXPECT_EQ(ErrorOf([&] { Pick(send, sent); }), u"商品不能重复"_s);
    EXPECT_EQ(send.CdsCSToFactoryDtl()->RecordCount(), 1);
    // Another factory takes the lines away; the same factory again changes nothing.
    ChooseFactory(send, factoryB, u"售后测试厂家乙"_s);
    EXPECT_EQ(send.CdsCSToFactoryDtl()->RecordCount(), 0);
    ChooseFactory(send, Vendor, u"拣选测试供货商"_s);
    Pick(send, sent);
    ChooseFactory(send, Vendor, u"拣选测试供货商"_s);
    EXPECT_EQ(send.CdsCSToFactoryDtl()->RecordCount(), 1);
    const QString bill = send.SetCSToFactory(false);
    ASSERT_TRUE(bill.startsWith(u"SHFC"_s)) << bill.toStdString();
    send.ApproveCSToFactory();
    EXPECT_EQ(Progress(sent), u"待返回"_s);
    EXPECT_EQ(Fact(sent, u"ToFactorySerialNo"_s), bill);

    // The return bill of another factory is offered nothing; the factory's own takes the order
    // with its fee and the swapped device's code.
    TDmCSFromFactory back(Global.get());
    back.Open(CSFromFactoryBill, QString());
    back.CdsCSFromFactory()->Append();
    ChooseFactory(back, factoryB, u"售后测试厂家乙"_s);
    EXPECT_EQ(Offered(back), QStringList());
    ChooseFactory(back, Vendor, u"拣选测试供货商"_s);
    EXPECT_EQ(Offered(back), QStringList{sent});
    Pick(back, sent);
    TClientDataSet* line = back.CdsCSFromFactoryDtl();
    EXPECT_TRUE(Text(line, u"NewUniqueCode"_s).isEmpty());
    struct Fee {
        QString value, refusal;
    };
    for (const Fee& f : {Fee{u"-1"_s, u"厂家收费 不能小于零"_s},
                         Fee{u"10000000.01"_s, u"厂家收费 数值太大"_s}, Fee{u"35.504"_s, u"<no error>"_s}}) {
        line->Edit();
        Set(line, u"FactoryFee"_s, f.value);
        Set(line, u"NewUniqueCode"_s, u"  FAC-NEW-0001 "_s);
        EXPECT_EQ(ErrorOf([&] { line->Post(); }), f.refusal) << f.value.toStdString();
        if (IsEditing(line)) line->Cancel();
    }
    const QString returned = back.SetCSFromFactory(false);
    ASSERT_TRUE(returned.startsWith(u"SHFH"_s)) << returned.toStdString();
    back.ApproveCSFromFactory();
    EXPECT_EQ(Progress(sent), u"待取机"_s);
    EXPECT_EQ(Fact(sent, u"NewUniqueCode"_s), u"FAC-NEW-0001"_s);
    EXPECT_EQ(FactMoney(sent, u"FactoryFee"_s), u"35.50"_s);
}

// The after-sales tab of the bill query centre: unfinished orders with each manufacturer bill
// once per shop, and the bill opened on the code a keyword search looked for.
TEST_F(FactoryBills, TheBillListShowsEachManufacturerBillOnceBesideItsOrders) {
    QString orders[2];
    TDmCSToFactory send(Global.get());
    send.Open(CSToFactoryBill, QString());
    send.CdsCSToFactory()->Append();
    ChooseFactory(send, Vendor, u"拣选测试供货商"_s);
    for (int i = 0; i < 2; ++i) {
        orders[i] = SaveOrder({.code = u"LIST-%1"_s.arg(i), .mode = u"返厂"_s});
        Approve(orders[i]);
        Pick(send, orders[i]);
    }
    const QString bill = send.SetCSToFactory(false);
    const QString finished = SaveOrder({.code = u"LIST-DONE"_s});
    Sql(u"UPDATE CSFromCustom SET Progress = '已完成' WHERE SerialNo = ?"_s, {finished});

    TDmBill bills(Global.get());
    TFrameBillCS page(nullptr);
    page.SetDMBill(&bills);
    TClientDataSet* rows = page.findChild<TClientDataSet*>(u"CdsResult"_s);
    ASSERT_NE(rows, nullptr);
    QStringList listed;
    for (rows->First(); !rows->Eof(); rows->Next())
        listed << Text(rows, u"BillType"_s) + u'/' + Text(rows, u"SerialNo"_s) + u'/' +
                      Text(rows, u"Progress"_s);
    listed.sort();
    EXPECT_TRUE(listed.contains(u"售后工单/%1/待返厂"_s.arg(orders[0])));
    EXPECT_TRUE(listed.contains(u"售后工单/%1/待返厂"_s.arg(orders[1])));
    EXPECT_EQ(listed.filter(bill).size(), 1) << listed.join(u' ').toStdString();
    EXPECT_TRUE(listed.contains(u"售后返厂单/%1/未审核"_s.arg(bill)));
    EXPECT_TRUE(listed.filter(finished).isEmpty());
}
