// The stock views and the bill lists of the ERP service. Each is a query of a view over the
// stock records or the bill lines (BillSchema.cpp); a user who is neither an administrator nor
// of the head office reads only his own shop and the further shops he was given, and the stock
// in depots and in transit of every shop with 查看 on "其它门店库存".

#include "server/BalanceReports.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/FinanceLedger.h"
#include "server/IncomeBills.h"
#include "server/KvoServer.h"
#include "server/MemberBills.h"
#include "server/MemberRights.h"
#include "server/RetailBills.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// A filter that names one unique code and nothing else: "(UniqueCode = 'X')", blanks around
// the parts, quotes in the code doubled, the code not all blanks. Read by hand: every scan at the
// till asks, and a regular expression cost more than the rest of the query's plan.
bool namesOneCode(QStringView f) {
    const qsizetype n = f.size();
    qsizetype i = 0;
    const auto blanks = [&] {
        while (i < n && (f[i] == u' ' || (f[i] >= u'\t' && f[i] <= u'\r')))
            ++i;
    };
    const auto take = [&](char16_t c) {
        if (i >= n || f[i] != c) return false;
        ++i;
        return true;
    };
    blanks();
    if (!take(u'(')) return false;
    blanks();
    if (!f.sliced(i).startsWith(u"UniqueCode", Qt::CaseInsensitive)) return false;
    i += 10;
    blanks();
    if (!take(u'=')) return false;
    blanks();
    if (!take(u'\'')) return false;
    bool code = false; // a character besides blanks and quotes
    while (true) {
        if (i >= n) return false;
        if (f[i] == u'\'') {
            if (i + 1 < n && f[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            break;
        }
        code = code || f[i] != u' ';
        ++i;
    }
    ++i;
    blanks();
    if (!take(u')')) return false;
    blanks();
    return i == n && code;
}

// "(A IN (?, …) OR B IN (?, …))" over the shops the caller may read; nothing for those who read all.
// With traceCode, a filter naming one code exactly reads that code's records in every shop: a
// code's history shows where it has been (its figures still by right); opening a bill of it
// asks the shop again.
// With allShopsRight, a holder of 查看 on that module reads every shop (the stock of other shops).
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)>
shopsIn(QStringList columns, bool traceCode = false, QString allShopsRight = QString()) {
    return [columns, traceCode, allShopsRight](CallContext& c, QStringList& conditions,
                                               std::vector<QVariant>& params) {
        if (traceCode && namesOneCode(c.text(u"Filter"_s))) return;
        if (!allShopsRight.isEmpty() && c.hasErpRight(allShopsRight, u"CanBrowse"_s)) return;
        const QStringList shops = VisibleShops(c);
        if (shops.isEmpty()) return;
        QStringList marks;
        for (int i = 0; i < shops.size(); ++i)
            marks << u"?"_s;
        QStringList any;
        for (const QString& column : columns) {
            any << u"(\"%1\" IN (%2))"_s.arg(column, marks.join(u", "_s));
            for (const QString& s : shops)
                params.push_back(s);
        }
        conditions << u'(' + any.join(u" OR "_s) + u')';
    };
}

} // namespace

void RegisterStockMethods(KvoServer& server) {
    struct View {
        const char* method;
        const char* source;
        const char* shopColumns;
        const char* orderBy;
        bool traceCode;
        bool otherShopsStock; // "其它门店库存" opens every shop's
    };
    static const View views[] = {
        // The records of a day in the order they were made; sorted without steering the plan.
        {.method = "GetInStock",
         .source = "vInStock",
         .shopColumns = "NodeId",
         .orderBy = "+InBillDate,+AppendTime,+Id",
         .traceCode = true,
         .otherShopsStock = true},
        {.method = "GetOutStock",
         .source = "vOutStock",
         .shopColumns = "NodeId",
         .orderBy = "+OutBillDate,+AppendTime",
         .traceCode = true,
         .otherShopsStock = false},
        {.method = "GetOnWayStock",
         .source = "vOnWayStock",
         .shopColumns = "NodeId,PartnerId",
         .orderBy = "",
         .traceCode = false,
         .otherShopsStock = true},
        {.method = "GetMoveStock",
         .source = "vMoveStock",
         .shopColumns = "FromNodeId,ToNodeId",
         .orderBy = "SerialNo",
         .traceCode = false,
         .otherShopsStock = false},
        {.method = "GetChannelInStock",
         .source = "vChannelInStock",
         .shopColumns = "NodeId",
         .orderBy = "",
         .traceCode = false,
         .otherShopsStock = false},
        {.method = "GetChannelOutStock",
         .source = "vChannelOutStock",
         .shopColumns = "NodeId",
         .orderBy = "+OutBillDate,+AppendTime",
         .traceCode = true,
         .otherShopsStock = false},
        {.method = "GetStockBill",
         .source = "vStockBill",
         .shopColumns = "NodeId,PartnerId",
         .orderBy = "BillDate,SerialNo",
         .traceCode = false,
         .otherShopsStock = false},
        {.method = "GetIndentBill",
         .source = "vIndentBill",
         .shopColumns = "NodeId",
         .orderBy = "BillDate,SerialNo",
         .traceCode = false,
         .otherShopsStock = false},
    };
    for (const View& v : views) {
        QuerySpec spec;
        spec.source = QString::fromLatin1(v.source);
        spec.orderBy = QString::fromLatin1(v.orderBy);
        spec.restrict = shopsIn(QString::fromLatin1(v.shopColumns).split(u','), v.traceCode,
                                v.otherShopsStock ? u"其它门店库存"_s : QString());
        // The shops and the member rule read the caller, the data and the filter's fields only.
        spec.planKept = true;
        // The bill lists keep their rows to every user of the shops; a bill of a member names him
        // as its partner, seen by those who may see members.
        if (spec.source == u"vStockBill" || spec.source == u"vIndentBill")
            ReadMemberLines(
                spec, {.pages = {{.module = u"单据查询"_s},
                                 {.module = u"订单查询"_s},
                                 {.module = spec.source == u"vStockBill" ? u"唯一码查询"_s : u"订单报表"_s}},
                       .rowsForAll = true,
                       .takersSeeMembers = true});
        // The issues name the member of a sale: the bill dialogs read their costs, the stock
        // reports and trends their figures, the code query a code's trail, none of them its member.
        if (spec.source == u"vOutStock")
            ReadMemberLines(spec, {.pages = {{.module = u"进销存报表"_s, .showsMembers = false},
                                             {.module = u"唯一码查询"_s, .showsMembers = false},
                                             {.module = u"采购趋势"_s, .showsMembers = false},
                                             {.module = u"周转率趋势"_s, .showsMembers = false},
                                             {.module = u"售后报表"_s, .showsMembers = false}},
                                   .billDialogs = true});
        // Read-only lists: nothing in them is ever sent back; their cost and assessment figures
        // are those their views declare (FigureRightsOf).
        AddQueryMethod(server, soap::ErpWebService, QString::fromLatin1(v.method), spec);
    }
}

void RegisterBillMethods(KvoServer& server) {
    RegisterInOutBills(server);
    RegisterIndentBills(server);
    RegisterStockAdjustBills(server);
    RegisterRetailBills(server);
    RegisterTransferBills(server);
    RegisterAlterUniqueCodeBills(server);
    RegisterPaymentBills(server);
    RegisterBankBills(server);
    RegisterFinanceLedger(server);
    RegisterBalanceReports(server);
    RegisterChannelBills(server);
    RegisterGiftBills(server);
    RegisterAlterCostBills(server);
    RegisterAfterSalesBills(server);
    RegisterMemberBills(server);
    RegisterIncomeBills(server);
    RegisterStockMethods(server);
}

} // namespace kvo::server
