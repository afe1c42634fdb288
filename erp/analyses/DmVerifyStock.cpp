#include "erp/analyses/DmVerifyStock.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Unknown codes asked per query: a filter of that many conditions stays well within the
// service's limits.
constexpr int CodesPerQuery = 200;

struct TLine {
    QString productId, productCode, productType, productBrand, shopProductName, productUnit, uniqueCode,
        auxCode;
    int64_t stock = 0, real = 0;
    bool counted = false;
};

const QStringList ProductFields = {u"ProductId"_s,    u"ProductCode"_s,     u"ProductType"_s,
                                   u"ProductBrand"_s, u"ShopProductName"_s, u"ProductUnit"_s};

void TakeProduct(TLine& Line, const std::vector<TField*>& Fields) {
    Line.productId = Fields[0]->AsString();
    Line.productCode = Fields[1]->AsString();
    Line.productType = Fields[2]->AsString();
    Line.productBrand = Fields[3]->AsString();
    Line.shopProductName = Fields[4]->AsString();
    Line.productUnit = Fields[5]->AsString();
}

std::vector<TField*> FieldsOf(TClientDataSet* DataSet) {
    std::vector<TField*> out;
    for (const QString& n : ProductFields)
        out.push_back(DataSet->FieldByName(n));
    return out;
}

} // namespace

TDmVerifyStock::TDmVerifyStock(QObject* Owner) : TDataModule(Owner) {
    m_cdsResult =
        DeclareDataSet(this, u"CdsResult"_s,
                       {Text(u"ProductCode", u"商品编码", 30), Text(u"ProductType", u"商品类别", 30),
                        Text(u"ProductBrand", u"商品品牌", 30), Text(u"ShopProductName", u"商品全称", 100),
                        Text(u"ProductUnit", u"商品单位", 10), Text(u"UniqueCode", u"唯一码", 30),
                        Int(u"InRemainQuantity", u"库存数量"), Int(u"RealQuantity", u"盘点数量"),
                        Int(u"DifferenceQuantity", u"差异"), Text(u"State", u"状态", 10), Id(u"ProductId"),
                        Text(u"AuxCode", u"附加码", 30, fsHidden)});
    m_cdsImport =
        DeclareDataSet(this, u"CdsImport"_s,
                       {Text(u"Code", u"商品编码或唯一码", 30), Text(u"ShopProductName", u"商品全称", 100),
                        Int(u"RealQuantity", u"盘点数量")});
    // A row without a count counts one piece.
    m_cdsImport->OnNewRecord = [](TDataSet* DataSet) {
        DataSet->FieldByName(u"RealQuantity"_s)->setAsInteger(1);
    };
    m_cdsSheet = DeclareDataSet(this, u"CdsSheet"_s,
                                {Text(u"ProductCodeOrUniqueCode", u"商品编码或唯一码", 30),
                                 Text(u"ProductType", u"商品类别", 30),
                                 Text(u"ShopProductName", u"商品全称", 100), Int(u"Quantity", u"盘点数量")});
}

QString TDmVerifyStock::SendDelta(const QVariant&) {
    return QString();
}

QString TDmVerifyStock::StockFilter(const QString& NodeId, const QString& DepotId) {
    return FilterEquals(u"NodeId"_s, NodeId) + u" and "_s + FilterEquals(u"DepotId"_s, DepotId) +
           u" and (InRemainQuantity > 0)"_s;
}

void TDmVerifyStock::FillCountSheet(const QString& NodeId, const QString& DepotId) {
    TClientDataSet stock;
    stock.setData(
        UnpackVariant(Global().RIOErpWeb()->GetInStock(
                          Global().LoginId(), StockFilter(NodeId, DepotId),
                          u"ProductCode,ProductType,ShopProductName,UniqueCode,Sum(InRemainQuantity)"_s))
            .toByteArray());
    if (m_cdsSheet->Active()) m_cdsSheet->Close();
    m_cdsSheet->setIndexFieldNames(QString());
    m_cdsSheet->CreateDataSet();
    m_cdsSheet->setLogChanges(false);
    TField* code = m_cdsSheet->FieldByName(u"ProductCodeOrUniqueCode"_s);
    TField* type = m_cdsSheet->FieldByName(u"ProductType"_s);
    TField* name = m_cdsSheet->FieldByName(u"ShopProductName"_s);
    TField* quantity = m_cdsSheet->FieldByName(u"Quantity"_s);
    const TQuietScope quiet(m_cdsSheet);
    for (stock.First(); !stock.Eof(); stock.Next()) {
        m_cdsSheet->Append();
        const QString unique = stock.FieldByName(u"UniqueCode"_s)->AsString();
        code->setAsString(unique.isEmpty() ? stock.FieldByName(u"ProductCode"_s)->AsString() : unique);
        type->setAsString(stock.FieldByName(u"ProductType"_s)->AsString());
        name->setAsString(stock.FieldByName(u"ShopProductName"_s)->AsString());
        quantity->setAsInteger(stock.FieldByName(u"InRemainQuantity"_s)->AsInteger());
        m_cdsSheet->Post();
    }
    m_cdsSheet->setIndexFieldNames(u"ProductType;ShopProductName;ProductCodeOrUniqueCode"_s);
    m_cdsSheet->First();
}

void TDmVerifyStock::CompareCount(const QString& NodeId, const QString& DepotId) {
    m_queryCount = 0;
    // The depot's stock, one grouped query.
    TClientDataSet stock;
    ++m_queryCount;
    stock.setData(UnpackVariant(Global().RIOErpWeb()->GetInStock(
                                    Global().LoginId(), StockFilter(NodeId, DepotId),
                                    u"ProductId,ProductCode,ProductType,ProductBrand,ShopProductName,"
                                    "ProductUnit,UniqueCode,AuxCode,Sum(InRemainQuantity)"_s))
                      .toByteArray());
    Compare(
        &stock, m_cdsImport, Global().DmProduct()->CdsProduct(),
        [this](const QStringList& Conditions, TClientDataSet* Found) {
            ++m_queryCount;
            Found->setData(
                UnpackVariant(Global().RIOErpWeb()->GetInStock(
                                  Global().LoginId(), u'(' + Conditions.join(u" or "_s) + u')', QString()))
                    .toByteArray());
        },
        m_cdsResult);
}

void TDmVerifyStock::Compare(TClientDataSet* Stock, TClientDataSet* Import, TClientDataSet* Products,
                             const TFindCodes& FindCodes, TClientDataSet* Result) {
    std::vector<TLine> lines;
    QHash<QString, int> byProductCode, byUniqueCode; // case-folded code, upper-case code
    {
        TClientDataSet stock;
        stock.CloneCursor(Stock, true);
        const std::vector<TField*> fields = FieldsOf(&stock);
        TField* unique = stock.FieldByName(u"UniqueCode"_s);
        TField* aux = stock.FieldByName(u"AuxCode"_s);
        TField* quantity = stock.FieldByName(u"InRemainQuantity"_s);
        lines.reserve(size_t(stock.RecordCount()));
        byUniqueCode.reserve(stock.RecordCount());
        for (stock.First(); !stock.Eof(); stock.Next()) {
            // The additional code rides along for the bills' checks; goods without unique codes
            // stay one row per product whatever their additional codes.
            const QString code = unique->AsString();
            const QString key = fields[1]->AsString().toCaseFolded();
            if (code.isEmpty()) {
                if (const auto same = byProductCode.constFind(key);
                    same != byProductCode.constEnd() && lines[size_t(*same)].uniqueCode.isEmpty()) {
                    lines[size_t(*same)].stock += quantity->AsInteger();
                    continue;
                }
            }
            TLine& l = lines.emplace_back();
            TakeProduct(l, fields);
            l.uniqueCode = code;
            l.auxCode = aux->AsString();
            l.stock = quantity->AsInteger();
            const int i = int(lines.size()) - 1;
            // A count of a product code lands on the first row of that code.
            if (!byProductCode.contains(key) || code.isEmpty()) byProductCode.insert(key, i);
            if (!code.isEmpty()) byUniqueCode.insert(code.toUpper(), i);
        }
    }
    // The company's products by code, without regard to case.
    QHash<QString, int> productRows;
    TClientDataSet productCursor;
    productCursor.CloneCursor(Products, true);
    std::vector<TField*> productFields = FieldsOf(&productCursor);
    std::vector<TLine> catalogue;
    for (productCursor.First(); !productCursor.Eof(); productCursor.Next()) {
        TLine& p = catalogue.emplace_back();
        TakeProduct(p, productFields);
        productRows.insert(p.productCode.toCaseFolded(), int(catalogue.size()) - 1);
    }

    // The counted rows, in order.
    std::vector<int> unknown; // lines of codes neither in the depot nor product codes
    TClientDataSet counted;
    counted.CloneCursor(Import, true);
    TField* codeField = counted.FieldByName(u"Code"_s);
    TField* realField = counted.FieldByName(u"RealQuantity"_s);
    for (counted.First(); !counted.Eof(); counted.Next()) {
        const QString code = codeField->AsString().trimmed();
        if (code.isEmpty()) continue;
        int line = -1;
        if (const auto p = productRows.constFind(code.toCaseFolded()); p != productRows.constEnd()) {
            const auto found = byProductCode.constFind(code.toCaseFolded());
            if (found != byProductCode.constEnd()) {
                line = *found;
            } else {
                lines.push_back(catalogue[size_t(*p)]);
                line = int(lines.size()) - 1;
                byProductCode.insert(code.toCaseFolded(), line);
            }
        } else {
            // A unique code, as every code is matched.
            const QString unique = NormalizeUniqueCode(code);
            const auto found = byUniqueCode.constFind(unique);
            if (found != byUniqueCode.constEnd()) {
                line = *found;
            } else {
                TLine& l = lines.emplace_back();
                l.uniqueCode = unique;
                line = int(lines.size()) - 1;
                byUniqueCode.insert(unique, line);
                unknown.push_back(line);
            }
        }
        lines[size_t(line)].real += realField->IsNull() ? 0 : realField->AsInteger();
    }

    // Codes the depot does not hold: their latest record anywhere names the product.
    std::vector<int> asked;
    for (const int line : unknown) {
        // A code with characters no code has stays an error and is never sent.
        try {
            (void)FilterUniqueCode(u"UniqueCode"_s, lines[size_t(line)].uniqueCode);
            asked.push_back(line);
        } catch (const EKvoError&) {
        }
    }
    for (size_t from = 0; from < asked.size(); from += CodesPerQuery) {
        QStringList conditions;
        for (size_t i = from; i < std::min(asked.size(), from + CodesPerQuery); ++i)
            conditions << FilterUniqueCode(u"UniqueCode"_s, lines[size_t(asked[i])].uniqueCode);
        TClientDataSet found;
        FindCodes(conditions, &found);
        const std::vector<TField*> fields = FieldsOf(&found);
        TField* unique = found.FieldByName(u"UniqueCode"_s);
        TField* aux = found.FieldByName(u"AuxCode"_s);
        TField* date = found.FieldByName(u"InBillDate"_s);
        QHash<QString, QDateTime> latest;
        for (found.First(); !found.Eof(); found.Next()) {
            const QString code = unique->AsString().toUpper();
            const auto line = byUniqueCode.constFind(code);
            if (line == byUniqueCode.constEnd()) continue;
            const QDateTime when = date->AsDateTime();
            const auto seen = latest.constFind(code);
            if (seen != latest.constEnd() && *seen >= when) continue;
            latest.insert(code, when);
            TLine& l = lines[size_t(*line)];
            TakeProduct(l, fields);
            l.uniqueCode = code;
            // A gain of the code takes its additional code back with it.
            l.auxCode = aux->AsString();
        }
    }

    if (Result->Active()) Result->Close();
    Result->setFilter(QString());
    Result->setFiltered(false);
    Result->setIndexFieldNames(QString());
    Result->CreateDataSet();
    Result->setLogChanges(false);
    std::vector<TField*> named = FieldsOf(Result);
    TField* unique = Result->FieldByName(u"UniqueCode"_s);
    TField* auxCode = Result->FieldByName(u"AuxCode"_s);
    TField* stock = Result->FieldByName(u"InRemainQuantity"_s);
    TField* real = Result->FieldByName(u"RealQuantity"_s);
    TField* difference = Result->FieldByName(u"DifferenceQuantity"_s);
    TField* state = Result->FieldByName(u"State"_s);
    const TQuietScope quiet(Result);
    for (const TLine& l : lines) {
        Result->Append();
        const QString values[] = {l.productId,    l.productCode,     l.productType,
                                  l.productBrand, l.shopProductName, l.productUnit};
        for (size_t i = 0; i < named.size(); ++i)
            if (!values[i].isEmpty()) named[i]->setAsString(values[i]);
        if (!l.uniqueCode.isEmpty()) unique->setAsString(l.uniqueCode);
        if (!l.auxCode.isEmpty()) auxCode->setAsString(l.auxCode);
        if (l.stock != 0) stock->setAsInteger(int(l.stock));
        real->setAsInteger(int(l.real));
        const int64_t d = l.real - l.stock;
        difference->setAsInteger(int(d));
        state->setAsString(d == 0                  ? u"相等"_s
                           : l.productId.isEmpty() ? u"错误"_s
                           : d < 0                 ? u"盘亏"_s
                                                   : u"盘盈"_s);
        Result->Post();
    }
    Result->First();
}
