/*
 * Builds a small balance sheet from sums the service calculates, and the breakdown of a single row
 * on request. Everything is driven by the table in Items(): an entry holds the call for its sum,
 * the call for its breakdown and the right that guards it. Open runs the sums in table order, adds
 * up the two totals and then rewrites the master rows; ShowDetail finds the entry by its name and
 * runs the other call. Hidden is asked by both, so a row and its breakdown are masked by the same
 * rule.
 */
#include "erp/analyses/DmAssetsAndLiabilities.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/GlobalDataSet.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

using TCall = std::function<QVariant(IKvoErpWeb*, const QString& LoginId)>;

// One row of the sheet. The texts are literals, so the plain pointers stay valid for the whole
// run, and the name serves as the key by which Hidden and ShowDetail find the entry.
struct TItem {
    const char16_t* type;
    const char16_t* name;
    // The one-row sum and the column it is read from.
    TCall total;
    // Counted from 0. A 1 also tells Open to read the amount from the answer kept for the member
    // rows instead of making a call.
    int column;
    // The breakdown (first column the name, second the amount), its order, and whether rows of
    // 0.00 are left out.
    TCall detail;
    // Names a field of the breakdown's answer, which is sorted on the client after the fetch.
    const char16_t* order;
    bool skipZero;
    // The right whose figure the amount is (stock at cost), or none.
    const char16_t* figure = nullptr;
};

// This and the helpers below return a closure that makes the call later, with the login of that
// moment. The texts are captured by value because the table outlives the temporaries passed in.
TCall Bank(const QString& Select) {
    return
        [=](IKvoErpWeb* erp, const QString& id) { return erp->GetBankTotal(id, u"(Total <> 0)"_s, Select); };
}
TCall Income(const QString& Select) {
    return [=](IKvoErpWeb* erp, const QString& id) {
        return erp->GetIncIncome(id, u"(IncRemainTotal <> 0)"_s, Select);
    };
}
// Kind picks the side: the same call serves 应收账款 among the assets and 应付账款 among the liabilities.
TCall Balance(const QString& Kind, const QString& Select) {
    return [=](IKvoErpWeb* erp, const QString& id) {
        return erp->GetIncBalance(id, Kind, u"(IncRemainTotal <> 0)"_s, Select);
    };
}
// The filter looks at the remaining quantity and not at the amount, so goods still in stock at a
// cost of 0 are part of the answer.
TCall Stock(const QString& Select) {
    return [=](IKvoErpWeb* erp, const QString& id) {
        return erp->GetInStock(id, u"(InRemainQuantity <> 0)"_s, Select);
    };
}
TCall OnWay(const QString& Select) {
    return [=](IKvoErpWeb* erp, const QString& id) { return erp->GetOnWayStock(id, QString(), Select); };
}
TCall Channel(const QString& Select) {
    return [=](IKvoErpWeb* erp, const QString& id) {
        return erp->GetChannelInStock(id, u"(InRemainQuantity <> 0)"_s, Select);
    };
}
// The filter is a parameter here because the shared sum needs members with either balance, while
// each breakdown wants only those with its own.
TCall Members(const QString& Filter, const QString& Select) {
    return [=](IKvoErpWeb* erp, const QString& id) { return erp->GetMemberOverView(id, Filter, Select); };
}

// Built on the first call and kept. The order matters: it gives the Sequence numbers, and 会员奖励金
// must stand before 会员储蓄金, which reads the answer fetched for it.
const std::vector<TItem>& Items() {
    static const std::vector<TItem> items = {
        {u"资产", u"银行余额", Bank(u"SUM(Total)"_s), 0, Bank(u"BankName,Sum(Total)"_s), u"Total Desc",
         false},
        {u"资产", u"在途营业款", Income(u"SUM(IncRemainTotal)"_s), 0,
         Income(u"PayType,SUM(IncRemainTotal)"_s), u"IncRemainTotal Desc", false},
        {u"资产", u"应收账款", Balance(u"应收账款"_s, u"SUM(IncRemainTotal)"_s), 0,
         Balance(u"应收账款"_s, u"PartnerName,SUM(IncRemainTotal)"_s), u"IncRemainTotal Desc", true},
        {u"资产", u"实时库存", Stock(u"SUM(FirstInRemainTotal)"_s), 0,
         Stock(u"ProductType,SUM(FirstInRemainTotal)"_s), u"FirstInRemainTotal Desc", false, u"成本价"},
        {u"资产", u"在途库存", OnWay(u"SUM(FirstInTotal)"_s), 0, OnWay(u"ProductType,SUM(FirstInTotal)"_s),
         u"FirstInTotal Desc", false, u"成本价"},
        {u"资产", u"渠道库存", Channel(u"SUM(FirstInRemainTotal)"_s), 0,
         Channel(u"ProductType,SUM(FirstInRemainTotal)"_s), u"FirstInRemainTotal Desc", false, u"成本价"},
        {u"负债", u"应付账款", Balance(u"应付账款"_s, u"SUM(IncRemainTotal)"_s), 0,
         Balance(u"应付账款"_s, u"PartnerName,SUM(IncRemainTotal)"_s), u"IncRemainTotal Desc", true},
        {u"负债", u"会员奖励金", Members(u"(Bonuse <> 0) OR (Funds <> 0)"_s, u"SUM(Bonuse),SUM(Funds)"_s), 0,
         Members(u"(Bonuse <> 0)"_s, u"MemberClassName,SUM(Bonuse)"_s), u"Bonuse Desc", false},
        {u"负债", u"会员储蓄金", Members(u"(Bonuse <> 0) OR (Funds <> 0)"_s, u"SUM(Bonuse),SUM(Funds)"_s), 1,
         Members(u"(Funds <> 0)"_s, u"MemberClassName,SUM(Funds)"_s), u"Funds Desc", false}};
    return items;
}

// The answer's column (0-based) of its first row; empty and missing count as 0.
Currency ColumnOf(TClientDataSet& Answer, int Column) {
    if (!Answer.Active() || Answer.IsEmpty()) return {};
    Answer.First();
    int i = 0;
    // For SUM(Bonuse),SUM(Funds), column 0 gives the first sum and column 1 the second; a column
    // beyond the last gives 0.
    for (TField* f : *Answer.Fields())
        if (i++ == Column) return f->IsNull() ? Currency() : f->AsCurrency();
    return {};
}

} // namespace

TDmAssetsAndLiabilities::TDmAssetsAndLiabilities(QObject* Owner) : TDataModule(Owner) {
    const char16_t* money = u"#,###,###,###,##0.00";
    m_cdsMaster = DeclareDataSet(this, u"CdsMaster"_s,
                                 {Int(u"Sequence", u"序号"),
                                  Text(u"ItemType", u"类别", 30),
                                  Text(u"ItemName", u"项目", 100),
                                  {u"ItemValue", u"金额", ftCurrency, 0, 0, money}});
    m_cdsDetail = DeclareDataSet(this, u"CdsDetail"_s,
                                 {Int(u"Sequence", u"序号"),
                                  Text(u"ItemName", u"明细项目", 100),
                                  {u"ItemValue", u"明细金额", ftCurrency, 0, 0, money}});
    // Both sets live in memory only. With the change log off, filling them leaves no changes
    // waiting to be sent.
    for (TClientDataSet* ds : {m_cdsMaster, m_cdsDetail}) {
        ds->CreateDataSet();
        ds->setLogChanges(false);
    }
    // An amount the user may not see is left empty and shown "*".
    m_cdsMaster->FieldByName(u"ItemValue"_s)->OnGetText = [money](TField* Sender, QString& Text, bool) {
        Text = Sender->IsNull() ? u"*"_s : kvo::FormatFloat(QString::fromUtf16(money), Sender->AsCurrency());
    };
}

// The permission is asked only for an entry that names a figure. A row without one, or an unknown
// name, counts as visible.
bool TDmAssetsAndLiabilities::Hidden(const QString& ItemName) const {
    for (const TItem& item : Items())
        if (ItemName == QStringView(item.name))
            return item.figure && !Global().DmErpPermission()->CheckPermission(
                                      QString::fromUtf16(item.figure), u"查看"_s, QString(), false);
    return false;
}

// The rows are sums with no record behind them, so there is nothing to send.
QString TDmAssetsAndLiabilities::SendDelta(const QVariant&) {
    return QString();
}

void TDmAssetsAndLiabilities::Open() {
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString id = Global().LoginId();
    // Every amount first, so that a failed call leaves the rows shown as they were; one the user
    // may not see stays empty, and so do the totals it would go into.
    std::vector<std::optional<Currency>> values;
    TClientDataSet members; // one answer for both member rows
    for (const TItem& item : Items()) {
        const bool member = item.column == 1;
        // No call is made for a hidden amount; the empty value only keeps the list in step with
        // Items().
        if (Hidden(QString::fromUtf16(item.name))) {
            values.emplace_back();
        } else if (!member) {
            TClientDataSet answer;
            answer.setData(UnpackVariant(item.total(erp, id)).toByteArray());
            values.push_back(ColumnOf(answer, item.column));
            // Keeps the two-column answer, so that 会员储蓄金 further on takes its column 1 without a
            // second call.
            if (QStringView(item.name) == u"会员奖励金") members.setData(answer.Data());
        } else {
            values.push_back(ColumnOf(members, 1));
        }
    }
    // The totals start at 0 and not at none, because none is what marks a total as withheld.
    m_assets = Currency();
    m_liabilities = Currency();
    for (size_t i = 0; i < values.size(); ++i) {
        std::optional<Currency>& total = QStringView(Items()[i].type) == u"资产" ? m_assets : m_liabilities;
        // Once a total is none it stays none. With assets of 100, a hidden amount and 50, it goes
        // from 100 to none, and the 50 does not bring it back.
        total = values[i] && total ? std::optional(*total + *values[i]) : std::nullopt;
    }

    m_cdsMaster->setIndexFieldNames(QString());
    m_cdsMaster->EmptyDataSet();
    {
        const TQuietScope quiet(m_cdsMaster);
        for (size_t i = 0; i < values.size(); ++i) {
            m_cdsMaster->Append();
            m_cdsMaster->FieldByName(u"Sequence"_s)->setAsInteger(int(i) + 1);
            m_cdsMaster->FieldByName(u"ItemType"_s)->setAsString(QString::fromUtf16(Items()[i].type));
            m_cdsMaster->FieldByName(u"ItemName"_s)->setAsString(QString::fromUtf16(Items()[i].name));
            // A hidden amount is left null, which OnGetText shows as "*"; writing 0 would pass for
            // a real figure.
            if (values[i]) m_cdsMaster->FieldByName(u"ItemValue"_s)->setAsCurrency(*values[i]);
            m_cdsMaster->Post();
        }
    }
    m_cdsMaster->setIndexFieldNames(u"Sequence"_s);
    m_cdsMaster->First();
}

void TDmAssetsAndLiabilities::ShowDetail(const QString& ItemName) {
    // Emptied before the call, so an unknown name, or a call that throws, leaves no rows of the
    // item shown before.
    m_cdsDetail->EmptyDataSet();
    // The breakdown of an amount the user may not see is "*" throughout, its sum too.
    TField* value = m_cdsDetail->FieldByName(u"ItemValue"_s);
    const QString format = Hidden(ItemName) ? u"*"_s : u"#,###,###,###,##0.00"_s;
    value->setDisplayFormat(format);
    value->setEditFormat(format);
    for (const TItem& item : Items()) {
        if (ItemName != QStringView(item.name)) continue;
        TClientDataSet answer;
        answer.setData(UnpackVariant(item.detail(Global().RIOErpWeb(), Global().LoginId())).toByteArray());
        // Must come before the copying, since the rows are numbered in the order they are read.
        SortDataSet(&answer, QString::fromUtf16(item.order));
        std::vector<TField*> columns;
        for (TField* f : *answer.Fields())
            columns.push_back(f);
        // Without both a name and an amount there is nothing to show, and the breakdown stays
        // empty.
        if (columns.size() < 2) break;
        const TQuietScope quiet(m_cdsDetail);
        int sequence = 0;
        for (answer.First(); !answer.Eof(); answer.Next()) {
            const Currency value = columns[1]->IsNull() ? Currency() : columns[1]->AsCurrency();
            // Skipped before the number is taken, so the sequence has no gaps: 500, 0 and -20
            // become rows 1 and 2. An empty amount was turned into 0 above and is left out too.
            if (item.skipZero && value == Currency()) continue;
            m_cdsDetail->Append();
            m_cdsDetail->FieldByName(u"Sequence"_s)->setAsInteger(++sequence);
            m_cdsDetail->FieldByName(u"ItemName"_s)->setAsString(columns[0]->AsString());
            m_cdsDetail->FieldByName(u"ItemValue"_s)->setAsCurrency(value);
            m_cdsDetail->Post();
        }
        break;
    }
    m_cdsDetail->First();
}
