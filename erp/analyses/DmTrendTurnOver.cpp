/*
 * Works out stock turnover per item and month from five queries on sales, stock receipts and stock
 * issues. Take writes each answer into one amount field of the shared rows, finding them through
 * the index "ItemName;M"; Chain then runs once through the filled rows and derives end, average
 * and turnover. Chain has to come last, because a later month's start is the end it has just
 * computed for the item's row before.
 */
#include "erp/analyses/DmTrendTurnOver.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;

namespace {

const char16_t* const TurnOverFormat = u"############0.0 次";

// Both ends are inclusive.
QString Range(const QString& Field, const QString& From, const QString& To) {
    return u"(%1 >= '%2') and  (%1 <= '%3')"_s.arg(Field, From, To);
}

} // namespace

TDmTrendTurnOver::TDmTrendTurnOver(QObject* Owner) : TDmTrend(Owner) {
    SetRows(DeclareTrendRows(u"CdsResult"_s,
                             {{u"StockStartTotal", u"期初库存金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"StockInTotal", u"", ftBCD, 4, fsHidden},
                              {u"StockOutTotal", u"", ftBCD, 4, fsHidden},
                              {u"StockEndTotal", u"期末库存金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"StockAvgTotal", u"平均库存金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"SaleTotal", u"销售金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"TurnOver", u"周转次数", ftBCD, 4, 0, TurnOverFormat, TurnOverFormat}}));
    // Every amount is a cost (the stock's and the goods sold), and the turnover their ratio.
    DeclareFigures(u"成本价"_s, {u"StockStartTotal"_s, u"StockInTotal"_s, u"StockOutTotal"_s,
                                 u"StockEndTotal"_s, u"StockAvgTotal"_s, u"SaleTotal"_s, u"TurnOver"_s});
}

void TDmTrendTurnOver::Open(int Y, const QString& FieldName) {
    RestartRows(Y, FieldName, u"ItemName;M"_s);
    const QString from = Day(QDate(Y, 1, 1)), to = Day(QDate(Y, 12, 31));
    // Everything before the year, from the first day the company can have records.
    const QString base = Day(QDate(2000, 1, 1)), past = Day(QDate(Y - 1, 12, 31));
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString login = Global().LoginId();
    const QString monthly = FieldName + u",Month(%1),Sum(FirstInTotal)"_s;
    const QString total = FieldName + u",Sum(FirstInTotal)"_s;
    {
        const TQuietScope quiet(Rows());
        Take(erp->GetSalesStock(login, Range(u"BillDate"_s, from, to), monthly.arg(u"BillDate"_s)),
             u"SaleTotal"_s, 1, true);
        Take(erp->GetInStock(login, Range(u"InBillDate"_s, from, to), monthly.arg(u"InBillDate"_s)),
             u"StockInTotal"_s, 1, true);
        Take(erp->GetOutStock(login, Range(u"OutBillDate"_s, from, to), monthly.arg(u"OutBillDate"_s)),
             u"StockOutTotal"_s, 1, true);
        // The opening stock is built up in two steps: what came in before the year counts with
        // sign 1 and what went out with -1, so 500 in and 380 out leave 120.
        Take(erp->GetInStock(login, Range(u"InBillDate"_s, base, past), total), u"StockStartTotal"_s, 1,
             false);
        Take(erp->GetOutStock(login, Range(u"OutBillDate"_s, base, past), total), u"StockStartTotal"_s, -1,
             false);
        Chain();
    }
    Rows()->First();
}

// Field is overwritten by a monthly answer and accumulated otherwise, so Sign matters for the
// opening alone. Each row is posted at once, since the next EditItemMonth moves the current
// record.
void TDmTrendTurnOver::Take(const QVariant& Packed, const QString& Field, int Sign, bool Monthly) {
    const auto answer = Answer(Packed);
    const TFields* columns = answer->Fields();
    if (columns->Count() < (Monthly ? 3 : 2)) throw EKvoError(u"服务器返回的数据不完整"_s);
    TField* to = Rows()->FieldByName(Field);
    for (answer->First(); !answer->Eof(); answer->Next()) {
        // An answer without a month column is the opening and goes to January, which gives the
        // item a January row even when nothing moved in that month.
        const int m = Monthly ? columns->Fields(1)->AsInteger() : 1;
        EditItemMonth(columns->Fields(0)->AsString(), m);
        const Currency sum = columns->Fields(Monthly ? 2 : 1)->AsCurrency();
        if (Monthly)
            to->setAsCurrency(sum);
        else
            to->setAsCurrency(to->AsCurrency() + sum * Sign);
        Rows()->Post();
    }
}

// Needs the rows in index order, with an item's rows together and its months ascending. With an
// opening of 100, 50 in and 30 out, January ends at 120 with an average of 110, and sales of 55 at
// cost make a turnover of 0.5.
void TDmTrendTurnOver::Chain() {
    TClientDataSet* rows = Rows();
    TField* item = rows->FieldByName(u"ItemName"_s);
    TField* month = rows->FieldByName(u"M"_s);
    TField* start = rows->FieldByName(u"StockStartTotal"_s);
    TField* in = rows->FieldByName(u"StockInTotal"_s);
    TField* out = rows->FieldByName(u"StockOutTotal"_s);
    TField* end = rows->FieldByName(u"StockEndTotal"_s);
    TField* avg = rows->FieldByName(u"StockAvgTotal"_s);
    TField* sale = rows->FieldByName(u"SaleTotal"_s);
    TField* turnOver = rows->FieldByName(u"TurnOver"_s);
    rows->First();
    // The first row is compared with its own item, but prevEnd is still zero then, so nothing is
    // carried into it.
    QString prevItem = item->AsString();
    Currency prevEnd;
    // Rows exist just for months that received a figure: after January's row the next may be
    // April's, which then starts from January's end.
    for (; !rows->Eof(); rows->Next()) {
        rows->Edit();
        // A month without figures carries the end of the month before it on to the next one;
        // January keeps the opening, an item's first other month starts from nothing.
        if (month->AsInteger() != 1 && item->AsString() == prevItem && !prevEnd.isZero())
            start->setAsCurrency(prevEnd);
        const Currency e = start->AsCurrency() + in->AsCurrency() - out->AsCurrency();
        end->setAsCurrency(e);
        const Currency a = (start->AsCurrency() + e) / 2;
        avg->setAsCurrency(a);
        // An average of zero or less leaves TurnOver empty instead of dividing by it.
        if (a > Currency()) turnOver->setAsCurrency(Ratio(sale->AsCurrency(), a, 1));
        rows->Post();
        prevItem = item->AsString();
        prevEnd = e;
    }
}
