/*
 * Lets the user choose one enabled bank account of a given shop. Choose is the whole sequence: it
 * builds the dialog, loads the accounts through Open, hides the one already in use and runs the
 * dialog modally. The choice reaches the caller through OnSelect, while the return value only says
 * whether the dialog was accepted.
 */
#include "erp/finance/FormSelectBank.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectBank::TFormSelectBank(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .GroupTree = false, .Search = false, .SelectAll = false}) {
    setObjectName(u"FormSelectBank"_s);
    SetCaption(u"选择银行账户"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"NodeId", u"", ftGuid, 38, fsHidden | fsKey},
                                  {u"NodeName", u"所属门店", ftWideString, 60, fsNotSent | fsRequired},
                                  {u"BankId", u"", ftGuid, 38, fsHidden},
                                  {u"BankName", u"银行账户", ftWideString, 30},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"State", u"启用状态", ftWideString, 10, fsHidden}});
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"BankName"_s, u"Note"_s, u"State"_s})
        Grid()->AddColumn(f);
}

bool TFormSelectBank::Choose(QWidget* Parent, const QString& NodeId, const QString& Hide,
                             TSelectEvent OnSelect) {
    TFormSelectBank dialog(Parent);
    dialog.SetOnlyOnce(true);
    dialog.OnSelect = std::move(OnSelect);
    dialog.Open(NodeId);
    // Hiding has to follow Open, since it works on loaded rows. An empty id means no account is
    // set yet, so there is nothing to hide.
    if (!Hide.isEmpty()) dialog.HideItem(Hide);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormSelectBank::Open(const QString& NodeId) {
    TDmGlobal& g = SignedIn();
    TClientDataSet list;
    // The server does the filtering, by enabled state and shop. The reply is unpacked into a
    // temporary data set, and its rows are copied to the declared one, which carries the captions
    // and flags the grid uses.
    list.setData(UnpackVariant(g.RIOErpWeb()->GetBank(g.LoginId(), u"(Bank.State = '启用') and (NodeId = "_s +
                                                                       QuotedFilterText(NodeId) + u')'))
                     .toByteArray());
    CopyRows(&list, [](TClientDataSet*) { return true; });
    ShowRows(QString(), u"BankName"_s);
    Grid()->setFocus();
}

void TFormSelectBank::HideItem(const QString& BankId) {
    HideRows([&BankId](TClientDataSet* Row) {
        // The id is compared without letter case, as the same GUID may be written either way.
        return Row->FieldByName(u"BankId"_s)->AsString().compare(BankId, Qt::CaseInsensitive) == 0;
    });
}

QString TFormSelectBank::SearchCondition(const QString& Literal) const {
    return u"(BankName Like %1)"_s.arg(Literal);
}

bool TFormSelectBank::RowDisabled() const {
    // Reads the row the cursor stands on, so the answer holds for that row alone.
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectBank::Help() {
    SignedIn().ShowHelpDoc(u"选择银行账户"_s);
}
