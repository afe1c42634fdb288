// The stock views and the bill lists of the ERP service. Each is a query of a view over the
// stock records or the bill lines (BillSchema.cpp); a user who is neither an administrator nor
// of the head office reads only his own shop and the further shops he was given.

#include "server/BillEngine.h"
#include "server/KvoServer.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// "(A IN (?, …) OR B IN (?, …))" over the shops the caller may read; nothing for those who read all.
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)> shopsIn(QStringList columns) {
    return [columns](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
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
    };
    static const View views[] = {
        {"GetInStock", "vInStock", "NodeId", ""},
        {"GetOutStock", "vOutStock", "NodeId", ""},
        {"GetOnWayStock", "vOnWayStock", "NodeId,PartnerId", ""},
        {"GetMoveStock", "vMoveStock", "FromNodeId,ToNodeId", "SerialNo"},
        {"GetChannelInStock", "vChannelInStock", "NodeId", ""},
        {"GetChannelOutStock", "vChannelOutStock", "NodeId", ""},
        {"GetStockBill", "vStockBill", "NodeId,PartnerId", "BillDate,SerialNo"},
        {"GetIndentBill", "vIndentBill", "NodeId", "BillDate,SerialNo"},
    };
    for (const View& v : views) {
        QuerySpec spec;
        spec.source = QString::fromLatin1(v.source);
        spec.orderBy = QString::fromLatin1(v.orderBy);
        spec.restrict = shopsIn(QString::fromLatin1(v.shopColumns).split(u','));
        spec.figureRights = StockFigureRights();
        if (spec.source == u"vStockBill") {
            // The price and total of a bill line are costs unless the line is a sale.
            spec.figureRights.front().second << u"Price"_s << u"Total"_s;
            spec.figureRows.insert(u"成本价"_s,
                                   u"\"BillType\" NOT IN ('批发出库单', '批发退货入库单', '零售出库单', "
                                   "'零售退货入库单', '渠道结算单')"_s);
        }
        // Read-only lists: nothing in them is ever sent back.
        AddQueryMethod(server, soap::ErpWebService, QString::fromLatin1(v.method), spec);
    }
}

void RegisterBillMethods(KvoServer& server) {
    RegisterInOutBills(server);
    RegisterIndentBills(server);
    RegisterStockMethods(server);
}

} // namespace kvo::server
