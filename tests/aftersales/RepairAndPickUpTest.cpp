// The repair and pick-up steps against the stand-in server: parts priced into UsePartFee, the
// line refusals, stock issued on approval and given back on un-approval; the pick-up's automatic
// cash line and its refusals, the dealer's order without payments, and a WeChat payment collected
// only against the saved pick-up, still on the order after the user cancels.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/FormCSEdit.h"
#include "aftersales/FrameCSToCustomEdit.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormSelectPayType.h"
#include "erp/workspace/FormWeixinPayAuthCode.h"
#include "tests/support/Widgets.h"

#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

QString Money(TClientDataSet* ds, const QString& field) {
    return FieldMoney(ds->FieldByName(field)).toString(2);
}

} // namespace

class RepairAndPickUp : public TAfterSalesTest {
protected:
    void TearDown() override {
        Form.reset();
        TAfterSalesTest::TearDown();
    }
    // A pick-up being written for the order: handler and fee, nothing saved.
    void NewPickUp(TDmCSToCustom& dm, const QString& serial, const QString& fee) {
        dm.Open(dc::RootNodeId, CSWorkOrder, serial);
        TClientDataSet* head = dm.CdsCSToCustom();
        head->Append();
        Set(head, u"Handler"_s, u"admin"_s);
        Set(head, u"RealFee"_s, fee);
    }
    void AddPay(TDmCSToCustom& dm, const QString& type, const QString& amount) {
        TClientDataSet* pay = dm.CdsCSToCustomPay();
        pay->Append();
        Set(pay, u"PayType"_s, type);
        Set(pay, u"PayTotal"_s, amount);
        pay->Post();
    }
    // pay type → amount as the server holds the order's pick-up.
    QMap<QString, QString> StoredPays(const QString& serial) {
        TDmCSToCustom dm(Global.get());
        dm.Open(dc::RootNodeId, CSWorkOrder, serial);
        QMap<QString, QString> out;
        TClientDataSet* pay = dm.CdsCSToCustomPay();
        for (pay->First(); !pay->Eof(); pay->Next())
            out.insert(Text(pay, u"PayType"_s), Money(pay, u"PayTotal"_s));
        return out;
    }

    std::unique_ptr<TFormCSEdit> Form;
};

TEST_F(RepairAndPickUp, ARepairPricesItsPartsTakesThemOnApprovalAndGivesThemBackOnUnapproval) {
    Receive(MainDepotId, u"总仓"_s,
            {{Phone, u"867000000000001"_s},
             {Phone, u"867000000000002"_s},
             {Phone, u"867000000000003"_s},
             {Part, QString(), 10}});
    const QString serial = SaveOrder({.code = u"WO-FIX-0001"_s});
    Approve(serial);
    const QString partStock = u"(ProductId = '%1') and (DepotId = '%2')"_s.arg(PartId, MainDepotId);
    const QString phoneStock = u"(UniqueCode = '867000000000001')"_s;
    ASSERT_EQ(InStock(partStock), u"10"_s);
    ASSERT_EQ(InStock(phoneStock), u"1"_s);

    TDmCSFix dm(Global.get());
    NewFix(dm, serial);
    AddPart(dm, Part, QString(), u"15.50"_s, 2);
    AddPart(dm, Phone, u"867000000000001"_s, u"30"_s);
    // The line refusals, each leaving the line in edit.
    struct Refusal {
        QString product, code, depot, depotName, message;
    };
    const Refusal refusals[] = {
        {Part, QString(), MainDepotId, u"总仓"_s, u"不需要唯一码的商品不能重复"_s},
        {Phone, u"867000000000001"_s, MainDepotId, u"总仓"_s, u"唯一码不能重复"_s},
        {Phone, u"867000000000003"_s, FaultyDepotId, u"保修坏品仓"_s, u"不能选择该仓库的商品: 保修坏品仓"_s},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(ErrorOf([&] { AddPart(dm, r.product, r.code, u"1"_s, 1, r.depot, r.depotName); }),
                  r.message);
        dm.CdsCSFixDtl()->Cancel();
    }
    // A third coded line is refused on save.
    AddPart(dm, Phone, u"867000000000002"_s, u"1"_s);
    AddPart(dm, Phone, u"867000000000003"_s, u"1"_s);
    EXPECT_EQ(ErrorOf([&] { dm.SetCSFix(false); }), u"有唯一码的商品不能超过2条"_s);
    dm.CdsCSFixDtl()->Last();
    dm.CdsCSFixDtl()->Delete();
    dm.CdsCSFixDtl()->Last();
    dm.CdsCSFixDtl()->Delete();
    dm.SetCSFix(false);
    EXPECT_EQ(Money(dm.CdsCSFix(), u"UsePartFee"_s), u"61.00"_s);
    EXPECT_EQ(FactMoney(serial, u"UsePartFee"_s), u"61.00"_s);
    EXPECT_EQ(dm.CdsCSFixDtl()->RecordCount(), 2);

    dm.ApproveCSFix();
    EXPECT_EQ(Progress(serial), u"待取机"_s);
    EXPECT_EQ(InStock(partStock), u"8"_s);
    EXPECT_EQ(InStock(phoneStock), u"0"_s);
    dm.UnApproveCSFix();
    EXPECT_EQ(Progress(serial), u"待维修"_s);
    EXPECT_EQ(InStock(partStock), u"10"_s);
    EXPECT_EQ(InStock(phoneStock), u"1"_s);
}

// A pick-up's payments never pass its fee; short of it they are saved (the rest is paid later, the
// approval wants it whole), and a save without payments pays the fee in cash.
TEST_F(RepairAndPickUp, APickUpsPaymentsNeverPassTheFeeAndCashIsMadeWhenNothingWasEntered) {
    const QString order = RepairedOrder({.code = u"WO-PICK-0001"_s}, u"141"_s);
    struct Case {
        QString fee;
        QList<std::pair<QString, QString>> pays;
        int daysBeforeAcceptance;
        QString refusal;
        QMap<QString, QString> stored;
    };
    const Case cases[] = {
        {u"100"_s, {{u"现金"_s, u"50"_s}, {u"刷卡"_s, u"70"_s}}, 0, u"支付金额不能超过实收费用"_s, {}},
        {u"120"_s, {}, 1, u"取机日期不能早于受理日期"_s, {}},
        {u"0"_s, {}, 0, u"<no error>"_s, {}},
        {u"120"_s, {{u"现金"_s, u"50"_s}}, 0, u"<no error>"_s, {{u"现金"_s, u"50.00"_s}}},
        {u"120"_s, {}, 0, u"<no error>"_s, {{u"现金"_s, u"120.00"_s}}},
    };
    for (const Case& c : cases) {
        TDmCSToCustom dm(Global.get());
        dm.Open(dc::RootNodeId, CSWorkOrder, order);
        TClientDataSet* head = dm.CdsCSToCustom();
        if (head->IsEmpty()) {
            head->Append();
            Set(head, u"Handler"_s, u"admin"_s);
        } else {
            head->Edit();
            while (!dm.CdsCSToCustomPay()->IsEmpty())
                dm.CdsCSToCustomPay()->Delete();
        }
        Set(head, u"RealFee"_s, c.fee);
        if (c.daysBeforeAcceptance)
            head->FieldByName(u"ToCustomDate"_s)
                ->setAsDateTime(
                    QDateTime(QDate::currentDate().addDays(-c.daysBeforeAcceptance), QTime(0, 0)));
        for (const auto& [type, amount] : c.pays)
            AddPay(dm, type, amount);
        EXPECT_EQ(ErrorOf([&] { dm.SetCSToCustom(false); }), c.refusal) << c.fee.toStdString();
        if (c.refusal == u"<no error>") {
            EXPECT_EQ(StoredPays(order), c.stored) << c.fee.toStdString();
            // The total is what the repair made, whatever was charged.
            EXPECT_EQ(Money(dm.CdsCSToCustom(), u"Total"_s), u"141.00"_s);
        }
    }
}

// Money is taken only where the pick-up could be saved: the pay buttons wait for the edit right of
// work orders, not only for the shop and the state.
TEST_F(RepairAndPickUp, PayButtonsWaitForTheEditRightOfWorkOrders) {
    const QString order = RepairedOrder({.code = u"WO-RIGHT-0001"_s});
    {
        TDmCSToCustom dm(Global.get());
        NewPickUp(dm, order, u"80"_s);
        AddPay(dm, u"现金"_s, u"80"_s);
        dm.SetCSToCustom(false);
    }
    const QString user = dc::ShopAssistant;
    Sql(u"UPDATE Employee SET NodeId = ? WHERE EmployeeName = ?"_s, {dc::RootNodeId, user});
    for (const bool edit : {true, false}) {
        Sql(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
            u"CanModify, "
            "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?, ?, '售后工单', 1, ?, 1, 1, "
            "1, 1, "
            "1)"_s,
            {dc::CompanyCode, user, edit});
        Form.reset();
        Global.reset();
        Global = SignIn(user, ShopPassword);
        Form = std::make_unique<TFormCSEdit>();
        Form->Open(CSWorkOrder, order, TFormCSEdit::TTab::ToCustom);
        TFrameCSToCustomEdit* page = Form->FrameCSToCustomEdit();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Child<QToolButton>(page, "ButtonAddPayType")->isEnabled(), edit) << edit;
    }
    EXPECT_EQ(Errors, QStringList());
}

// The repair's amounts above the fee read as the fee does: at the right.
TEST_F(RepairAndPickUp, ThePickUpsAmountsStandAtTheRightAsItsFeeDoes) {
    const QString order = RepairedOrder({.code = u"WO-ALIGN-0001"_s}, u"141"_s);
    Form = std::make_unique<TFormCSEdit>();
    Form->Open(CSWorkOrder, order, TFormCSEdit::TTab::ToCustom);
    TFrameCSToCustomEdit* page = Form->FrameCSToCustomEdit();
    ASSERT_NE(page, nullptr);
    const Qt::Alignment fee = Child<QLineEdit>(page, "DBEditRealFee")->alignment() & Qt::AlignHorizontal_Mask;
    EXPECT_EQ(fee, Qt::AlignRight);
    for (const char* amount : {"EditLaborFee", "EditUsePartFee", "EditFixTotal", "EditFactoryFee"})
        EXPECT_EQ(Child<QLineEdit>(page, amount)->alignment() & Qt::AlignHorizontal_Mask, fee) << amount;
}

TEST_F(RepairAndPickUp, ADealersOrderSavesWithoutPaymentsAndItsPayButtonsAreOff) {
    const QString dealer = AddDealer();
    const QString order = RepairedOrder({.code = u"WO-DEAL-0001"_s, .seller = dealer});
    TDmCSToCustom dm(Global.get());
    NewPickUp(dm, order, u"80"_s);
    AddPay(dm, u"现金"_s, u"80"_s);
    dm.SetCSToCustom(false);
    EXPECT_EQ(StoredPays(order), (QMap<QString, QString>{}));
    EXPECT_EQ(FactMoney(order, u"RealFee"_s), u"80.00"_s);

    Form = std::make_unique<TFormCSEdit>();
    Form->Open(CSWorkOrder, order, TFormCSEdit::TTab::ToCustom);
    TFrameCSToCustomEdit* page = Form->FrameCSToCustomEdit();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Child<QToolButton>(page, "ButtonAddPayType")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(page, "ButtonCashCalc")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(page, "SpeedButtonApprove")->isEnabled());
    Child<QToolButton>(page, "SpeedButtonApprove")->click();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(Progress(order), u"已完成"_s);
}

// Money is never taken before the pick-up is saved: F9 saves it, the WeChat payment is collected
// against the saved order, and cancelling afterwards leaves the collected line on it.
TEST_F(RepairAndPickUp, AWeixinPaymentIsCollectedOnTheSavedPickUpAndStaysAfterTheUserCancels) {
    const QString order = RepairedOrder({.code = u"WO-WX-0001"_s});
    Form = std::make_unique<TFormCSEdit>();
    Form->Open(CSWorkOrder, order, TFormCSEdit::TTab::ToCustom);
    Form->show();
    TFrameCSToCustomEdit* page = Form->FrameCSToCustomEdit();
    ASSERT_NE(page, nullptr);
    TDmCSToCustom* dm = page->DmCSToCustom();
    ASSERT_TRUE(IsEditing(dm->CdsCSToCustom()));
    Set(dm->CdsCSToCustom(), u"Handler"_s, u"admin"_s);
    Set(dm->CdsCSToCustom(), u"RealFee"_s, u"80"_s);
    EXPECT_TRUE(Child<QToolButton>(page, "ButtonAddPayType")->isEnabled());
    QString collectedAgainst;
    Dialogs = [&](QDialog& d) -> int {
        if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
            if (!picker->CdsResult()->Locate(u"PayType"_s, u"对公微信"_s)) return QDialog::Rejected;
            picker->BitBtnSelectClick();
            return picker->result();
        }
        if (auto* input = qobject_cast<TFormInputPayTotal*>(&d)) {
            input->show();
            input->ButtonOkClick();
            return QDialog::Accepted;
        }
        if (auto* w = qobject_cast<TFormWeixinPayAuthCode*>(&d)) {
            // The pick-up is on the server before any money is asked for, with all of it unpaid.
            collectedAgainst =
                FactMoney(order, u"RealFee"_s) + u" paid:"_s + StoredPays(order).keys().join(u',');
            w->PollInterval = 0;
            w->MaxChecks = 5;
            QObject::connect(w, &TFormWeixinPayAuthCode::Checked, w, [&](int n) {
                if (n == 1) ProviderNotice(order);
            });
            w->show();
            w->findChild<QLineEdit*>(u"EditAuthCode"_s)->setText(u"134567890123456789"_s);
            w->ButtonOkClick();
            (void)QTest::qWaitFor([&] { return w->result() == QDialog::Accepted || !w->Polling(); }, 5000);
            return w->result();
        }
        return QDialog::Rejected;
    };
    Child<QToolButton>(page, "ButtonAddPayType")->click();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(collectedAgainst, u"80.00 paid:"_s);
    EXPECT_EQ(StoredPays(order), (QMap<QString, QString>{{u"对公微信"_s, u"80.00"_s}}));
    // The user cancels whatever is left: the collected payment stays with the order.
    Answers = {QMessageBox::Yes};
    if (Child<QToolButton>(page, "SpeedButtonCancel")->isEnabled())
        Child<QToolButton>(page, "SpeedButtonCancel")->click();
    dm->Open(dc::RootNodeId, CSWorkOrder, order);
    ASSERT_TRUE(dm->LocatePay(u"对公微信"_s));
    EXPECT_EQ(StoredPays(order), (QMap<QString, QString>{{u"对公微信"_s, u"80.00"_s}}));
    // Nobody removes it by hand.
    EXPECT_EQ(ErrorOf([&] { dm->CdsCSToCustomPay()->Delete(); }),
              u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s);
}

// Two repairs saved with the same coded part while it was in stock: the first approval takes it,
// the second is refused with its line made current, and nothing is issued twice.
TEST_F(RepairAndPickUp, TwoRepairsOfOnePartSavedTogetherNeverTakeItTwice) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"868000000000001"_s}});
    QString orders[2];
    std::unique_ptr<TDmCSFix> fixes[2];
    for (int i = 0; i < 2; ++i) {
        orders[i] = SaveOrder({.code = u"WO-TWICE-%1"_s.arg(i)});
        Approve(orders[i]);
        fixes[i] = std::make_unique<TDmCSFix>(Global.get());
        NewFix(*fixes[i], orders[i]);
        AddPart(*fixes[i], Phone, u"868000000000001"_s, u"30"_s);
        fixes[i]->SetCSFix(false);
    }
    fixes[0]->ApproveCSFix();
    const QString refusal = ErrorOf([&] { fixes[1]->ApproveCSFix(); });
    EXPECT_NE(refusal, u"<no error>"_s);
    EXPECT_EQ(Text(fixes[1]->CdsCSFixDtl(), u"UniqueCode"_s), u"868000000000001"_s);
    EXPECT_EQ(Progress(orders[0]), u"待取机"_s);
    EXPECT_EQ(Progress(orders[1]), u"待维修"_s);
    EXPECT_EQ(InStock(u"(UniqueCode = '868000000000001')"_s), u"0"_s);
    // Given back by the first, the part goes with the second.
    fixes[0]->UnApproveCSFix();
    fixes[1]->ApproveCSFix();
    EXPECT_EQ(Progress(orders[1]), u"待取机"_s);
    EXPECT_EQ(InStock(u"(UniqueCode = '868000000000001')"_s), u"0"_s);
}

// The user closes the payment-code dialog after the provider confirmed: the payment is on the
// order and the pick-up shows it.
TEST_F(RepairAndPickUp, AWeixinPaymentConfirmedThenClosedByTheUserIsStillOnTheOrder) {
    const QString order = RepairedOrder({.code = u"WO-WX-0002"_s});
    Form = std::make_unique<TFormCSEdit>();
    Form->Open(CSWorkOrder, order, TFormCSEdit::TTab::ToCustom);
    Form->show();
    TFrameCSToCustomEdit* page = Form->FrameCSToCustomEdit();
    TDmCSToCustom* dm = page->DmCSToCustom();
    Set(dm->CdsCSToCustom(), u"Handler"_s, u"admin"_s);
    Set(dm->CdsCSToCustom(), u"RealFee"_s, u"60"_s);
    Dialogs = [&](QDialog& d) -> int {
        if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
            picker->CdsResult()->Locate(u"PayType"_s, u"对公微信"_s);
            picker->BitBtnSelectClick();
            return picker->result();
        }
        if (auto* input = qobject_cast<TFormInputPayTotal*>(&d)) {
            input->show();
            input->ButtonOkClick();
            return QDialog::Accepted;
        }
        if (auto* w = qobject_cast<TFormWeixinPayAuthCode*>(&d)) {
            w->PollInterval = 0;
            w->MaxChecks = 1;
            w->show();
            w->findChild<QLineEdit*>(u"EditAuthCode"_s)->setText(u"134567890123456789"_s);
            w->ButtonOkClick();
            (void)QTest::qWaitFor([&] { return !w->Polling(); }, 5000);
            ProviderNotice(order);
            return QDialog::Rejected; // closed before the dialog saw the confirmation
        }
        return QDialog::Rejected;
    };
    Child<QToolButton>(page, "ButtonAddPayType")->click();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_TRUE(dm->LocatePay(u"对公微信"_s));
    EXPECT_EQ(StoredPays(order), (QMap<QString, QString>{{u"对公微信"_s, u"60.00"_s}}));
}

// A fee of 120.00 split over two pay types from the page: F9 takes 50.00 in cash (saved, the rest
// still open), F9 again offers the pay types not yet used and proposes the 70.00 left, by card or
// by WeChat (collected against the 70.00 the server holds as unpaid); the pick-up is then paid in
// full and approved.
TEST_F(RepairAndPickUp, AFeeIsSplitOverTwoPayTypesFromThePage) {
    for (const QString& second : {u"刷卡"_s, u"对公微信"_s}) {
        SCOPED_TRACE(second.toStdString());
        const QString order =
            RepairedOrder({.code = u"WO-SPLIT-"_s + QString::number(second.size())}, u"120"_s);
        Form = std::make_unique<TFormCSEdit>();
        Form->Open(CSWorkOrder, order, TFormCSEdit::TTab::ToCustom);
        Form->show();
        TFrameCSToCustomEdit* page = Form->FrameCSToCustomEdit();
        ASSERT_NE(page, nullptr);
        TDmCSToCustom* dm = page->DmCSToCustom();
        Set(dm->CdsCSToCustom(), u"Handler"_s, u"admin"_s);
        Set(dm->CdsCSToCustom(), u"RealFee"_s, u"120"_s);
        int presses = 0;
        bool cashOfferedAgain = false;
        QString proposed, unpaidAtCollection;
        Dialogs = [&](QDialog& d) -> int {
            if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
                const bool cash = picker->CdsResult()->Locate(u"PayType"_s, u"现金"_s);
                if (presses == 1) cashOfferedAgain = cash;
                if (!picker->CdsResult()->Locate(u"PayType"_s, presses == 0 ? u"现金"_s : second))
                    return QDialog::Rejected;
                picker->BitBtnSelectClick();
                return picker->result();
            }
            if (auto* input = qobject_cast<TFormInputPayTotal*>(&d)) {
                input->show();
                if (presses == 0)
                    input->findChild<QLineEdit*>(u"EditPayTotal"_s)->setText(u"50"_s);
                else
                    proposed = input->findChild<QLineEdit*>(u"EditPayTotal"_s)->text();
                input->ButtonOkClick();
                return QDialog::Accepted;
            }
            if (auto* w = qobject_cast<TFormWeixinPayAuthCode*>(&d)) {
                unpaidAtCollection = StoredPays(order).keys().join(u',');
                w->PollInterval = 0;
                w->MaxChecks = 5;
                QObject::connect(w, &TFormWeixinPayAuthCode::Checked, w, [&](int n) {
                    if (n == 1) ProviderNotice(order);
                });
                w->show();
                w->findChild<QLineEdit*>(u"EditAuthCode"_s)->setText(u"134567890123456789"_s);
                w->ButtonOkClick();
                (void)QTest::qWaitFor([&] { return w->result() == QDialog::Accepted || !w->Polling(); },
                                      5000);
                return w->result();
            }
            return QDialog::Rejected;
        };
        Child<QToolButton>(page, "ButtonAddPayType")->click();
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(StoredPays(order), (QMap<QString, QString>{{u"现金"_s, u"50.00"_s}}));
        presses = 1;
        Child<QToolButton>(page, "ButtonAddPayType")->click();
        EXPECT_EQ(Errors, QStringList());
        EXPECT_FALSE(cashOfferedAgain);
        EXPECT_EQ(proposed, u"70"_s);
        if (second == u"对公微信") {
            EXPECT_EQ(unpaidAtCollection, u"现金"_s) << "the server holds the cash paid, the rest open";
        }
        EXPECT_EQ(StoredPays(order), (QMap<QString, QString>{{u"现金"_s, u"50.00"_s}, {second, u"70.00"_s}}));
        ASSERT_TRUE(Child<QToolButton>(page, "SpeedButtonApprove")->isEnabled());
        Child<QToolButton>(page, "SpeedButtonApprove")->click();
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(Progress(order), u"已完成"_s);
        Form.reset();
    }
}
