#include "erp/workspace/BalanceMatch.h"

#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace {

// One batch of the walk, in one pass like a loop over an array: the rows the rest covers are
// taken (Select for each), the one it does not cover is left for the caller. A function of its
// own, small enough for the rest and the row to stay in registers across the calls to Select.
// Returns the rows taken; Partly is set when the rest ran out inside the batch.
[[gnu::noinline]] size_t TakeRows(const int64_t* Amounts, size_t N,
                                  const TClientDataSet::TShownMoneyRows& Batch, int64_t& Rest, bool& Partly,
                                  const std::function<void()>& Select) {
    const TClientDataSet::TShownMoneyRows rows = Batch;
    int64_t left = Rest;
    size_t taken = 0;
    for (; taken < N; ++taken) {
        if (left < Amounts[taken]) {
            Partly = true;
            break;
        }
        left -= Amounts[taken];
        rows.Read(taken);
        Select();
        if (left <= 0) {
            ++taken;
            break;
        }
    }
    Rest = left;
    return taken;
}

} // namespace

int MatchBalanceTotal(TClientDataSet* Rows, Currency Total, const std::function<void()>& Select) {
    TField* most = Rows->FieldByName(u"MaxDecTotal"_s);
    // One walk over the rows as the list shows them, reading the amounts straight from the rows
    // (no cursor moves, no events), a batch at a time.
    int64_t rest = Total.raw();
    int whole = 0;
    bool partly = false;
    if (rest > 0)
        Rows->WalkShownMoneyBatches(
            most, [&](const int64_t* amounts, size_t n, const TClientDataSet::TShownMoneyRows& rows) {
                whole += int(TakeRows(amounts, n, rows, rest, partly, Select));
                return !partly && rest > 0;
            });
    const int64_t part = rest;
    if (!partly) return whole;
    // The row the rest ran out on settles exactly what was left: the one posting of the match.
    Rows->setRecNo(whole + 1);
    Rows->Edit();
    most->setAsCurrency(Currency::fromRaw(part));
    Rows->Post();
    Select();
    return whole + 1;
}
