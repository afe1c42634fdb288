/*
 * Turns the members' prior balances and their movements into one ledger with a running balance.
 * Setting the module starts the build, which collects opening rows and movements in a vector,
 * sorts them, and appends them to the result while carrying the balance along. An opening row is
 * known by having no bill: RowColor tests the bill number and InnerOpen the bill type, so both
 * must stay empty there.
 */
#include "erp/analyses/FrameFundsHistoryDetail.h"

#include "erp/analyses/DmFundsHistory.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

// EndFunds is left out of SumFields because it is a running balance, and adding it over several
// rows would count the same money again.
TFrameFundsHistoryDetail::TFrameFundsHistoryDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"会员储蓄金报表明细"_s,
                               .ModuleName = u"会员储蓄金报表"_s,
                               .SortFields = u"Mobile;BillDate;SerialNo;NodeName"_s,
                               .SumFields = u"IncFunds;DecFunds"_s,
                               .Commands = rcOpen | rcExport,
                               .UserQuery = true,
                               .GroupButton = false}) {
    DeclareResult({Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 60),
                   Amount(u"IncFunds", u"增加金额"), Amount(u"DecFunds", u"减少金额"),
                   Amount(u"EndFunds", u"结余金额"), Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"), Text(u"SerialNo", u"单据编号", 30),
                   Text(u"NodeName", u"门店", 60), Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300)},
                  {});
    // The running balance reads in member and date order only: no other order, no grouping.
    Grid()->AutoSort = false;
}

// The pointer must be stored before Build, since InnerBuildResult reads both datasets through it.
void TFrameFundsHistoryDetail::SetDmFundsHistory(TDmFundsHistory* Module) {
    m_dmFundsHistory = Module;
    Build(Module);
}

void TFrameFundsHistoryDetail::InnerBuildResult() {
    RestartResult();
    struct TLine {
        QString mobile, name;
        bool opening = false;
        QDateTime date;
        QString serial, node, type, note, remark;
        Currency inc, dec, end;
        bool hasInc = false, hasDec = false;
    };
    std::vector<TLine> lines;
    // Used as a set of the members that already have an opening row.
    QHash<QString, bool> opened;
    // The opening balance is that of the day before the range: a range starting on 1 May notes 30
    // April.
    const QString note =
        m_dmFundsHistory->FromDate().addDays(-1).date().toString(u"yyyy-MM-dd"_s) + u" 结余"_s;
    TClientDataSet prior, detail;
    prior.CloneCursor(m_dmFundsHistory->CdsPrior(), true);
    detail.CloneCursor(m_dmFundsHistory->CdsDetail(), true);
    for (prior.First(); !prior.Eof(); prior.Next()) {
        // The third value sets the opening flag, so the order of the members in TLine matters.
        // Date, bill number and bill type keep their empty defaults.
        TLine l{prior.FieldByName(u"Mobile"_s)->AsString(), prior.FieldByName(u"MemberName"_s)->AsString(),
                true};
        l.end = prior.FieldByName(u"Funds"_s)->AsCurrency();
        l.note = note;
        opened.insert(l.mobile, true);
        lines.push_back(l);
    }
    const auto text = [&detail](const char16_t* f) {
        return detail.FieldByName(QString::fromUtf16(f))->AsString();
    };
    for (detail.First(); !detail.Eof(); detail.Next()) {
        // Every member with movements starts from a balance, 0.00 when he had none.
        if (!opened.contains(text(u"Mobile"))) {
            TLine l{text(u"Mobile"), text(u"MemberName"), true};
            l.note = note;
            opened.insert(l.mobile, true);
            lines.push_back(l);
        }
        TLine l{text(u"Mobile"), text(u"MemberName")};
        l.date = detail.FieldByName(u"BillDate"_s)->AsDateTime();
        l.serial = text(u"SerialNo");
        l.node = text(u"NodeName");
        l.type = text(u"BillType");
        l.note = text(u"Note");
        l.remark = text(u"Remark");
        const Currency funds = detail.FieldByName(u"Funds"_s)->AsCurrency();
        // The sign decides the column, and the amount is stored without it: -30.00 becomes a
        // decrease of 30.00. A movement of exactly 0 counts as a decrease of 0.00.
        if (funds <= Currency()) {
            l.dec = -funds;
            l.hasDec = true;
        } else {
            l.inc = funds;
            l.hasInc = true;
        }
        lines.push_back(l);
    }
    // Member, then date, bill and shop; the opening row first within its member.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) {
        // Each member's rows must lie together, because the loop below starts a new balance
        // whenever the mobile number changes. Movements equal in all keys keep the order they had
        // in the dataset, thanks to the stable sort.
        if (a.mobile != b.mobile) return a.mobile < b.mobile;
        if (a.opening != b.opening) return a.opening;
        if (a.date != b.date) return a.date < b.date;
        if (a.serial != b.serial) return a.serial < b.serial;
        return a.node < b.node;
    });
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    Currency balance;
    QString member;
    bool first = true;
    for (TLine& l : lines) {
        // The flag is needed for a first member whose mobile number is empty: it would equal the
        // initial value of member and not be seen as new.
        if (first || l.mobile != member) {
            // A member's first row is the opening row, whose balance is taken as it stands. From
            // 100.00, an increase of 50.00 gives 150.00 and a decrease of 30.00 then gives 120.00.
            balance = l.end;
            member = l.mobile;
            first = false;
        } else {
            balance = balance + l.inc - l.dec;
            l.end = balance;
        }
        result->Append();
        const auto set = [result](const char16_t* f, const QString& v) {
            // Empty texts are not written, so the field stays as Append left it.
            if (!v.isEmpty()) result->FieldByName(QString::fromUtf16(f))->setAsString(v);
        };
        set(u"Mobile", l.mobile);
        set(u"MemberName", l.name);
        set(u"BillType", l.type);
        set(u"SerialNo", l.serial);
        set(u"NodeName", l.node);
        set(u"Note", l.note);
        set(u"Remark", l.remark);
        if (l.date.isValid()) result->FieldByName(u"BillDate"_s)->setAsDateTime(l.date);
        // The flags, not the amounts, decide what is written: a decrease leaves IncFunds unset
        // instead of showing 0.00, and an opening row sets neither field.
        if (l.hasInc) result->FieldByName(u"IncFunds"_s)->setAsCurrency(l.inc);
        if (l.hasDec) result->FieldByName(u"DecFunds"_s)->setAsCurrency(l.dec);
        result->FieldByName(u"EndFunds"_s)->setAsCurrency(l.end);
        result->Post();
    }
    result->First();
}

QColor TFrameFundsHistoryDetail::RowColor() const {
    const TClientDataSet* result = CdsResult();
    // The opening rows (no bill) in orange.
    return result->Active() && !result->IsEmpty() && result->FieldByName(u"SerialNo"_s)->AsString().isEmpty()
               ? QColor(0xFF, 0x80, 0x00)
               : QColor();
}

// An opening row has no bill behind it, so it is refused before the base class tries to open one.
bool TFrameFundsHistoryDetail::InnerOpen() {
    if (CdsResult()->FieldByName(u"BillType"_s)->AsString().isEmpty()) return false;
    return TFrameReportPage::InnerOpen();
}
