#include "toolkit/AnalysisFields.h"

#include "platform/data/ClientDataSet.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace analysis_fields {

bool IsEligible(const TField* Field) {
    if (!Field->Visible()) return false;
    const TFieldType t = Field->DataType();
    if (IsNumericType(t) || IsDateType(t)) return !Field->DisplayFormat().startsWith(u'*');
    return true;
}

QString FieldNameOfLabel(const TClientDataSet* DataSet, const QString& Label) {
    if (!DataSet) return QString();
    for (TField* f : *DataSet->Fields())
        if (f->DisplayLabel().compare(Label, Qt::CaseInsensitive) == 0) return f->FieldName();
    return QString();
}

void FillParent(QWidget* Frame) {
    QWidget* parent = Frame->parentWidget();
    if (!parent) return;
    QLayout* layout = parent->layout();
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(Frame);
}

} // namespace analysis_fields
