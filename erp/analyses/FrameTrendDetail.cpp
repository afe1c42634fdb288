/*
 * Shows a trend module's rows unpivoted in a report grid, one column per declared field. The
 * constructor declares the columns; Open takes the module, labels the item column and runs Build,
 * and InnerBuildResult copies the rows and masks the hidden figures. SetDisplayLabel has to come
 * before Open, which reads the label to title the item column.
 */
#include "erp/analyses/FrameTrendDetail.h"

#include "erp/analyses/DmTrend.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/Column.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameTrendDetail::TFrameTrendDetail(QWidget* Owner, const QString& Caption,
                                     const std::vector<TFieldSpec>& Fields)
    : TFrameReportPage(Owner, {.ModuleName = Caption,
                               .GroupFields = u"M"_s,
                               .SortFields = u"ItemName;M"_s,
                               .Commands = rcExport,
                               .KeepFieldsOrder = false}) {
    DeclareFields(CdsResult(), Fields);
}

// The module is stored before Build because InnerBuildResult reads its rows through m_dmTrend.
void TFrameTrendDetail::Open(TDmTrend* Module) {
    m_dmTrend = Module;
    CdsResult()->FieldByName(u"ItemName"_s)->setDisplayLabel(m_displayLabel);
    Build(Module);
    Grid()->setSumFields(QString());
    FastFilter()->SetDefaultField(QString());
}

void TFrameTrendDetail::InnerBuildResult() {
    CopyResultRows(m_dmTrend->Rows());
    // The figures the user may not see are "*" here as in the module.
    for (TField* f : *CdsResult()->Fields())
        if (m_dmTrend->Hidden(f->FieldName())) {
            f->setDisplayFormat(u"*"_s);
            f->setEditFormat(u"*"_s);
        }
}

void TFrameTrendDetail::StyleCell(TGridCanvas& Canvas, const TColumn* Column) const {
    // The result of the row, its last column, stands out.
    const TFields* fields = CdsResult()->Fields();
    // The bold column is found by position, so the order of the declared fields decides which one
    // stands out; a grid column without a field is passed over.
    if (Column->Field() && Column->Field() == fields->Fields(fields->Count() - 1)) Canvas.Font.setBold(true);
}
