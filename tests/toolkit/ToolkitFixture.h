#pragma once

// A small product list as the toolkit's pages show them, and helpers shared by the toolkit
// tests.

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ErrorHandler.h"
#include "tests/support/Printers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

namespace kvo::test {

struct ProductRow {
    const char* type;  // null: NULL
    const char* brand; // null: NULL
    const char* name;
    int quantity;
    const char* total;
    QDateTime billDate;
    bool gift;
};

// ProductType 商品类别, ProductBrand 品牌, ShopProductName 商品全称, Quantity 数量, Total 金额
// ("###,###,###,##0.00"), CostPrice 成本价 (masked "*"), BillDate 单据日期 (date-time),
// IsGift 赠品 (Boolean), Note 备注 (hidden).
inline std::unique_ptr<TClientDataSet> MakeProducts(const std::vector<ProductRow>& rows) {
    auto ds = std::make_unique<TClientDataSet>();
    auto* defs = ds->FieldDefs();
    defs->Add(u"ProductType"_s, ftWideString, 30);
    defs->Add(u"ProductBrand"_s, ftWideString, 30);
    defs->Add(u"ShopProductName"_s, ftWideString, 100);
    defs->Add(u"Quantity"_s, ftInteger);
    defs->Add(u"Total"_s, ftCurrency);
    defs->Add(u"CostPrice"_s, ftCurrency);
    defs->Add(u"BillDate"_s, ftDateTime);
    defs->Add(u"IsGift"_s, ftBoolean);
    defs->Add(u"Note"_s, ftWideString, 200);
    ds->CreateDataSet();
    const auto label = [&](const char* name, const char* text) {
        ds->FieldByName(QString::fromUtf8(name))->setDisplayLabel(QString::fromUtf8(text));
    };
    label("ProductType", "商品类别");
    label("ProductBrand", "品牌");
    label("ShopProductName", "商品全称");
    label("Quantity", "数量");
    label("Total", "金额");
    label("CostPrice", "成本价");
    label("BillDate", "单据日期");
    label("IsGift", "赠品");
    label("Note", "备注");
    ds->FieldByName(u"Total"_s)->setDisplayFormat(u"###,###,###,##0.00"_s);
    ds->FieldByName(u"CostPrice"_s)->setDisplayFormat(u"*"_s);
    ds->FieldByName(u"Note"_s)->setVisible(false);
    for (const ProductRow& r : rows) {
        ds->Append();
        if (r.type) ds->FieldByName(u"ProductType"_s)->setAsString(QString::fromUtf8(r.type));
        if (r.brand) ds->FieldByName(u"ProductBrand"_s)->setAsString(QString::fromUtf8(r.brand));
        ds->FieldByName(u"ShopProductName"_s)->setAsString(QString::fromUtf8(r.name));
        ds->FieldByName(u"Quantity"_s)->setAsInteger(r.quantity);
        ds->FieldByName(u"Total"_s)->setAsString(QString::fromUtf8(r.total));
        ds->FieldByName(u"CostPrice"_s)->setAsString(u"10"_s);
        if (r.billDate.isValid()) ds->FieldByName(u"BillDate"_s)->setAsDateTime(r.billDate);
        ds->FieldByName(u"IsGift"_s)->setAsBoolean(r.gift);
        ds->Post();
    }
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

inline QDateTime At(int y, int m, int d, int h = 0, int n = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n));
}

// The standard rows: three types (one empty), brands, two rows on one day at different times,
// two brands differing only in case.
inline std::vector<ProductRow> StandardRows() {
    return {
        {"手机", "Apple", "iPhone 15", 2, "1000.25", At(2017, 1, 5, 9, 30), false},
        {"手机", "apple", "iPhone 14", 1, "234.25", At(2017, 1, 5, 18, 0), false},
        {"手机", "华为", "Mate 60", 3, "3000", At(2017, 1, 6), true},
        {"配件", "华为", "充电器", 10, "50.5", At(2017, 2, 1), false},
        {"配件", nullptr, "数据线", 5, "10", At(2017, 2, 2), false},
        {nullptr, "小米", "未分类", 1, "1", QDateTime(), false},
    };
}

// Names of the rows the data set shows, in order.
inline QStringList Names(TClientDataSet* ds) {
    QStringList out;
    const auto bookmark = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(u"ShopProductName"_s)->AsString();
    if (ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
    return out;
}

// Collects what reaches the application-wide error handler while it lives.
class TErrorCatcher {
public:
    TErrorCatcher() {
        m_previous = SetApplicationErrorHandler(
            [this](const std::exception& e) { Errors << QString::fromUtf8(e.what()); });
    }
    ~TErrorCatcher() { SetApplicationErrorHandler(m_previous); }
    QStringList Errors;

private:
    TApplicationErrorHandler m_previous;
};

} // namespace kvo::test
