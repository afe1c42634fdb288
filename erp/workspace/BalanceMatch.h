#pragma once

// Matching a settlement total against open lines ("按总金额自动匹配"), as the receipt and payment
// pickers do: the rows a list shows, first to last, each with the most picking it may settle
// (MaxDecTotal, negative for a return).
//
//   const int taken = MatchBalanceTotal(CdsResult, total, [&] { OnSelect(CdsResult); });
//
// While rows remain and the rest of the total is above zero: a row the rest covers is taken
// whole and its amount taken off the rest (a return's negative amount raises it); the row the
// rest does not cover gets MaxDecTotal := the rest, is posted and taken, and the matching stops
// there. Rows the total does not reach stay; a surplus left when the rows run out is dropped.
// Select runs once per row taken, in order, with the data set's fields reading that row.

#include "platform/base/Currency.h"

#include <functional>

class TClientDataSet;

// Returns the number of rows taken.
int MatchBalanceTotal(TClientDataSet* Rows, Currency Total, const std::function<void()>& Select);
