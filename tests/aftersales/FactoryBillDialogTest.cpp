// The send-to-manufacturer dialog: a new bill of the user's shop, the factory and the orders
// picked through their pickers, saved, its waybill printed before approval and without the print
// right (the bill itself is not), approved; Enter moves on in both manufacturer's bills; its
// express button asks for the waybill being typed.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/DmCSToFactory.h"
#include "aftersales/FormCSEdit.h"
#include "aftersales/FormCSFactoryBillEdit.h"
#include "aftersales/FormSelectCSFromCustom.h"
#include "aftersales/FrameCSFactoryRefer.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/workspace/FormFreightInfo.h"
#include "tests/support/Widgets.h"
#include "toolkit/FormPrint.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kvo::test;

TEST_F(TAfterSalesTest, TheSendDialogPicksItsFactoryAndOrdersAndPrintsItsWaybillWhateverTheStateAndRight) {
    const QString order = SaveOrder({.code = u"DLG-FAC-0001"_s, .mode = u"返厂"_s});
    Approve(order);
    TFormCSToFactoryEdit form;
    form.Open(CSToFactoryBill, QString());
    form.show();
    EXPECT_TRUE(Child<QToolButton>(&form, "ToolButtonSave")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(&form, "ToolButtonAppend")->isEnabled());
    QStringList offered;
    Dialogs = [&](QDialog& d) -> int {
        if (auto* factory = qobject_cast<TFormSelectAddressBook*>(&d)) {
            if (!factory->CdsResult()->Locate(u"AddressBookId"_s, Vendor)) return QDialog::Rejected;
            factory->BitBtnSelectClick();
            return factory->result();
        }
        if (auto* picker = qobject_cast<TFormSelectCSFromCustom*>(&d)) {
            offered = Column(picker->CdsResult(), "SerialNo");
            picker->BitBtnSelectClick();
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    };
    Child<QToolButton>(&form, "ToolButtonAppendDtl")->click();
    EXPECT_EQ(Errors, QStringList{u"请先选择厂家名称"_s});
    Errors.clear();
    form.ButtonSelectFactoryClick();
    Child<QToolButton>(&form, "ToolButtonAppendDtl")->click();
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(offered, QStringList{order});
    form.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    // The waybill goes with the goods, before the bill is approved; the bill prints only then.
    QStringList printed;
    const auto recordPrints = [&printed](QDialog& d) {
        if (auto* print = qobject_cast<TFormPrint*>(&d)) printed << print->StyleFileName();
        return int(QDialog::Rejected);
    };
    Dialogs = recordPrints;
    EXPECT_EQ(ErrorOf([&] { form.MenuItemPrintExpressClick(); }), u"<no error>"_s);
    EXPECT_EQ(ErrorOf([&] { form.MenuItemPrintBillClick(); }), u"不能打印未审核的单据"_s);
    EXPECT_EQ(printed, QStringList{u"售后返厂快递单.xlt"_s});
    form.SpeedButtonApproveClick();
    EXPECT_EQ(Progress(order), u"待返回"_s);
    EXPECT_TRUE(form.DataChanged());

    // The waybill asks no print right; the bill asks it on the bill's shop.
    const QString sent = (*Server)->db().scalar(u"SELECT SerialNo FROM CSToFactory"_s).toString();
    const QString user = dc::ShopAssistant;
    Sql(u"UPDATE Employee SET NodeId = ? WHERE EmployeeName = ?"_s, {dc::RootNodeId, user});
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print);
        Sql(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
            u"CanModify, "
            "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?, ?, '售后返厂单', 1, 1, 1, "
            "?, 1, 1, "
            "1)"_s,
            {dc::CompanyCode, user, print});
        Global.reset();
        Global = SignIn(user, ShopPassword);
        TFormCSToFactoryEdit again;
        again.Open(CSToFactoryBill, sent);
        printed.clear();
        Dialogs = recordPrints;
        EXPECT_EQ(ErrorOf([&] { again.MenuItemPrintExpressClick(); }), u"<no error>"_s);
        const QString error = ErrorOf([&] { again.MenuItemPrintBillClick(); });
        if (print) {
            EXPECT_EQ(error, u"<no error>"_s);
            EXPECT_EQ(printed, (QStringList{u"售后返厂快递单.xlt"_s, u"售后返厂单.xlt"_s}));
        } else {
            EXPECT_TRUE(error.contains(u"权限"_s)) << error.toStdString();
            EXPECT_EQ(printed, QStringList{u"售后返厂快递单.xlt"_s});
        }
    }
}

// The bill services open the three after-sales bill types in their dialogs; the work order's
// "返厂" tab shows its send bill, unapproved in red, and no return yet.
TEST_F(TAfterSalesTest, OpenBillDispatchesTheAfterSalesTypesAndTheManufacturerTabShowsTheBills) {
    const QString order = SaveOrder({.code = u"DLG-OPEN-0001"_s, .mode = u"返厂"_s});
    Approve(order);
    TDmCSToFactory send(Global.get());
    send.Open(CSToFactoryBill, QString());
    send.CdsCSToFactory()->Append();
    Set(send.CdsCSToFactory(), u"FactoryId"_s, Vendor);
    Set(send.CdsCSToFactory(), u"FactoryName"_s, u"拣选测试供货商"_s);
    TDmBill orders(Global.get());
    orders.QueryCSBill(FilterEquals(u"SerialNo"_s, order));
    send.AppendOrder(orders.CdsCSBill());
    const QString bill = send.SetCSToFactory(false);

    QStringList opened;
    bool sendRowShown = false, returnButtonShown = true, stateShown = false;
    Dialogs = [&](QDialog& d) -> int {
        opened << d.objectName();
        if (auto* cs = qobject_cast<TFormCSEdit*>(&d)) {
            EXPECT_TRUE(cs->TabVisible(TFormCSEdit::TTab::Factory));
            cs->SelectTab(TFormCSEdit::TTab::Factory);
            QWidget* page = cs->FrameCSFactoryRefer();
            sendRowShown = Child<QLineEdit>(page, "EditToFactorySerialNo")->text() == bill;
            returnButtonShown = !Child<QPushButton>(page, "ButtonOpenFromFactory")->isHidden();
            stateShown = !Child<QLabel>(page, "LabelToFactoryState")->isHidden();
        }
        return QDialog::Rejected;
    };
    TDmBill bills(Global.get());
    bills.OpenBill(CSWorkOrder, order);
    bills.OpenBill(CSToFactoryBill, bill, u"DLG-OPEN"_s);
    bills.OpenBill(CSFromFactoryBill, QString());
    EXPECT_EQ(opened, (QStringList{u"FormCSEdit"_s, u"FormCSToFactoryEdit"_s, u"FormCSFromFactoryEdit"_s}));
    EXPECT_TRUE(sendRowShown);
    EXPECT_FALSE(returnButtonShown);
    EXPECT_TRUE(stateShown);
}

// Enter moves on to the next control in both manufacturer's bills, as in the bills of money: they
// have no code box that takes it.
TEST_F(TAfterSalesTest, EnterMovesOnInTheManufacturersBills) {
    const struct {
        QString type;
        std::function<std::unique_ptr<TFormBillEditBase>()> make;
    } cases[] = {
        {CSToFactoryBill, [] { return std::make_unique<TFormCSToFactoryEdit>(); }},
        {CSFromFactoryBill, [] { return std::make_unique<TFormCSFromFactoryEdit>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        std::unique_ptr<TFormBillEditBase> d = c.make();
        d->Open(c.type, QString());
        d->show();
        QApplication::setActiveWindow(d.get());
        auto* date = Child<QLineEdit>(d.get(), "DBDateTimePickerBillDate");
        date->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(d->focusWidget(), date);
        QTest::keyClick(date, Qt::Key_Return);
        EXPECT_NE(d->focusWidget(), date);
        EXPECT_EQ(Errors, QStringList());
    }
}

// 查询快递进度 reads the express company and waybill the screen shows, the waybill still being
// typed (the button takes no focus, so the edit never lost it).
TEST_F(TAfterSalesTest, TheExpressButtonAsksForTheWaybillBeingTyped) {
    TFormCSToFactoryEdit d;
    d.Open(CSToFactoryBill, QString());
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 2000));
    QStringList asked;
    Dialogs = [&](QDialog& dialog) {
        if (auto* info = qobject_cast<TFormFreightInfo*>(&dialog))
            asked << info->FreightCompanyName << info->FreightSerialNo;
        return int(QDialog::Rejected);
    };
    for (const auto& [name, text] : {std::pair{"DBComboBoxFreightCompanyName", "SF"},
                                     std::pair{"DBEditFreightSerialNo", "SF1234567890"}}) {
        QWidget* field = Child<QWidget>(&d, name);
        QWidget* typed = field->focusProxy() ? field->focusProxy() : field;
        QTest::mouseClick(typed, Qt::LeftButton);
        QTest::keyClicks(typed, QString::fromLatin1(text));
    }
    QTest::mouseClick(Child<QPushButton>(&d, "SpeedButtonExpressInfo"), Qt::LeftButton);
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(asked, (QStringList{u"SF"_s, u"SF1234567890"_s}));
}
