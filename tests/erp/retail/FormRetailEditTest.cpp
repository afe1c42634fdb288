// The till dialog against the stand-in server: the code box (endings with a pick list, whole
// codes, returns priced at the newest sale), the first 添加支付方式 F9 of a new bill, the
// WeChat payment code: confirmed on a later check and saved with the bill, unknown after the
// checks and never collected twice; and the default template made from what it shows.

#include "tests/erp/retail/CounterRules.h"
#include "tests/erp/retail/TillFixture.h"
#include "tests/support/Widgets.h"

#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/retail/FormRetailEdit.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectPayType.h"
#include "erp/workspace/FormWeixinPayAuthCode.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "toolkit/Column.h"
#include "toolkit/FormPrint.h"
#include "toolkit/PrintStyleCache.h"
#include "toolkit/SumDBGrid.h"

#include <QFile>
#include <QRegularExpression>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class FormRetailEdit : public TTillTest {
protected:
    void TearDown() override {
        Form.reset();
        TTillTest::TearDown();
    }
    TFormRetailEdit& Open(const QString& billType, const QString& serial = QString()) {
        Form = std::make_unique<TFormRetailEdit>();
        Form->Open(billType, serial);
        Form->show(); // keys act through buttons a user can see
        return *Form;
    }
    void Scan(const QString& text) {
        Form->findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s)->setPlainText(text);
        Form->ProcessCodeBox();
    }
    TClientDataSet* Lines() { return Form->DmRetail()->CdsRetailDtl(); }
    QStringList Codes() {
        QStringList out = Column(Lines(), "UniqueCode");
        out.sort();
        return out;
    }
    // A sale of the code at the price, approved.
    void Sell(const QString& code, const QString& price) {
        NewBill();
        AddLine(Phone, code, price);
        Dm->SetRetail(false);
        Dm->ApproveRetail();
    }
    // Answers the pay-type picker with the type, the amount dialog with its proposal (noted).
    std::function<int(QDialog&)> PayWith(const QString& payType, QString* proposed = nullptr) {
        return [this, payType, proposed](QDialog& d) -> int {
            if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
                if (!picker->CdsResult()->Locate(u"PayType"_s, payType)) return QDialog::Rejected;
                picker->BitBtnSelectClick();
                return picker->result();
            }
            if (auto* input = qobject_cast<TFormInputPayTotal*>(&d)) {
                input->show();
                if (proposed) *proposed = input->findChild<QLineEdit*>(u"EditPayTotal"_s)->text();
                input->ButtonOkClick();
                return QDialog::Accepted;
            }
            return Weixin ? Weixin(d) : QDialog::Rejected;
        };
    }

    std::unique_ptr<TFormRetailEdit> Form;
    std::function<int(QDialog&)> Weixin;
};

namespace {

// Drives the WeChat dialog as a clerk does: the code typed, 确定 pressed, the checks left to run
// on the dialog's timer (no waits between them here) until it closes or the checks end.
int PayByCode(QDialog& d, int maxChecks, const std::function<void(int)>& onCheck = {}) {
    auto* w = qobject_cast<TFormWeixinPayAuthCode*>(&d);
    if (!w) return QDialog::Rejected;
    w->PollInterval = 0;
    w->MaxChecks = maxChecks;
    QObject::connect(w, &TFormWeixinPayAuthCode::Checked, w, [onCheck](int n) {
        if (onCheck) onCheck(n);
    });
    w->show();
    w->findChild<QLineEdit*>(u"EditAuthCode"_s)->setText(u" 134567890123456789 "_s);
    w->ButtonOkClick();
    (void)QTest::qWaitFor([&] { return w->result() == QDialog::Accepted || !w->Polling(); }, 5000);
    return w->result();
}

} // namespace

TEST_F(FormRetailEdit, ASaleScanMatchesCodesInStockByTheirEndingAndAskWhichWhenSeveralDo) {
    Receive(MainDepotId, u"总仓"_s,
            {{Phone, u"861000000018976"_s}, {Phone, u"861000000028976"_s}, {Phone, u"861000000030001"_s}});
    Open(u"零售出库单"_s);
    QStringList offered;
    Dialogs = [&](QDialog& d) -> int {
        auto* pick = qobject_cast<TFormPickUniqueCode*>(&d);
        if (!pick) return QDialog::Rejected;
        offered = pick->Codes();
        pick->Choose(u"861000000028976"_s);
        pick->ButtonOkClick();
        return pick->result();
    };
    Scan(u"8976"_s);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{u"861000000018976"_s, u"861000000028976"_s}));
    EXPECT_EQ(Codes(), QStringList{u"861000000028976"_s});
    EXPECT_EQ(Text(Lines(), u"DepotName"_s), u"总仓"_s);
    // A second scan of that code adds nothing; a whole code matches only itself; two characters
    // are no code at all; three pasted lines go top to bottom and leave the box empty.
    offered.clear();
    Scan(u"861000000028976"_s);
    Scan(u"76"_s);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(Codes(), QStringList{u"861000000028976"_s});
    Scan(u"861000000018976\n0001\nNO-SUCH-CODE"_s);
    EXPECT_EQ(Codes(), (QStringList{u"861000000018976"_s, u"861000000028976"_s, u"861000000030001"_s}));
    EXPECT_TRUE(Form->findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s)->toPlainText().isEmpty());
}

// A scanned line shows its price and amount whole at once (not only after a save); a product
// without a retail price is said, not sold at 0.00 unnoticed.
TEST_F(FormRetailEdit, AScannedLineShowsItsFiguresWholeAndAMissingPriceIsSaid) {
    TDmProductRetailPrice prices(Global.get());
    prices.Open(QString());
    QString priced, unpriced;
    TClientDataSet* products = Global->DmProduct()->CdsProduct();
    for (products->First(); !products->Eof(); products->Next()) {
        if (Text(products, u"State"_s) != u"启用" || Text(products, u"HasUniqueCode"_s) != u"有唯一码" ||
            Text(products, u"HasAuxCode"_s) != u"无附加码")
            continue;
        const bool hasPrice = prices.PriceDataSet()->Locate(u"ProductId"_s, Text(products, u"ProductId"_s));
        QString& slot = hasPrice ? priced : unpriced;
        if (slot.isEmpty()) slot = Text(products, u"ProductCode"_s);
    }
    ASSERT_FALSE(priced.isEmpty());
    ASSERT_FALSE(unpriced.isEmpty());
    Receive(MainDepotId, u"总仓"_s, {{priced, u"863000000000001"_s}, {unpriced, u"863000000000002"_s}});
    Open(u"零售出库单"_s);
    Questions.clear();
    Scan(u"863000000000001"_s);
    QApplication::processEvents();
    EXPECT_EQ(Questions, QStringList());
    auto* grid = Child<TSumDBGrid>(Form.get(), "SumDBGrid1");
    for (const char* field : {"Price", "Total"}) {
        const int c = grid->FindColumnByName(QString::fromLatin1(field))->Index();
        const QString shown = grid->model()->index(0, c).data().toString();
        EXPECT_NE(shown, u"0.00"_s) << field;
        EXPECT_LE(grid->fontMetrics().horizontalAdvance(shown), grid->columnWidth(c) - 4)
            << field << " " << shown.toStdString();
    }
    Scan(u"863000000000002"_s);
    const QString name = Global->DmProduct()->GetShopProductName(Global->DmProduct()->GetProductId(unpriced));
    EXPECT_EQ(Questions, QStringList{u"商品 "_s + name + u" 没有设置零售价，请填写单价"_s});
    EXPECT_EQ(Lines()->RecordCount(), 2);
}

TEST_F(FormRetailEdit, AReturnScanTakesTheNewestRetailSaleOfTheCodeAndItsPrice) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"862000000004321"_s}});
    Sell(u"862000000004321"_s, u"1000"_s);
    NewBill(u"零售退货入库单"_s);
    AddLine(Phone, u"862000000004321"_s, u"1000"_s);
    Dm->SetRetail(false);
    Dm->ApproveRetail();
    Sell(u"862000000004321"_s, u"1200"_s);

    Open(u"零售退货入库单"_s);
    QStringList asked;
    Dialogs = [&](QDialog& d) -> int {
        auto* depot = qobject_cast<TFormSelectDepot*>(&d);
        if (!depot) return QDialog::Rejected;
        asked << depot->findChild<QLabel*>(u"LabelDiscribe"_s)->text();
        depot->CdsResult()->Locate(u"DepotName"_s, u"总仓"_s);
        depot->BitBtnSelectClick();
        return depot->result();
    };
    Scan(u"4321"_s);
    EXPECT_EQ(asked, QStringList{u"选择存放于哪个仓库"_s});
    ASSERT_EQ(Codes(), QStringList{u"862000000004321"_s});
    EXPECT_EQ(MoneyText(Lines()->FieldByName(u"Price"_s)), u"1200.00"_s);
    // A code never sold at the counter adds nothing, and asks nothing.
    asked.clear();
    Scan(u"999999"_s);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Lines()->RecordCount(), 1);
}

// A till bill's summary has a row per product and depot, and every column says what it shows in
// the user's words, on a sale as on a return.
TEST_F(FormRetailEdit, TheSummaryHasARowPerProductAndDepotInTheUsersWords) {
    for (const QString& type : {u"零售退货入库单"_s, u"零售出库单"_s}) {
        SCOPED_TRACE(type.toStdString());
        Open(type);
        for (const auto& [depot, depotName, product, code, quantity] :
             {std::tuple{MainDepotId, u"总仓"_s, Part, QString(), 3},
              std::tuple{u"{A1000000-0000-4000-8000-000000000006}"_s, u"礼品仓"_s, Phone,
                         u"864000000000072"_s, 1},
              std::tuple{MainDepotId, u"总仓"_s, Phone, u"864000000000071"_s, 1}}) {
            TClientDataSet* lines = Lines();
            lines->Append();
            Set(lines, u"DepotId"_s, depot);
            Set(lines, u"DepotName"_s, depotName);
            Set(lines, u"ProductCode"_s, product);
            Set(lines, u"UniqueCode"_s, code);
            lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
            Set(lines, u"Price"_s, u"10"_s);
            lines->Post();
        }
        ASSERT_EQ(Errors, QStringList());
        auto* pages = Form->findChild<QTabWidget*>(u"PageControl1"_s);
        pages->setCurrentWidget(Form->findChild<QWidget*>(u"TabSheetSum"_s));
        auto* grid = Child<TSumDBGrid>(Form.get(), "SumDBGridSum");
        const QAbstractItemModel* m = grid->model();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (const char* f : {"DepotName", "Quantity", "Total"})
                cells
                    << m->index(r, grid->FindColumnByName(QString::fromLatin1(f))->Index()).data().toString();
            rows << cells.join(u'|');
        }
        rows.sort();
        EXPECT_EQ(rows, (QStringList{u"总仓|1|10.00"_s, u"总仓|3|30.00"_s, u"礼品仓|1|10.00"_s}));
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const TColumn* column = grid->Columns(c);
            ASSERT_NE(column->Field(), nullptr) << column->FieldName().toStdString();
            const QString title = m->headerData(c, Qt::Horizontal).toString();
            EXPECT_EQ(title, column->Field()->DisplayLabel());
            EXPECT_NE(title, column->FieldName());
        }
        pages->setCurrentIndex(0);
        Form->DmRetail()->CdsRetail()->Cancel();
        Form->DmRetail()->CdsRetail()->CancelUpdates();
    }
}

TEST_F(FormRetailEdit, TheFirstF9OfANewBillSavesItAndMakesRoomForTheRealPayment) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"863000000000001"_s}});
    Open(u"零售出库单"_s);
    Scan(u"863000000000001"_s);
    TClientDataSet* line = Lines();
    line->Edit();
    Set(line, u"Price"_s, u"100"_s);
    line->Post();
    QString proposed;
    Dialogs = PayWith(u"刷卡"_s, &proposed);
    ASSERT_TRUE(Form->PreviewKey(Qt::Key_F9));
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(proposed, u"100"_s);
    const QString serial = Form->DmRetail()->SerialNo();
    ASSERT_TRUE(serial.startsWith(u"LSCK"_s));
    // Saved with the card only: the automatic cash line went.
    TDmRetail stored(Global.get());
    stored.Open(u"零售出库单"_s, serial);
    EXPECT_EQ(Column(stored.CdsPay(), "PayType"), QStringList{u"刷卡"_s});
    // Lines need a handler first.
    Form->DmRetail()->CdsRetail()->Edit();
    Set(Form->DmRetail()->CdsRetail(), u"Handler"_s, QString());
    EXPECT_EQ(ErrorOf([&] { Form->ToolButtonAppendDtlClick(); }), u"请先选择经手人"_s);
    Form->DmRetail()->CdsRetail()->Cancel();
    // The change calculator wants a cash line.
    EXPECT_EQ(ErrorOf([&] { Form->ToolButtonCashCalcClick(); }), u"单据没有使用现金支付"_s);
    // Paid in full: another pay line is refused before a pay type is offered.
    int pickers = 0;
    EXPECT_EQ(ErrorOf([&] {
                  Dialogs = [&pickers, pay = PayWith(u"现金"_s)](QDialog& d) {
                      if (qobject_cast<TFormSelectPayType*>(&d)) ++pickers;
                      return pay(d);
                  };
                  Form->ToolButtonAddPayClick();
              }),
              u"支付金额不能超过单据金额"_s);
    EXPECT_EQ(pickers, 0);
}

// A split payment is a normal sale: each part its own pay line, the picker offering only the pay
// types not on the bill yet; while the parts fall short the bill waits unsaved and the panel says
// what is left to pay (no refusal half-way); the part that makes it up saves it.
TEST_F(FormRetailEdit, ASplitPaymentSaysWhatIsLeftAndOffersOnlyTheTypesNotOnTheBill) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"863000000000007"_s}});
    Open(u"零售出库单"_s);
    Scan(u"863000000000007"_s);
    TClientDataSet* line = Lines();
    line->Edit();
    Set(line, u"Price"_s, u"3000"_s);
    line->Post();
    QStringList offered;
    QString proposed;
    const auto payWith = [&](const QString& payType, const QString& amount) {
        return [&, payType, amount](QDialog& d) -> int {
            if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
                offered = Column(picker->CdsResult(), "PayType");
                if (!picker->CdsResult()->Locate(u"PayType"_s, payType)) return QDialog::Rejected;
                picker->BitBtnSelectClick();
                return picker->result();
            }
            auto& input = dynamic_cast<TFormInputPayTotal&>(d);
            input.show();
            proposed = input.findChild<QLineEdit*>(u"EditPayTotal"_s)->text();
            input.findChild<QLineEdit*>(u"EditPayTotal"_s)->setText(amount);
            input.ButtonOkClick();
            return QDialog::Accepted;
        };
    };
    auto* rest = Form->findChild<QLabel*>(u"LabelPayRest"_s);
    ASSERT_NE(rest, nullptr);
    Dialogs = payWith(u"刷卡"_s, u"1000"_s);
    ASSERT_TRUE(Form->PreviewKey(Qt::Key_F9));
    EXPECT_EQ(Errors, QStringList());
    EXPECT_TRUE(offered.contains(u"刷卡"_s));
    EXPECT_EQ(proposed, u"3000"_s);
    EXPECT_TRUE(rest->isVisibleTo(Form.get()));
    EXPECT_EQ(rest->text(), u"还需支付：2,000.00"_s);
    EXPECT_EQ(Column(Form->DmRetail()->CdsPay(), "PayType"), QStringList{u"刷卡"_s});

    Dialogs = payWith(u"现金"_s, u"2000"_s);
    ASSERT_TRUE(Form->PreviewKey(Qt::Key_F9));
    EXPECT_EQ(Errors, QStringList());
    EXPECT_FALSE(offered.contains(u"刷卡"_s)) << "a type on the bill is not offered again";
    EXPECT_TRUE(offered.contains(u"现金"_s));
    EXPECT_EQ(proposed, u"2000"_s);
    EXPECT_FALSE(rest->isVisibleTo(Form.get()));
    TDmRetail stored(Global.get());
    stored.Open(u"零售出库单"_s, Form->DmRetail()->SerialNo());
    QStringList pays;
    TClientDataSet* pay = stored.CdsPay();
    for (pay->First(); !pay->Eof(); pay->Next())
        pays << Text(pay, u"PayType"_s) + u" "_s + Text(pay, u"PayTotal"_s);
    pays.sort();
    EXPECT_EQ(pays, (QStringList{u"刷卡 1000"_s, u"现金 2000"_s}));
}

TEST_F(FormRetailEdit, AWeixinPaymentConfirmedOnTheThirdCheckIsSavedWithTheBill) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"864000000000001"_s}});
    Open(u"零售出库单"_s);
    Scan(u"864000000000001"_s);
    TClientDataSet* line = Lines();
    line->Edit();
    Set(line, u"Price"_s, u"300"_s);
    line->Post();
    QList<int> checks;
    Weixin = [&](QDialog& d) {
        return PayByCode(d, 11, [&](int n) {
            checks << n;
            if (n == 2) ProviderNotice(Form->DmRetail()->SerialNo());
        });
    };
    Dialogs = PayWith(u"对公微信"_s);
    Form->ToolButtonAddPayClick();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(checks, (QList<int>{1, 2, 3}));
    const QString serial = Form->DmRetail()->SerialNo();
    EXPECT_EQ(Collections(serial), 1);
    // The bill is saved with its WeChat line and nothing else pending; cancelling loses nothing.
    EXPECT_EQ(Form->DmRetail()->CdsRetail()->ChangeCount(), 0);
    TDmRetail stored(Global.get());
    stored.Open(u"零售出库单"_s, serial);
    ASSERT_TRUE(stored.LocatePay(u"对公微信"_s));
    EXPECT_EQ(MoneyText(stored.CdsPay()->FieldByName(u"PayTotal"_s)), u"300.00"_s);
    EXPECT_EQ(stored.CdsPay()->RecordCount(), 1);
}

// What the clerk left on credit is not asked of the customer: a sale of 100.00 with 20.00 on
// credit and 10.00 by card leaves 70.00; the panel says so, the WeChat payment proposes and
// collects it, and the bill saved with it is paid and approves.
TEST_F(FormRetailEdit, AWeixinPaymentProposesWhatThePanelSaysIsLeftAfterTheDebt) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"864000000000002"_s}});
    Open(u"零售出库单"_s);
    Scan(u"864000000000002"_s);
    TClientDataSet* line = Lines();
    line->Edit();
    Set(line, u"Price"_s, u"100"_s);
    line->Post();
    TClientDataSet* head = Form->DmRetail()->CdsRetail();
    head->Edit();
    Set(head, u"MemberId"_s, MemberId);
    Set(head, u"Mobile"_s, MemberMobile);
    Set(head, u"Debt"_s, u"20"_s);
    QStringList proposed;
    Dialogs = [&](QDialog& d) -> int {
        if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
            if (!picker->CdsResult()->Locate(u"PayType"_s, proposed.isEmpty() ? u"刷卡"_s : u"对公微信"_s))
                return QDialog::Rejected;
            picker->BitBtnSelectClick();
            return picker->result();
        }
        if (auto* input = qobject_cast<TFormInputPayTotal*>(&d)) {
            input->show();
            auto* amount = input->findChild<QLineEdit*>(u"EditPayTotal"_s);
            proposed << amount->text();
            if (proposed.size() == 1) amount->setText(u"10"_s);
            input->ButtonOkClick();
            return QDialog::Accepted;
        }
        return Weixin ? Weixin(d) : QDialog::Rejected;
    };
    ASSERT_TRUE(Form->PreviewKey(Qt::Key_F9));
    EXPECT_EQ(Errors, QStringList());
    auto* rest = Form->findChild<QLabel*>(u"LabelPayRest"_s);
    EXPECT_TRUE(rest->isVisibleTo(Form.get()));
    EXPECT_EQ(rest->text(), u"还需支付：70.00"_s);

    const QString serial = Form->DmRetail()->SerialNo();
    QString collecting;
    Weixin = [&](QDialog& d) {
        return PayByCode(d, 3, [&](int n) {
            collecting = d.findChild<QLabel*>(u"LabelPayTotal"_s)->text();
            if (n == 1) ProviderNotice(serial);
        });
    };
    ASSERT_TRUE(Form->PreviewKey(Qt::Key_F9));
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(proposed, (QStringList{u"80"_s, u"70"_s})) << "what is left after the debt, then the card";
    EXPECT_EQ(collecting, u"70.00"_s);
    EXPECT_FALSE(rest->isVisibleTo(Form.get())) << "paid in full";
    TDmRetail stored(Global.get());
    stored.Open(u"零售出库单"_s, serial);
    QStringList pays;
    TClientDataSet* pay = stored.CdsPay();
    for (pay->First(); !pay->Eof(); pay->Next())
        pays << Text(pay, u"PayType"_s) + u" "_s + MoneyText(pay->FieldByName(u"PayTotal"_s));
    pays.sort();
    EXPECT_EQ(pays, (QStringList{u"刷卡 10.00"_s, u"对公微信 70.00"_s}));
    EXPECT_EQ(MoneyText(stored.CdsRetail()->FieldByName(u"Debt"_s)), u"20.00"_s);
    stored.ApproveRetail();
    EXPECT_EQ(Text(stored.CdsRetail(), u"State"_s), u"已完成"_s);
}

TEST_F(FormRetailEdit, AnUnconfirmedWeixinPaymentIsUnknownAndNeverCollectedTwice) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"865000000000001"_s}});
    Open(u"零售出库单"_s);
    Scan(u"865000000000001"_s);
    QString state, button;
    bool secondPressCollected = false;
    Weixin = [&](QDialog& d) {
        const int result = PayByCode(d, 3);
        state = d.findChild<QLabel*>(u"LabelState"_s)->text();
        button = d.findChild<QPushButton*>(u"ButtonOk"_s)->text();
        // "再次查询" checks again; it starts no second collection.
        auto* w = qobject_cast<TFormWeixinPayAuthCode*>(&d);
        const int before = Collections(Form->DmRetail()->SerialNo());
        w->ButtonOkClick();
        (void)QTest::qWaitFor([&] { return !w->Polling(); }, 5000);
        secondPressCollected = Collections(Form->DmRetail()->SerialNo()) != before;
        return result == QDialog::Accepted ? result : int(QDialog::Rejected);
    };
    Dialogs = PayWith(u"对公微信"_s);
    Form->ToolButtonAddPayClick();
    const QString serial = Form->DmRetail()->SerialNo();
    EXPECT_FALSE(state.contains(u"支付失败"_s)) << state.toStdString();
    EXPECT_EQ(button, u"再次查询"_s);
    EXPECT_FALSE(secondPressCollected);
    EXPECT_FALSE(Form->DmRetail()->LocatePay(u"对公微信"_s));
    EXPECT_EQ(Collections(serial), 1);

    // Another press of F9 later finds the open collection and only checks it: once the provider
    // confirms, the line comes, still from one collection.
    Weixin = [&](QDialog& d) {
        return PayByCode(d, 3, [&](int n) {
            if (n == 1) ProviderNotice(serial);
        });
    };
    Dialogs = PayWith(u"对公微信"_s);
    Form->ToolButtonAddPayClick();
    EXPECT_EQ(Collections(serial), 1);
    EXPECT_TRUE(Form->DmRetail()->LocatePay(u"对公微信"_s));
}

TEST_F(FormRetailEdit, TheWeixinDialogRefusesWhatCannotBeCollected) {
    struct Case {
        const char* what;
        QString total, serial, code, error;
    } cases[] = {
        {"20000 or more", u"20000"_s, u"LSCK1"_s, u"134567890123456789"_s,
         u"支付金额必须大于0，且小于20000"_s},
        {"nothing", u"0"_s, u"LSCK1"_s, u"134567890123456789"_s, u"支付金额必须大于0，且小于20000"_s},
        {"a bill not saved", u"10"_s, QString(), u"134567890123456789"_s, u"单据编号不能空白：对公微信"_s},
        {"17 digits", u"10"_s, u"LSCK1"_s, u"13456789012345678"_s, u"请输入正确的授权码"_s},
        {"19 digits", u"19999.99"_s, u"LSCK1"_s, u"1345678901234567890"_s, u"请输入正确的授权码"_s},
    };
    for (const Case& k : cases) {
        TFormWeixinPayAuthCode w;
        w.PayTotal = Currency::fromString(k.total).value();
        w.BillType = u"零售出库单"_s;
        w.SerialNo = k.serial;
        w.findChild<QLineEdit*>(u"EditAuthCode"_s)->setText(k.code);
        ClearCalls();
        EXPECT_EQ(ErrorOf([&] { w.ButtonOkClick(); }), k.error) << k.what;
        EXPECT_TRUE(Calls().filter(u"PayO2O"_s).isEmpty()) << k.what;
    }
}

// "创建默认样式" on an approved sale: the template shows the bill as the clerk reads it (the head
// without internal ids, every column of the lines, 单价 and 唯一码 among them), dates and amounts
// as on screen, in columns wide enough for them; the administrator is told it was made.
TEST_F(FormRetailEdit, ADefaultTemplateMadeFromTheTillShowsTheBillAsTheClerkReadsIt) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"866000000000001"_s}});
    Sell(u"866000000000001"_s, u"6999"_s);
    const QString serial = Dm->SerialNo();
    TFormRetailEdit& form = Open(u"零售出库单"_s, serial);
    const QString file = TPrintStyleCache(*Global).CacheFile(u"零售出库单.xlt"_s);
    QFile::remove(file);
    Dialogs = [&](QDialog& d) -> int {
        auto* print = qobject_cast<TFormPrint*>(&d);
        if (!print) return QDialog::Rejected;
        print->FormShow();
        print->ButtonCreateClick();
        return QDialog::Rejected;
    };
    form.SpeedButtonPrintClick();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(Questions.contains(u"已创建默认样式“零售出库单.xlt”，并保存到单据打印样式中。"_s))
        << Questions.join(u'|').toStdString();

    TExcelPrint fill;
    fill.setStyleFileName(file);
    fill.setMasterDataset(form.DmRetail()->CdsRetail());
    fill.AddDetailDataset(u"明细"_s, Lines());
    fill.AddDetailDataset(u"支付"_s, form.DmRetail()->CdsRetailPay());
    fill.Generate();
    TSpreadsheetSheet& sheet = fill.Workbook()->sheet(0);
    const TSpreadsheetRange used = sheet.usedRange();
    QStringList texts;
    auto fits = [&](const QString& shown) {
        for (int r = used.firstRow; r <= used.lastRow; ++r)
            for (int c = used.firstColumn; c <= used.lastColumn; ++c)
                if (sheet.text(r, c) == shown) return sheet.columnWidth(c) >= TExcelStyle::TextWidth(shown);
        ADD_FAILURE() << shown.toStdString() << " is not printed";
        return false;
    };
    for (int r = used.firstRow; r <= used.lastRow; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c)
            texts << sheet.text(r, c);
    // No internal id is printed; the template's own words are the user's, none English.
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains(u'{')) << t.toStdString();
    static const QRegularExpression latin(u"[A-Za-z]{2,}"_s);
    const auto style = TSpreadsheetWorkbook::open(file);
    const TSpreadsheetRange styleUsed = style->sheet(0).usedRange();
    for (int r = styleUsed.firstRow; r <= styleUsed.lastRow; ++r)
        for (int c = styleUsed.firstColumn; c <= styleUsed.lastColumn; ++c)
            EXPECT_FALSE(latin.match(style->sheet(0).text(r, c)).hasMatch())
                << style->sheet(0).text(r, c).toStdString();
    for (const QString& title : {u"商品全称"_s, u"单价"_s, u"唯一码"_s, u"金额"_s, u"支付方式"_s})
        EXPECT_TRUE(texts.contains(title)) << title.toStdString();
    EXPECT_TRUE(fits(serial));
    EXPECT_TRUE(fits(
        form.DmRetail()->CdsRetail()->FieldByName(u"BillDate"_s)->AsDateTime().toString(u"yyyy-MM-dd"_s)));
    EXPECT_TRUE(fits(u"866000000000001"_s));
    EXPECT_TRUE(texts.contains(u"6,999.00"_s));
}

// The till as the clerk keeps it: the shop's address and telephone in the footer, several
// handlers, 取消 on a saved sale keeping it on show, on a new one closing the dialog; and a sale's
// cost tabs (a return has none) with what the sale cost and earned.
TEST_F(FormRetailEdit, ASaleShowsItsShopItsHandlersAndItsCostsAndCancelKeepsItOnShow) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"867000000000001"_s}});
    NewBill();
    AddLine(Phone, u"867000000000001"_s, u"6999"_s);
    Dm->SetRetail(false);
    const QString serial = Dm->SerialNo();
    TFormRetailEdit& form = Open(u"零售出库单"_s, serial);
    CheckCounterFooterAndHandler(form, form.DmRetail()->CdsRetail(), *Global, Dialogs);
    Form->DmRetail()->CdsRetail()->Cancel();
    CheckCancelKeepsASavedBill(form, form.DmRetail()->CdsRetail(), Answers);

    Dm->Open(u"零售出库单"_s, serial);
    Dm->ApproveRetail();
    TFormRetailEdit& approved = Open(u"零售出库单"_s, serial);
    auto* pages = approved.findChild<QTabWidget*>(u"PageControl1"_s);
    QWidget* costs = approved.findChild<QWidget*>(u"TabSheetCostDtl"_s);
    QWidget* costSum = approved.findChild<QWidget*>(u"TabSheetCostSum"_s);
    ASSERT_TRUE(pages->isTabVisible(pages->indexOf(costs)));
    ASSERT_TRUE(pages->isTabVisible(pages->indexOf(costSum)));
    pages->setCurrentWidget(costs);
    TClientDataSet* dtl = approved.findChild<TDataSource*>(u"DsCostDtl"_s)->DataSet();
    ASSERT_EQ(dtl->RecordCount(), 1);
    EXPECT_EQ(Text(dtl, u"UniqueCode"_s), u"867000000000001"_s);
    EXPECT_EQ(MoneyText(dtl->FieldByName(u"OutPrice"_s)), u"6999.00"_s);
    pages->setCurrentWidget(costSum);
    TClientDataSet* sum = approved.findChild<TDataSource*>(u"DsCostSum"_s)->DataSet();
    ASSERT_EQ(sum->RecordCount(), 1);
    EXPECT_EQ(MoneyText(sum->FieldByName(u"OutTotal"_s)), u"6999.00"_s);

    TFormRetailEdit& back = Open(u"零售退货入库单"_s);
    pages = back.findChild<QTabWidget*>(u"PageControl1"_s);
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(back.findChild<QWidget*>(u"TabSheetCostDtl"_s))));
    // A bill never saved: 取消 closes the dialog.
    Answers = {QMessageBox::Yes};
    back.ToolButtonCancelClick();
    EXPECT_FALSE(back.isVisible());
}

// 李明, who may not date bills, rings up a sale begun before midnight (the bill holds yesterday)
// and saves it after: 保存 clicked with the mouse saves it dated today, as the server's clock has
// it, and tells him so; the sale is not lost.
TEST_F(FormRetailEdit, ASaleBegunBeforeMidnightIsSavedDatedTodayAndTheClerkIsTold) {
    TClientDataSet rights;
    rights.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify", "CanDelete", "CanPrint", "CanExport", "CanApprove"};
    for (const char* f : flags)
        rights.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    rights.CreateDataSet();
    for (const QString& module : {u"采购入库单"_s, u"零售出库单"_s}) {
        rights.Append();
        rights.FieldByName(u"ModuleName"_s)->setAsString(module);
        for (const char* f : flags)
            rights.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
        rights.Post();
    }
    Global->RIOErpWeb()->SetPermission(Global->LoginId(), dc::ShopAssistant, PackVariant(rights.Data()));
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    const QString walkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s;
    Receive(walkDepot, u"步行街店仓"_s, {{Part, QString(), 3}});

    const QDate today = Global->RapidServerTime().date();
    TFormRetailEdit& form = Open(u"零售出库单"_s);
    TClientDataSet* head = form.DmRetail()->CdsRetail();
    head->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(today.addDays(-1), QTime(0, 0)));
    TClientDataSet* lines = Lines();
    lines->Append();
    Set(lines, u"DepotId"_s, walkDepot);
    Set(lines, u"DepotName"_s, u"步行街店仓"_s);
    Set(lines, u"ProductCode"_s, Part);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
    Set(lines, u"Price"_s, u"35"_s);
    lines->Post();
    Questions.clear();
    Child<QToolButton>(&form, "ToolButtonSave")->click();
    EXPECT_EQ(Errors, QStringList());
    const QString serial = form.DmRetail()->SerialNo();
    ASSERT_FALSE(serial.isEmpty()) << "saved";
    EXPECT_EQ(Questions, QStringList{u"没有单据日期的编辑权限，单据日期已自动设置为今天：%1"_s.arg(
                             today.toString(u"yyyy-MM-dd"_s))});
    EXPECT_EQ(head->FieldByName(u"BillDate"_s)->AsDateTime().date(), today);
    EXPECT_EQ((*Server)
                  ->db()
                  .scalar(u"SELECT BillDate FROM Retail WHERE SerialNo = ?"_s, {serial})
                  .toString()
                  .left(10),
              today.toString(u"yyyy-MM-dd"_s));
    // Saved again on the same day, nothing is said.
    head->Edit();
    Set(head, u"Note"_s, u"补记"_s);
    Questions.clear();
    Child<QToolButton>(&form, "ToolButtonSave")->click();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(Questions, QStringList());
}
