/*
 * Works out a starting balance, increases, decreases and a closing balance for each member. One
 * pass over the prior balances sets the start, a second over the movements adds to the increases
 * or decreases, and both share one list of members. A member found in either dataset gets a row,
 * so a balance without movements is shown too. The figures are optional, which keeps "no value"
 * apart from 0.00.
 */
#include "erp/analyses/FrameFundsHistorySum.h"

#include "erp/analyses/DmFundsHistory.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FrameFastFilter.h"

#include <QHash>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameFundsHistorySum::TFrameFundsHistorySum(QWidget* Owner)
    : TFrameReportPage(Owner, {.ModuleName = u"会员储蓄金报表"_s,
                               .SortFields = u"Mobile"_s,
                               .Commands = rcExport,
                               .AllData = false,
                               .KeepFieldsOrder = false,
                               .Tree = false}) {
    DeclareResult({Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 60),
                   Money(u"StartFunds", u"期初金额"), Money(u"IncFunds", u"增加金额"),
                   Money(u"DecFunds", u"减少金额"), Money(u"EndFunds", u"期末金额")},
                  {});
    FastFilter()->hide();
}

void TFrameFundsHistorySum::SetDmFundsHistory(TDmFundsHistory* Module) {
    m_dmFundsHistory = Module;
    Build(Module);
}

void TFrameFundsHistorySum::InnerBuildResult() {
    RestartResult();
    struct TMember {
        QString mobile, name;
        std::optional<Currency> start, inc, dec;
    };
    QHash<QString, size_t> at;
    std::vector<TMember> members;
    // Finds the member of the current record or adds him. The reference points into the vector, so
    // it must not be used after the next call, which may move the rows.
    const auto member = [&](const TClientDataSet& rows) -> TMember& {
        const QString mobile = rows.FieldByName(u"Mobile"_s)->AsString();
        auto it = at.find(mobile);
        if (it == at.end()) {
            it = at.insert(mobile, members.size());
            members.push_back({mobile, rows.FieldByName(u"MemberName"_s)->AsString()});
        }
        return members[*it];
    };
    TClientDataSet prior, detail;
    prior.CloneCursor(m_dmFundsHistory->CdsPrior(), true);
    detail.CloneCursor(m_dmFundsHistory->CdsDetail(), true);
    for (prior.First(); !prior.Eof(); prior.Next())
        member(prior).start = prior.FieldByName(u"Funds"_s)->AsCurrency();
    for (detail.First(); !detail.Eof(); detail.Next()) {
        TMember& m = member(detail);
        // Decreases are kept as positive sums by subtracting the negative amounts: movements of
        // 50.00, -20.00 and 0 give an increase of 50.00 and a decrease of 20.00.
        const Currency funds = detail.FieldByName(u"Funds"_s)->AsCurrency();
        // Nothing added is a decrease (of 0.00).
        if (funds <= Currency())
            m.dec = m.dec.value_or(Currency()) - funds;
        else
            m.inc = m.inc.value_or(Currency()) + funds;
    }
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    for (const TMember& m : members) {
        result->Append();
        result->FieldByName(u"Mobile"_s)->setAsString(m.mobile);
        result->FieldByName(u"MemberName"_s)->setAsString(m.name);
        // A figure that never received a value stays unset in the result.
        for (const auto& [field, value] : {std::pair{u"StartFunds"_s, m.start},
                                           std::pair{u"IncFunds"_s, m.inc}, std::pair{u"DecFunds"_s, m.dec}})
            if (value) result->FieldByName(field)->setAsCurrency(*value);
        // Here a missing figure counts as zero, so the closing balance is written for every
        // member: 100.00 + 50.00 - 20.00 = 130.00, or 30.00 for someone new with a single increase
        // of 30.00.
        result->FieldByName(u"EndFunds"_s)
            ->setAsCurrency(m.start.value_or(Currency()) + m.inc.value_or(Currency()) -
                            m.dec.value_or(Currency()));
        result->Post();
    }
    // The rows were added in order of first appearance; the index puts them in order of mobile
    // number before First picks the top one.
    result->setIndexFieldNames(u"Mobile"_s);
    result->First();
}
