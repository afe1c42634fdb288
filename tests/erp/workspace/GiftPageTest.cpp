// The gift page against the stand-in server: 新建 through the product picker opens each picked
// product's gift (the gift of a listed product for editing, never a second one), the bonus set in
// the dialog is saved; export asks the right "导出" like every other page.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormGiftEdit.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FrameGiftBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"

#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Drives the gift page through its button methods while the Dialogs handler plays the user in the
// dialogs that open. PickAndSave stores a handler for one product and one bonus; the next click on
// the page runs through picker and gift dialog, and the test reads the outcome from the page's
// main dataset. The handler reaches that dataset through Page, so Page must be made before the
// click. The import test installs a handler of its own and uses local pages instead.
class GiftPage : public TMasterDataTest {
protected:
    // Answers the product picker by picking the product, and the gift dialog by saving Bonuse.
    void PickAndSave(const QString& ProductId, const QString& Bonuse) {
        // Copies the product and the bonus, because the handler outlives this call and the tests
        // pass temporaries for the bonus.
        Dialogs = [=, this](QDialog& d) {
            if (auto* picker = dynamic_cast<TFormSelectProduct*>(&d)) {
                EXPECT_TRUE(picker->CdsResult()->Locate(u"ProductId"_s, ProductId));
                picker->BitBtnSelectClick();
                return int(QDialog::Rejected); // closed after the pick
            }
            auto& form = dynamic_cast<TFormGiftEdit&>(d);
            ++Opened;
            TClientDataSet* cds = Page->Module()->MainDataSet();
            // A row that is only being browsed must be put in edit before a field is set; one
            // already being inserted or edited keeps its state.
            if (cds->State() == dsBrowse) cds->Edit();
            cds->FieldByName(u"Bonuse"_s)->setAsString(Bonuse);
            form.ToolButtonSaveClick();
            return int(QDialog::Accepted);
        };
    }
    std::unique_ptr<TFrameGiftBrowse> Page;
    // Counts gift dialogs only, not the picker, and runs on across both clicks of a test.
    int Opened = 0;
};

TEST_F(GiftPage, NewPicksProductsAndEditsAListedOnesGift) {
    Page = std::make_unique<TFrameGiftBrowse>(nullptr);
    Page->Open();
    TClientDataSet* cds = Page->Module()->MainDataSet();
    ASSERT_EQ(cds->RecordCount(), 0);
    PickAndSave(dp::KnownPhoneId, u"120"_s);
    Page->ToolButtonNewClick();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(Opened, 1);
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"ShopProductName"_s)->AsString(), dp::KnownPhoneName);
    PickAndSave(dp::KnownPhoneId, u"150"_s);
    Page->ToolButtonNewClick();
    EXPECT_EQ(Opened, 2);
    EXPECT_EQ(cds->RecordCount(), 1) << "the listed gift was edited";
    Page->ToolButtonRefreshClick();
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"Bonuse"_s)->AsCurrency(), Currency::fromInt(150));
    // As a fixture member the page would otherwise live on until after TearDown.
    Page.reset();
}

TEST_F(GiftPage, ExportAsksTheRight) {
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFrameGiftBrowse page(nullptr);
    page.Open();
    // The expected text is nine characters long, so whatever follows it in the message is not
    // compared.
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonExportClick(); }).left(9), u"没有礼品的导出权限"_s);
}

TEST_F(GiftPage, AnImportTakesCodesAndShowsTheirProducts) {
    InstallExcelHooks(*Global);
    const QString code = Global->DmProduct()->GetProductCode(dp::KnownPhoneId);
    auto import = [&](const QList<QStringList>& rows) {
        TSpreadsheetWorkbook book;
        // Sheet cells count from 1: the titles land in row 1 and the first data row in row 2.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.sheet(0).setText(r + 1, c + 1, rows[r][c]);
        const QString path = makeTempDir() + u"/礼品.xlsx"_s;
        book.save(path);
        QString refusal;
        Dialogs = [&](QDialog& d) {
            auto& form = dynamic_cast<TFormImportData&>(d);
            form.LoadFile(path);
            try {
                form.ButtonOkClick();
            } catch (const EKvoError& e) {
                refusal = e.message();
            }
            return form.result();
        };
        TFrameGiftBrowse page(nullptr);
        page.Open();
        page.MenuImportXLSClick();
        // The handler refers to locals of this call, so it must not stay installed after the
        // return.
        Dialogs = nullptr;
        return refusal;
    };
    EXPECT_EQ(import({{u"兑换奖励金"_s}, {u"5"_s}}), u"导入的数据中欠缺列：商品编码"_s);
    EXPECT_EQ(import({{u"商品编码"_s, u"兑换奖励金"_s}, {code, u"66"_s}}), QString());
    // A page opened after both imports shows what was stored; its single row also proves that the
    // refused sheet left no gift behind.
    TFrameGiftBrowse page(nullptr);
    page.Open();
    TClientDataSet* cds = page.Module()->MainDataSet();
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"ShopProductName"_s)->AsString(), dp::KnownPhoneName);
    EXPECT_EQ(cds->FieldByName(u"ProductType"_s)->AsString(),
              Global->DmProduct()->GetProductType(dp::KnownPhoneId));
    EXPECT_EQ(cds->FieldByName(u"Bonuse"_s)->AsCurrency(), Currency::fromInt(66));
}
