/*
 * Carries the course that the stock pages share: a module comes in, today's day number is fixed,
 * the derived page's list is built, and AfterBuild adds what needs finished rows. A refresh
 * reloads the same module and takes the same path again. The class also declares and fills the
 * batch detail list, colours its rows by age, and sets up the charts of plain lists and cross
 * tables.
 */
#include "erp/reports/FrameStockPage.h"

#include "core/DmGlobal.h"
#include "erp/reports/DmStockReport.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameStockPage::TFrameStockPage(QWidget* Owner, TReportPageSpec Spec)
    : TFrameReportPage(Owner, std::move(Spec)) {}

void TFrameStockPage::SetDmStock(TDmStockReport* Module) {
    // This must be set before BuildFrom, because the pages reach their batches through DmStock()
    // while they are being built.
    m_dmStockReport = Module;
    BuildFrom(Module);
}

void TFrameStockPage::BuildFrom(TDmReport* Module) {
    m_report = Module;
    // Today is read once, ahead of Build, so all ages in the list count from the same day even if
    // the build runs past midnight. Derived pages that use Today() or AgeOf rely on this order.
    m_today = DayNumber(Module->Global().RapidServerTime().date());
    Build(Module);
    AfterBuild();
}

TDmStock* TFrameStockPage::DmStock() const {
    // Needs SetDmStock to have run; on a page built through BuildFrom alone the module pointer is
    // still null.
    return m_dmStockReport->DmStock();
}

void TFrameStockPage::ToolButtonRefreshClick() {
    // Before the first build there is no module and so no query to repeat.
    if (!m_report) return;
    // The last query as sent, shops and the user's conditions included.
    m_report->Reload();
    // BuildFrom is used instead of SetDmStock because m_report may be another centre's module. It
    // also reads the server's date again, so ages move on after midnight.
    BuildFrom(m_report);
}

int64_t TFrameStockPage::AgeOf(const TFieldValueReader& Date) const {
    // A date five days before today gives 5 and one two days ahead gives -2. An empty date gives
    // 0, the same as today, so callers that must tell them apart test IsNull first.
    return Date.IsNull() ? 0 : m_today - Date.Day();
}

int64_t TFrameStockPage::AgeOf(const TField* Date) const {
    return Date->IsNull() ? 0 : m_today - DayNumber(Date->AsDateTime().date());
}

void TFrameStockPage::DeclareStockDetail(const TFieldSpec& Place, const char16_t* InDateLabel,
                                         const char16_t* PeriodLabel) {
    // NodeId is a field without a column. The place's name comes from the caller and stands in
    // both lists. FillStockDetail looks up the price and period fields by the names declared here,
    // so they have to change together.
    DeclareResult({Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"NodeName", u"门店", 60),
                   Place,
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"AuxCode", u"附加码", 30),
                   Int(u"InRemainQuantity", u"数量"),
                   Amount(u"FirstInRemainPrice", u"成本价"),
                   Money(u"FirstInRemainTotal", u"成本金额"),
                   Amount(u"InRemainPrice", u"考核价"),
                   Money(u"InRemainTotal", u"考核金额"),
                   Date(u"FirstInBillDate", u"总部入库日期"),
                   Days(u"FirstInPeriod", u"总部库龄"),
                   Days(u"HighPeriod", u"库龄警戒线"),
                   Date(u"InBillDate", InDateLabel),
                   Days(u"Period", PeriodLabel),
                   Text(u"FirstPartnerName", u"供货商", 60),
                   Text(u"InBillType", u"单据类别", 30),
                   Text(u"InSerialNo", u"单据编号", 30),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductUnit", u"单位", 10),
                   Id(u"NodeId"),
                   Text(u"Remark", u"明细摘要", 300),
                   Text(u"Note", u"备注", 300)},
                  {u"NodeName",
                   Place.Name,
                   u"ProductType",
                   u"ProductBrand",
                   u"ShopProductName",
                   u"UniqueCode",
                   u"AuxCode",
                   u"InRemainQuantity",
                   u"FirstInRemainPrice",
                   u"FirstInRemainTotal",
                   u"InRemainPrice",
                   u"InRemainTotal",
                   u"FirstInBillDate",
                   u"FirstInPeriod",
                   u"HighPeriod",
                   u"InBillDate",
                   u"Period",
                   u"FirstPartnerName",
                   u"InBillType",
                   u"InSerialNo",
                   u"ProductCode",
                   u"ProductName",
                   u"ProductEquip",
                   u"ProductUnit",
                   u"ProductSubType",
                   u"Note",
                   u"Remark"});
    CdsResult()->FieldByName(u"FirstInBillDate"_s)->setAlignment(taCenter);
    // Switches on the colouring in RowColor, which reads HighPeriod and FirstInPeriod; lists
    // declared elsewhere need not have these fields.
    m_ageCeiling = true;
    AddQueryLink(u"LabelLessLowQuantity"_s, u"总部库龄大于库龄警戒线"_s,
                 [this] { LabelLessLowQuantityClick(); });
}

void TFrameStockPage::LabelLessLowQuantityClick() {
    // The link shows batches strictly past the ceiling, as its label says, while RowColor also
    // marks those that have just reached it. With a ceiling of 90, a batch of 90 days is red but
    // not listed here; one of 91 days is both.
    ShowOnly(u"(HighPeriod > 0) and (FirstInPeriod > HighPeriod)"_s);
}

QColor TFrameStockPage::RowColor() const {
    // Without the ceiling fields or without a current row there is nothing to compare, so the base
    // page decides.
    if (!m_ageCeiling || !CdsResult()->Active() || CdsResult()->IsEmpty())
        return TFrameReportPage::RowColor();
    const int high = CdsResult()->FieldByName(u"HighPeriod"_s)->AsInteger();
    // An invalid QColor stands for no colour of the row's own.
    return high > 0 && CdsResult()->FieldByName(u"FirstInPeriod"_s)->AsInteger() >= high ? QColor(Qt::red)
                                                                                         : QColor();
}

void TFrameStockPage::FillStockDetail(TClientDataSet* Records, const TPerStockRow& PerRow) {
    RestartResult();
    TClientDataSet* result = CdsResult();
    TClientDataSet source;
    source.CloneCursor(Records, true);
    // Pairs each list field with its namesake in the source once, ahead of the loop. Prices and
    // ages are written after this copy, so they replace a value copied under the same name.
    std::vector<std::pair<TField*, TField*>> copied;
    for (TField* f : *result->Fields())
        if (TField* from = source.FindField(f->FieldName())) copied.emplace_back(f, from);
    TField* quantity = source.FieldByName(u"InRemainQuantity"_s);
    TField* firstIn = source.FieldByName(u"FirstInRemainTotal"_s);
    TField* in = source.FieldByName(u"InRemainTotal"_s);
    TField* firstDate = source.FieldByName(u"FirstInBillDate"_s);
    TField* inDate = source.FieldByName(u"InBillDate"_s);
    TField* firstInPrice = result->FieldByName(u"FirstInRemainPrice"_s);
    TField* inPrice = result->FieldByName(u"InRemainPrice"_s);
    TField* firstPeriod = result->FieldByName(u"FirstInPeriod"_s);
    TField* period = result->FieldByName(u"Period"_s);
    const TQuietScope quiet(result);
    for (source.First(); !source.Eof(); source.Next()) {
        result->Append();
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        // Unit prices are worked out on the raw integer amounts, without floating point, and
        // halves go to the even neighbour: raw 5 over 2 gives 2, raw 7 over 2 gives 4. A quantity
        // of 0 would divide by zero, so no price is computed then.
        if (const int q = quantity->AsInteger(); q != 0) {
            firstInPrice->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(firstIn->AsCurrency().raw(), q)));
            inPrice->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(in->AsCurrency().raw(), q)));
        }
        // The null tests keep a missing date from showing as an age of 0, which is what AgeOf
        // returns for it.
        if (!firstDate->IsNull()) firstPeriod->setAsInteger(int(AgeOf(firstDate)));
        if (!inDate->IsNull()) period->setAsInteger(int(AgeOf(inDate)));
        // Runs last before Post, so the callback sees the complete row and can still change it. An
        // empty function is allowed and skipped.
        if (PerRow) PerRow(result, &source);
        result->Post();
    }
    result->First();
}

void TFrameStockPage::SetChart(const QStringList& Categories, const QStringList& Values, const QString& X,
                               const QString& Y) {
    // Categories and Values are labels, but X and Y are field names. Calculate stands last so that
    // it works with the dataset, choices, type and both axes already set.
    TFrameCustomChart* chart = Chart();
    chart->setDataset(CdsResult());
    chart->SetChoices(Categories, Values);
    chart->setChartType(u"饼型图"_s);
    chart->setXFieldName(X);
    chart->setYFieldName(Y);
    chart->Calculate();
}

void TFrameStockPage::ShowCrossTable() {
    QStringList sums;
    // The quantity columns of a cross table depend on the data, so the sums are gathered from the
    // fields present after the build. Every integer field is taken for a quantity; one that must
    // not be totalled would need to be left out here.
    for (const TField* f : *CdsResult()->Fields())
        if (f->DataType() == ftInteger) sums << f->FieldName();
    sums << u"SumFirstInTotal"_s << u"SumInTotal"_s;
    Grid()->setSumFields(sums.join(u';'));
    SetChart({u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s, u"商品子类别"_s},
             {u"合计"_s}, u"ProductBrand"_s, u"SumQuantity"_s);
}
