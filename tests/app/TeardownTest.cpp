// Dialogs and pages that go while a field of theirs is being typed into: the program told to end
// (a signal, the notice of a lapsed sign-in) destroys them as they stand, an editor open. Whatever
// the editor writes as it loses the focus reaches nothing of the dialog that goes.

#include "tests/app/PagesFixture.h"
#include "tests/app/SavedPurchase.h"
#include "tests/app/TypeInto.h"
#include "tests/support/Widgets.h"
#include "tests/support/WorkspaceFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "crm/form/CrmForms.h"
#include "erp/reports/ReportPages.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FormBillEditBase.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "shop/ShopPages.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

class Teardown : public TPagesTest {};

// Every bill kind, its dialog shown with a line cell being typed into, goes as it stands (as the
// program's end takes it): the state change the editor's last write causes reaches no button of
// the dialog that goes.
TEST_F(Teardown, EveryBillDialogGoesWithACellBeingTyped) {
    auto main = SignedIn(demo::Admin, kAdminPw);
    TDmBill bills(::DmGlobal);
    int typed = 0;
    for (const QString& type : TDmBill::BillTypes()) {
        if (!TDmBill::HasBillDialog(type)) continue;
        SCOPED_TRACE(type.toStdString());
        Dialogs = [&](QDialog& d) -> int {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            auto* lines = d.findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
            if ((lines && TypeIntoACell(lines, u"7"_s)) || TypeIntoAField(&d, u"7"_s)) ++typed;
            // Left shown, the editor open: the dialog goes from here.
            return QDialog::Rejected;
        };
        bills.OpenBill(type, QString());
        QApplication::processEvents();
    }
    EXPECT_GE(typed, 30);
    EXPECT_EQ(Errors, QStringList());
}

// A saved bill's line typed into: the editor's last write puts the lines into edit as the dialog
// goes, and that change of state reaches no button of the dialog that goes.
TEST_F(Teardown, ASavedBillGoesWithALineCellBeingTyped) {
    auto main = SignedIn(demo::Admin, kAdminPw);
    const QString serial = SavedPurchase();
    ASSERT_FALSE(serial.isEmpty());
    bool typed = false;
    TDataSetState lines = dsInactive;
    Dialogs = [&](QDialog& d) -> int {
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        auto* grid = Child<TSumDBGrid>(&d, "SumDBGrid1");
        lines = grid->DataSource()->State();
        typed = TypeIntoACell(grid, u"7"_s);
        return QDialog::Rejected;
    };
    TDmBill bills(::DmGlobal);
    bills.OpenBill(u"采购入库单"_s, serial);
    QApplication::processEvents();
    EXPECT_TRUE(typed);
    EXPECT_EQ(lines, dsBrowse) << "the lines were read, not edited, when the cell was typed";
    EXPECT_EQ(Errors, QStringList());
}

} // namespace
