/*
 * Shows a price list joined with stock, cost and assessment figures in a result set of its own,
 * while the price module holds the rows that are stored. A derived page declares the result set
 * with DeclareResult before Open, and each reload empties it, masks figures by right and lets
 * InnerBuildResult fill it. Deleting and importing go the other way: they open the price module,
 * change its rows and save them.
 */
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
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char16_t* MoneyEdit = u"############0.00";

// These columns fall under the right to view cost prices; the last purchase date and price are
// among them, as they reveal the cost too.
const QStringList& CostFields() {
    static const QStringList f{u"AvgFirstInPrice"_s, u"FirstInProfit"_s, u"FirstInProfitRate"_s,
                               u"LastPurchaseDate"_s, u"LastPurchasePrice"_s};
    return f;
}
const QStringList& AssessmentFields() {
    static const QStringList f{u"AvgInPrice"_s, u"InProfit"_s, u"InProfitRate"_s};
    return f;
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
    // Fields are declared in several steps to fix their order: the page's own prices follow the
    // product name, its extra fields come after the figures, and code, subtype and unit close the
    // row.
    DeclareFields(m_cdsResult, Prices);
    DeclareFields(
        m_cdsResult,
        {
            {u"InRemainQuantity", u"库存|库存数量", ftInteger},
            {u"AvgFirstInPeriod", u"库存|平均库龄", ftFloat, 0, 0, u"##########0.0 天", u"##########0.0 天"},
            {u"AvgFirstInPrice", u"成本|平均成本价", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
            {u"FirstInProfit", u"成本|成本毛利", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
            {u"FirstInProfitRate", u"成本|成本毛利率", ftFloat, 0, 0, u"##########0.0 %", u"##########0.0 %"},
            {u"AvgInPrice", u"考核|平均考核价", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
            {u"InProfit", u"考核|考核毛利", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
            {u"InProfitRate", u"考核|考核毛利率", ftFloat, 0, 0, u"##########0.0 %", u"##########0.0 %"},
            {u"LastPurchaseDate", u"最近采购|最近采购日期", ftDate, 0, 0, u"yyyy-mm-dd"},
            {u"LastPurchasePrice", u"最近采购|最近采购价格", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
        });
    DeclareFields(m_cdsResult, Extra);
    DeclareFields(m_cdsResult, {
                                   {u"ProductCode", u"商品编码", ftWideString, 30, fsRequired},
                                   {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                   {u"ProductUnit", u"商品单位", ftWideString, 10},
                               });
}

bool TFramePriceListBrowse::MayView(const QString& Module) const {
    // The last argument keeps the check silent, so a missing right gives false here and not a
    // message.
    return m_dm->Global().DmErpPermission()->CheckPermission(Module, u"查看"_s, QString(), false);
}

void TFramePriceListBrowse::Open() {
    InnerReload();
    OpenOn(m_dm, m_cdsResult);
}

// Closing and creating the set anew drops the old rows, so a derived page's InnerBuildResult can
// simply append. The set stays quiet throughout, so its controls do not follow every added row.
void TFramePriceListBrowse::InnerReload() {
    TQuietScope quiet(m_cdsResult);
    if (m_cdsResult->Active()) m_cdsResult->Close();
    m_cdsResult->CreateDataSet();
    m_cdsResult->setIndexFieldNames(u"ProductId"_s);
    MaskFigures();
    InnerBuildResult();
    // The built rows become the baseline; otherwise each of them would count as a pending insert.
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
                // Masking replaces only the formats: the fields keep their values, so SetProfits
                // and RowIsRed still calculate with them.
                m_cdsResult->FieldByName(f)->setDisplayFormat(u"*"_s);
                m_cdsResult->FieldByName(f)->setEditFormat(u"*"_s);
            }
}

// Fills both profit pairs of the current result row, which must be in edit or insert state with
// its price and averages already set. A price of 120.00 with an average cost of 100.00 gives a
// profit of 20.00, and the rate is taken against the 100.00, not against the price.
void TFramePriceListBrowse::SetProfits() {
    TClientDataSet* r = m_cdsResult;
    const Currency price = r->FieldByName(m_names.Price)->AsCurrency();
    const std::pair<const char16_t*, const char16_t*> pairs[] = {{u"AvgFirstInPrice", u"FirstIn"},
                                                                 {u"AvgInPrice", u"In"}};
    for (const auto& [avgName, stem] : pairs) {
        TField* avg = r->FieldByName(QString::fromUtf16(avgName));
        // Without a positive average there is nothing to compare with and no divisor for the rate,
        // so that pair is left unset while the other is still worked out.
        if (avg->IsNull() || avg->AsCurrency() <= Currency()) continue;
        const Currency profit = price - avg->AsCurrency();
        r->FieldByName(QString::fromUtf16(stem) + u"Profit"_s)->setAsCurrency(profit);
        r->FieldByName(QString::fromUtf16(stem) + u"ProfitRate"_s)
            ->setAsFloat(PercentRate(profit, avg->AsCurrency()).toDouble());
    }
}

bool TFramePriceListBrowse::RowIsRed() const {
    if (!m_cdsResult || !m_cdsResult->Active() || m_cdsResult->IsEmpty()) return false;
    // One loss is enough to colour the row: a price of 80.00 against an average cost of 100.00
    // gives -20.00 and turns it red even if the assessment profit is positive. A profit of exactly
    // zero does not.
    return m_cdsResult->FieldByName(u"FirstInProfit"_s)->AsCurrency() < Currency() ||
           m_cdsResult->FieldByName(u"InProfit"_s)->AsCurrency() < Currency();
}

void TFramePriceListBrowse::ToolButtonDeleteClick() {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    if (!MessageBoxQuestion(m_names.DeleteText)) return;
    // The result set is not what gets stored, so the product's id is taken from it and the module
    // is opened on just that price row. If no row comes back, an error with the id is raised
    // before anything is deleted.
    const QString id = m_cdsResult->FieldByName(u"ProductId"_s)->AsString();
    m_dm->Open(FilterEquals(m_names.Table + u".ProductId"_s, id));
    if (m_dm->PriceDataSet()->IsEmpty()) throw EKvoError(m_names.Missing + id);
    m_dm->PriceDataSet()->Delete();
    m_dm->Save(true);
    // The full reload rebuilds the list without the deleted product.
    Open();
}

void TFramePriceListBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"商品编码"_s});
}

void TFramePriceListBrowse::CopyImported(TClientDataSet* Row) {
    TClientDataSet* to = m_dm->PriceDataSet();
    for (const QString& f : {m_names.Price, m_names.MinPrice})
        to->FieldByName(f)->setAsCurrency(Row->FieldByName(f)->AsCurrency());
    // A blank visibility keeps what the price row already has, so a sheet may leave the column
    // empty; both prices are overwritten in every case.
    if (!Row->FieldByName(m_names.Visible)->AsString().isEmpty())
        to->FieldByName(m_names.Visible)->setAsString(Row->FieldByName(m_names.Visible)->AsString());
}

void TFramePriceListBrowse::InnerSaveImportData() {
    // Every listed price is written back in one save; a sheet row of a product without a price
    // adds one.
    m_dm->Open(QString());
    TClientDataSet* prices = m_dm->PriceDataSet();
    // FindKey searches by the current index, so the prices must be ordered by code before the
    // loop.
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
    // The list's changes are accepted only after the save, so a save that raises an error leaves
    // them in the log.
    list->MergeChangeLog();
}

void TFramePriceListBrowse::FillSampleFile(const QString& FileName) {
    // Visibility is left out of the sample, which offers only the two prices for filling in.
    FillProductSample(FileName, {m_names.Price, m_names.MinPrice});
}

void TFramePriceListBrowse::Unpack(TClientDataSet& Into, const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    // An empty reply is raised as an error here, before the target set is touched.
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    Into.setData(data.toByteArray());
}

void TFramePriceListBrowse::CopyText(TClientDataSet* To, TClientDataSet* From, const QString& Field) {
    // A field the source lacks, or one that is null there, leaves the target as it is; the target
    // itself must have the field.
    TField* f = From->FindField(Field);
    if (f && !f->IsNull()) To->FieldByName(Field)->setValue(f->Value());
}
