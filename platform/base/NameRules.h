#pragma once

// The names users give to what they design (columns, groups, modules, flows): the client's
// designers and the server check them by the same rule, so a name one side accepts is never
// refused later by the other.

#include <QString>
#include <QStringView>

namespace kvo {

// The first of the characters no such name may hold, in this order: a blank, the signs
// + - * / & , : . ; | ( ) { } ' " ^ % [ ] and the full-width brackets 【 】 (the separators, braces
// and quotes of the stored definitions, which names must never break). As the user reads it:
// "空格" for a blank. Empty when Text holds none.
QString specialCharIn(QStringView Text);

// Why a column label is refused: a refused character ("列名不能包含特殊字符 " + the character) or
// digits alone ("列名不能全部是数字", a formula would read a number). Empty when it may be used.
// Empty labels and repeated ones are the caller's to refuse.
QString columnLabelRefusal(const QString& Label);

// A label that columnLabelRefusal accepts, made from a title written anywhere (a sheet's first
// row): blanks and refused characters become "_" (one for a run, none at either end), digits
// alone get "列" in front, at most 50 characters. "列" when nothing is left.
QString fitColumnLabel(const QString& Title);

} // namespace kvo
