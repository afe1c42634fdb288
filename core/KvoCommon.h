#pragma once

// The per-user settings file and the filter-text helpers every query page uses.

#include <QString>
#include <QVariant>

// The settings folder (XDG config home + "rongxiu/kvo/", created when missing), ending in "/".
QString GetConfigFolder();

// The value of Key in Section of "Config.ini" in the settings folder (names and value trimmed;
// names compared ignoring case); empty when the file, section or key is missing.
QString ReadConfig(const QString& Section, const QString& Key);
// Writes the trimmed value; an empty value deletes the key. The file is UTF-8 and is replaced in
// one step, so a failed write leaves the old file. EKvoError when it cannot be written.
void WriteConfig(const QString& Section, const QString& Key, const QString& Value);

// The same on an explicit file (ReadConfig/WriteConfig use Config.ini in the settings folder).
QString ReadIniValue(const QString& FileName, const QString& Section, const QString& Key);
void WriteIniValue(const QString& FileName, const QString& Section, const QString& Key, const QString& Value);

// A serial or IMEI number as it is matched: blanks, carriage returns and line feeds removed,
// upper case, trimmed, its rightmost 30 characters (kvo::NormalizedCode, which the server uses).
QString NormalizeUniqueCode(const QString& Code);

// Filter texts made of what a user typed, scanned or pasted: every value goes in as a literal
// with its single quotes doubled, and a Like pattern's wildcards in the value ("%", "_", "[")
// match themselves, so no value can change the query.
//
// 'text' with its quotes doubled.
QString QuotedFilterText(const QString& Value);
// "(Field = 'value')".
QString FilterEquals(const QString& FieldName, const QString& Value);
// "(Field = value)" with the value written by its kind: a number as a plain number, a date-time
// as 'yyyy-mm-dd' (with ' hh:nn:ss' when it has a time of day), anything else as quoted text
// (FilterEquals); a null value as the empty text.
QString FilterEqualsValue(const QString& FieldName, const QVariant& Value);
// "(Field Like '%value%')" (Anywhere), 'value%' (Prefix) or '%value' (Suffix).
enum class TLikeMatch { Anywhere, Prefix, Suffix };
QString FilterLike(const QString& FieldName, const QString& Value, TLikeMatch Match = TLikeMatch::Anywhere);
// A serial or IMEI number, normalised (NormalizeUniqueCode) and checked first: an empty code or
// one with control characters raises "唯一码不正确". "(Field = 'CODE')".
QString FilterUniqueCode(const QString& FieldName, const QString& Code);
// A mobile number: digits (7 to 20, blanks and "-" dropped, a leading "+" kept), else raises
// "手机号码不正确". "(Field = '13800138000')".
QString FilterMobile(const QString& FieldName, const QString& Mobile);

// "((F = 'a') OR (F = 'b'))" over the ","/";"-separated Values; "()" when there is none. A single
// quote inside a value is doubled.
QString BuildOrFilter(const QString& FieldName, const QString& Values);

// Filter (lower-cased) without any condition on FieldName.
QString RemoveFilterCondition(const QString& Filter, const QString& FieldName);
// Filter as written (values keep their case) with every condition on FieldName taken as true:
// dropped from an "and" list, and an "or" group holding one dropped whole. For rows that lack
// the column (goods in transit are in no depot).
QString WithoutFilterCondition(const QString& Filter, const QString& FieldName);

// The value compared with FieldName by Operator in Filter ("2017-01-01" for BillDate and ">="),
// lower-cased; empty when there is no such condition.
QString GetFilterValue(const QString& Filter, const QString& FieldName, const QString& Operator);
