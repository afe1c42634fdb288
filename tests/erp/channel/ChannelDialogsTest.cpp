// The channel bills' modules, picker and dialogs against the stand-in server: the channel-stock
// picker folds a customer's records per product; an out-bill from own stock executes a wholesale
// order; a return's code box takes the code's most recent record without asking; a settlement is
// priced at the wholesale price, with cost tabs, channel ages and profit rates; a change of
// customer drops an order's lines on out-bills and keeps a settlement's lines.

#include "tests/erp/workspace/StockFixture.h"

#include "erp/channel/DmChannelInOut.h"
#include "erp/channel/DmChannelSettlement.h"
#include "erp/channel/FormChannelInOutEdit.h"
#include "erp/channel/FormChannelSettlementEdit.h"
#include "erp/channel/FormSelectChannelStock.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectIndent.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "tests/support/Widgets.h"
#include "toolkit/Column.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QPlainTextEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Runs the channel-bill modules and dialogs through whole business sequences, each built on stock
// and bills the test enters itself. Stock is received first, then placed with a customer by an
// approved out-bill, and only then picked, returned or settled. SetUp gives each test two new
// customers, so quantities expected for them come from that test's bills alone. The dialogs a
// click opens are answered by the `Dialogs` handler, which must be set before the click, and
// messages collect in `Errors`, checked after it. The last test needs none of this and works on a
// dataset in memory.
class ChannelBills : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        Custom = AddCustomer(u"渠道对话框批发商"_s);
        Other = AddCustomer(u"渠道另一批发商"_s);
    }

    // Returns the id rather than the name, since bills refer to the customer by id. The id is made
    // here, in braces and upper case, so it is known without reading the record back.
    QString AddCustomer(const QString& name) {
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        // The condition `1 = 0` matches no record, so the answer brings the fields without rows.
        // The delta sent back then holds the one appended customer and nothing else.
        book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下游批发商"_s,
                                                                       u"1 = 0"_s, QString()))
                         .toByteArray());
        book.Append();
        book.FieldByName(u"AddressBookId"_s)->setAsString(id);
        book.FieldByName(u"AddressBookName"_s)->setAsString(name);
        book.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book.Post();
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), u"下游批发商"_s, PackVariant(book.Delta()));
        return id;
    }

    // A channel bill of the head office's main depot, saved and approved through the module.
    QString Channel(const QString& type, const QString& custom, const std::vector<TLine>& lines,
                    const QDate& day = QDate()) {
        // Works through a module of its own, so no dialog is involved and the bill is closed to
        // further use when the function returns. The head is filled before the lines, and the save
        // comes before the approval because the approval works on the saved bill.
        TDmChannelInOut dm(Global.get());
        dm.Open(type, QString());
        TClientDataSet* head = dm.CdsChannelInOut();
        head->Append();
        head->FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
        head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
        head->FieldByName(u"PartnerId"_s)->setAsString(custom);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"客户"_s);
        // Without a valid day the bill keeps whatever date the module gave it. The tests on age
        // and on the most recent record pass a day to place the stock in the past.
        if (day.isValid()) head->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
        for (const TLine& l : lines) {
            TClientDataSet* dtl = dm.CdsChannelInOutDtl();
            dtl->Append();
            dtl->FieldByName(u"ProductCode"_s)->setAsString(l.product);
            dtl->FieldByName(u"UniqueCode"_s)->setAsString(l.code);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
            dtl->Post();
        }
        // The serial number comes from the save and is kept for the caller. The approval that
        // follows returns nothing used here.
        const QString serial = dm.SetChannelInOut(false);
        dm.ApproveChannelInOut();
        return serial;
    }

    // Finds the code box by its object name. The result is null if a dialog has no such box, and
    // the callers use it without a check.
    static QPlainTextEdit* Box(QWidget* d) { return d->findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s); }

    // Fills the head without posting it, so the dialog under test goes on with a record still
    // being edited. `depot` is false for a settlement, which is entered here by customer only. The
    // name is the same text for each customer; the tests tell them apart by id.
    static void SetHead(TClientDataSet* head, const QString& custom, bool depot) {
        if (depot) {
            head->FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
            head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
        }
        head->FieldByName(u"PartnerId"_s)->setAsString(custom);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"客户"_s);
    }

    // Ids of the two customers, set anew by SetUp before each test. They are compared with
    // `PartnerId` by exact case, unlike product ids, which are compared without regard to case.
    QString Custom, Other;
};

TEST_F(ChannelBills, ThePickerShowsOneRowPerCustomerAndProduct) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 20}});
    // Three separate bills give the picker something to fold: 1 + 2 + 4 must show as one row of 7.
    // Together with the 3 for the other customer they take 10 of the 20 received.
    for (int q : {1, 2, 4})
        Channel(u"渠道出库单"_s, Custom, {{Part, QString(), q}});
    Channel(u"渠道出库单"_s, Other, {{Part, QString(), 3}});

    TFormSelectChannelStock picker(nullptr);
    picker.Open(Global->NodeId(), QString());
    TClientDataSet* rows = picker.CdsResult();
    QStringList got;
    // Only rows of this part and these two customers are collected, so other channel stock on the
    // server can't disturb the result. The list is sorted afterwards, which makes the check
    // independent of the picker's row order.
    for (rows->First(); !rows->Eof(); rows->Next())
        if (Text(rows, u"ProductId"_s).compare(PartId, Qt::CaseInsensitive) == 0 &&
            (Text(rows, u"PartnerId"_s) == Custom || Text(rows, u"PartnerId"_s) == Other))
            got << Text(rows, u"PartnerName"_s) + u' ' + Text(rows, u"Quantity"_s);
    got.sort();
    EXPECT_EQ(got, (QStringList{u"渠道另一批发商 3"_s, u"渠道对话框批发商 7"_s}));
    // One customer's stock only; without a shop nothing is asked.
    picker.Open(Global->NodeId(), Custom);
    // Comparing the whole column checks two things at once: no other customer appears, and this
    // customer has exactly one row, having been given only the part.
    EXPECT_EQ(Column(picker.CdsResult(), "PartnerId"), QStringList{Custom});
    EXPECT_EQ(ErrorOf([&] { picker.Open(QString(), Custom); }), u"请先选择门店"_s);
}

TEST_F(ChannelBills, AnOutBillTakesOwnStockAndExecutesAWholesaleOrder) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 10}});
    IKvoErpWeb* erp = Global->RIOErpWeb();
    TClientDataSet order;
    // An empty serial number is asked for to get the order's fields, including its nested line
    // dataset, into which a new order is then entered.
    order.setData(UnpackVariant(erp->GetB2BIndent(Global->LoginId(), QString())).toByteArray());
    order.Append();
    for (const auto& [f, v] : {std::pair{u"BillType"_s, u"批发订单"_s},
                               {u"NodeId"_s, Global->NodeId()},
                               {u"DepotId"_s, MainDepotId},
                               {u"PartnerId"_s, Custom},
                               {u"Handler"_s, Global->EmployeeName()},
                               {u"State"_s, u"未审核"_s}})
        order.FieldByName(f)->setAsString(v);
    order.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl =
        static_cast<TDataSetField*>(order.FieldByName(u"AdsB2BIndentDtl"_s))->NestedDataSet();
    // The line is posted into the nested dataset before the order itself is posted, so a single
    // delta carries the head and its line to the server.
    dtl->Append();
    dtl->FieldByName(u"ProductId"_s)->setAsString(PartId);
    dtl->FieldByName(u"Quantity"_s)->setAsInteger(3);
    // Nothing is executed yet, so all 3 ordered are still open. That is the quantity the input
    // dialog is expected to offer below.
    dtl->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
    dtl->FieldByName(u"Price"_s)->setAsString(u"8.5"_s);
    dtl->Post();
    order.Post();
    const QString indent = erp->SetB2BIndent(Global->LoginId(), PackVariant(order.Delta()));
    // The order is saved as not yet approved and approved here, before the out-bill's picker looks
    // for it.
    erp->ApproveB2BIndent(Global->LoginId(), indent);

    TFormChannelInOutEdit d;
    d.Open(u"渠道出库单"_s, QString());
    EXPECT_EQ(ErrorOf([&] { d.ButtonSelectIndentClick(); }), u"请先选择仓库"_s);
    SetHead(d.DmChannelInOut()->CdsChannelInOut(), Custom, true);
    // One handler answers both dialogs, told apart by type. The picker returns Rejected although a
    // choice was made: the select button has already passed the order on. The cast to a reference
    // throws if some third dialog appears, so an unexpected question can't go unnoticed.
    Dialogs = [&](QDialog& dialog) {
        if (auto* pick = dynamic_cast<TFormSelectIndent*>(&dialog)) {
            EXPECT_TRUE(pick->CdsResult()->Locate(u"SerialNo"_s, indent));
            pick->BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        auto& input = dynamic_cast<TFormInputQuantity&>(dialog);
        EXPECT_EQ(input.Quantity(), 3);
        input.ButtonOkClick();
        return int(QDialog::Accepted);
    };
    d.ButtonSelectIndentClick();
    EXPECT_EQ(Errors, QStringList());
    TClientDataSet* head = d.DmChannelInOut()->CdsChannelInOut();
    EXPECT_EQ(Text(head, u"IndentSerialNo"_s), indent);
    TClientDataSet* lines = d.DmChannelInOut()->CdsChannelInOutDtl();
    ASSERT_EQ(lines->RecordCount(), 1);
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->AsInteger(), 3);
    EXPECT_EQ(lines->FindField(u"Price"_s), nullptr) << "channel lines carry quantities only";
    d.ToolButtonSaveClick();
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    TClientDataSet executed;
    // The order is read again from the server, since the approval of the out-bill changes it
    // there. With 3 of 3 delivered it must be completed.
    executed.setData(UnpackVariant(erp->GetB2BIndent(Global->LoginId(), indent)).toByteArray());
    EXPECT_EQ(Text(&executed, u"State"_s), u"已完成"_s);
    // The cost tab lists what left the depot.
    d.findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(2);
    d.PageControl1Change();
    EXPECT_EQ(Errors, QStringList());
}

// Each cost tab shows its own rows whichever is opened first: the summary on show while the bill
// is approved reads what the approval issued, and so it does on a bill opened again.
TEST_F(ChannelBills, TheCostSummaryShowsItsRowsWhicheverTabIsOpenedFirst) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 4}, {Phone, u"QDCOST000001"_s}});
    QString serial;
    // The first pass enters and approves the bill, the second opens the same bill by its serial
    // number in a new dialog. `serial` therefore lives outside the loop, and the order of the
    // passes matters.
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "approved here");
        TFormChannelInOutEdit d;
        if (reopened) {
            d.Open(u"渠道出库单"_s, serial);
        } else {
            d.Open(u"渠道出库单"_s, QString());
            SetHead(d.DmChannelInOut()->CdsChannelInOut(), Custom, true);
            TClientDataSet* lines = d.DmChannelInOut()->CdsChannelInOutDtl();
            // One product by quantity and one by unique code, with different quantities, so that
            // the two summary rows can be told apart as 3 and 1.
            for (const auto& [product, code, quantity] :
                 {std::tuple{Part, QString(), 3}, std::tuple{Phone, u"QDCOST000001"_s, 1}}) {
                lines->Append();
                Set(lines, u"ProductCode"_s, product);
                Set(lines, u"UniqueCode"_s, code);
                lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
                lines->Post();
            }
            d.ToolButtonSaveClick();
            // The summary on show before the approval: nothing issued yet.
            d.findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(3);
            EXPECT_EQ(Child<TSumDBGrid>(&d, "SumDBGridCostSum")->model()->rowCount(), 0);
            d.SpeedButtonApproveClick();
            serial = Text(d.DmChannelInOut()->CdsChannelInOut(), u"SerialNo"_s);
        }
        ASSERT_EQ(Errors, QStringList());
        ASSERT_EQ(Text(d.DmChannelInOut()->CdsChannelInOut(), u"State"_s), u"已完成"_s);
        auto* tabs = d.findChild<QTabWidget*>(u"PageControl1"_s);
        // In the first pass this tab is already current, so the call emits no change signal and
        // the rows must have come from the approval itself. In the second pass it is a real
        // change, made before the detail tab was ever shown.
        tabs->setCurrentIndex(3);
        auto* sum = Child<TSumDBGrid>(&d, "SumDBGridCostSum");
        QStringList rows;
        for (int r = 0; r < sum->model()->rowCount(); ++r)
            rows
                << sum->model()->index(r, sum->FindColumnByName(u"OutQuantity"_s)->Index()).data().toString();
        rows.sort();
        EXPECT_EQ(rows, (QStringList{u"1"_s, u"3"_s}));
        // Going to the detail and back checks that neither tab takes over the other's rows. Both
        // counts are 2 here, one for each line and one for each product.
        tabs->setCurrentIndex(2);
        EXPECT_EQ(Child<TSumDBGrid>(&d, "SumDBGridCostDtl")->model()->rowCount(), 2);
        tabs->setCurrentIndex(3);
        EXPECT_EQ(sum->model()->rowCount(), 2);
    }
}

TEST_F(ChannelBills, AReturnsCodeBoxTakesTheMostRecentRecordAndAChangedCustomerDropsTheOrder) {
    const QDate today = QDate::currentDate();
    Receive(MainDepotId, u"总仓"_s,
            {{Phone, u"QDA000000551"_s}, {Phone, u"QDB000000551"_s}, {Phone, u"QDC000000551"_s}});
    // The dates run against both the order of entry and the order of the codes: B is 3 days old, C
    // 1 day, A 2 days. Only a choice by date gives C.
    Channel(u"渠道出库单"_s, Custom, {{Phone, u"QDB000000551"_s}}, today.addDays(-3));
    Channel(u"渠道出库单"_s, Custom, {{Phone, u"QDC000000551"_s}}, today.addDays(-1));
    Channel(u"渠道出库单"_s, Custom, {{Phone, u"QDA000000551"_s}}, today.addDays(-2));

    TFormChannelInOutEdit d;
    d.Open(u"渠道退货入库单"_s, QString());
    EXPECT_TRUE(d.findChild<QWidget*>(u"DBEditIndentSerialNo"_s)->isHidden());
    EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"请先选择仓库"_s);
    SetHead(d.DmChannelInOut()->CdsChannelInOut(), Custom, true);
    Dialogs = [](QDialog&) -> int {
        ADD_FAILURE() << "a return asks nothing";
        return int(QDialog::Rejected);
    };
    // `0551` is the end of all three codes, so it matches three records and the newest has to be
    // chosen. The second entry matches nothing the customer holds: it adds no line, raises no
    // error and is cleared from the box too.
    Box(&d)->setPlainText(u"0551\nNOTHELD00001"_s);
    d.ProcessCodeBox();
    EXPECT_EQ(Errors, QStringList());
    TClientDataSet* lines = d.DmChannelInOut()->CdsChannelInOutDtl();
    EXPECT_EQ(Column(lines, "UniqueCode"), QStringList{u"QDC000000551"_s});
    EXPECT_EQ(Box(&d)->toPlainText(), QString());
    // The same code again is refused by the line check and stays in the box.
    Box(&d)->setPlainText(u"QDC000000551\nQDA000000551"_s);
    // The first code is already on the bill, so its line fails as it is posted and the run stops
    // there. The second code, valid in itself, is not taken, and both stay in the box for the
    // user.
    EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"唯一码不能重复"_s);
    EXPECT_EQ(Box(&d)->toPlainText(), u"QDC000000551\nQDA000000551"_s);
    // The refused line is still pending in the dataset. It has to be dropped before saving, which
    // leaves the bill with the one good line.
    lines->Cancel();
    d.ToolButtonSaveClick();
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(d.DmChannelInOut()->CdsChannelInOut(), u"State"_s), u"已完成"_s);

    // An out-bill linked to an order loses order and lines with another customer; a bill
    // without a link keeps its lines.
    TFormChannelInOutEdit out;
    out.Open(u"渠道出库单"_s, QString());
    SetHead(out.DmChannelInOut()->CdsChannelInOut(), Custom, true);
    TClientDataSet* outLines = out.DmChannelInOut()->CdsChannelInOutDtl();
    outLines->Append();
    outLines->FieldByName(u"ProductCode"_s)->setAsString(Part);
    outLines->Post();
    // No order number is set yet, so this change of customer must leave the line alone. Once the
    // number is filled in below, the next change clears both the line and the number.
    out.DmChannelInOut()->CdsChannelInOut()->FieldByName(u"PartnerId"_s)->setAsString(Other);
    EXPECT_EQ(outLines->RecordCount(), 1);
    out.DmChannelInOut()->CdsChannelInOut()->FieldByName(u"IndentSerialNo"_s)->setAsString(u"PFDD-X"_s);
    out.DmChannelInOut()->CdsChannelInOut()->FieldByName(u"PartnerId"_s)->setAsString(Custom);
    EXPECT_EQ(outLines->RecordCount(), 0);
    EXPECT_EQ(Text(out.DmChannelInOut()->CdsChannelInOut(), u"IndentSerialNo"_s), QString());
    // A return naming an order is refused as it is posted.
    TDmChannelInOut dm(Global.get());
    dm.Open(u"渠道退货入库单"_s, QString());
    dm.CdsChannelInOut()->Append();
    // Depot and customer are filled in so that the order number is the only thing left for the
    // post to refuse.
    for (const auto& [f, v] : {std::pair{u"DepotId"_s, MainDepotId},
                               {u"DepotName"_s, u"总仓"_s},
                               {u"PartnerId"_s, Custom},
                               {u"PartnerName"_s, u"客户"_s}})
        dm.CdsChannelInOut()->FieldByName(f)->setAsString(v);
    // (after the customer: a new customer drops the order number)
    dm.CdsChannelInOut()->FieldByName(u"IndentSerialNo"_s)->setAsString(u"PFDD-X"_s);
    EXPECT_EQ(ErrorOf([&] { dm.CdsChannelInOut()->Post(); }), u"单据不需要填写订单编号"_s);
}

TEST_F(ChannelBills, ASettlementIsPricedAtTheWholesalePriceWithCostTabsAgesAndProfitRates) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"QDS000000001"_s}, {Part, QString(), 5}});
    Channel(u"渠道出库单"_s, Custom, {{Phone, u"QDS000000001"_s}, {Part, QString(), 5}},
            QDate::currentDate().addDays(-4));
    // The part's wholesale price.
    {
        TDmProductTradePrice prices(Global.get());
        prices.Open(QString());
        TClientDataSet* p = prices.CdsProductTradePrice();
        // The part may or may not have a price record already. Editing an existing one and
        // appending otherwise brings both cases to a price of 25.
        if (!p->Locate(u"ProductId"_s, PartId, loCaseInsensitive)) {
            p->Append();
            p->FieldByName(u"ProductId"_s)->setAsString(PartId);
            if (TField* code = p->FindField(u"ProductCode"_s)) code->setAsString(Part);
        } else {
            p->Edit();
        }
        p->FieldByName(u"TradePrice"_s)->setAsString(u"25"_s);
        p->FieldByName(u"MinTradePrice"_s)->setAsString(u"0"_s);
        p->FieldByName(u"B2BVisible"_s)->setAsString(u"不发布"_s);
        p->Post();
        prices.SetProductTradePrice(false);
    }

    TFormChannelSettlementEdit d;
    d.Open(u"渠道结算单"_s, QString());
    EXPECT_EQ(ErrorOf([&] { d.ProcessCodeBox(); }), u"请先选择往来单位"_s);
    SetHead(d.DmChannelSettlement()->CdsChannelSettlement(), Custom, false);
    EXPECT_EQ(d.GetTradePrice(PartId), Currency::fromInt(25));
    // The code at the phone's wholesale price (none: 0), the part through the quantity dialog
    // preset at its wholesale price.
    QList<Currency> offered;
    // Notes the price each quantity dialog offers, then settles 4 of the 5 parts placed. A single
    // entry of 25 in `offered` also shows that the phone's code opened no quantity dialog.
    Dialogs = [&](QDialog& dialog) {
        auto& input = dynamic_cast<TFormInputQuantity&>(dialog);
        offered << input.Price();
        input.SetQuantity(4);
        input.ButtonOkClick();
        return int(QDialog::Accepted);
    };
    Box(&d)->setPlainText(u"QDS000000001\n"_s + Part);
    d.ProcessCodeBox();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(offered, QList<Currency>{Currency::fromInt(25)});
    TClientDataSet* lines = d.DmChannelSettlement()->CdsChannelSettlementDtl();
    ASSERT_EQ(lines->RecordCount(), 2);
    // Another customer keeps the lines.
    TClientDataSet* head = d.DmChannelSettlement()->CdsChannelSettlement();
    head->FieldByName(u"PartnerId"_s)->setAsString(Other);
    EXPECT_EQ(lines->RecordCount(), 2);
    // The customer is set back before saving, because the goods being settled were placed with
    // this one.
    head->FieldByName(u"PartnerId"_s)->setAsString(Custom);
    ASSERT_TRUE(lines->Locate(u"UniqueCode"_s, u"QDS000000001"_s));
    lines->Edit();
    lines->FieldByName(u"Price"_s)->setAsString(u"1000"_s);
    lines->Post();
    d.ToolButtonSaveClick();
    // One phone at 1000 plus 4 parts at 25 makes 1100.
    EXPECT_EQ(FieldMoney(head->FieldByName(u"Total"_s)), Currency::fromInt(1100));
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);

    // Cost detail: channel age from the day placed; the summary's profits and rates.
    auto* tabs = d.findChild<QTabWidget*>(u"PageControl1"_s);
    tabs->setCurrentIndex(2);
    d.PageControl1Change();
    auto* dtl = d.findChild<TDataSource*>(u"DsCostDtl"_s)->DataSet();
    ASSERT_EQ(dtl->RecordCount(), 2);
    // The out-bill was dated 4 days ago, so both lines must show an age of 4, not 0 as they would
    // if counted from the settlement.
    for (dtl->First(); !dtl->Eof(); dtl->Next())
        EXPECT_EQ(dtl->FieldByName(u"Period"_s)->AsInteger(), 4);
    tabs->setCurrentIndex(3);
    d.PageControl1Change();
    auto* sum = d.findChild<TDataSource*>(u"DsCostSum"_s)->DataSet();
    ASSERT_TRUE(sum->Locate(u"ProductCode"_s, Part));
    // The part sold for 4 × 25 = 100 and cost 40 on first receipt, a profit of 60. The rate is
    // taken on the sale total: 60 / 100 gives 60 percent.
    EXPECT_EQ(FieldMoney(sum->FieldByName(u"OutTotal"_s)), Currency::fromInt(100));
    EXPECT_EQ(FieldMoney(sum->FieldByName(u"FirstInTotal"_s)), Currency::fromInt(40));
    EXPECT_DOUBLE_EQ(sum->FieldByName(u"FirstInProfitRate"_s)->AsFloat(), 60.0);
}

TEST_F(ChannelBills, ProfitRatesStayEmptyWhenTheSaleTotalIsZero) {
    TClientDataSet sum;
    DeclareFields(&sum, {{u"OutTotal", u"", ftBCD, 4},
                         {u"FirstInTotal", u"", ftBCD, 4},
                         {u"InTotal", u"", ftBCD, 4},
                         {u"FirstInProfitTotal", u"", ftBCD, 4},
                         {u"InProfitTotal", u"", ftBCD, 4},
                         {u"FirstInProfitRate", u"", ftFloat},
                         {u"InProfitRate", u"", ftFloat}});
    sum.CreateDataSet();
    struct TCase {
        int out, first, in;
        bool rates;
        double firstRate, inRate;
    } cases[] = {{1000, 800, 900, true, 20.0, 10.0}, {0, 800, 900, false, 0, 0}};
    for (const TCase& c : cases) {
        sum.Append();
        SetFieldMoney(sum.FieldByName(u"OutTotal"_s), Currency::fromInt(c.out));
        SetFieldMoney(sum.FieldByName(u"FirstInTotal"_s), Currency::fromInt(c.first));
        SetFieldMoney(sum.FieldByName(u"InTotal"_s), Currency::fromInt(c.in));
        // Works on the current record while it is still being edited, so it is called after the
        // three totals are set and before the post. A new record for each case keeps the first
        // case's rates from showing in the second.
        SaleProfits(&sum);
        EXPECT_EQ(FieldMoney(sum.FieldByName(u"FirstInProfitTotal"_s)), Currency::fromInt(c.out - c.first));
        EXPECT_EQ(sum.FieldByName(u"FirstInProfitRate"_s)->IsNull(), !c.rates);
        if (c.rates) {
            EXPECT_DOUBLE_EQ(sum.FieldByName(u"FirstInProfitRate"_s)->AsFloat(), c.firstRate);
            EXPECT_DOUBLE_EQ(sum.FieldByName(u"InProfitRate"_s)->AsFloat(), c.inRate);
        }
        sum.Post();
    }
}
