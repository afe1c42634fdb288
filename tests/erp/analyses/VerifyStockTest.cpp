// The stock-take analysis against the stand-in server: the count sheet of a depot, a counted
// sheet with a missing, an extra and an unknown code compared with the stock in one stock query
// plus one for the codes the depot lacks, and the loss and gain bills prefilled with exactly
// those codes.

#include "tests/erp/reports/ReportsFixture.h"

#include "erp/analyses/DmVerifyStock.h"
#include "erp/analyses/FrameVerifyStock.h"
#include "erp/analyses/FrameVerifyStockDetail.h"
#include "erp/workspace/FormStockAdjustEdit.h"
#include "platform/data/DataSource.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/ui/ModalSeam.h"
#include "tests/support/Sheets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"

#include <QDateTime>
#include <QTabWidget>
#include <QTemporaryDir>

#include <map>

using namespace kvo::test;

class VerifyStock : public TReportsTest {
protected:
    void ChooseMainDepot(TFrameVerifyStock& Page) {
        TClientDataSet depot;
        depot.AddField(ftWideString, u"DepotId"_s, 38);
        depot.AddField(ftWideString, u"DepotName"_s, 30);
        depot.CreateDataSet();
        depot.Append();
        depot.FieldByName(u"DepotId"_s)->setAsString(MainDepotId);
        depot.FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
        depot.Post();
        Page.DepotSelected(&depot);
    }
    // The lines of the bill the page prefills: code (or product code) → quantity.
    std::map<QString, int> BillLines(TFrameVerifyStock& Page, bool Loss, QString* Type = nullptr) {
        std::map<QString, int> out;
        Dialogs = [&](QDialog& d) {
            auto& bill = dynamic_cast<TFormStockAdjustEdit&>(d);
            TClientDataSet* head = bill.DsStockAdjust()->DataSet();
            if (Type) *Type = head->FieldByName(u"BillType"_s)->AsString();
            EXPECT_EQ(head->FieldByName(u"DepotId"_s)->AsString(), MainDepotId);
            TClientDataSet* lines = bill.DsStockAdjustDtl()->DataSet();
            for (lines->First(); !lines->Eof(); lines->Next()) {
                const QString code = lines->FieldByName(u"UniqueCode"_s)->AsString();
                out[code.isEmpty() ? lines->FieldByName(u"ProductCode"_s)->AsString() : code] =
                    lines->FieldByName(u"Quantity"_s)->AsInteger();
            }
            return 0;
        };
        Loss ? Page.ToolButtonCreateDecBillClick() : Page.ToolButtonCreateIncBillClick();
        Dialogs = nullptr;
        return out;
    }
};

TEST_F(VerifyStock, AMissingAnExtraAndAnUnknownCodeMakeALossAGainAndAnErrorAndTheirBills) {
    TFrameVerifyStock page(nullptr);
    EXPECT_EQ(ErrorOf([&] { page.SpeedButtonImportClick(); }), u"请先选择仓库"_s);
    ChooseMainDepot(page);

    // The count sheet: a row per code, or per product without codes, with the stock.
    TDmVerifyStock* dm = page.DmVerifyStock();
    dm->FillCountSheet(page.NodeId(), page.DepotId());
    TClientDataSet* sheet = dm->CdsSheet();
    ASSERT_GT(sheet->RecordCount(), 2);
    QList<std::pair<QString, int>> counted;
    QString missing;
    for (sheet->First(); !sheet->Eof(); sheet->Next()) {
        const QString code = sheet->FieldByName(u"ProductCodeOrUniqueCode"_s)->AsString();
        const int quantity = sheet->FieldByName(u"Quantity"_s)->AsInteger();
        if (missing.isEmpty() && quantity == 1 && code.size() > 10) {
            missing = code;
            continue;
        }
        // Counted as typed: lower case, blanks around.
        counted.append({u"  "_s + code.toLower() + u' ', quantity});
    }
    ASSERT_FALSE(missing.isEmpty());
    // A code in stock elsewhere (received into another depot here: the demo's shop may have sold
    // all its codes), and one nobody knows (a quote in it must stay a value).
    const QString extra = u"VS"_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    Receive(u"{A1000000-0000-4000-8000-000000000003}"_s, u"非保坏品仓"_s, {{Phone, extra}});
    ASSERT_EQ(ServerColumn(u"SELECT d.DepotName FROM StockIn s JOIN Depot d ON d.DepotId = s.DepotId "
                           "WHERE s.CompanyCode = '10000' AND s.UniqueCode = ? AND s.InRemainQuantity > 0"_s,
                           {extra}),
              QStringList{u"非保坏品仓"_s});
    counted.append({extra.toLower(), 1});
    counted.append({u"no'such 1"_s, 0}); // 0: the row gets no count and counts one

    TClientDataSet* import = dm->CdsImport();
    import->CreateDataSet();
    for (const auto& [code, quantity] : counted) {
        import->Append();
        import->FieldByName(u"Code"_s)->setAsString(code);
        if (quantity > 0) import->FieldByName(u"RealQuantity"_s)->setAsInteger(quantity);
        import->Post();
    }
    page.CompareCount();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_FALSE(page.PageControl()->isHidden());
    // The depot's stock in one query, the codes it lacks in one more.
    EXPECT_EQ(dm->QueryCount(), 2);

    std::map<QString, QStringList> byState;
    TClientDataSet* result = dm->CdsResult();
    for (result->First(); !result->Eof(); result->Next()) {
        const QString code = result->FieldByName(u"UniqueCode"_s)->AsString();
        byState[result->FieldByName(u"State"_s)->AsString()]
            << (code.isEmpty() ? result->FieldByName(u"ProductCode"_s)->AsString() : code) + u'=' +
                   result->FieldByName(u"DifferenceQuantity"_s)->AsString();
    }
    EXPECT_EQ(byState[u"盘亏"_s], QStringList{missing + u"=-1"_s});
    EXPECT_EQ(byState[u"盘盈"_s], QStringList{extra.toUpper() + u"=1"_s});
    EXPECT_EQ(byState[u"错误"_s], QStringList{u"NO'SUCH1=1"_s});
    EXPECT_EQ(byState[u"相等"_s].size(), counted.size() - 2);
    EXPECT_EQ(page.Detail()->CdsResult()->RecordCount(), result->RecordCount());

    // The bills hold exactly those codes.
    QString type;
    EXPECT_EQ(BillLines(page, true, &type), (std::map<QString, int>{{missing, 1}}));
    EXPECT_EQ(type, u"库存盘亏单"_s);
    const std::map<QString, int> gain = BillLines(page, false, &type);
    EXPECT_EQ(type, u"库存盘盈单"_s);
    EXPECT_EQ(gain.count(extra.toUpper()), 1u);
    EXPECT_EQ(gain.at(extra.toUpper()), 1);
    // The unknown code names no product: the bill refuses its line and the user is told so.
    EXPECT_EQ(gain.size(), 1u);
    EXPECT_TRUE(Questions.join(u' ').contains(u"NO'SUCH1："_s)) << Questions.join(u' ').toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(VerifyStock, ASheetWithoutTheCodeColumnIsRefusedAndNothingToBillIsSaid) {
    InstallExcelHooks(*Global);
    TFrameVerifyStock page(nullptr);
    ChooseMainDepot(page);
    QTemporaryDir dir;
    const QString sheet =
        WriteSheet(dir.path(), u"count.xlsx"_s, {{u"商品全称"_s, u"盘点数量"_s}, {u"x"_s, u"1"_s}});
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(sheet);
        import.ButtonOkClick();
        return import.result();
    };
    // Refused before anything is read, whether the dialog shows it or the click raises it.
    const QString raised = ErrorOf([&] { page.SpeedButtonImportClick(); });
    EXPECT_EQ(raised == u"<no error>"_s ? Errors.join(u'\n') : raised,
              u"导入的数据中欠缺列：商品编码或唯一码"_s);
    EXPECT_TRUE(page.PageControl()->isHidden());

    // The count sheet downloaded under the name chosen: the depot's codes with their stock.
    Errors.clear();
    const QString chosen = dir.filePath(u"盘点.xls"_s);
    Files = [&](const TFileRequest&) { return chosen; };
    page.ButtonDownloadSampleClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    const TSpreadsheetTable written = ReadSpreadsheetTableFromFile(chosen);
    EXPECT_EQ(written.titles, (QStringList{u"商品编码或唯一码"_s, u"商品全称"_s, u"盘点数量"_s}));
    TDmVerifyStock* dm = page.DmVerifyStock();
    EXPECT_EQ(written.rows.size(), dm->CdsSheet()->RecordCount());

    // The sheet imported as it was downloaded: every code counted as it stands, nothing to bill.
    Dialogs = [&](QDialog& d) {
        if (auto* import = dynamic_cast<TFormImportData*>(&d)) {
            import->LoadFile(chosen);
            import->ButtonOkClick();
            return import->result();
        }
        return 0;
    };
    page.SpeedButtonImportClick();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_FALSE(page.PageControl()->isHidden());
    EXPECT_EQ(dm->CdsResult()->RecordCount(), dm->CdsSheet()->RecordCount());
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonCreateDecBillClick(); }), u"没有盘亏数据"_s);
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonCreateIncBillClick(); }), u"没有盘盈数据"_s);
}
