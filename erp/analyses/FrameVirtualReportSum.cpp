/*
 * Adds up the service lines of the report module into one row per service code, with sales,
 * returns and their net side by side. InnerBuildResult gathers the sums in a map first and writes
 * the result set afterwards. The module must have been set through SetDmVirtualReport before that.
 */
#include "erp/analyses/FrameVirtualReportSum.h"

#include "erp/analyses/DmVirtualReport.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

#include <cstdlib>
#include <map>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameVirtualReportSum::TFrameVirtualReportSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"增值服务报表汇总"_s,
                               .ModuleName = u"增值服务报表"_s,
                               .GroupFields = u"ProductType;ProductBrand"_s,
                               .SortFields = u"ProductType,ShopProductName"_s,
                               .Commands = rcExport}) {
    DeclareResult({Text(u"ProductType", u"服务类别", 30), Text(u"ProductBrand", u"服务品牌", 30),
                   Text(u"ShopProductName", u"服务全称", 100), Int(u"Quantity", u"销售|数量"),
                   Money(u"Total", u"销售|金额"), Int(u"RtnQuantity", u"退货|数量"),
                   Money(u"RtnTotal", u"退货|金额"), Int(u"SumQuantity", u"合计|数量"),
                   Money(u"SumTotal", u"合计|金额"), Text(u"ProductCode", u"服务编码", 30)},
                  {});
}

void TFrameVirtualReportSum::SetDmVirtualReport(TDmVirtualReport* Module) {
    m_dmVirtualReport = Module;
    Build(Module);
}

void TFrameVirtualReportSum::InnerBuildResult() {
    RestartResult();
    // Sales and returns are summed separately and netted when the rows are written; 64-bit
    // counters hold the running quantities.
    struct TService {
        QString type, brand, name;
        int64_t quantity = 0, rtnQuantity = 0;
        Currency total, rtnTotal;
    };
    // One row per service code: two services of one name stay apart.
    std::map<QString, TService> services;
    TClientDataSet lines;
    // The clone has its own position, so walking it does not move the module's current row.
    lines.CloneCursor(m_dmVirtualReport->CdsVirtualSales(), true);
    const auto text = [&lines](const char16_t* f) {
        return lines.FieldByName(QString::fromUtf16(f))->AsString();
    };
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // The row is made before the bill type is looked at, so a service with lines of other
        // types still appears, with zeros. Lines without a code share one row.
        auto [it, added] = services.try_emplace(text(u"ProductCode"));
        TService& s = it->second;
        // Type, brand and name come from the first line met for the code; later lines change the
        // sums alone.
        if (added) s = {text(u"ProductType"), text(u"ProductBrand"), text(u"ShopProductName")};
        const int quantity = lines.FieldByName(u"Quantity"_s)->AsInteger();
        const Currency total = lines.FieldByName(u"Total"_s)->AsCurrency();
        if (text(u"BillType") == u"增值服务销售单") {
            s.quantity += quantity;
            s.total += total;
        } else if (text(u"BillType") == u"增值服务退货单") {
            // Returns are stored as positive amounts whatever sign the line has: a return of -2
            // for -200.00 adds 2 and 200.00.
            s.rtnQuantity += std::abs(quantity);
            s.rtnTotal += total < Currency() ? -total : total;
        }
    }
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    // The map yields the services in code order. Empty texts are not written, which leaves those
    // fields unset.
    for (const auto& [code, s] : services) {
        result->Append();
        for (const auto& [field, value] :
             {std::pair{u"ProductType"_s, s.type}, std::pair{u"ProductBrand"_s, s.brand},
              std::pair{u"ShopProductName"_s, s.name}, std::pair{u"ProductCode"_s, code}})
            if (!value.isEmpty()) result->FieldByName(field)->setAsString(value);
        result->FieldByName(u"Quantity"_s)->setAsInteger(int(s.quantity));
        result->FieldByName(u"Total"_s)->setAsCurrency(s.total);
        result->FieldByName(u"RtnQuantity"_s)->setAsInteger(int(s.rtnQuantity));
        result->FieldByName(u"RtnTotal"_s)->setAsCurrency(s.rtnTotal);
        // Returns are positive here, so the net is a subtraction: 5 sold and 2 returned give 3.
        result->FieldByName(u"SumQuantity"_s)->setAsInteger(int(s.quantity - s.rtnQuantity));
        result->FieldByName(u"SumTotal"_s)->setAsCurrency(s.total - s.rtnTotal);
        result->Post();
    }
    result->First();
}
