/*
 * Decides which columns may be analysed, maps a shown label back to its field name, and builds,
 * lays out and exports the result grid. The functions keep no state of their own; the grid's data
 * set is read afresh on each export.
 */
#include "toolkit/AnalysisFields.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/FormLayout.h"
#include "toolkit/SumDBGrid.h"

#include <QFrame>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace analysis_fields {

bool IsEligible(const TField* Field) {
    if (!Field->Visible()) return false;
    const TFieldType t = Field->DataType();
    // The mask counts only for numeric and date columns: "*" shuts one out, "###,##0.00" does not,
    // and a text column passes with either.
    if (IsNumericType(t) || IsDateType(t)) return !Field->DisplayFormat().startsWith(u'*');
    return true;
}

QString FieldNameOfLabel(const TClientDataSet* DataSet, const QString& Label) {
    if (!DataSet) return QString();
    // Labels may repeat; the first match in field order wins.
    for (TField* f : *DataSet->Fields())
        if (f->DisplayLabel().compare(Label, Qt::CaseInsensitive) == 0) return f->FieldName();
    return QString();
}

void FillParent(QWidget* Frame) {
    QWidget* parent = Frame->parentWidget();
    if (!parent) return;
    QLayout* layout = parent->layout();
    // Only a layout made here loses its margins; an existing one keeps its own.
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(Frame);
}

TSumDBGrid* MakeResultGrid(QWidget* Parent, TDataSource* Source, QFrame*& PanelSum) {
    auto* grid = MakeNamed<TSumDBGrid>(Parent, u"SumDBGrid1"_s);
    grid->setReadOnly(true);
    grid->AutoSort = true;
    grid->setDataSource(Source);
    PanelSum = MakeNamed<QFrame>(Parent, u"PanelSum"_s);
    PanelSum->setFixedHeight(22);
    grid->setDisplayPanel(PanelSum);
    return grid;
}

void ExportResult(TDmGlobal* Global, bool CanExport, TSumDBGrid* Grid, const QString& ShortFileName) {
    const TClientDataSet* result = Grid->DataSet();
    // Emptiness is tested before the right, so an empty grid reports missing data even to a user
    // who may not export.
    if (!result || result->IsEmpty()) throw EKvoError(u"没有数据可以导出"_s);
    if (!CanExport) throw EKvoError(u"没有导出数据的权限"_s);
    TDmGlobal* global = Global ? Global : ::DmGlobal;
    if (!global) throw EKvoError(u"尚未登录"_s);
    global->ExportData(Grid, ShortFileName);
}

} // namespace analysis_fields
