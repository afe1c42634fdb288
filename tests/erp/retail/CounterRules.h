#pragma once

// What the bills paid at the counter share, checked on a dialog the same way for the till and
// the service sales: the shop's address and telephone under the footer, the handler as several
// employees (F6 starts the list afresh, each pick added once), and 取消 on a saved bill leaving
// it on show as it was saved, where a bill never saved closes the dialog.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/workspace/FormPaidBillEditBase.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBText.h"

#include <QLabel>
#include <QMessageBox>

#include <deque>

namespace kvo::test {

inline void CheckCounterFooterAndHandler(TFormPaidBillEditBase& Form, TClientDataSet* head, TDmGlobal& Global,
                                         std::function<int(QDialog&)>& Dialogs) {
    const QString node = head->FieldByName(u"NodeId"_s)->AsString();
    QStringList captions;
    for (QLabel* l : Form.findChildren<QLabel*>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(u"门店地址:"_s));
    EXPECT_TRUE(captions.contains(u"门店电话:"_s));
    auto* addr = Form.findChild<TDBText*>(u"DBTextNodeAddr"_s);
    auto* tel = Form.findChild<TDBText*>(u"DBTextNodeTel"_s);
    ASSERT_NE(addr, nullptr);
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(addr->text(), Global.DmNode()->GetAddressBookAddr(node));
    EXPECT_EQ(tel->text(), Global.DmNode()->GetAddressBookTel(node));

    // F6: the picks make the list, in the order picked; a second F6 starts it afresh.
    for (const QStringList& picks : {QStringList{dc::Assistant, dc::Admin}, QStringList{dc::Admin}}) {
        Dialogs = [&](QDialog& d) {
            auto& picker = dynamic_cast<TFormSelectEmployee&>(d);
            for (const QString& name : picks) {
                EXPECT_TRUE(picker.CdsResult()->Locate(u"EmployeeName"_s, name)) << name.toStdString();
                picker.BitBtnSelectClick();
            }
            return int(QDialog::Accepted);
        };
        Form.ButtonSelectHandlerClick();
        Dialogs = nullptr;
        EXPECT_EQ(head->FieldByName(u"Handler"_s)->AsString(), picks.join(u','));
    }
}

// 取消 on a saved bill after an edit: the bill as saved, the dialog still open.
inline void CheckCancelKeepsASavedBill(TFormPaidBillEditBase& Form, TClientDataSet* head,
                                       std::deque<QMessageBox::StandardButton>& Answers) {
    const QString saved = head->FieldByName(u"Note"_s)->AsString();
    head->Edit();
    head->FieldByName(u"Note"_s)->setAsString(u"改了又不要"_s);
    Answers = {QMessageBox::Yes};
    Form.ToolButtonCancelClick();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(head->State(), dsBrowse);
    EXPECT_EQ(head->FieldByName(u"Note"_s)->AsString(), saved);
}

} // namespace kvo::test
