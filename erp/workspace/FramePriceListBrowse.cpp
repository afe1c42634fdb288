#include "erp/workspace/FramePriceListBrowse.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmProductPrice.h"
#include "erp/workspace/FormProductPriceEdit.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

constexpr const char16_t* Money = u"###,###,###,##0.00";
constexpr const char16_t* MoneyEdit = u"############0.00";

const QStringList& CostFields() {
    static const QStringList f{u"AvgFirstInPrice"_s, u"FirstInProfit"_s, u"FirstInProfitRate"_s,
                               u"LastPurchaseDate"_s, u"LastPurchasePrice"_s};
    return f;
}
const QStringList& AssessmentFields() {
    static const QStringList f{u"AvgInPrice"_s, u"InProfit"_s, u"InProfitRate"_s};
    return f;
}

// Rows of a packed answer.
void Unpack(TClientDataSet& Into, const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    Into.setData(data.toByteArray());
}

void CopyText(TClientDataSet* To, TClientDataSet* From, const QString& Field) {
    TField* f = From->FindField(Field);
    if (f && !f->IsNull()) To->FieldByName(Field)->setValue(f->Value());
}

} // namespace

TFramePriceListBrowse::TFramePriceListBrowse(QWidget* Owner, TBrowseSpec Spec, TDmProductPrice* Dm,
                                             TPriceNames Names)
    : TFrameKeyedBrowse(Owner, std::move(Spec), TKeyPicker::Product), m_dm(Dm), m_names(std::move(Names)) {
    m_dm->setParent(this);
}

void TFramePriceListBrowse::DeclareResult(std::initializer_list<TFieldSpec> Prices,
                                          std::initializer_list<TFieldSpec> Extra) {
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"ProductId", u"", ftGuid, 38, fsHidden},
                                     {u"ProductType", u"商品类别", ftWideString, 30},
                                     {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                     {u"ShopProductName", u"商品全称", ftWideString, 100},
                                 });
    DeclareFields(m_cdsResult, Prices);
    DeclareFields(
        m_cdsResult,
        {
            {u"InRemainQuantity", u"库存|库存数量", ftInteger},
            {u"AvgFirstInPeriod", u"库存|平均库龄", ftFloat, 0, 0, u"##########0.0 天", u"##########0.0 天"},
            {u"AvgFirstInPrice", u"成本|平均成本价", ftCurrency, 0, 0, Money, MoneyEdit},
            {u"FirstInProfit", u"成本|成本毛利", ftCurrency, 0, 0, Money, MoneyEdit},
            {u"FirstInProfitRate", u"成本|成本毛利率", ftFloat, 0, 0, u"##########0.0 %", u"##########0.0 %"},
            {u"AvgInPrice", u"考核|平均考核价", ftCurrency, 0, 0, Money, MoneyEdit},
            {u"InProfit", u"考核|考核毛利", ftCurrency, 0, 0, Money, MoneyEdit},
            {u"InProfitRate", u"考核|考核毛利率", ftFloat, 0, 0, u"##########0.0 %", u"##########0.0 %"},
            {u"LastPurchaseDate", u"最近采购|最近采购日期", ftDate, 0, 0, u"yyyy-mm-dd"},
            {u"LastPurchasePrice", u"最近采购|最近采购价格", ftCurrency, 0, 0, Money, MoneyEdit},
        });
    DeclareFields(m_cdsResult, Extra);
    DeclareFields(m_cdsResult, {
                                   {u"ProductCode", u"商品编码", ftWideString, 30, fsRequired},
                                   {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                   {u"ProductUnit", u"商品单位", ftWideString, 10},
                               });
}

bool TFramePriceListBrowse::MayView(const QString& Module) const {
    return m_dm->Global().DmErpPermission()->CheckPermission(Module, u"查看"_s, QString(), false);
}

void TFramePriceListBrowse::Open() {
    InnerReload();
    OpenOn(m_dm, m_cdsResult);
}

void TFramePriceListBrowse::InnerReload() {
    TQuietScope quiet(m_cdsResult);
    if (m_cdsResult->Active()) m_cdsResult->Close();
    m_cdsResult->CreateDataSet();
    m_cdsResult->setIndexFieldNames(u"ProductId"_s);
    MaskFigures();
    InnerBuildResult();
    m_cdsResult->MergeChangeLog();
    m_cdsResult->First();
}

void TFramePriceListBrowse::MaskFigures() {
    const bool cost = MayView(u"成本价"_s);
    const bool assessment = MayView(u"考核价"_s);
    for (const auto& [fields, may] :
         {std::pair{&CostFields(), cost}, std::pair{&AssessmentFields(), assessment}})
        if (!may)
            for (const QString& f : *fields) {
                m_cdsResult->FieldByName(f)->setDisplayFormat(u"*"_s);
                m_cdsResult->FieldByName(f)->setEditFormat(u"*"_s);
            }
}

void TFramePriceListBrowse::SetProfits() {
    TClientDataSet* r = m_cdsResult;
    const Currency price = r->FieldByName(m_names.Price)->AsCurrency();
    const std::pair<const char16_t*, const char16_t*> pairs[] = {{u"AvgFirstInPrice", u"FirstIn"},
                                                                 {u"AvgInPrice", u"In"}};
    for (const auto& [avgName, stem] : pairs) {
        TField* avg = r->FieldByName(QString::fromUtf16(avgName));
        if (avg->IsNull() || avg->AsCurrency() <= Currency()) continue;
        const Currency profit = price - avg->AsCurrency();
        r->FieldByName(QString::fromUtf16(stem) + u"Profit"_s)->setAsCurrency(profit);
        r->FieldByName(QString::fromUtf16(stem) + u"ProfitRate"_s)
            ->setAsFloat(RoundRate(profit * Currency::fromInt(100) / avg->AsCurrency()).toDouble());
    }
}

bool TFramePriceListBrowse::RowIsRed() const {
    if (!m_cdsResult || !m_cdsResult->Active() || m_cdsResult->IsEmpty()) return false;
    return m_cdsResult->FieldByName(u"FirstInProfit"_s)->AsCurrency() < Currency() ||
           m_cdsResult->FieldByName(u"InProfit"_s)->AsCurrency() < Currency();
}

void TFramePriceListBrowse::ToolButtonDeleteClick() {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    if (!MessageBoxQuestion(m_names.DeleteText)) return;
    const QString id = m_cdsResult->FieldByName(u"ProductId"_s)->AsString();
    m_dm->Open(FilterEquals(m_names.Table + u".ProductId"_s, id));
    if (m_dm->PriceDataSet()->IsEmpty()) throw EKvoError(m_names.Missing + id);
    m_dm->PriceDataSet()->Delete();
    m_dm->Save(true);
    Open();
}

void TFramePriceListBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"商品编码"_s});
}

void TFramePriceListBrowse::CopyImported(TClientDataSet* Row) {
    TClientDataSet* to = m_dm->PriceDataSet();
    for (const QString& f : {m_names.Price, m_names.MinPrice})
        to->FieldByName(f)->setAsCurrency(Row->FieldByName(f)->AsCurrency());
    if (!Row->FieldByName(m_names.Visible)->AsString().isEmpty())
        to->FieldByName(m_names.Visible)->setAsString(Row->FieldByName(m_names.Visible)->AsString());
}

void TFramePriceListBrowse::InnerSaveImportData() {
    // Every listed price is written back in one save; a sheet row of a product without a price
    // adds one.
    m_dm->Open(QString());
    TClientDataSet* prices = m_dm->PriceDataSet();
    prices->setIndexFieldNames(u"ProductCode"_s);
    TClientDataSet* list = m_cdsResult;
    TQuietScope quiet(list, qsKeepPosition);
    for (list->First(); !list->Eof(); list->Next()) {
        const QString code = list->FieldByName(u"ProductCode"_s)->AsString();
        if (prices->FindKey({code})) {
            prices->Edit();
        } else {
            prices->Append();
            prices->FieldByName(u"ProductCode"_s)->setAsString(code);
        }
        CopyImported(list);
        prices->Post();
    }
    m_dm->Save(true);
    list->MergeChangeLog();
}

void TFramePriceListBrowse::FillSampleFile(const QString& FileName) {
    FillProductSample(FileName, {m_names.Price, m_names.MinPrice});
}

// ------------------------------------------------------------------------------- wholesale

TFrameProductTradePriceBrowse::TFrameProductTradePriceBrowse(QWidget* Owner)
    : TFramePriceListBrowse(
          Owner,
          {.Caption = u"批发价"_s,
           .SourceName = u"DsResult"_s,
           .GroupFields = u"ProductType,ProductBrand"_s,
           .SortFields = u"ShopProductName Asc"_s,
           .Columns = {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s, u"TradePrice"_s,
                       u"MinTradePrice"_s, u"InRemainQuantity"_s, u"AvgFirstInPeriod"_s, u"AvgFirstInPrice"_s,
                       u"FirstInProfit"_s, u"FirstInProfitRate"_s, u"AvgInPrice"_s, u"InProfit"_s,
                       u"InProfitRate"_s, u"LastPurchaseDate"_s, u"LastPurchasePrice"_s, u"B2BVisible"_s,
                       u"ProductCode"_s, u"ProductSubType"_s},
           .ImportKeyFields = u"ProductCode"_s,
           .ReloadAfterImport = true,
           .KeyField = u"ProductId"_s},
          new TDmProductTradePrice(nullptr),
          {.Table = u"ProductTradePrice"_s,
           .Price = u"TradePrice"_s,
           .MinPrice = u"MinTradePrice"_s,
           .Visible = u"B2BVisible"_s,
           .Missing = u"批发价数据不存在: "_s,
           .DeleteText = u"确定要删除数据吗?"_s}) {
    DeclareResult({{u"TradePrice", u"批发报价", ftCurrency, 0, 0, Money, MoneyEdit},
                   {u"MinTradePrice", u"最低批发价", ftCurrency, 0, 0, Money, MoneyEdit}},
                  {{u"B2BVisible", u"商城发布", ftWideString, 10}});
}

TFormKeyedEdit* TFrameProductTradePriceBrowse::CreateKeyedDialog() {
    return new TFormProductTradePriceEdit(this);
}

void TFrameProductTradePriceBrowse::InnerBuildResult() {
    TDmGlobal& g = Dm()->Global();
    TClientDataSet* r = CdsResult();
    TClientDataSet answer;
    Unpack(answer,
           g.RIOErpWeb()->GetProductTradePrice(g.LoginId(), u"(Product.State = '启用')"_s, QString()));
    const QStringList copied{u"ProductId"_s,       u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s,
                             u"ShopProductName"_s, u"ProductCode"_s,  u"ProductUnit"_s,    u"B2BVisible"_s,
                             u"TradePrice"_s,      u"MinTradePrice"_s};
    for (answer.First(); !answer.Eof(); answer.Next()) {
        r->Append();
        for (const QString& f : copied)
            CopyText(r, &answer, f);
        r->Post();
    }
    if (MayView(u"成本价"_s)) {
        TClientDataSet last;
        Unpack(last, g.RIOErpWeb()->GetLastPurchase(g.LoginId(), QString()));
        for (last.First(); !last.Eof(); last.Next()) {
            if (!r->FindKey({last.FieldByName(u"ProductId"_s)->AsString()})) continue;
            r->Edit();
            r->FieldByName(u"LastPurchaseDate"_s)
                ->setAsDateTime(last.FieldByName(u"LastPurchaseDate"_s)->AsDateTime());
            r->FieldByName(u"LastPurchasePrice"_s)
                ->setAsCurrency(last.FieldByName(u"LastPurchasePrice"_s)->AsCurrency());
            r->Post();
        }
    }
    if (!MayView(u"实时库存"_s)) return;
    TClientDataSet stock;
    Unpack(
        stock,
        g.RIOErpWeb()->GetInStock(
            g.LoginId(), QString(),
            u"ProductId;Sum(InRemainQuantity);Sum(FirstInRemainTotal);Sum(InRemainTotal);Sum(FirstInPeriod)"_s));
    // Cost and assessment figures only for those who may view them.
    const bool cost = MayView(u"成本价"_s);
    const bool assessment = MayView(u"考核价"_s);
    for (stock.First(); !stock.Eof(); stock.Next()) {
        if (!r->FindKey({stock.FieldByName(u"ProductId"_s)->AsString()})) continue;
        r->Edit();
        const qint64 quantity = stock.FieldByName(u"InRemainQuantity"_s)->AsLargeInt();
        r->FieldByName(u"InRemainQuantity"_s)->setAsInteger(int(quantity));
        if (quantity > 0) {
            r->FieldByName(u"AvgFirstInPeriod"_s)
                ->setAsFloat(
                    RoundHalfEven(stock.FieldByName(u"FirstInPeriod"_s)->AsFloat() / double(quantity), 1));
            const Currency firstIn = stock.FieldByName(u"FirstInRemainTotal"_s)->AsCurrency();
            const Currency in = stock.FieldByName(u"InRemainTotal"_s)->AsCurrency();
            if (cost && firstIn > Currency())
                r->FieldByName(u"AvgFirstInPrice"_s)->setAsCurrency(RoundAmount(firstIn / quantity));
            if (assessment && in > Currency())
                r->FieldByName(u"AvgInPrice"_s)->setAsCurrency(RoundAmount(in / quantity));
            SetProfits();
        }
        r->Post();
    }
}

// ------------------------------------------------------------------------------- retail

TFrameProductRetailPriceBrowse::TFrameProductRetailPriceBrowse(QWidget* Owner)
    : TFramePriceListBrowse(
          Owner,
          {.Caption = u"零售价"_s,
           .SourceName = u"DsResult"_s,
           .GroupFields = u"ProductType,ProductBrand"_s,
           .SortFields = u"ShopProductName Asc"_s,
           .Columns = {u"ProductType"_s,       u"ProductBrand"_s,     u"ShopProductName"_s,
                       u"RetailPrice"_s,       u"MinRetailPrice"_s,   u"InRemainQuantity"_s,
                       u"AvgFirstInPeriod"_s,  u"AvgFirstInPrice"_s,  u"FirstInProfit"_s,
                       u"FirstInProfitRate"_s, u"AvgInPrice"_s,       u"InProfit"_s,
                       u"InProfitRate"_s,      u"LastPurchaseDate"_s, u"LastPurchasePrice"_s,
                       u"O2OVisible"_s,        u"ClickCount"_s,       u"SalePoint"_s,
                       u"HotLabel"_s,          u"ProductCode"_s,      u"ProductSubType"_s},
           .ImportKeyFields = u"ProductCode"_s,
           .ReloadAfterImport = true,
           .KeyField = u"ProductId"_s},
          new TDmProductRetailPrice(nullptr),
          {.Table = u"ProductRetailPrice"_s,
           .Price = u"RetailPrice"_s,
           .MinPrice = u"MinRetailPrice"_s,
           .Visible = u"O2OVisible"_s,
           .Missing = u"零售价数据不存在: "_s,
           .DeleteText = u"确定要删除当前的数据吗?"_s}) {
    DeclareResult({{u"RetailPrice", u"零售报价", ftCurrency, 0, 0, Money, MoneyEdit},
                   {u"MinRetailPrice", u"最低零售价", ftCurrency, 0, 0, Money, MoneyEdit}},
                  {{u"O2OVisible", u"商城|发布", ftWideString, 10},
                   {u"ClickCount", u"商城|人气", ftInteger},
                   {u"SalePoint", u"商城|卖点", ftWideString, 10},
                   {u"HotLabel", u"商城|标签", ftWideString, 100}});
    if (auto* panel = findChild<QFrame*>(u"PanelQuery"_s)) {
        auto* row = static_cast<QHBoxLayout*>(panel->layout());
        const std::pair<const char16_t*, const char16_t*> labels[] = {
            {u"LabelO2OUnvisible", u"未发布零售商城"}, {u"LabelO2OVisible", u"已发布零售商城"}};
        for (const auto& [name, caption] : labels) {
            auto* label = new QLabel(u"<a href=\"#\">"_s + QString::fromUtf16(caption) + u"</a>"_s, panel);
            label->setObjectName(QString::fromUtf16(name));
            const bool visible = QStringView(name) == u"LabelO2OVisible";
            ConnectGuarded(label, &QLabel::linkActivated, this,
                           [this, visible] { visible ? LabelO2OVisibleClick() : LabelO2OUnvisibleClick(); });
            row->insertWidget(row->count() - 1, label);
        }
    }
}

void TFrameProductRetailPriceBrowse::Open() {
    Dm()->Global().DmErpPermission()->CheckPermission(u"零售价"_s, u"查看"_s, QString(), true);
    TFramePriceListBrowse::Open();
}

TFormKeyedEdit* TFrameProductRetailPriceBrowse::CreateKeyedDialog() {
    return new TFormProductRetailPriceEdit(this);
}

void TFrameProductRetailPriceBrowse::InnerBuildResult() {
    TDmGlobal& g = Dm()->Global();
    TClientDataSet* r = CdsResult();
    TClientDataSet answer;
    Unpack(answer, g.RIOErpWeb()->GetProductRetailPriceHistory(g.LoginId(), u"(State = '启用')"_s));
    const bool stock = MayView(u"实时库存"_s);
    const bool cost = MayView(u"成本价"_s);
    const bool assessment = MayView(u"考核价"_s);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        r->Append();
        for (const char16_t* f :
             {u"ProductId", u"ProductType", u"ProductSubType", u"ProductBrand", u"ShopProductName",
              u"ProductCode", u"ProductUnit", u"HotLabel", u"SalePoint", u"ClickCount", u"O2OVisible",
              u"RetailPrice", u"MinRetailPrice", u"AvgFirstInPeriod"})
            CopyText(r, &answer, QString::fromUtf16(f));
        if (stock) CopyText(r, &answer, u"InRemainQuantity"_s);
        if (cost)
            for (const char16_t* f : {u"LastPurchaseDate", u"LastPurchasePrice", u"AvgFirstInPrice"})
                CopyText(r, &answer, QString::fromUtf16(f));
        if (assessment)
            r->FieldByName(u"AvgInPrice"_s)->setAsCurrency(answer.FieldByName(u"AvgInPrice"_s)->AsCurrency());
        SetProfits();
        r->Post();
    }
}

void TFrameProductRetailPriceBrowse::CopyImported(TClientDataSet* Row) {
    TFramePriceListBrowse::CopyImported(Row);
    TClientDataSet* to = Dm()->PriceDataSet();
    for (const char16_t* f : {u"SalePoint", u"HotLabel", u"ClickCount"})
        to->FieldByName(QString::fromUtf16(f))->setValue(Row->FieldByName(QString::fromUtf16(f))->Value());
}

void TFrameProductRetailPriceBrowse::MallFilter(const QString& Visible) {
    FastFilter()->SetDefaultContent(QString());
    Tree()->setDatasetFilter(u"O2OVisible = '"_s + Visible + u"'"_s);
    Grid()->Refresh();
    InnerSetButtonState();
    InnerShowRecordCount();
}

void TFrameProductRetailPriceBrowse::LabelO2OUnvisibleClick() {
    MallFilter(u"不发布"_s);
}

void TFrameProductRetailPriceBrowse::LabelO2OVisibleClick() {
    MallFilter(u"发布"_s);
}
