/*
 * Copies one shop's depots from the signed-in session's depot data into a result set of its own
 * and offers them for picking. Open fills that set, marks the faulty-goods depots and sorts them
 * last; HideItem then takes single depots away, so it needs rows that Open has already copied.
 * Choose runs the whole sequence for a caller and reports whether the dialog was accepted.
 */
#include "erp/workspace/FormSelectDepot.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

namespace {

// Ignores letter case, so "{AB12}" and "{ab12}" are the same id. Braces are not stripped: "AB12"
// would not match either of them.
bool SameId(const TField* Field, const QString& Id) {
    return Field->AsString().compare(Id, Qt::CaseInsensitive) == 0;
}

} // namespace

TFormSelectDepot::TFormSelectDepot(QWidget* Parent)
    : TFormSelectBase(Parent, {.SelectCaption = u"确定 Enter",
                               .CloseCaption = u"取消 Esc",
                               .Refresh = false,
                               .GroupTree = false,
                               .Search = false,
                               .SelectAll = false,
                               .EmptyPickCloses = true}) {
    setObjectName(u"FormSelectDepot"_s);
    SetCaption(u"选择仓库"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"DepotId", u"", ftGuid, 38, fsHidden},
                                     {u"NodeId", u"", ftGuid, 38, fsHidden},
                                     {u"NodeName", u"门店", ftWideString, 60},
                                     {u"DepotName", u"仓库", ftWideString, 30},
                                     {u"Note", u"备注", ftWideString, 300},
                                     {u"State", u"启用状态", ftWideString, 10, fsHidden},
                                     // 1 for a depot of faulty goods: listed after the others.
                                     {u"FaultyGoods", u"", ftInteger, 0, fsHidden},
                                     {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                     {u"ModifyTime", u"", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                                 });
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"DepotName"_s, u"Note"_s})
        Grid()->AddColumn(f);
    m_discribe = AddTopNote(u"LabelDiscribe"_s);
    SetOnlyOnce(true);
}

// The pick reaches the caller through OnSelect; the return value tells only whether the dialog
// ended as Accepted.
bool TFormSelectDepot::Choose(QWidget* Parent, const QString& NodeId, TSelectEvent OnSelect,
                              const TSelectDepotOptions& Options) {
    TFormSelectDepot dialog(Parent);
    dialog.OnSelect = std::move(OnSelect);
    dialog.Open(NodeId);
    // Has to come after Open, which is what puts the rows there to hide.
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    dialog.SetDiscribe(Options.Discribe);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormSelectDepot::Open(const QString& NodeId) {
    CopyRows(SignedIn().DmDepot()->CdsDepot(), [&NodeId](TClientDataSet* Row) {
        return SameId(Row->FieldByName(u"NodeId"_s), NodeId) &&
               Row->FieldByName(u"State"_s)->AsString() != u"禁用";
    });
    // The shop's ordinary depots come first, so the row a picker opens on (and Enter takes) is
    // never one of faulty goods, which stay there to be chosen.
    {
        // The block ends the quiet scope before ShowRows is called below.
        const TQuietScope quiet(m_cdsResult);
        TField* faulty = m_cdsResult->FieldByName(u"FaultyGoods"_s);
        const TField* name = m_cdsResult->FieldByName(u"DepotName"_s);
        for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next()) {
            m_cdsResult->Edit();
            // The flag is worked out here from the depot's name, so a change to the names
            // IsSystemDepot knows also changes the order of this list.
            faulty->setAsInteger(TDmDepot::IsSystemDepot(name->AsString()) ? 1 : 0);
            m_cdsResult->Post();
        }
    }
    // The flag sorts before the name: depots B and C with 0 and a faulty A with 1 are listed as B,
    // C, A. The empty first argument means no grouping.
    ShowRows(QString(), u"FaultyGoods;DepotName"_s);
}

void TFormSelectDepot::HideItem(const QString& DepotId) {
    HideRow(u"DepotId"_s, DepotId);
}

void TFormSelectDepot::SetDiscribe(const QString& Discribe) {
    // Text of nothing but spaces trims to empty and hides the label, so no blank strip stays above
    // the list.
    const QString text = Discribe.trimmed();
    m_discribe->setText(text);
    m_discribe->setVisible(!text.isEmpty());
}

QString TFormSelectDepot::SearchCondition(const QString& Literal) const {
    // Literal goes in exactly as it comes, so it must already be a complete quoted pattern.
    return u"(DepotName Like %1)"_s.arg(Literal);
}

// Reads the State copied into the current row, not the depot cache.
bool TFormSelectDepot::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectDepot::Help() {
    SignedIn().ShowHelpDoc(u"选择仓库"_s);
}
