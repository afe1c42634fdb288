/*
 * Sums the payment rows of a TDmPay by the page's group fields, one result row per group. Open
 * gives the tree and the grid the same group fields; InnerBuildResult lets TSumDataSet lay out the
 * result, takes captions and formats over from the source rows, then works out the groups' totals
 * and blanks their zeros. Both the module and the group fields must be set before Open, since both
 * methods read them.
 */
#include "erp/reports/FramePaySum.h"

#include "erp/reports/DmPay.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/SumDBGrid.h"
#include "toolkit/SumDataSet.h"

using namespace Qt::StringLiterals;

namespace {

bool IsMoney(const TField* f) {
    return f->DataType() == ftCurrency || f->DataType() == ftBCD || f->DataType() == ftFMTBcd ||
           f->DataType() == ftFloat;
}

} // namespace

TFramePaySum::TFramePaySum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = QString(),
                               .ModuleName = u"营业收款报表"_s,
                               .Commands = rcSort | rcExport,
                               .AllData = false,
                               .KeepFieldsOrder = false}) {}

void TFramePaySum::Open() {
    Build(m_dmPay);
    Tree()->setGroupFields(m_groupFields);
    Grid()->setSortFields(m_groupFields);
    RefreshView();
}

void TFramePaySum::InnerBuildResult() {
    TClientDataSet* rows = m_dmPay->CdsRetailPay();
    TClientDataSet* result = CdsResult();
    if (result->Active()) result->Close();
    // An index left from an earlier build could name fields that the new grouping does not bring.
    result->setIndexFieldNames(QString());
    QString names = m_groupFields;
    // ftFloat fields stay out of the sums although IsMoney accepts them. Grouped by NodeName with
    // one currency field Cash, names becomes "NodeName;sum(Cash)".
    for (const TField* f : *rows->Fields())
        if (f->DataType() != ftFloat && IsMoney(f)) names += u";sum("_s + f->FieldName() + u')';
    TSumDataSet sum;
    sum.setSourceDataSet(rows);
    sum.setDestDataset(result);
    sum.setFieldNames(names);
    sum.Execute();
    result->setLogChanges(false);
    for (TField* f : *result->Fields())
        if (const TField* from = rows->FindField(f->FieldName())) {
            f->setDisplayLabel(from->DisplayLabel());
            f->setDisplayFormat(from->DisplayFormat());
            f->setEditFormat(from->EditFormat());
        }
    TField* total = result->FieldByName(u"Total"_s);
    TQuietScope quiet(result);
    for (result->First(); !result->Eof(); result->Next()) {
        // Total itself is passed over, or it would be counted twice. With cash 30, card 70 and a
        // debt of 0, paid is 100 and goes into Total, and the debt cell is emptied afterwards.
        // When paid is 0, Total keeps its own sum.
        Currency paid;
        for (const TField* f : *result->Fields())
            if (f != total && IsMoney(f) && !f->IsNull()) paid += f->AsCurrency();
        result->Edit();
        if (paid.raw() != 0) total->setAsCurrency(paid);
        // Zero sums show as empty cells.
        for (TField* f : *result->Fields())
            if (IsMoney(f) && !f->IsNull() && f->AsCurrency().raw() == 0) f->Clear();
        result->Post();
    }
    result->First();
}
