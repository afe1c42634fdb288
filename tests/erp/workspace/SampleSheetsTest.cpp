// Every list page that offers "下载Excel示例文件" finds its sample on the stand-in server, and the
// sample's rows go back through the page's own import: a sheet of titles and an example row is
// taken as it stands (the row reaches the server), a sheet the page fills with every customer or
// product carries every title the import requires and none it refuses. (Reading the sample as
// the workbook it is, through LibreOffice, is the member and product pages' test.)

#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/erp/workspace/ImportSheet.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FrameAddressBookBrowse.h"
#include "erp/masterdata/FrameBankBrowse.h"
#include "erp/masterdata/FrameDepotBrowse.h"
#include "erp/masterdata/FrameFinanceCategoryBrowse.h"
#include "erp/masterdata/FrameMemberBrowse.h"
#include "erp/masterdata/FrameMemberClassBrowse.h"
#include "erp/masterdata/FramePayTypeBrowse.h"
#include "erp/masterdata/FrameProductBrowse.h"
#include "erp/workspace/FrameBalanceLimitBrowse.h"
#include "erp/workspace/FrameGiftBrowse.h"
#include "erp/workspace/FramePartnerPayDaysBrowse.h"
#include "erp/workspace/FramePeriodAlertBrowse.h"
#include "erp/workspace/FrameProductInPriceBrowse.h"
#include "erp/workspace/FrameProductRetailPriceBrowse.h"
#include "erp/workspace/FrameProductTradePriceBrowse.h"
#include "erp/workspace/FrameStockAlertBrowse.h"
#include "erp/workspace/FrameUserManager.h"
#include "server/ServerDb.h"
#include "toolkit/ExcelHooks.h"

#include <QFile>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// A page created and opened on the demo company.
template <class T> std::function<TFrameBrowseBase*()> Opened() {
    return [] {
        auto* page = new T(nullptr);
        page->Open();
        return page;
    };
}

std::function<TFrameBrowseBase*()> Partners(const QString& Kind) {
    return [Kind] {
        auto* page = new TFrameAddressBookBrowse(nullptr, Kind);
        page->Open();
        return page;
    };
}

struct Case {
    QString sample; // the page's caption: the sample is this + ".xls"
    std::function<TFrameBrowseBase*()> page;
    // Sheets taken as they stand: how many rows hold the example's value (the "?") once imported,
    // and the title whose value it is. Empty for the sheets the page fills itself.
    QString countSql;
    QString title;
};

} // namespace

class SampleSheets : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
    }
    int Count(const QString& Sql, const QString& Value) {
        return (*Server)->db().scalar(Sql, {dc::CompanyCode, Value}).toInt();
    }
};

namespace {

// The rows of a sample as the server writes it (an XML spreadsheet, one cell a column).
QList<QStringList> SheetRows(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QStringList> rows;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"Row")
            rows.append(QStringList());
        else if (xml.name() == u"Data" && !rows.isEmpty())
            rows.last().append(xml.readElementText());
    }
    return rows;
}

} // namespace

TEST_F(SampleSheets, EveryPageOffersASampleItsImportTakes) {
    const QString partners =
        u"SELECT COUNT(*) FROM AddressBook WHERE CompanyCode = ? AND AddressBookName = ?"_s;
    const Case cases[] = {
        {u"商品"_s, Opened<TFrameProductBrowse>(),
         u"SELECT COUNT(*) FROM Product WHERE CompanyCode = ? AND ProductName = ?"_s, u"商品型号"_s},
        {AddressBookVendor, Partners(AddressBookVendor), partners, u"名称"_s},
        {AddressBookCustom, Partners(AddressBookCustom), partners, u"名称"_s},
        {AddressBookNode, Partners(AddressBookNode), partners, u"名称"_s},
        {u"仓库"_s, Opened<TFrameDepotBrowse>(),
         u"SELECT COUNT(*) FROM Depot WHERE CompanyCode = ? AND DepotName = ?"_s, u"仓库名称"_s},
        {u"银行账户"_s, Opened<TFrameBankBrowse>(),
         u"SELECT COUNT(*) FROM Bank WHERE CompanyCode = ? AND BankName = ?"_s, u"银行账户"_s},
        {u"支付方式"_s, Opened<TFramePayTypeBrowse>(),
         u"SELECT COUNT(*) FROM PayType WHERE CompanyCode = ? AND PayType = ?"_s, u"支付方式"_s},
        {u"科目"_s, Opened<TFrameFinanceCategoryBrowse>(),
         u"SELECT COUNT(*) FROM FinanceCategory WHERE CompanyCode = ? AND Category = ?"_s, u"科目"_s},
        {u"会员级别"_s, Opened<TFrameMemberClassBrowse>(),
         u"SELECT COUNT(*) FROM MemberClass WHERE CompanyCode = ? AND MemberClassName = ?"_s, u"级别名称"_s},
        {u"会员"_s, Opened<TFrameMemberBrowse>(),
         u"SELECT COUNT(*) FROM Member WHERE CompanyCode = ? AND Mobile = ?"_s, u"会员手机号"_s},
        {u"礼品"_s, Opened<TFrameGiftBrowse>(),
         u"SELECT COUNT(*) FROM Gift g JOIN Product p ON p.CompanyCode = g.CompanyCode AND p.ProductId = "
         "g.ProductId WHERE g.CompanyCode = ? AND p.ProductCode = ?"_s,
         u"商品编码"_s},
        {u"用户权限"_s, Opened<TFrameUserManager>(),
         u"SELECT COUNT(*) FROM Employee WHERE CompanyCode = ? AND EmployeeName = ?"_s, u"姓名"_s},
        {u"信用额度"_s, Opened<TFrameBalanceLimitBrowse>(), {}, {}},
        {u"账期"_s, Opened<TFramePartnerPayDaysBrowse>(), {}, {}},
        {u"考核价"_s, Opened<TFrameProductInPriceBrowse>(), {}, {}},
        {u"滞销库龄"_s, Opened<TFramePeriodAlertBrowse>(), {}, {}},
        {u"安全库存"_s, Opened<TFrameStockAlertBrowse>(), {}, {}},
        {u"批发价"_s, Opened<TFrameProductTradePriceBrowse>(), {}, {}},
        {u"零售价"_s, Opened<TFrameProductRetailPriceBrowse>(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.toStdString());
        const std::unique_ptr<TFrameBrowseBase> page(c.page());
        // Fetched as the page fetches it, before it fills in the customers or products.
        const QString dir = makeTempDir();
        EXPECT_EQ(page->Spec().SampleFile, c.sample + u".xls"_s);
        Global->DownloadFile(page->Spec().SampleFile, dir);
        const QList<QStringList> rows = SheetRows(dir + u'/' + page->Spec().SampleFile);
        ASSERT_GE(rows.size(), 2) << "the titles and an example";
        const int column = rows[0].indexOf(c.title);
        const QString value = column < 0 ? QString() : rows[1].value(column);
        if (!c.title.isEmpty()) {
            ASSERT_FALSE(value.isEmpty()) << "the example row fills " << c.title.toStdString();
        }

        Errors.clear();
        const QString refusal = ImportSheet(page.get(), rows, dir + u"/sheet.xlsx"_s, Dialogs).Refusal;
        EXPECT_FALSE(refusal.contains(u"列"_s) || refusal.contains(u"索引字段"_s)) << refusal.toStdString();
        if (c.countSql.isEmpty()) continue;
        EXPECT_EQ(refusal, QString());
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        EXPECT_EQ(Count(c.countSql, value), 1) << value.toStdString();
    }
}
