/*
 * Copies rows between two open data sets by matching field names, pairing the fields once before
 * the walk.
 */
#include "erp/reports/ReportRows.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

namespace report_rows {

void CopySameNamed(TClientDataSet* From, TClientDataSet* To) {
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *To->Fields())
        if (const TField* from = From->FindField(f->FieldName())) copied.emplace_back(f, from);
    {
        TQuietScope quiet(To);
        for (From->First(); !From->Eof(); From->Next()) {
            To->Append();
            // A null is skipped, so the new row's field stays as Append left it.
            for (const auto& [to, from] : copied)
                if (!from->IsNull()) to->setValue(from->Value());
            To->Post();
        }
    }
    From->First();
    To->First();
}

} // namespace report_rows
