// Figures a page shows only to a user with the right to view them: without it every cell of
// the figure, and its sum under the grid, is "*"; with it the amounts come. The per-product
// commission plan's amounts (查看 on the plan), the purchase report's prices and amounts (成本价)
// and the price-adjustment report's old and new prices, differences and amounts (a row is a cost
// or an assessment figure by its kind: both rights), against the stand-in server's rows.

#include "tests/erp/reports/ReportsFixture.h"
#include "tests/server/ServerClient.h"

#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/analyses/FrameCommissionProductBrowse.h"
#include "erp/reports/FrameAlterCostHistoryCenter.h"
#include "erp/reports/FramePurchaseCenter.h"
#include "erp/reports/FrameReportPage.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>

#include <functional>
#include <memory>

using namespace kvo::test;

namespace {

const QString MaskClerk = u"孙丽"_s;
const QString MaskClerkPassword = u"sl-pw-555"_s;

// A page opened on the rows it shows, and the grid that shows them.
struct TShownPage {
    std::unique_ptr<QWidget> owner;
    TSumDBGrid* grid = nullptr;
};

struct TMaskCase {
    const char* page;
    QStringList lacking; // the rights the user lacks
    std::function<TShownPage(const QString& Range)> open;
    QStringList figures; // the fields shown "*" without them
};

TShownPage ReportTab(std::unique_ptr<TFrameReportCentre> Centre, const QString& Range, const QString& Tab) {
    Centre->InnerQuery(Range);
    Centre->ShowTab(Tab);
    auto* page = qobject_cast<TFrameReportPage*>(Centre->Page(Tab));
    TSumDBGrid* grid = page ? page->Grid() : nullptr;
    return {std::move(Centre), grid};
}

} // namespace

class FigureMasks : public TReportsTest {
protected:
    void SetUp() override {
        TReportsTest::SetUp();
        IKvoErpWeb* erp = Global->RIOErpWeb();
        const QString id = Global->LoginId();
        // A head-office clerk who is no administrator.
        erp->SetEmployee(id, dc::RootNodeId, MaskClerk, u"财务部"_s, QString(), QString(), false, false);
        Global->RIOSystemWeb()->ResetPassword(id, MaskClerk, MaskClerkPassword);
        // One approved adjustment of each kind over a purchase of parts.
        Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 4}});
        for (const auto& [type, price] :
             {std::pair{u"成本价调整单"_s, u"12.5"_s}, {u"考核价调整单"_s, u"13"_s}}) {
            // What is left of the purchase: an adjustment brings it back as a record of its own.
            const QString record =
                openPacket(erp->GetInStock(id, u"(ProductId = '%1') and (InRemainQuantity = 4)"_s.arg(PartId),
                                           QString()))
                    ->FieldByName(u"Id"_s)
                    ->AsString();
            auto bill = openPacket(erp->GetAlterCost(id, QString()));
            bill->Append();
            bill->FieldByName(u"BillDate"_s)->setAsDateTime(Global->RapidServerTime());
            for (const auto& [name, value] : {std::pair{u"BillType"_s, type},
                                              {u"NodeId"_s, dc::RootNodeId},
                                              {u"Handler"_s, dc::Admin},
                                              {u"State"_s, u"未审核"_s}})
                bill->FieldByName(name)->setAsString(value);
            TClientDataSet* lines =
                static_cast<TDataSetField*>(bill->FieldByName(u"AdsAlterCostDtl"_s))->NestedDataSet();
            lines->Append();
            lines->FieldByName(u"InStockId"_s)->setAsString(record);
            lines->FieldByName(u"ProductId"_s)->setAsString(PartId);
            lines->FieldByName(u"NewPrice"_s)->setAsString(price);
            lines->Post();
            bill->Post();
            erp->ApproveAlterCost(id, erp->SetAlterCost(id, PackVariant(bill->Delta())));
        }
    }
    // The clerk may see the pages and every figure but those he lacks; he signs in anew. He reads
    // the commission report, so the plans come to him even where he may not view their page.
    void SignInLacking(const QStringList& Lacking) {
        (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                             {dc::CompanyCode, MaskClerk});
        for (const QString& module :
             {u"采购报表"_s, u"调价报表"_s, u"单品提成方案"_s, u"提成报表"_s, u"成本价"_s, u"考核价"_s})
            (*Server)->db().exec(
                u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                "VALUES (?, ?, ?, ?)"_s,
                {dc::CompanyCode, MaskClerk, module, !Lacking.contains(module)});
        SignInAs(MaskClerk, MaskClerkPassword);
    }
    // The texts a field's cells show, and its sum under the grid when it has one.
    static QStringList Shown(TSumDBGrid* Grid, const QString& Field) {
        QStringList out;
        TClientDataSet* rows = Grid->DataSource()->DataSet();
        TField* f = rows->FieldByName(Field);
        for (rows->First(); !rows->Eof(); rows->Next())
            out << f->DisplayText();
        if (QLabel* sum = Grid->SumLabel(Field)) out << u"sum "_s + sum->text();
        return out;
    }
};

TEST_F(FigureMasks, AFigureIsAStarInEveryCellAndSumWithoutItsRight) {
    const auto purchases = [](const QString& Tab) {
        return [Tab](const QString& Range) {
            return ReportTab(std::make_unique<TFramePurchaseCenter>(nullptr), Range, Tab);
        };
    };
    const auto adjustments = [](const QString& Range) {
        return ReportTab(std::make_unique<TFrameAlterCostHistoryCenter>(nullptr), Range, u"TabSheetDetail"_s);
    };
    const QStringList priceChanges{u"OldPrice"_s, u"NewPrice"_s, u"Difference"_s, u"Total"_s};
    const TMaskCase cases[] = {
        {"单品提成方案",
         {u"单品提成方案"_s},
         [](const QString&) {
             auto page = std::make_unique<TFrameCommissionProductBrowse>(nullptr);
             page->Open();
             TSumDBGrid* grid = page->findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
             return TShownPage{std::move(page), grid};
         },
         {u"Commission"_s}},
        {"采购报表 明细", {u"成本价"_s}, purchases(u"TabSheetDetail"_s), {u"Price"_s, u"Total"_s}},
        {"采购报表 汇总", {u"成本价"_s}, purchases(u"TabSheetSum"_s), {u"InTotal"_s, u"SumTotal"_s}},
        {"调价报表 without 成本价", {u"成本价"_s}, adjustments, priceChanges},
        {"调价报表 without 考核价", {u"考核价"_s}, adjustments, priceChanges},
    };
    const QString range = LastDays(30);
    for (const TMaskCase& c : cases) {
        SCOPED_TRACE(c.page);
        for (const bool lacking : {false, true}) {
            SCOPED_TRACE(lacking ? "without the right" : "with every right");
            SignInLacking(lacking ? c.lacking : QStringList());
            const TShownPage shown = c.open(range);
            ASSERT_NE(shown.grid, nullptr);
            ASSERT_GT(shown.grid->DataSource()->DataSet()->RecordCount(), 0);
            for (const QString& figure : c.figures) {
                SCOPED_TRACE(figure.toStdString());
                const QStringList texts = Shown(shown.grid, figure);
                ASSERT_FALSE(texts.isEmpty());
                if (!lacking) {
                    EXPECT_GT(texts.size() - texts.count(QString()), 0) << "the amounts come";
                }
                for (const QString& text : texts) {
                    if (lacking) {
                        EXPECT_TRUE(text == u"*" || text == u"sum *") << text.toStdString();
                    } else {
                        EXPECT_FALSE(text.endsWith(u'*')) << text.toStdString();
                    }
                }
            }
            EXPECT_EQ(Errors, QStringList());
        }
    }
}
