#include "erp/workspace/BalanceMatch.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"

#include <vector>

using namespace Qt::StringLiterals;

int MatchBalanceTotal(TClientDataSet* Rows, Currency Total, const std::function<void()>& Select) {
    TField* most = Rows->FieldByName(u"MaxDecTotal"_s);
    // The amounts as the list shows them, read once; the rows are visited only when taken.
    const TColumnValues amounts = Rows->ReadColumn(most, TColumnOrder::Shown);
    int64_t rest = Total.raw();
    size_t whole = 0;
    int64_t part = 0;
    bool partly = false;
    for (; whole < amounts.size() && rest > 0; ++whole) {
        const int64_t amount = amounts.isNull(whole) ? 0 : amounts.integers[whole];
        if (rest < amount) {
            part = rest;
            partly = true;
            break;
        }
        rest -= amount;
    }
    for (size_t row = 0; row < whole; ++row)
        Rows->WithDisplayRow(int(row), Select);
    if (!partly) return int(whole);
    // The row the rest ran out on settles exactly what was left.
    Rows->First();
    Rows->MoveBy(int(whole));
    Rows->Edit();
    most->setAsCurrency(Currency::fromRaw(part));
    Rows->Post();
    Select();
    return int(whole) + 1;
}
