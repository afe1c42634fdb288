// The unique-code query and a code's history against the stand-in server with a month of the demo
// company's bills: the batch rules, 非法, 重复 and 其它门店, the pick list, where a code stands,
// and the bills that moved it in the order they did, with the refusal of another shop's bill.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/reports/FormUniqueCodeHistory.h"
#include "erp/reports/FrameUniqueCodeState.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "platform/ui/ModalSeam.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <algorithm>

using namespace kvo::test;

namespace {

const QString WalkDepotId = u"{A1000000-0000-4000-8000-000000000004}"_s; // 步行街店仓

} // namespace

class UniqueCode : public TReportsTest {
protected:
    // The rows' texts of one field.
    static QStringList Column(TClientDataSet* ds, const QString& field) {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString();
        return out;
    }
    // A phone the demo bought at the head office, moved to the shop, sold there and taken back,
    // each on a later day (and perhaps sold again since).
    QString TravelledCode() {
        const QStringList codes = ServerColumn(
            u"SELECT p.UniqueCode FROM StockIn p "
            "JOIN StockIn t ON t.CompanyCode = p.CompanyCode AND t.UniqueCode = p.UniqueCode "
            "AND t.InBillType = '外部调拨单' "
            "JOIN StockOut s ON s.CompanyCode = p.CompanyCode AND s.UniqueCode = p.UniqueCode "
            "AND s.OutBillType = '零售出库单' "
            "JOIN StockIn r ON r.CompanyCode = p.CompanyCode AND r.UniqueCode = p.UniqueCode "
            "AND r.InBillType = '零售退货入库单' "
            "WHERE p.CompanyCode = ? AND p.InBillType = '采购入库单' AND p.InBillDate < t.InBillDate "
            "AND t.InBillDate < s.OutBillDate AND s.OutBillDate < r.InBillDate ORDER BY p.Id LIMIT 1"_s,
            {dc::CompanyCode});
        return codes.value(0);
    }

    // A till bill of the shop (a sale or a return) of one code at 4999.00 in cash, approved: above
    // the floor of every phone of the demo, which the shop's user may not sell below.
    static QString Till(IKvoErpWeb* Erp, const QString& Id, const QString& Type, const QString& ProductId,
                        const QString& Code) {
        const QString serial =
            SaveBill(Erp->GetRetail(Id, QString()),
                     {{u"BillType"_s, Type},
                      {u"NodeId"_s, WalkNodeId},
                      {u"Handler"_s, dc::ShopAssistant},
                      {u"State"_s, u"未审核"_s},
                      {u"Debt"_s, u"0"_s}},
                     {{u"AdsRetailDtl"_s,
                       {{{u"ProductId"_s, ProductId},
                         {u"DepotId"_s, WalkDepotId},
                         {u"UniqueCode"_s, Code},
                         {u"Quantity"_s, u"1"_s},
                         {u"Price"_s, u"4999"_s}}}},
                      {u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"4999"_s}}}}},
                     [&](const QVariant& d) { return Erp->SetRetail(Id, d); });
        Erp->ApproveRetail(Id, serial);
        return serial;
    }
    // A channel bill of the head office's main depot with the customer, of one code, approved.
    QString Channel(const QString& Type, const QString& Customer, const QString& Code) {
        IKvoErpWeb* erp = Global->RIOErpWeb();
        const QString serial =
            SaveBill(erp->GetChannelInout(Global->LoginId(), QString()),
                     {{u"BillType"_s, Type},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"PartnerId"_s, Customer},
                      {u"DepotId"_s, MainDepotId},
                      {u"Handler"_s, dc::Admin},
                      {u"State"_s, u"未审核"_s}},
                     {{u"AdsChannelInOutDtl"_s,
                       {{{u"ProductId"_s, PhoneId}, {u"UniqueCode"_s, Code}, {u"Quantity"_s, u"1"_s}}}}},
                     [&](const QVariant& d) { return erp->SetChannelInout(Global->LoginId(), d); });
        erp->ApproveChannelInout(Global->LoginId(), serial);
        return serial;
    }
};

TEST_F(UniqueCode, LinesAreTrimmedCutAndCheckedAndUnknownOrRepeatedCodesAreMarked) {
    const QString code = TravelledCode();
    ASSERT_FALSE(code.isEmpty()) << "the demo month has a phone that travelled";
    TFrameUniqueCodeState page(nullptr);
    EXPECT_TRUE(page.PageControl()->isHidden());
    // Eight digits with blanks around, two letters, a 35-character code, the code by its last
    // eight digits twice (once in small letters: the same code).
    const QString longCode = u"ABCDE"_s + QString(30, u'9');
    page.MemoUniqueCode()->setPlainText(u"  12345678  \nab\n"_s + longCode + u'\n' + code.right(8) + u'\n' +
                                        code.right(8).toLower());
    page.SpeedButtonFastFilterClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* rows = page.CdsUniqueCodeSate();
    EXPECT_EQ(Column(rows, u"UniqueCode"_s), (QStringList{u"12345678"_s, QString(30, u'9'), code, code}));
    EXPECT_EQ(Column(rows, u"State"_s).mid(0, 2), (QStringList{u"非法"_s, u"非法"_s}));
    EXPECT_EQ(Column(rows, u"Note"_s).value(0), u"系统中不存在该唯一码"_s);
    EXPECT_EQ(Column(rows, u"Sequence"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    // The code's state: in the shop after its return, or sold again since.
    rows->setRecNo(3);
    EXPECT_TRUE(QStringList({u"在库"_s, u"已出库"_s}).contains(Text(rows, u"State"_s)))
        << Text(rows, u"State"_s).toStdString();
    EXPECT_EQ(Text(rows, u"NodeName"_s), dc::WalkNodeName);
    EXPECT_FALSE(rows->FieldByName(u"FirstInPrice"_s)->IsNull());
    rows->setRecNo(4);
    EXPECT_EQ(Text(rows, u"State"_s), u"重复"_s);
    EXPECT_EQ(Text(rows, u"Note"_s), u"该唯一码重复查询，序号: 3"_s);
    EXPECT_TRUE(page.MemoUniqueCode()->toPlainText().isEmpty());
    EXPECT_FALSE(page.PageControl()->isHidden());

    // A new batch starts a new list: the code is no repeat there.
    page.MemoUniqueCode()->setPlainText(code);
    EXPECT_TRUE(page.PageControl()->isHidden());
    page.SpeedButtonFastFilterClick();
    EXPECT_EQ(Column(rows, u"UniqueCode"_s), QStringList{code});
    EXPECT_NE(Column(rows, u"State"_s), QStringList{u"重复"_s});
}

TEST_F(UniqueCode, ATextEndingSeveralCodesAsksWhichAndCancellingStopsTheBatch) {
    // Two codes of the same ending, received here.
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"AAA777123"_s}, {Phone, u"BBB777123"_s}});
    TFrameUniqueCodeState page(nullptr);
    QStringList offered;
    Dialogs = [&](QDialog& d) {
        auto& pick = dynamic_cast<TFormPickUniqueCode&>(d);
        offered = pick.Codes();
        pick.Choose(u"BBB777123"_s);
        pick.ButtonOkClick();
        return pick.result();
    };
    page.MemoUniqueCode()->setPlainText(u"777123\nAAA777123"_s);
    page.SpeedButtonFastFilterClick();
    EXPECT_EQ(offered, (QStringList{u"AAA777123"_s, u"BBB777123"_s}));
    EXPECT_EQ(Column(page.CdsUniqueCodeSate(), u"UniqueCode"_s),
              (QStringList{u"BBB777123"_s, u"AAA777123"_s}));

    // Cancelled: the rows so far stay, the cancelled line and those after it stay in the box.
    Dialogs = [](QDialog&) { return int(QDialog::Rejected); };
    page.MemoUniqueCode()->setPlainText(u"AAA777123\n777123\nBBB777123"_s);
    EXPECT_EQ(ErrorOf([&] { page.SpeedButtonFastFilterClick(); }), u"本次查询操作被取消"_s);
    EXPECT_EQ(Column(page.CdsUniqueCodeSate(), u"UniqueCode"_s), QStringList{u"AAA777123"_s});
    EXPECT_EQ(page.MemoUniqueCode()->toPlainText(), u"777123\nBBB777123"_s);
    EXPECT_TRUE(page.PageControl()->isHidden());
}

TEST_F(UniqueCode, TheHistoryListsTheBillsThatMovedTheCodeInTheirOrderATransferOnce) {
    const QString code = TravelledCode();
    ASSERT_FALSE(code.isEmpty());
    TFormUniqueCodeHistory history(nullptr, Global.get());
    history.Open(code);
    TClientDataSet* bills = history.CdsUniqueCode();
    const QStringList types = Column(bills, u"BillType"_s);
    EXPECT_EQ(types.mid(0, 4),
              (QStringList{u"采购入库单"_s, u"外部调拨单"_s, u"零售出库单"_s, u"零售退货入库单"_s}));
    EXPECT_EQ(types.count(u"外部调拨单"_s), 1);
    const QStringList dates = Column(bills, u"BillDate"_s);
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    // The transfer is listed as its receipt, with the receiving shop and depot.
    bills->setRecNo(2);
    EXPECT_EQ(Text(bills, u"NodeName"_s), dc::WalkNodeName);
    EXPECT_FALSE(Text(bills, u"DepotName"_s).isEmpty());

    // Each opens at the code's line; a change reloads the history.
    RecordOpenedBills(StockBillTypes, true);
    bills->setRecNo(3);
    const QString sale = Text(bills, u"SerialNo"_s);
    history.ToolButtonOpenClick();
    EXPECT_EQ(Opened, QStringList{u"零售出库单/%1/%2"_s.arg(sale, code)});
    EXPECT_EQ(bills->RecordCount(), types.size());
}

TEST_F(UniqueCode, AShopUserSeesTheWholeTrailButOpensOnlyHisShopsBills) {
    const QString code = TravelledCode();
    ASSERT_FALSE(code.isEmpty());
    SignInAs(dc::ShopAssistant, ShopPassword);
    RecordOpenedBills(StockBillTypes);
    TFormUniqueCodeHistory history(nullptr, Global.get());
    history.Open(code);
    TClientDataSet* bills = history.CdsUniqueCode();
    ASSERT_GE(bills->RecordCount(), 4);
    bills->First();
    ASSERT_EQ(Text(bills, u"BillType"_s), u"采购入库单"_s);
    EXPECT_EQ(ErrorOf([&] { history.ToolButtonOpenClick(); }), u"不能查看其它门店的单据"_s);
    EXPECT_TRUE(Opened.isEmpty());
    bills->Last();
    history.ToolButtonOpenClick();
    EXPECT_EQ(Opened.size(), 1);

    // A code looked for by its ending is one of his shops' only; its state is what they know. A
    // code only the head office holds is said to be in no shop of his, and nothing more of it
    // shown or opened.
    const QStringList headOffice = ServerColumn(
        u"SELECT UniqueCode FROM StockIn i WHERE CompanyCode = ? AND NodeId = ? AND InRemainQuantity > 0 "
        "AND UniqueCode <> '' AND NOT EXISTS (SELECT 1 FROM StockIn w WHERE w.CompanyCode = i.CompanyCode "
        "AND w.UniqueCode = i.UniqueCode AND w.NodeId <> i.NodeId) LIMIT 1"_s,
        {dc::CompanyCode, dc::RootNodeId});
    ASSERT_EQ(headOffice.size(), 1);
    TFrameUniqueCodeState page(nullptr);
    page.MemoUniqueCode()->setPlainText(headOffice[0] + u"\nZZ0000000000001"_s);
    page.SpeedButtonFastFilterClick();
    TClientDataSet* found = page.CdsUniqueCodeSate();
    EXPECT_EQ(Column(found, u"State"_s), (QStringList{u"其它门店"_s, u"非法"_s}));
    EXPECT_EQ(Column(found, u"Note"_s),
              (QStringList{u"该唯一码不在您的门店中"_s, u"系统中不存在该唯一码"_s}));
    found->First();
    for (const QString& field : {u"ShopProductName"_s, u"NodeName"_s, u"DepotName"_s, u"InPartnerName"_s,
                                 u"InBillDate"_s, u"InPrice"_s})
        EXPECT_TRUE(found->FieldByName(field)->IsNull()) << field.toStdString();
    bool shown = false;
    {
        TScopedModalResponder anyDialog({}, [&](QDialog&) {
            shown = true;
            return int(QDialog::Rejected);
        });
        page.ToolButtonOpenClick();
    }
    EXPECT_FALSE(shown) << "打开 shows no history of another shop's code";
    TClientDataSet state;
    state.setData(UnpackVariant(Global->RIOErpWeb()->GetUniqueCodeState(Global->LoginId(), headOffice[0]))
                      .toByteArray());
    EXPECT_EQ(state.RecordCount(), 0);
    // His own shop's state comes without the figures he may not view.
    state.setData(
        UnpackVariant(Global->RIOErpWeb()->GetUniqueCodeState(Global->LoginId(), code)).toByteArray());
    ASSERT_EQ(state.RecordCount(), 1);
    EXPECT_FALSE(state.FieldByName(u"State"_s)->AsString().isEmpty());
    EXPECT_TRUE(state.FieldByName(u"FirstInPrice"_s)->IsNull());
    EXPECT_FALSE(state.FieldByName(u"ShopProductName"_s)->AsString().isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(UniqueCode, BillsOfOneDayAreListedInTheOrderTheyWereMade) {
    // Bought at the head office, sent to the shop and received there, sold, brought back and
    // renamed, all today.
    const QString code = u"DAY0000000001"_s;
    const QString bought = Receive(MainDepotId, u"总仓"_s, {{Phone, code}});
    IKvoErpWeb* erp = Global->RIOErpWeb();
    const QString id = Global->LoginId();
    const QString moved = SaveBill(
        erp->GetMove(id, QString()),
        {{u"BillType"_s, u"外部调拨单"_s},
         {u"FromNodeId"_s, dc::RootNodeId},
         {u"FromDepotId"_s, MainDepotId},
         {u"ToNodeId"_s, WalkNodeId},
         {u"Handler"_s, dc::Admin},
         {u"State"_s, u"未审核"_s}},
        {{u"AdsMoveDtl"_s, {{{u"ProductId"_s, PhoneId}, {u"UniqueCode"_s, code}, {u"Quantity"_s, u"1"_s}}}}},
        [&](const QVariant& d) { return erp->SetMove(id, d); });
    erp->ApproveMoveFrom(id, moved);
    const std::unique_ptr<TDmGlobal> shop = SignIn(dc::ShopAssistant, ShopPassword);
    IKvoErpWeb* walk = shop->RIOErpWeb();
    walk->ApproveMoveTo(shop->LoginId(), moved, WalkDepotId, QDateTime::currentDateTime());
    const QString sold = Till(walk, shop->LoginId(), u"零售出库单"_s, PhoneId, code);
    const QString back = Till(walk, shop->LoginId(), u"零售退货入库单"_s, PhoneId, code);
    const QString renamed = SaveBill(
        walk->GetAlterUniqueCode(shop->LoginId(), QString()),
        {{u"BillType"_s, u"唯一码调整单"_s},
         {u"NodeId"_s, WalkNodeId},
         {u"DepotId"_s, WalkDepotId},
         {u"Handler"_s, dc::ShopAssistant},
         {u"State"_s, u"未审核"_s}},
        {{u"AdsAlterUniqueCodeDtl"_s,
          {{{u"ProductId"_s, PhoneId}, {u"OldUniqueCode"_s, code}, {u"NewUniqueCode"_s, code + u"N"_s}}}}},
        [&](const QVariant& d) { return walk->SetAlterUniqueCode(shop->LoginId(), d); });
    walk->ApproveAlterUniqueCode(shop->LoginId(), renamed);

    TFormUniqueCodeHistory history(nullptr, Global.get());
    history.Open(code);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Column(history.CdsUniqueCode(), u"SerialNo"_s),
              (QStringList{bought, moved, sold, back, renamed}));
    EXPECT_EQ(Column(history.CdsUniqueCode(), u"BillType"_s),
              (QStringList{u"采购入库单"_s, u"外部调拨单"_s, u"零售出库单"_s, u"零售退货入库单"_s,
                           u"唯一码调整单"_s}));
    // The stock methods answer a day's records in the same order.
    const auto serials = [&](const QVariant& packed, const QString& field) {
        TClientDataSet rows;
        rows.setData(UnpackVariant(packed).toByteArray());
        return Column(&rows, field);
    };
    const QString filter = u"(UniqueCode = '%1')"_s.arg(code);
    EXPECT_EQ(serials(erp->GetInStock(id, filter, QString()), u"InSerialNo"_s),
              (QStringList{bought, moved, back}));
    EXPECT_EQ(serials(erp->GetOutStock(id, filter, QString()), u"OutSerialNo"_s),
              (QStringList{moved, sold, renamed}));
}

TEST_F(UniqueCode, AChannelIssueAndReturnAreListedInTheirOrderAndOpenFromTheHistory) {
    const QString code = u"QDH0000000001"_s;
    const QString bought = Receive(MainDepotId, u"总仓"_s, {{Phone, code}});
    const QString customer = ServerColumn(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                                          "AND AddressBookType = '下游批发商' AND State = '启用' LIMIT 1"_s,
                                          {dc::CompanyCode})
                                 .value(0);
    ASSERT_FALSE(customer.isEmpty());
    const QString placed = Channel(u"渠道出库单"_s, customer, code);
    const QString back = Channel(u"渠道退货入库单"_s, customer, code);

    TFormUniqueCodeHistory history(nullptr, Global.get());
    history.Open(code);
    TClientDataSet* bills = history.CdsUniqueCode();
    EXPECT_EQ(Column(bills, u"SerialNo"_s), (QStringList{bought, placed, back}));
    // Each channel bill is one of the user's bills and opens at the code's line.
    RecordOpenedBills({u"渠道出库单"_s, u"渠道退货入库单"_s});
    for (int row : {2, 3}) {
        bills->setRecNo(row);
        EXPECT_EQ(ErrorOf([&] { history.ToolButtonOpenClick(); }), u"<no error>"_s) << row;
    }
    EXPECT_EQ(Opened, (QStringList{u"渠道出库单/%1/%2"_s.arg(placed, code),
                                   u"渠道退货入库单/%1/%2"_s.arg(back, code)}));
}
