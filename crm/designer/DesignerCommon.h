#pragma once

// What the module designers share: the company's module names, the record columns of a module
// (without fetching records), the readable form of a filter, and the two-column grids of pairs
// ("column = column" texts joined by " | ") that the formula, refer, relation and report
// dialogs build.

#include "platform/data/DataTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QTableWidget;
class QWidget;
class TDmGlobal;

namespace designer {

// Every module name of the company in list order.
QStringList ModuleNames(TDmGlobal& Global);
// Whether a module of that name exists (without regard to case).
bool ModuleExists(TDmGlobal& Global, const QString& ModuleName);

struct TRecordColumn {
    QString FieldName;
    QString Label;
    TFieldType Type = ftUnknown;
};
// The visible record columns of a module in field order (the server's record structure).
QList<TRecordColumn> RecordColumns(QObject* Owner, const QString& ModuleName);
bool IsNumberType(TFieldType Type);
bool IsDateType(TFieldType Type);

// The filter in words over a module's record columns; empty for an empty filter.
QString ReadableFilter(QObject* Owner, const QString& ModuleName, const QString& Filter);
// Shows the condition dialog over a module's record columns with Filter; true on OK, Filter and
// Readable then set.
bool EditFilter(QWidget* Parent, const QString& ModuleName, QString& Filter, QString& Readable);

// A two-column grid: labels in column 0, the mapped label (or nothing) in column 1.
QTableWidget* MakePairGrid(QWidget* Parent, const QString& Name, const QString& Title0,
                           const QString& Title1);
void FillPairGrid(QTableWidget* Grid, const QStringList& Labels);
QString PairValue(QTableWidget* Grid, int Row);
void SetPairValue(QTableWidget* Grid, int Row, const QString& Value);
// "left = right" of every row with column 1 set, joined with " | ".
QString PairsText(QTableWidget* Grid);
// Puts each pair's right side into the row whose label is its left side (without regard to
// case); pairs of labels the grid lacks are dropped.
void ApplyPairs(QTableWidget* Grid, const QString& Pairs);
// The first row labelled Label; -1 when none.
int PairRow(QTableWidget* Grid, const QString& Label);
// The popup of a pair grid: clearing item, then one entry per choice.
void PopupPairMenu(QWidget* Parent, QTableWidget* Grid, int Row, const QString& ClearCaption,
                   const QString& MapCaption, const QStringList& Choices);

} // namespace designer
