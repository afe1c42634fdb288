#include "erp/analyses/DmVerifyStock.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/reports/TextKeys.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/RowAppender.h"

#include <QHash>

#include <array>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Unknown codes asked per query: a filter of that many conditions stays well within the
// service's limits.
constexpr int CodesPerQuery = 200;

// A product's texts, held once however many lines name it.
struct TProduct {
    std::array<QString, 6> texts; // of ProductFields
};

// A line of the result. Lines of the depot's stock come first, in the stock's order, and take
// their codes from the stock rows when written; the lines counts add after them keep theirs.
struct TLine {
    int product = -1;   // none: a code of no known product
    int code = -1;      // a counted code (lines of counts only)
    bool coded = false; // a line of a unique code
    int64_t stock = 0, real = 0;
};

const QStringList ProductFields = {u"ProductId"_s,    u"ProductCode"_s,     u"ProductType"_s,
                                   u"ProductBrand"_s, u"ShopProductName"_s, u"ProductUnit"_s};

std::vector<TField*> FieldsOf(TClientDataSet* DataSet) {
    std::vector<TField*> out;
    for (const QString& n : ProductFields)
        out.push_back(DataSet->FieldByName(n));
    return out;
}

// The products known by id (as the answers write it) and by code (without regard to case).
struct TCatalogue {
    std::vector<TProduct> products;
    TTextKeys<1> byId;
    QHash<QString, int> byCode;

    // The product of the id, or a new one with the texts Read gives when there is none.
    template <class TRead> int Of(QStringView Id, TRead&& Read) {
        const int known = byId.Find({Id});
        if (known >= 0) return known;
        products.push_back({Read()});
        return byId.Add({Id});
    }
    int Of(QStringView Id, const std::vector<TField*>& Fields) {
        return Of(Id, [&] {
            std::array<QString, 6> texts;
            for (size_t i = 0; i < Fields.size(); ++i)
                texts[i] = Fields[i]->AsString();
            return texts;
        });
    }
};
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
    // The company's products, by id and by code.
    TCatalogue catalogue;
    {
        TClientDataSet cursor;
        cursor.CloneCursor(Products, true);
        const std::vector<TField*> fields = FieldsOf(&cursor);
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            const QString id = fields[0]->AsString();
            if (catalogue.byId.Find({id}) >= 0) continue;
            const int p = catalogue.Of(id, fields);
            const QString code = catalogue.products[size_t(p)].texts[1].toCaseFolded();
            if (!catalogue.byCode.contains(code)) catalogue.byCode.insert(code, p);
        }
    }

    // The counted rows: a product code, or a unique code as every code is matched. The distinct
    // unique codes are hashed once; the stock is walked against them (the small side).
    struct TCounted {
        int product = -1;
        int code = -1; // of the distinct codes
        int64_t real = 0;
    };
    std::vector<TCounted> counted;
    TTextKeys<1> codes;
    QStringList codeTexts;
    {
        TClientDataSet cursor;
        cursor.CloneCursor(Import, true);
        TField* codeField = cursor.FieldByName(u"Code"_s);
        TField* realField = cursor.FieldByName(u"RealQuantity"_s);
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            const QString code = codeField->AsString().trimmed();
            if (code.isEmpty()) continue;
            TCounted& c = counted.emplace_back();
            c.real = realField->IsNull() ? 0 : realField->AsInteger();
            if (const auto p = catalogue.byCode.constFind(code.toCaseFolded());
                p != catalogue.byCode.constEnd()) {
                c.product = *p;
                continue;
            }
            const QString unique = NormalizeUniqueCode(code);
            c.code = codes.Add({unique});
            if (c.code == codeTexts.size()) codeTexts << unique;
        }
    }

    // The depot's stock, one line per code (goods without codes one line per product), read in
    // place; which stock rows begin a line is kept for writing them.
    std::vector<TLine> lines;
    std::vector<bool> beginsLine;
    std::vector<int> lineOfCode(size_t(codeTexts.size()), -1);
    std::vector<int> lineOfProduct; // the line a count of the product's code lands on
    TClientDataSet stock;
    stock.CloneCursor(Stock, true);
    const std::vector<TField*> stockFields = FieldsOf(&stock);
    std::vector<std::unique_ptr<TFieldValueReader>> texts;
    for (TField* f : stockFields)
        texts.push_back(std::make_unique<TFieldValueReader>(f));
    TFieldValueReader unique(stock.FieldByName(u"UniqueCode"_s)), aux(stock.FieldByName(u"AuxCode"_s)),
        quantity(stock.FieldByName(u"InRemainQuantity"_s));
    std::vector<TFieldValueReader*> readers = {&unique, &aux, &quantity};
    for (const auto& r : texts)
        readers.push_back(r.get());
    {
        // A product the cache lacks takes its texts from the stock line.
        const auto read = [&] {
            std::array<QString, 6> out;
            for (size_t i = 0; i < texts.size(); ++i)
                out[i] = texts[i]->AsString();
            return out;
        };
        const size_t rows = size_t(stock.RecordCount());
        lines.reserve(rows + counted.size());
        beginsLine.reserve(rows);
        QString b0, b1;
        TFieldValueReader::ForEachShownRowInline(&stock, readers, [&] {
            const int p = catalogue.Of(texts[0]->Text(b0), read);
            if (lineOfProduct.size() <= size_t(p)) lineOfProduct.resize(size_t(p) + 1, -1);
            const QStringView code = unique.Text(b1);
            const int64_t q = quantity.IsNull() ? 0 : quantity.Integer();
            int& first = lineOfProduct[size_t(p)];
            if (code.isEmpty() && first >= 0 && !lines[size_t(first)].coded) {
                lines[size_t(first)].stock += q;
                beginsLine.push_back(false);
                return;
            }
            beginsLine.push_back(true);
            const int line = int(lines.size());
            TLine& l = lines.emplace_back();
            l.product = p;
            l.stock = q;
            if (!code.isEmpty()) {
                l.coded = true;
                if (const int c = codes.Find({code}); c >= 0 && lineOfCode[size_t(c)] < 0)
                    lineOfCode[size_t(c)] = line;
            }
            // A count of a product code lands on its first line, or its line without codes.
            if (first < 0 || code.isEmpty()) first = line;
        });
    }
    const size_t stockLines = lines.size();

    // The counts, in the sheet's order; codes neither in the depot nor product codes get lines
    // of their own.
    std::vector<int> unknown;
    for (const TCounted& c : counted) {
        int line;
        if (c.product >= 0) {
            if (lineOfProduct.size() <= size_t(c.product)) lineOfProduct.resize(size_t(c.product) + 1, -1);
            line = lineOfProduct[size_t(c.product)];
            if (line < 0) {
                line = int(lines.size());
                lines.emplace_back().product = c.product;
                lineOfProduct[size_t(c.product)] = line;
            }
        } else {
            line = lineOfCode[size_t(c.code)];
            if (line < 0) {
                line = int(lines.size());
                TLine& l = lines.emplace_back();
                l.code = c.code;
                l.coded = true;
                lineOfCode[size_t(c.code)] = line;
                unknown.push_back(line);
            }
        }
        lines[size_t(line)].real += c.real;
    }

    // Codes the depot does not hold: their latest record anywhere names the product.
    std::vector<int> asked;
    QHash<QString, int> lineOfAsked;
    QHash<int, QString> auxOfLine; // of lines of counts: a gain takes its additional code back
    for (const int line : unknown) {
        // A code with characters no code has stays an error and is never sent.
        try {
            (void)FilterUniqueCode(u"UniqueCode"_s, codeTexts[lines[size_t(line)].code]);
            asked.push_back(line);
            lineOfAsked.insert(codeTexts[lines[size_t(line)].code], line);
        } catch (const EKvoError&) {
        }
    }
    for (size_t from = 0; from < asked.size(); from += CodesPerQuery) {
        QStringList conditions;
        for (size_t i = from; i < std::min(asked.size(), from + CodesPerQuery); ++i)
            conditions << FilterUniqueCode(u"UniqueCode"_s, codeTexts[lines[size_t(asked[i])].code]);
        TClientDataSet found;
        FindCodes(conditions, &found);
        if (!found.Active()) continue;
        const std::vector<TField*> fields = FieldsOf(&found);
        TField* unique = found.FieldByName(u"UniqueCode"_s);
        TField* aux = found.FieldByName(u"AuxCode"_s);
        TField* date = found.FieldByName(u"InBillDate"_s);
        QHash<QString, QDateTime> latest;
        for (found.First(); !found.Eof(); found.Next()) {
            const QString code = unique->AsString().toUpper();
            const auto line = lineOfAsked.constFind(code);
            if (line == lineOfAsked.constEnd()) continue;
            const QDateTime when = date->AsDateTime();
            const auto seen = latest.constFind(code);
            if (seen != latest.constEnd() && *seen >= when) continue;
            latest.insert(code, when);
            lines[size_t(*line)].product = catalogue.Of(fields[0]->AsString(), fields);
            // A gain of the code takes its additional code back with it.
            auxOfLine.insert(*line, aux->AsString());
        }
    }

    if (Result->Active()) Result->Close();
    Result->setFilter(QString());
    Result->setFiltered(false);
    Result->setIndexFieldNames(QString());
    Result->CreateDataSet();
    Result->setLogChanges(false);
    const TQuietScope quiet(Result);
    TRowAppender rows(Result);
    std::vector<int> named;
    for (TField* f : FieldsOf(Result))
        named.push_back(rows.Column(f));
    const int uniqueColumn = rows.Column(Result->FieldByName(u"UniqueCode"_s));
    const int auxColumn = rows.Column(Result->FieldByName(u"AuxCode"_s));
    const int stockColumn = rows.Column(Result->FieldByName(u"InRemainQuantity"_s));
    const int realColumn = rows.Column(Result->FieldByName(u"RealQuantity"_s));
    const int differenceColumn = rows.Column(Result->FieldByName(u"DifferenceQuantity"_s));
    const int stateColumn = rows.Column(Result->FieldByName(u"State"_s));
    const std::array<QString, 4> states = {u"相等"_s, u"错误"_s, u"盘亏"_s, u"盘盈"_s};
    // Rows already holding a product's texts or a state: later rows share them.
    std::vector<TRowAppender::TRow> rowOfProduct(catalogue.products.size());
    std::array<TRowAppender::TRow, 4> rowOfState;
    rows.Reserve(uint32_t(lines.size()));
    const auto write = [&](const TLine& l, QStringView code, QStringView auxCode) {
        rows.BeginRow();
        const TProduct* product = l.product >= 0 ? &catalogue.products[size_t(l.product)] : nullptr;
        const TRowAppender::TRow* known = product ? &rowOfProduct[size_t(l.product)] : nullptr;
        if (known && known->slot != kvo::data::NoSlot)
            for (const int column : named)
                rows.SetSame(column, *known);
        else if (product)
            for (size_t i = 0; i < named.size(); ++i)
                if (!product->texts[i].isEmpty()) rows.SetText(named[i], product->texts[i]);
        if (!code.isEmpty()) rows.SetText(uniqueColumn, code);
        if (!auxCode.isEmpty()) rows.SetText(auxColumn, auxCode);
        if (l.stock != 0) rows.SetInteger(stockColumn, l.stock);
        rows.SetInteger(realColumn, l.real);
        const int64_t d = l.real - l.stock;
        rows.SetInteger(differenceColumn, d);
        const size_t state = d == 0 ? 0 : !product || product->texts[0].isEmpty() ? 1 : d < 0 ? 2 : 3;
        if (rowOfState[state].slot != kvo::data::NoSlot)
            rows.SetSame(stateColumn, rowOfState[state]);
        else
            rows.SetText(stateColumn, states[state]);
        const TRowAppender::TRow row = rows.EndRow();
        if (rowOfState[state].slot == kvo::data::NoSlot) rowOfState[state] = row;
        if (known && known->slot == kvo::data::NoSlot) rowOfProduct[size_t(l.product)] = row;
    };
    // The stock's lines, their codes read from the stock rows again in the same order.
    {
        size_t row = 0, line = 0;
        QString b1, b2;
        TFieldValueReader::ForEachShownRowInline(&stock, readers, [&] {
            if (!beginsLine[row++]) return;
            const TLine& l = lines[line++];
            const QStringView code = l.coded ? unique.Text(b1) : QStringView();
            write(l, code, code.isEmpty() ? QStringView() : aux.Text(b2));
        });
    }
    for (size_t i = stockLines; i < lines.size(); ++i) {
        const TLine& l = lines[i];
        write(l, l.code >= 0 ? QStringView(codeTexts[l.code]) : QStringView(), auxOfLine.value(int(i)));
    }
    Result->First();
}
