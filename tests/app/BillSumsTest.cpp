// The sums under a bill's grids on a shop's 1366 × 768 screen: every bill kind shows the sums of
// its line grid (and of its pay and summary grids) on a panel right under the grid, each under
// its column, and they follow the lines as they are added and deleted.

#include "tests/app/PagesFixture.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/DataSetText.h"
#include "tests/support/Widgets.h"
#include "tests/support/WorkspaceFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "crm/form/CrmForms.h"
#include "erp/reports/ReportPages.h"
#include "erp/retail/DmRetail.h"
#include "erp/retail/FormRetailEdit.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FormBillEditBase.h"
#include "platform/data/DataSource.h"
#include "server/DemoMasterData.h"
#include "shop/ShopPages.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

class BillSums : public TPagesTest {
protected:
    // A grid's sums as its panel shows them: the panel right under the grid, a label per summed
    // column under that column; field → text.
    static QMap<QString, QString> ShownSums(TSumDBGrid* Grid) {
        QMap<QString, QString> out;
        QWidget* panel = Grid->DisplayPanel();
        EXPECT_NE(panel, nullptr) << Grid->objectName().toStdString();
        if (!panel) return out;
        EXPECT_TRUE(panel->isVisible()) << Grid->objectName().toStdString();
        const QRect grid(Grid->mapTo(Grid->window(), QPoint(0, 0)), Grid->size());
        const QRect below(panel->mapTo(Grid->window(), QPoint(0, 0)), panel->size());
        EXPECT_GE(below.top(), grid.bottom()) << Grid->objectName().toStdString();
        EXPECT_LE(below.top(), grid.bottom() + 12) << Grid->objectName().toStdString();
        EXPECT_LE(below.bottom(), Grid->window()->height()) << Grid->objectName().toStdString();
        for (int c = 0; c < Grid->ColumnCount(); ++c) {
            const TColumn* column = Grid->Columns(c);
            QLabel* label = Grid->SumLabel(column->FieldName());
            if (!label || !column->Visible()) continue;
            const int x =
                Grid->viewport()->mapTo(Grid->window(), QPoint(Grid->columnViewportPosition(c), 0)).x();
            if (x + Grid->columnWidth(c) > grid.right()) continue; // scrolled out of view at the right
            const int at = label->mapTo(Grid->window(), QPoint(0, 0)).x();
            EXPECT_GE(at, x) << column->FieldName().toStdString();
            EXPECT_LE(at + label->width(), x + Grid->columnWidth(c) + 1) << column->FieldName().toStdString();
            EXPECT_TRUE(label->isVisible()) << column->FieldName().toStdString();
            out.insert(column->FieldName(), label->text());
        }
        return out;
    }
    static void Settle(QDialog& D) {
        D.show();
        QApplication::setActiveWindow(&D);
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

TEST_F(BillSums, EveryBillKindShowsTheSumsOfItsGridsUnderThem) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1366, 768));
    auto main = SignedIn(demo::Admin, kAdminPw);
    TDmBill bills(::DmGlobal);
    int kinds = 0;
    for (const QString& type : TDmBill::BillTypes()) {
        if (!TDmBill::HasBillDialog(type)) continue;
        SCOPED_TRACE(type.toStdString());
        bool seen = false;
        Dialogs = [&](QDialog& d) -> int {
            auto* bill = dynamic_cast<TFormBillEditBase*>(&d);
            if (!bill) return QDialog::Rejected; // a kind of its own (the after-sales work order)
            Settle(d);
            auto* lines = Child<TSumDBGrid>(&d, "SumDBGrid1");
            if (!lines->isVisible()) return QDialog::Rejected; // a bill of its head alone
            seen = true;
            const QStringList sums = lines->SumFields().split(u',', Qt::SkipEmptyParts);
            const QMap<QString, QString> shown = ShownSums(lines);
            for (const QString& f : sums) {
                if (lines->FindColumnByName(f) && lines->FindColumnByName(f)->Visible()) {
                    EXPECT_TRUE(shown.contains(f)) << f.toStdString();
                }
            }
            // Every other grid that sums shows its sums too (the pay lines).
            for (TSumDBGrid* g : d.findChildren<TSumDBGrid*>())
                if (g != lines && g->isVisible() && !g->SumFields().isEmpty()) {
                    SCOPED_TRACE(g->objectName().toStdString());
                    EXPECT_FALSE(ShownSums(g).isEmpty());
                }
            return QDialog::Rejected;
        };
        bills.OpenBill(type, QString());
        if (seen) ++kinds;
    }
    EXPECT_GE(kinds, 30);
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(BillSums, TheTillsSumsFollowItsLinesAndPayLinesAndTheSummarySumsTheSame) {
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    // Two products without codes.
    const QStringList products = [] {
        QStringList out;
        kvo::server::Statement st(
            SharedDemoServer().db(),
            u"SELECT ProductCode FROM Product WHERE CompanyCode = ? AND State = '启用' AND "
            "HasUniqueCode = '无唯一码' ORDER BY ProductCode LIMIT 2"_s);
        st.bindAll({demo::CompanyCode});
        while (st.next())
            out << st.text(0);
        return out;
    }();
    ASSERT_EQ(products.size(), 2);

    // The till: lines and pay lines as they are added; the sums follow them.
    TFormRetailEdit till;
    till.Open(u"零售出库单"_s, QString());
    Settle(till);
    TDmRetail* retail = till.DmRetail();
    TClientDataSet* lines = retail->CdsRetailDtl();
    for (const auto& [code, quantity, price] :
         {std::tuple{products[0], 2, u"1000.5"_s}, std::tuple{products[1], 3, u"20"_s}}) {
        lines->Append();
        lines->FieldByName(u"DepotId"_s)->setAsString(u"{A1000000-0000-4000-8000-000000000004}"_s);
        lines->FieldByName(u"DepotName"_s)->setAsString(u"步行街店仓"_s);
        lines->FieldByName(u"ProductCode"_s)->setAsString(code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        lines->FieldByName(u"Price"_s)->setAsString(price);
        lines->Post();
    }
    QApplication::processEvents();
    EXPECT_EQ(ShownSums(Child<TSumDBGrid>(&till, "SumDBGrid1")),
              (QMap<QString, QString>{{u"Quantity"_s, u"5"_s}, {u"Total"_s, u"2,061.00"_s}}));
    TClientDataSet* pay = retail->CdsRetailPay();
    pay->Append();
    pay->FieldByName(u"PayType"_s)->setAsString(u"现金"_s);
    pay->FieldByName(u"PayTotal"_s)->setAsString(u"2000"_s);
    pay->Post();
    pay->Append();
    pay->FieldByName(u"PayType"_s)->setAsString(u"刷卡"_s);
    pay->FieldByName(u"PayTotal"_s)->setAsString(u"61"_s);
    pay->Post();
    QApplication::processEvents();
    TSumDBGrid* payGrid = Child<TSumDBGrid>(&till, "SumDBGridPay");
    EXPECT_EQ(ShownSums(payGrid), (QMap<QString, QString>{{u"PayTotal"_s, u"2,061.00"_s}}));
    // A line gone: the sums without it.
    lines->Last();
    lines->Delete();
    QApplication::processEvents();
    EXPECT_EQ(ShownSums(Child<TSumDBGrid>(&till, "SumDBGrid1")),
              (QMap<QString, QString>{{u"Quantity"_s, u"2"_s}, {u"Total"_s, u"2,001.00"_s}}));
    // The summary sums what the lines sum.
    Child<QTabWidget>(&till, "PageControl1")->setCurrentWidget(Child<QWidget>(&till, "TabSheetSum"));
    QApplication::processEvents();
    EXPECT_EQ(ShownSums(Child<TSumDBGrid>(&till, "SumDBGridSum")),
              (QMap<QString, QString>{{u"Quantity"_s, u"2"_s}, {u"Total"_s, u"2,001.00"_s}}));

    EXPECT_EQ(Errors, QStringList());
}

} // namespace
