/*
 * Counts unfinished bills by kind for the bill list of the chosen tab. Open selects the first tab;
 * TabChanged picks the server call by the tab's index, filters by state and date, and tallies the
 * answer in a hash before writing one row per kind.
 */
#include "erp/workspace/FrameBriefUnApproveBill.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

#include <QHash>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The order must match the lists array in TabChanged, and the last tab must stay at index 4, which
// has its own filter.
const QStringList Tabs = {u"出入库单据"_s, u"财务单据"_s, u"订单单据"_s, u"会员单据"_s, u"售后单据"_s};

} // namespace

TFrameBriefUnApproveBill::TFrameBriefUnApproveBill(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefUnApproveBill"_s, u"超过3天未完成单据"_s) {
    DeclareResult({{u"BillType", u"单据类别", ftWideString, 30}, {u"Quantity", u"数量", ftInteger}});
    AddTabs(Tabs);
}

void TFrameBriefUnApproveBill::Open() {
    SelectFirstTab(Tabs);
}

void TFrameBriefUnApproveBill::TabChanged(int Index) {
    using TList = decltype(&IKvoErpWeb::GetStockBill);
    // Member function pointers of a single type, so the five calls must keep the same signature.
    const TList lists[] = {&IKvoErpWeb::GetStockBill, &IKvoErpWeb::GetFinanceBill, &IKvoErpWeb::GetIndentBill,
                           &IKvoErpWeb::GetMemberBill, &IKvoErpWeb::GetCSBill};
    // One list per tab: no tab, or one the list does not know, reads nothing.
    if (Index < 0 || Index >= int(std::size(lists))) return;
    TDmGlobal& global = Global();
    // Three days back on the server's clock: on 10 March the limit is 7 March, so a bill of the
    // 8th is not counted yet.
    const QString date = global.RapidServerTime().date().addDays(-3).toString(u"yyyy-MM-dd"_s);
    // Work orders are finished by their progress, every other bill by its state.
    const QString filter = (Index == 4 ? u"(Progress <> '已完成')"_s : u"(State <> '已完成')"_s) +
                           u" and (BillDate <= '"_s + date + u"')"_s;
    const TList list = lists[Index];
    TClientDataSet bills;
    LoadAnswer(bills, (global.RIOErpWeb()->*list)(global.LoginId(), filter, u"BillType,SerialNo"_s));
    // Every row answered counts one for its kind.
    RestartResult();
    TClientDataSet* result = CdsResult();
    QHash<QString, int> count;
    // Fetched once, as the field gives the value of whichever row the cursor is on.
    const TField* type = bills.FieldByName(u"BillType"_s);
    for (bills.First(); !bills.Eof(); bills.Next())
        ++count[type->AsString()];
    // A hash has no set order, so the sort asked of ShowResult is what orders the kinds. Rows of
    // kinds A, B, A give A 2 and B 1.
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        result->Append();
        result->FieldByName(u"BillType"_s)->setAsString(it.key());
        result->FieldByName(u"Quantity"_s)->setAsInteger(it.value());
        result->Post();
    }
    ShowResult(u"BillType Asc"_s);
}
