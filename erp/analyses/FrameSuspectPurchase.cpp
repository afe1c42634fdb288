/*
 * Finds products whose purchase price rose at a supplier and lists them on one report tab.
 * ButtonOkClick lets the user edit the condition and hands it to InnerQuery, which checks the
 * start date, opens the matching purchase lines in a short-lived stock module and passes that
 * module to the page's Compare. The page groups the lines by product and supplier, keeps the two
 * newest dates of a pair and writes a row where the average price went up. The condition survives
 * between runs in m_userFilter, and the tab stays hidden until a comparison has finished.
 */
#include "erp/analyses/FrameSuspectPurchase.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/reports/FrameReportPage.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/PageBody.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The tab "明细": the rising pairs, compared from the purchase lines of a stock query.
class TSuspectPurchasePage : public TFrameReportPage {
public:
    explicit TSuspectPurchasePage(QWidget* Owner)
        : TFrameReportPage(Owner, {.Key = u"采购价异动报表"_s,
                                   .ModuleName = u"采购价异动报表"_s,
                                   .GroupFields = u"ProductType;ProductBrand"_s,
                                   .SortFields = u"ThisBillDate Desc;ProductType;ShopProductName"_s,
                                   .Commands = rcSort | rcExport,
                                   .AllData = false,
                                   .KeepFieldsOrder = false}) {
        // Rounds the display to two decimals; the fields themselves are declared with four. Both
        // totals are hidden fields, kept in the result as the basis of the prices.
        const char16_t* money = u"###,###,###,##0.00";
        DeclareResult({Text(u"ProductType", u"商品类别", 30),
                       Text(u"ProductBrand", u"商品品牌", 30),
                       Text(u"ShopProductName", u"商品全称", 100),
                       Text(u"PartnerName", u"往来单位", 60),
                       Int(u"ThisQuantity", u"本次采购|数量"),
                       {u"ThisTotal", u"本次采购|金额", ftBCD, 4, fsHidden, money, money},
                       {u"ThisPrice", u"本次采购|单价", ftBCD, 4, 0, money, money},
                       Date(u"ThisBillDate", u"本次采购|日期"),
                       Int(u"PriorQuantity", u"上次采购|数量"),
                       {u"PriorTotal", u"上次采购|金额", ftBCD, 4, fsHidden, money, money},
                       {u"PriorPrice", u"上次采购|单价", ftBCD, 4, 0, money, money},
                       Date(u"PriorBillDate", u"上次采购|日期"),
                       {u"DiffPrice", u"差价", ftBCD, 4, 0, money, money},
                       Text(u"ProductSubType", u"商品子类别", 30)},
                      {u"ProductType", u"ProductBrand", u"ShopProductName", u"PartnerName", u"ThisBillDate",
                       u"ThisQuantity", u"ThisPrice", u"PriorBillDate", u"PriorQuantity", u"PriorPrice",
                       u"DiffPrice", u"ProductSubType"});
    }
    // The module has to be stored before Build, because InnerBuildResult takes no argument and
    // reads its lines through m_stock.
    void Compare(TDmStock* Stock) {
        m_stock = Stock;
        Build(Stock);
        // Prices and differences do not add up.
        Grid()->setSumFields(QString());
    }

protected:
    void InnerBuildResult() override;

private:
    // Borrowed, not owned: InnerQuery passes a local module that is gone once it returns, so read
    // this only while Compare runs.
    TDmStock* m_stock = nullptr;
};

// Works in three passes: copy the purchase lines out of the stock query, sum them per product and
// supplier for the two newest dates, then append a row for each pair whose price rose.
void TSuspectPurchasePage::InnerBuildResult() {
    RestartResult();
    struct TLine {
        QString product, partner, type, subType, brand;
        QDateTime date;
        int quantity;
        Currency total;
    };
    std::vector<TLine> lines;
    TClientDataSet in;
    // A cursor of its own walks the lines, so the stock module's current row stays where it is.
    in.CloneCursor(m_stock->CdsIn(), true);
    const auto text = [&in](const char16_t* f) { return in.FieldByName(QString::fromUtf16(f))->AsString(); };
    for (in.First(); !in.Eof(); in.Next())
        lines.push_back({text(u"ShopProductName"), text(u"FirstPartnerName"), text(u"ProductType"),
                         text(u"ProductSubType"), text(u"ProductBrand"),
                         in.FieldByName(u"FirstInBillDate"_s)->AsDateTime(),
                         in.FieldByName(u"InQuantity"_s)->AsInteger(),
                         in.FieldByName(u"FirstInTotal"_s)->AsCurrency()});
    // The lines of one product and supplier together, the newest date first.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) {
        // The pass below depends on the descending date: the first line it meets of a pair must be
        // the newest. Product and supplier merely bring the lines of a pair together.
        if (a.product != b.product) return a.product > b.product;
        if (a.partner != b.partner) return a.partner > b.partner;
        return a.date > b.date;
    });
    // Sums for one product and supplier: "this" is the newest purchase date, "prior" the nearest
    // date before it. An invalid priorDate means that no second date has been met.
    struct TPair {
        // Points into lines, which must not grow or be reordered from here on. Being the newest
        // line, it also decides the category, subcategory and brand shown for the pair.
        const TLine* first;
        QDateTime thisDate, priorDate;
        int64_t thisQuantity = 0, priorQuantity = 0;
        Currency thisTotal, priorTotal;
    };
    std::map<std::pair<QString, QString>, TPair> pairs;
    for (const TLine& l : lines) {
        // Inserts for the first line of a pair only; later lines get the existing entry back, so
        // thisDate remains the newest date.
        auto [it, added] = pairs.try_emplace({l.product, l.partner}, TPair{&l, l.date});
        TPair& p = it->second;
        // The whole QDateTime is compared, so two lines share a date only if their times agree
        // too. Example: 10 pieces for 120.00 and 5 for 66.00 on the newest date give 15 for
        // 186.00; 20 for 220.00 on the date before go to the prior sums, and anything older
        // matches neither branch.
        if (l.date == p.thisDate) {
            p.thisQuantity += l.quantity;
            p.thisTotal += l.total;
        } else if (!p.priorDate.isValid() || p.priorDate == l.date) {
            // The date before the newest; older lines take no part.
            p.priorDate = l.date;
            p.priorQuantity += l.quantity;
            p.priorTotal += l.total;
        }
    }
    // Price over all lines of a date, weighted by quantity, not the mean of the line prices.
    // Quantities that cancel out to 0 give a zero price instead of a division by zero.
    const auto price = [](Currency total, int64_t quantity) {
        return quantity == 0 ? Currency() : AverageAmount(total, quantity);
    };
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    for (const auto& [key, p] : pairs) {
        // A pair bought on one date only, or whose price did not go up, is not listed.
        if (!p.priorDate.isValid()) continue;
        // With the sums above, 186.00 / 15 = 12.40 against 220.00 / 20 = 11.00, so the pair is
        // listed with a difference of 1.40. An equal or lower price is skipped below.
        const Currency thisPrice = price(p.thisTotal, p.thisQuantity),
                       priorPrice = price(p.priorTotal, p.priorQuantity);
        if (thisPrice - priorPrice <= Currency()) continue;
        result->Append();
        // An empty text is not written, which leaves the field of the new row unset.
        const auto set = [result](const char16_t* f, const QString& v) {
            if (!v.isEmpty()) result->FieldByName(QString::fromUtf16(f))->setAsString(v);
        };
        set(u"ProductType", p.first->type);
        set(u"ProductSubType", p.first->subType);
        set(u"ProductBrand", p.first->brand);
        set(u"ShopProductName", p.first->product);
        set(u"PartnerName", p.first->partner);
        result->FieldByName(u"ThisBillDate"_s)->setAsDateTime(p.thisDate);
        result->FieldByName(u"ThisQuantity"_s)->setAsInteger(int(p.thisQuantity));
        result->FieldByName(u"ThisTotal"_s)->setAsCurrency(p.thisTotal);
        // Without a quantity there is no price to show, so the field stays unset rather than
        // showing the 0 used for the comparison.
        if (p.thisQuantity != 0) result->FieldByName(u"ThisPrice"_s)->setAsCurrency(thisPrice);
        result->FieldByName(u"PriorBillDate"_s)->setAsDateTime(p.priorDate);
        result->FieldByName(u"PriorQuantity"_s)->setAsInteger(int(p.priorQuantity));
        result->FieldByName(u"PriorTotal"_s)->setAsCurrency(p.priorTotal);
        if (p.priorQuantity != 0) result->FieldByName(u"PriorPrice"_s)->setAsCurrency(priorPrice);
        result->FieldByName(u"DiffPrice"_s)->setAsCurrency(thisPrice - priorPrice);
        result->Post();
    }
    result->setIndexFieldNames(u"ShopProductName;PartnerName"_s);
    result->First();
}

} // namespace

// Needs a logged-in session, since the description and the server's date come from Global(), which
// throws without one. No query runs here; the tab stays hidden until the first analysis.
TFrameSuspectPurchase::TFrameSuspectPurchase(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    QFrame* panelTitle =
        MakeTitlePanel(this, u"采购价异动报表"_s, this, [this] { SpeedButtonShowHelpClick(); });
    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    m_labelDiscribe->setText(Global().GetModuleDiscribe(u"采购价异动报表"_s));
    auto* panel = MakeNamed<QFrame>(this, u"Panel1"_s);
    auto* row = new QHBoxLayout(panel);
    m_buttonOk = MakeButton(panel, u"ButtonOk"_s, u"开始分析"_s, this, [this] { ButtonOkClick(); });
    row->addWidget(m_buttonOk);
    row->addStretch(1);
    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    auto* sheet = new QWidget(m_pageControl1);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    m_page = new TSuspectPurchasePage(sheet);
    sheetLayout->addWidget(m_page);
    m_pageControl1->addTab(sheet, u"明细"_s);
    m_pageControl1->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panelTitle);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(panel);
    AddPageBody(layout, m_pageControl1);

    // The last 30 days by the server's date at first.
    const QDate start = Global().RapidServerTime().date().addDays(-30);
    // InnerQuery later looks for InBillDate with ">=" in this text, so the starting condition must
    // contain that comparison.
    m_userFilter = u"(InBillDate >= '"_s + start.toString(u"yyyy-M-d"_s) + u"')"_s;
    // Supplies the fields that can be chosen in the condition dialog; no rows are added to it
    // here.
    m_cdsFilter = new TClientDataSet(this);
    m_cdsFilter->setObjectName(u"CdsFilter"_s);
    DeclareFields(m_cdsFilter,
                  {Text(u"ShopProductName", u"商品全称", 100), Text(u"ProductType", u"商品类别", 30),
                   Text(u"Handler", u"经手人", 30), Text(u"DepotName", u"仓库", 30),
                   Text(u"PartnerName", u"上游供货商", 60), Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductSubType", u"商品子类别", 30), Date(u"InBillDate", u"单据日期")});
}

TDmGlobal& TFrameSuspectPurchase::Global() const {
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

// Switching the wrapping off and on makes the label lay out its text again for the new width.
void TFrameSuspectPurchase::resizeEvent(QResizeEvent* Event) {
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
    QWidget::resizeEvent(Event);
}

void TFrameSuspectPurchase::SpeedButtonShowHelpClick() {
    Global().ShowHelpDoc(u"采购价异动报表"_s);
}

void TFrameSuspectPurchase::ButtonOkClick() {
    TFormSetFilter dialog(this);
    // Created on the first click and reused afterwards, so the date field is hidden just once.
    if (!m_cdsFilter->Active()) {
        m_cdsFilter->CreateDataSet();
        m_cdsFilter->FieldByName(u"InBillDate"_s)->setVisible(false);
    }
    dialog.SetDataset(m_cdsFilter);
    dialog.SetFilter(m_userFilter);
    dialog.AddRequired(u"单据日期"_s, u"大于或等于"_s);
    // Cancelling leaves both the kept condition and the result on screen as they were.
    if (ExecModal(dialog) != QDialog::Accepted) return;
    // Stored before the query runs, so a condition that InnerQuery refuses is offered again for
    // correction at the next click.
    m_userFilter = dialog.Filter();
    InnerQuery(m_userFilter);
}

void TFrameSuspectPurchase::InnerQuery(const QString& Filter) {
    // Both date checks come before anything changes on screen: a refused condition leaves the
    // previous result visible.
    const QString start = GetFilterValue(Filter, u"InBillDate"_s, u">="_s);
    if (start.isEmpty()) throw EKvoError(u"查询条件欠缺开始日期"_s);
    // Only the day counts; a time in the condition is dropped. A start 366 days from today still
    // passes, 367 days is refused.
    const QDate from = ParseDateTimeText(start).date();
    // Whole days either way from the computer's clock: a start far ahead is refused as well.
    if (!from.isValid() || std::abs(from.daysTo(QDate::currentDate())) > 366)
        throw EKvoError(u"开始日期不能超过一年。"_s);
    // Hidden first and shown again as the last step, so an exception in between leaves no outdated
    // result on display.
    m_pageControl1->hide();
    const THourGlass hourGlass({m_buttonOk});
    // Paints at once, because the query below blocks the event loop and the hidden tab would
    // otherwise stay on screen meanwhile.
    repaint();
    // Purchases only, lines with a positive price.
    QString condition = u"(InBillType = '采购入库单') and (InPrice > 0)"_s;
    // The parentheses keep an "or" in the user's condition from loosening the two fixed terms:
    // without them "A and B and C or D" would let in everything matching D.
    if (!Filter.trimmed().isEmpty()) condition += u" and ("_s + Filter + u')';
    TDmStock stock(this);
    stock.OpenIn(condition);
    // The cast holds because the constructor creates m_page as a TSuspectPurchasePage. The call
    // must finish before stock goes out of scope.
    static_cast<TSuspectPurchasePage*>(m_page)->Compare(&stock);
    m_pageControl1->show();
}
