// A pay line refused at the counter on a shop's 1366 × 768 screen: the 步行街店 clerk saves a sale
// paid in full and presses 添加支付方式 F9 once more; it is refused before a pay type is offered
// ("支付金额不能超过单据金额") and the bill stays exactly as saved: not in edit, nothing pending,
// its 制单时间 and 制单人 as the server wrote them, 保存 off, and closing it asks nothing. The till
// and the value-added service sale share the pay panel, so both are tried.

#include "tests/app/PagesFixture.h"
#include "tests/support/DataSetText.h"
#include "tests/support/WorkspaceFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "crm/form/CrmForms.h"
#include "erp/reports/ReportPages.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormPaidBillEditBase.h"
#include "erp/workspace/FormSelectPayType.h"
#include "erp/workspace/FrameErpManager.h"
#include "platform/data/DataSource.h"
#include "server/ServerDb.h"
#include "shop/ShopPages.h"

#include <QApplication>
#include <QScreen>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

// The fixture gives the shop clerk a temporary permission row for the service sale, and the test
// sends two kinds of bill through one handler. Opening an entry brings its dialog to the handler
// in Dialogs, which fills a line, saves with F2, presses F9 and closes the bill. Any dialog opened
// by those keys comes back to the same handler, where it is counted. Errors and Questions collect
// what is raised and asked, so they are cleared between steps for each check to see only its own
// step.
class CounterPayRefusal : public TPagesTest {
protected:
    void SetUp() override {
        TPagesTest::SetUp();
        // The shop also sells services.
        SharedDemoServer().db().exec(
            u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
            "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, '增值服务销售单', 1, 1, 1, 1, 1, 1, 0)"_s,
            {demo::CompanyCode, demo::ShopAssistant});
    }
    QMessageBox::StandardButton Answer(const TMessageRequest& r) override { return Agree(r); }
    void TearDown() override {
        // The demo server is shared, so the row added in SetUp must not outlast the test.
        SharedDemoServer().db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? "
                                     "AND ModuleName = '增值服务销售单'"_s,
                                     {demo::CompanyCode, demo::ShopAssistant});
        TPagesTest::TearDown();
    }
    // The query must take the company code as its one parameter. The test asserts that the code
    // found is not empty before using it.
    static QString FirstCode(const QString& Sql) {
        return SharedDemoServer().db().scalar(Sql, {demo::CompanyCode}).toString();
    }
};

TEST_F(CounterPayRefusal, AnotherPayLineOnASavedBillPaidInFullIsRefusedAndTheBillStaysAsSaved) {
    // Asserted before signing in, since on another screen size the run would say nothing about the
    // shop's counter.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1366, 768))
        << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/app/Screen1366x768.json";
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    main->resize(1366, 768);
    main->SpeedButtonErpManager->click();
    auto* erp = dynamic_cast<TFrameErpManager*>(main->FrameErpManager());
    ASSERT_NE(erp, nullptr);
    // The retail line below is posted without a unique code, so the product must be one marked as
    // having none. The ordering makes the pick repeatable.
    const QString part =
        FirstCode(u"SELECT ProductCode FROM Product WHERE CompanyCode = ? AND State = '启用' "
                  "AND HasUniqueCode = '无唯一码' ORDER BY ProductCode LIMIT 1"_s);
    const QString service = FirstCode(u"SELECT ProductCode FROM VirtualProduct WHERE CompanyCode = ? "
                                      "AND State = '启用' ORDER BY ProductCode LIMIT 1"_s);
    ASSERT_FALSE(part.isEmpty());
    ASSERT_FALSE(service.isEmpty());
    // head and lines name the data sources looked up in the open dialog; line posts one sale line
    // at a price of 100.
    struct Kind {
        QString entry, head, lines;
        std::function<void(TClientDataSet*)> line;
    };
    const Kind kinds[] = {
        {u"零售出库单"_s, u"DsRetail"_s, u"DsRetailDtl"_s,
         [&](TClientDataSet* Lines) {
             Lines->Append();
             Set(Lines, u"DepotId"_s, u"{A1000000-0000-4000-8000-000000000004}"_s);
             Set(Lines, u"DepotName"_s, u"步行街店仓"_s);
             Set(Lines, u"ProductCode"_s, part);
             Set(Lines, u"Price"_s, u"100"_s);
             Lines->Post();
         }},
        {u"增值服务销售单"_s, u"DsVirtualSales"_s, u"DsVirtualSalesDtl"_s,
         [&](TClientDataSet* Lines) {
             Lines->Append();
             Set(Lines, u"ProductCode"_s, service);
             Set(Lines, u"Price"_s, u"100"_s);
             Lines->Post();
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.entry.toStdString());
        bool shown = false;
        // Both counters start before the save, so a picker or amount dialog opened by F2 would
        // fail the checks as well as one opened by F9.
        int pickers = 0;
        int amounts = 0;
        Dialogs = [&](QDialog& d) -> int {
            if (auto* picker = qobject_cast<TFormSelectPayType*>(&d)) {
                ++pickers;
                // Should the picker open after all, a pay type is chosen so that the flow can go
                // on, and the counters then show how far it got.
                EXPECT_TRUE(picker->CdsResult()->Locate(u"PayType"_s, u"刷卡"_s));
                picker->BitBtnSelectClick();
                return picker->result();
            }
            if (qobject_cast<TFormInputPayTotal*>(&d)) {
                ++amounts;
                return QDialog::Rejected;
            }
            auto* bill = dynamic_cast<TFormPaidBillEditBase*>(&d);
            if (!bill) {
                // Rejecting an unknown dialog lets the run go on to the end with the failure
                // recorded.
                ADD_FAILURE() << "a dialog not expected here: " << d.metaObject()->className();
                return QDialog::Rejected;
            }
            shown = true;
            bill->show();
            QApplication::setActiveWindow(bill);
            QApplication::processEvents();
            TClientDataSet* head = Child<TDataSource>(bill, k.head)->DataSet();
            k.line(Child<TDataSource>(bill, k.lines)->DataSet());
            bill->PreviewKey(Qt::Key_F2);
            EXPECT_EQ(Errors, QStringList());
            EXPECT_FALSE(Text(head, u"SerialNo"_s).isEmpty());
            // Read after the save and before F9, so that a later rewrite of either field shows as
            // a difference.
            const QDateTime made = head->FieldByName(u"ModifyTime"_s)->AsDateTime();
            const QString maker = Text(head, u"ModifyUser"_s);

            bill->PreviewKey(Qt::Key_F9);
            EXPECT_EQ(Errors, QStringList{u"支付金额不能超过单据金额"_s});
            // The expected refusal is taken out here, so the check after OpenEntry finds only
            // errors raised later.
            Errors.clear();
            EXPECT_EQ(pickers, 0) << "no pay type is offered";
            EXPECT_EQ(amounts, 0) << "no amount is asked for";
            EXPECT_EQ(head->State(), dsBrowse);
            // Browse state alone would not rule out a change already posted to the dataset but
            // still pending, so the change count is checked too.
            EXPECT_EQ(head->ChangeCount(), 0);
            EXPECT_EQ(head->FieldByName(u"ModifyTime"_s)->AsDateTime(), made);
            EXPECT_EQ(Text(head, u"ModifyUser"_s), maker);
            EXPECT_FALSE(Child<QToolButton>(bill, "ToolButtonSave")->isEnabled());
            // 审核 staying enabled shows that the refusal did not simply switch off the whole
            // toolbar.
            EXPECT_TRUE(Child<QToolButton>(bill, "ToolButtonApprove")->isEnabled());
            Questions.clear();
            bill->reject();
            EXPECT_EQ(Questions, QStringList()) << "closing a bill as saved asks nothing";
            return bill->result();
        };
        erp->OpenEntry(k.entry);
        // Without this, an entry that never opened its bill would pass, as the checks above run
        // only inside the handler.
        EXPECT_TRUE(shown);
        EXPECT_EQ(Errors, QStringList());
    }
}
