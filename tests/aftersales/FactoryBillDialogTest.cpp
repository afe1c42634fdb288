// The send-to-manufacturer dialog: a new bill of the user's shop, the factory and the orders
// picked through their pickers, saved, its waybill print refused while unapproved, approved.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/FormCSFactoryBillEdit.h"
#include "aftersales/FormSelectCSFromCustom.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "tests/support/Widgets.h"

#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

TEST_F(TAfterSalesTest, TheSendDialogPicksItsFactoryAndOrdersAndPrintsItsWaybillOnlyOnceApproved) {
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
    EXPECT_EQ(ErrorOf([&] { form.MenuItemPrintExpressClick(); }), u"不能打印未审核的单据"_s);
    form.SpeedButtonApproveClick();
    EXPECT_EQ(Progress(order), u"待返回"_s);
    EXPECT_TRUE(form.DataChanged());
}
