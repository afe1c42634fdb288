#include "erp/workspace/BalanceMatch.h"

#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

int MatchBalanceTotal(TClientDataSet* Rows, Currency Total, const std::function<void()>& Select) {
    TField* most = Rows->FieldByName(u"MaxDecTotal"_s);
    // One walk over the rows as the list shows them, reading the amount straight from each row
    // (no cursor moves, no events); a row is handed to Select only when taken.
    int64_t rest = Total.raw();
    int whole = 0;
    int64_t part = 0;
    bool partly = false;
    if (rest > 0)
        Rows->WalkShownMoney(most, [&](int64_t amount) {
            if (rest < amount) {
                part = rest;
                partly = true;
                return false;
            }
            rest -= amount;
            ++whole;
            Select();
            return rest > 0;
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
