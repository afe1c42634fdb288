#include "erp/workspace/BalanceMatch.h"

#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

int MatchBalanceTotal(TClientDataSet* Rows, Currency Total, const std::function<void()>& Select) {
    TField* most = Rows->FieldByName(u"MaxDecTotal"_s);
    // One walk over the rows as the list shows them, reading the amounts straight from the rows
    // (no cursor moves, no events), a batch at a time: first how far the rest reaches in the
    // batch (plain arithmetic, the rest in a register), then Select for each row taken.
    int64_t rest = Total.raw();
    int whole = 0;
    int64_t part = 0;
    bool partly = false;
    if (rest > 0)
        Rows->WalkShownMoneyBatches(
            most, [&](const int64_t* amounts, size_t n, const TClientDataSet::TShownMoneyRows& rows) {
                size_t taken = 0;
                int64_t left = rest;
                bool more = true;
                while (taken < n) {
                    if (left < amounts[taken]) {
                        part = left;
                        partly = true;
                        more = false;
                        break;
                    }
                    left -= amounts[taken++];
                    if (left <= 0) {
                        more = false;
                        break;
                    }
                }
                rest = left;
                for (size_t i = 0; i < taken; ++i) {
                    rows.Read(i);
                    Select();
                }
                whole += int(taken);
                return more;
            });
    if (!partly) return whole;
    // The row the rest ran out on settles exactly what was left: the one posting of the match.
    Rows->setRecNo(whole + 1);
    Rows->Edit();
    most->setAsCurrency(Currency::fromRaw(part));
    Rows->Post();
    Select();
    return whole + 1;
}
