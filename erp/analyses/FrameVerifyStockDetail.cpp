/*
 * Copies the compared stock lines of the stock-take module into this page's own result set and
 * lets the report page group, sort and sum them. SetDmVerifyStock has to come first, since
 * InnerBuildResult reads the rows through the module it stores. RowColor then works on the copy,
 * not on the module's data.
 */
#include "erp/analyses/FrameVerifyStockDetail.h"

#include "erp/analyses/DmVerifyStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameVerifyStockDetail::TFrameVerifyStockDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"盘库分析"_s,
                               .ModuleName = u"盘库分析"_s,
                               .GroupFields = u"State"_s,
                               .SortFields = u"DifferenceQuantity"_s,
                               .SumFields = u"InRemainQuantity;RealQuantity;DifferenceQuantity"_s,
                               .Commands = rcSort | rcExport}) {
    DeclareResult({Text(u"ProductCode", u"商品编码", 30), Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30), Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductUnit", u"商品单位", 10), Text(u"UniqueCode", u"唯一码", 30),
                   Int(u"InRemainQuantity", u"库存数量"), Int(u"RealQuantity", u"盘点数量"),
                   Int(u"DifferenceQuantity", u"差异"), Text(u"State", u"状态", 10), Id(u"ProductId")},
                  {});
}

// The module is stored before Build, so a result built from there already finds it.
void TFrameVerifyStockDetail::SetDmVerifyStock(TDmVerifyStock* Module) {
    m_dmVerifyStock = Module;
    Build(Module);
}

void TFrameVerifyStockDetail::InnerBuildResult() {
    RestartResult();
    TClientDataSet* result = CdsResult();
    TClientDataSet rows;
    rows.CloneCursor(m_dmVerifyStock->CdsResult(), true);
    // Field pairs are looked up once, not per row; the source needs a field of the same name for
    // each declared result field.
    std::vector<std::pair<TField*, TField*>> copied;
    for (TField* f : *result->Fields())
        copied.emplace_back(f, rows.FieldByName(f->FieldName()));
    const TQuietScope quiet(result);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        result->Append();
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        result->Post();
    }
    result->First();
}

QColor TFrameVerifyStockDetail::RowColor() const {
    // An invalid QColor stands for no special colour; with no current row there is no difference
    // to read.
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    return CdsResult()->FieldByName(u"DifferenceQuantity"_s)->AsInteger() != 0 ? QColor(Qt::red) : QColor();
}
