#pragma once

// The member overview row, the read-only shape in which the server answers members to pickers,
// lists and the overview dialog (GetMemberOverView), and the filter texts over it that several
// forms build: a day's birthdays and a month's registrations, dates from the server's clock.

#include <QDate>
#include <QString>

class QObject;
class TClientDataSet;
class TDmGlobal;

// A data set named Name with the overview row's fields (labels and formats); the server may
// send more.
TClientDataSet* DeclareMemberOverView(QObject* Owner, const QString& Name);
// Replaces the rows of DataSet with the members passing Filter (an empty SelectFields).
void LoadMemberOverView(TDmGlobal& Global, TClientDataSet* DataSet, const QString& Filter);

// "(Month(BirthDay) = m) and (Day(BirthDay) = d)", without leading zeros.
QString BirthDayFilter(const QDate& Day);
// "(RegisterDate >= 'first day') and (RegisterDate <= 'last day')" of Day's month.
QString RegisteredInMonthFilter(const QDate& Day);
// "(Field = 'id')", the id quoted.
QString MemberIdFilter(const QString& Field, const QString& MemberId);
