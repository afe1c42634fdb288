/*
 * Turns a condition text into a list of bills on screen. The date links, keyword search, condition
 * dialog and refresh each supply a text to InnerQueryBill, which remembers it in m_userFilter,
 * lets QueryList fetch the rows and then rebuilds the result from Bills(). Opening a bill runs the
 * remembered condition again if the bill changed. SetDMBill has to come first, since
 * InnerQueryBill does nothing without a TDmBill.
 */
#include "erp/reports/FrameBillList.h"

#include "core/DmGlobal.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The phrase the keyword search writes for a code it looks for in 唯一码.
const QString CodeLikePhrase = u"UniqueCode Like '%"_s;

} // namespace

// The base class is initialised before the members, so it copies its settings out of Spec before
// the move into m_billSpec empties it.
TFrameBillList::TFrameBillList(QWidget* Owner, TDmBill::TBillList List, TBillListSpec Spec)
    : TFrameReportPage(Owner, {.Key = Spec.Key,
                               .ModuleName = u"单据查询"_s,
                               .GroupFields = Spec.GroupFields,
                               .SortFields = Spec.SortFields,
                               .SumFields = Spec.SumField,
                               .SearchField = Spec.SearchField,
                               .Commands = rcRefresh | rcOpen | rcSort | rcExport,
                               .AllData = false,
                               .UserQuery = true,
                               .TreeWidth = 132}),
      m_list(List), m_billSpec(std::move(Spec)) {
    const struct {
        const char16_t* name;
        const char16_t* caption;
        TBillLink link;
    } links[] = {{u"LabelUnFinished", u"未完成单据", TBillLink::UnFinished},
                 {u"LabelToDay", u"今天单据", TBillLink::ToDay},
                 {u"LabelYesterday", u"昨天单据", TBillLink::Yesterday},
                 {u"LabelThisWeek", u"本周单据", TBillLink::ThisWeek},
                 {u"LabelLastWeek", u"上周单据", TBillLink::LastWeek},
                 {u"LabelThisMonth", u"本月单据", TBillLink::ThisMonth},
                 {u"LabelLastMonth", u"上月单据", TBillLink::LastMonth}};
    // The link value is copied into the lambda because the loop variable is gone by the time the
    // link is clicked.
    for (const auto& l : links)
        AddQueryLink(QString::fromUtf16(l.name), QString::fromUtf16(l.caption),
                     [this, link = l.link] { LinkClick(link); });
}

std::pair<QDate, QDate> TFrameBillList::LinkRange(TBillLink Link, const QDate& Today) {
    // Qt counts Monday as 1 and Sunday as 7. On Wednesday the 15th this goes back 2 days to the
    // 13th; on Sunday the 19th it goes back 6 days, also to the 13th.
    const QDate monday = Today.addDays(1 - Today.dayOfWeek());
    const QDate first(Today.year(), Today.month(), 1);
    switch (Link) {
    case TBillLink::ToDay:
        return {Today, Today};
    case TBillLink::Yesterday:
        return {Today.addDays(-1), Today.addDays(-1)};
    case TBillLink::ThisWeek:
        return {monday, monday.addDays(6)};
    case TBillLink::LastWeek:
        return {monday.addDays(-7), monday.addDays(-1)};
    case TBillLink::ThisMonth:
        // Stepping from the first of the next month back one day gives the right last day for
        // every month length, leap years included.
        return {first, first.addMonths(1).addDays(-1)};
    case TBillLink::LastMonth:
        return {first.addMonths(-1), first.addDays(-1)};
    case TBillLink::UnFinished:
        break;
    }
    // UnFinished has no dates and yields two null ones; LinkFilter answers that link before it
    // asks for a range.
    return {};
}

QString TFrameBillList::LinkFilter(TBillLink Link, const QDate& Today) {
    if (Link == TBillLink::UnFinished) return u"State <> '已完成'"_s;
    const auto [from, to] = LinkRange(Link, Today);
    return u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(from.toString(u"yyyy-MM-dd"_s),
                                                              to.toString(u"yyyy-MM-dd"_s));
}

TClientDataSet* TFrameBillList::Bills() const {
    switch (m_list) {
    case TDmBill::TBillList::Stock:
        return m_dmBill->CdsStockBill();
    case TDmBill::TBillList::Virtual:
        return m_dmBill->CdsVirtualBill();
    case TDmBill::TBillList::Finance:
        return m_dmBill->CdsFinanceBill();
    case TDmBill::TBillList::Member:
        return m_dmBill->CdsMemberBill();
    case TDmBill::TBillList::Indent:
        break;
    }
    // Indent leaves the switch to end here, so the function returns a data set for every list
    // value.
    return m_dmBill->CdsIndentBill();
}

TClientDataSet* TFrameBillList::SearchDataSet() const {
    return Bills();
}

void TFrameBillList::SetDMBill(TDmBill* DmBill) {
    m_dmBill = DmBill;
    LabelUnFinishedClick();
}

void TFrameBillList::LinkClick(TBillLink Link) {
    FastFilter()->SetDefaultContent(QString());
    // Only a date link asks for the server's time. The unfinished condition goes through the
    // virtual method so that a derived list can word it differently.
    InnerQueryBill(Link == TBillLink::UnFinished ? UnFinishedFilter()
                                                 : LinkFilter(Link, Global().RapidServerTime().date()));
}

void TFrameBillList::InnerQueryBill(const QString& Filter) {
    // A second click while a list is on its way is not queued behind it.
    if (m_querying || !m_dmBill) return;
    m_querying = true;
    // Resets the flag on every way out, exceptions included; otherwise one failed query would
    // leave m_querying set and block all later ones.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_querying};
    // Stored before the query runs, so after a failure the refresh button tries this same
    // condition again.
    m_userFilter = Filter;
    QueryList(Filter);
    Build(m_dmBill);
}

void TFrameBillList::InnerBuildResult() {
    RestartResult();
    TClientDataSet* list = CdsResult();
    // An amount the server left empty is a figure the user may not see (a purchase's total
    // without 成本价): "*" as in the bill, and "*" the sum of rows that hold one.
    if (TField* amount = list->FindField(m_billSpec.SumField)) {
        // DisplayText tells the shown text from the plain one: 1234.5 under the format
        // ###,###,###,##0.00 shows as 1,234.50, while the plain text comes from AsString.
        amount->OnGetText = [](TField* Sender, QString& Text, bool DisplayText) {
            if (Sender->IsNull())
                Text = u"*"_s;
            else
                Text = DisplayText ? kvo::FormatFloat(Sender->DisplayFormat(), Sender->AsCurrency())
                                   : Sender->AsString();
        };
        Grid()->setSumMaskedWhenNull(m_billSpec.SumField);
    }
    // Filter and order are settled before rows are added, so no leftover filter can hide a row as
    // it is posted and the fill runs on the family's own index.
    list->setFiltered(false);
    list->setFilter(QString());
    list->setIndexFieldNames(m_billSpec.FillIndex);
    TClientDataSet* bills = Bills();
    // Columns are paired by name once, not again for each row. A result column that the bill list
    // lacks gets no pair and stays empty.
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *list->Fields())
        if (const TField* from = bills->FindField(f->FieldName())) copied.emplace_back(f, from);
    for (bills->First(); !bills->Eof(); bills->Next()) {
        list->Append();
        // Nulls are skipped so the new row's field stays null, which is what the "*" handler above
        // tests for.
        for (const auto& [to, from] : copied)
            if (!from->IsNull()) to->setValue(from->Value());
        list->Post();
    }
    // The copy leaves the source at its end, so both data sets are put back on their first row.
    bills->First();
    list->First();
}

void TFrameBillList::FastFilterExecute() {
    InnerQueryBill(FastFilter()->Sql());
}

void TFrameBillList::SpeedButtonUserQueryClick() {
    if (!m_dmBill) return;
    TFormSetFilter dialog(this);
    dialog.SetDataset(Bills());
    // The dialog starts from the last condition, whichever link or search wrote it. Cancelling
    // leaves both the condition and the list as they were.
    dialog.SetFilter(m_userFilter);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    FastFilter()->SetDefaultContent(QString());
    InnerQueryBill(dialog.Filter());
}

void TFrameBillList::ToolButtonRefreshClick() {
    InnerQueryBill(m_userFilter);
}

QColor TFrameBillList::RowColor() const {
    const TField* state = CdsResult()->FindField(u"State"_s);
    // An invalid QColor means the row has no colour of its own.
    if (!state || !CdsResult()->Active()) return {};
    const QString s = state->AsString();
    if (m_billSpec.OrderColours) {
        if (s == u"未审核") return Qt::red;
        if (s == u"未执行") return Qt::blue;
        return {};
    }
    // Outside the order list every state but 已完成 is red, an empty one included.
    return s == u"已完成" ? QColor() : QColor(Qt::red);
}

void TFrameBillList::QueryList(const QString& Filter) {
    m_dmBill->Query(m_list, Filter);
}

QString TFrameBillList::SearchedCode() const {
    // The code the keyword search looked for in 唯一码 (the condition dialog writes "like").
    const qsizetype at = m_userFilter.indexOf(CodeLikePhrase);
    if (at < 0) return QString();
    // For UniqueCode Like '%ABC%' at the start of the text, the phrase is 18 characters long, so
    // the code starts at 18, the closing % is at 21 and the result is ABC. Without a closing % the
    // result is empty.
    const qsizetype from = at + CodeLikePhrase.size();
    const qsizetype end = m_userFilter.indexOf(u'%', from);
    return end >= 0 ? m_userFilter.mid(from, end - from) : QString();
}

bool TFrameBillList::InnerOpen() {
    QString code;
    if (m_billSpec.LocateCode) code = SearchedCode();
    // The bill is identified by the current row's type and number, so each family has to declare
    // both columns. The code stays empty unless the family sets LocateCode.
    const bool changed = m_dmBill->OpenBill(CdsResult()->FieldByName(u"BillType"_s)->AsString(),
                                            CdsResult()->FieldByName(u"SerialNo"_s)->AsString(), code);
    // The same condition is asked again, so a bill finished in the dialog drops out of an
    // unfinished list.
    if (changed) InnerQueryBill(m_userFilter);
    return changed;
}
