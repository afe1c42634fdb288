/*
 * Helpers shared by the designer dialogs, in two groups. The first looks up modules and their
 * columns: it opens a module's records with a condition that matches nothing, so the structure
 * arrives without rows, and lends that data set to the filter dialog. The second handles pair
 * grids, where FillPairGrid creates the cells that the other grid functions read, and PairsText
 * and ApplyPairs convert between the grid and its text form. FillPairGrid therefore has to run
 * before pairs are applied or a menu is shown.
 */
#include "crm/designer/DesignerCommon.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "crm/data/DmRecords.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormSetFilter.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace designer {

QStringList ModuleNames(TDmGlobal& Global) {
    QStringList names;
    TClientDataSet rows;
    // Walks a clone, so the shared module list keeps its current row.
    rows.CloneCursor(Global.DmModules()->CdsModules(), false);
    for (rows.First(); !rows.Eof(); rows.Next())
        names << rows.FieldByName(u"ModuleName"_s)->AsString();
    return names;
}

bool ModuleExists(TDmGlobal& Global, const QString& ModuleName) {
    return ModuleNames(Global).contains(ModuleName, Qt::CaseInsensitive);
}

QList<TRecordColumn> RecordColumns(QObject* Owner, const QString& ModuleName) {
    const THourGlass wait;
    TDmRecords records(Owner);
    records.Open(ModuleName);
    // No record satisfies 1=0, so only the columns come back.
    records.GetData(u"1=0"_s);
    QList<TRecordColumn> columns;
    for (TField* f : *records.CdsRecords()->Fields())
        if (f->Visible()) columns.append({f->FieldName(), f->DisplayLabel(), f->DataType()});
    return columns;
}

// A fixed list: types outside it, such as ftAutoInc, do not count as numbers here.
bool IsNumberType(TFieldType Type) {
    return Type == ftInteger || Type == ftSmallint || Type == ftLargeint || Type == ftWord ||
           Type == ftFloat || Type == ftCurrency || Type == ftBCD || Type == ftFMTBcd;
}

// Pure times count as dates too.
bool IsDateType(TFieldType Type) {
    return Type == ftDate || Type == ftTime || Type == ftDateTime || Type == ftTimeStamp;
}

QString ReadableFilter(QObject* Owner, const QString& ModuleName, const QString& Filter) {
    if (Filter.trimmed().isEmpty()) return QString();
    TDmRecords records(Owner);
    records.Open(ModuleName);
    records.GetData(u"1=0"_s);
    // The dialog is never shown; it only translates the filter into words using the column labels.
    TFormSetFilter dialog;
    dialog.SetDataset(records.CdsRecords());
    dialog.SetFilter(Filter);
    return dialog.CNFilter();
}

bool EditFilter(QWidget* Parent, const QString& ModuleName, QString& Filter, QString& Readable) {
    TDmRecords records(Parent);
    records.Open(ModuleName);
    records.GetData(u"1=0"_s);
    // Declared after records, so it is destroyed first and never holds a data set that is already
    // gone.
    TFormSetFilter dialog(Parent);
    dialog.SetDataset(records.CdsRecords());
    dialog.SetFilter(Filter);
    // On cancel, Filter and Readable keep what the caller passed in.
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    Filter = dialog.Filter();
    Readable = dialog.CNFilter();
    return true;
}

QTableWidget* MakePairGrid(QWidget* Parent, const QString& Name, const QString& Title0,
                           const QString& Title1) {
    auto* grid = new QTableWidget(0, 2, Parent);
    grid->setObjectName(Name);
    grid->setHorizontalHeaderLabels({Title0, Title1});
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Pairs are chosen by a click on a row: rows stay in view however short the form.
    KeepRows(grid, 3);
    return grid;
}

void FillPairGrid(QTableWidget* Grid, const QStringList& Labels) {
    // Going down to 0 rows deletes the old items, which the grid owns, so no earlier mapping
    // survives.
    Grid->setRowCount(0);
    Grid->setRowCount(int(Labels.size()));
    for (int r = 0; r < Labels.size(); ++r) {
        Grid->setItem(r, 0, new QTableWidgetItem(Labels[r]));
        Grid->setItem(r, 1, new QTableWidgetItem(QString()));
    }
}

QString PairValue(QTableWidget* Grid, int Row) {
    const QTableWidgetItem* item = Grid->item(Row, 1);
    // A cell without an item reads as empty, the same as an unmapped row.
    return item ? item->text() : QString();
}

void SetPairValue(QTableWidget* Grid, int Row, const QString& Value) {
    // Rows out of range are ignored. ApplyPairs relies on this when PairRow returns -1 for an
    // unknown label.
    if (Row < 0 || Row >= Grid->rowCount()) return;
    Grid->setItem(Row, 1, new QTableWidgetItem(Value));
}

// With Name mapped to Title, Phone unmapped and City mapped to Town, the text is "Name = Title |
// City = Town".
QString PairsText(QTableWidget* Grid) {
    QStringList pairs;
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (!PairValue(Grid, r).isEmpty()) pairs << Grid->item(r, 0)->text() + u" = "_s + PairValue(Grid, r);
    return pairs.join(u" | "_s);
}

// Every row needs an item in column 0, as FillPairGrid provides.
int PairRow(QTableWidget* Grid, const QString& Label) {
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (Grid->item(r, 0)->text().compare(Label, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

// Rows that Pairs does not mention keep their value, as do rows whose pair has an empty right
// side.
void ApplyPairs(QTableWidget* Grid, const QString& Pairs) {
    for (const QString& pair : Pairs.split(u'|', Qt::SkipEmptyParts)) {
        // Splits at the first "=", so "a = b=c" maps a to "b=c"; a piece without "=" is skipped.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0) continue;
        const QString left = pair.left(eq).trimmed(), right = pair.mid(eq + 1).trimmed();
        if (!right.isEmpty()) SetPairValue(Grid, PairRow(Grid, left), right);
    }
}

void PopupPairMenu(QWidget* Parent, QTableWidget* Grid, int Row, const QString& ClearCaption,
                   const QString& MapCaption, const QStringList& Choices) {
    if (Row < 0 || Row >= Grid->rowCount()) return;
    QMenu menu(Parent);
    QAction* clear = menu.addAction(ClearCaption);
    clear->setEnabled(!PairValue(Grid, Row).isEmpty());
    // Row is captured by number, which holds because the menu closes before this function returns.
    QObject::connect(clear, &QAction::triggered, Grid, [Grid, Row] { SetPairValue(Grid, Row, QString()); });
    QMenu* map = menu.addMenu(MapCaption);
    for (const QString& choice : Choices)
        QObject::connect(map->addAction(choice), &QAction::triggered, Grid,
                         [Grid, Row, choice] { SetPairValue(Grid, Row, choice); });
    // Needs an item in column 1; FillPairGrid puts an empty one there even for unmapped rows.
    const QRect cell = Grid->visualItemRect(Grid->item(Row, 1));
    menu.exec(Grid->viewport()->mapToGlobal(cell.bottomRight()));
}

} // namespace designer
