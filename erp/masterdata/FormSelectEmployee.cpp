/*
 * Fills a result table of its own from the shared employee cache and leaves the grid, the tree and
 * the search box to the base picker. The constructor declares the table and hands it to the base;
 * Choose sets the options, loads the rows through Open and only then runs the dialog. Open can be
 * called again on the same dialog, since it empties the table before refilling it.
 */
#include "erp/masterdata/FormSelectEmployee.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/QueryText.h"
#include "toolkit/SumDBGrid.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

TFormSelectEmployee::TFormSelectEmployee(QWidget* Parent)
    : TFormSelectBase(Parent, {.SelectName = u"ButtonSelect",
                               .CloseName = u"BitBtnClose",
                               .QueryPanelName = u"PanelQuery",
                               .GroupButton = false,
                               .Refresh = false,
                               .SelectAllSkipsDisabled = true}) {
    setObjectName(u"FormSelectEmployee"_s);
    SetCaption(u"选择员工"_s);
    // Open fills these columns by matching field names against the employee cache. A column whose
    // name has no twin there stays empty without any error.
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"NodeId", u"", ftGuid, 38, fsHidden},
                                     {u"EmployeeName", u"姓名", ftWideString, 30},
                                     {u"Department", u"部门", ftWideString, 30},
                                     {u"Mobile", u"手机", ftWideString, 30},
                                     {u"QQ", u"QQ", ftWideString, 30},
                                     {u"IsSa", u"", ftBoolean, 0, fsHidden},
                                     {u"IsAssistant", u"", ftBoolean, 0, fsHidden},
                                     {u"Disabled", u"", ftBoolean, 0, fsHidden},
                                     {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                                 });
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"NodeName"_s, u"Department"_s, u"EmployeeName"_s})
        Grid()->AddColumn(f);
    Grid()->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        if (m_cdsResult->Active() && m_cdsResult->FieldByName(u"Disabled"_s)->AsBoolean())
            grid->Canvas().FontColor = Qt::red;
    };
}

bool TFormSelectEmployee::Choose(QWidget* Parent, TSelectEvent OnSelect,
                                 const TSelectEmployeeOptions& Options) {
    TFormSelectEmployee dialog(Parent);
    dialog.SetOnlyOnce(Options.OnlyOnce);
    dialog.OnSelect = std::move(OnSelect);
    // Loading comes before the modal loop, so an exception from Open leaves Choose before the
    // dialog is ever run.
    dialog.Open(Options.Filter, Options.FocusedNodeId);
    return ExecModal(dialog) == QDialog::Accepted;
}

// The name goes through QuoteLiteral so that a quote mark inside it cannot end the literal early.
// The outer parentheses let the result be joined to other conditions.
QString TFormSelectEmployee::NotNamed(const QString& EmployeeName) {
    return u"(EmployeeName <> "_s + query_text::QuoteLiteral(EmployeeName) + u")"_s;
}

void TFormSelectEmployee::Open(const QString& Filter, const QString& FocusedNodeId) {
    TDmGlobal& global = SignedIn();
    TClientDataSet* ds = m_cdsResult;
    {
        // Covers the emptying and refilling only; the scope ends with this block, before ShowRows
        // runs.
        const TQuietScope quiet(ds);
        if (ds->Active())
            ds->EmptyDataSet();
        else
            ds->CreateDataSet();
        // Without this each appended row would be kept in the change log as a pending insert.
        ds->setLogChanges(false);
        TClientDataSet employees;
        // The clone shares the cache's rows but has its own position and filter, so neither the
        // condition nor the loop below moves or narrows the cache for its other users.
        employees.CloneCursor(global.DmEmployee()->CdsEmployee(), true);
        const QString condition = Filter.trimmed();
        if (!condition.isEmpty()) {
            employees.setFilter(condition);
            employees.setFiltered(true);
        }
        // Fields are paired once, before the loop. The pointers follow the clone's cursor, so the
        // same pairs read whichever row is current.
        std::vector<std::pair<TField*, const TField*>> copy;
        for (TField* f : *ds->Fields())
            if (const TField* from = employees.FindField(f->FieldName())) copy.emplace_back(f, from);
        const TField* disabled = employees.FieldByName(u"Disabled"_s);
        for (employees.First(); !employees.Eof(); employees.Next()) {
            // Tested here and not in the filter, so a caller's condition need not mention it.
            if (disabled->AsBoolean()) continue;
            ds->Append();
            for (const auto& [to, from] : copy)
                to->setValue(from->Value());
            ds->Post();
        }
    }
    ShowRows(u"NodeName;Department"_s, u"NodeName;Department;EmployeeName"_s);
    // The tree is grouped by shop name, not id, so the id is turned into a name first. The path
    // has one element and so stops at the shop, above its departments.
    if (!FocusedNodeId.isEmpty()) {
        const QString node = global.DmNode()->GetAddressBookName(FocusedNodeId);
        Tree()->FindPosition({node});
    }
}

// QString::arg replaces each occurrence of %1, so one literal serves all four fields. It must
// arrive already quoted, as the text here adds no quotes.
QString TFormSelectEmployee::SearchCondition(const QString& Literal) const {
    return u"(NodeName Like %1) or (EmployeeName Like %1) or (Department Like %1) or (Mobile Like %1)"_s.arg(
        Literal);
}

bool TFormSelectEmployee::RowDisabled() const {
    return m_cdsResult->FieldByName(u"Disabled"_s)->AsBoolean();
}
