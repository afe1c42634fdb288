/*
 * Sets up the dialog for member payments and refunds on the member bill base and adds the choice
 * of a pay type for each line. The grid's edit button opens the picker, the picked type is written
 * into the current line, and the base then carries on with the entry.
 */
#include "erp/finance/FormFundsAdjustEdit.h"

#include "erp/finance/DmFundsAdjust.h"
#include "erp/workspace/FormSelectPayType.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DataModule.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormFundsAdjustEdit::TFormFundsAdjustEdit(QWidget* Parent)
    : TFormMemberBillEditBase(Parent, {.HeadSource = u"DsFundsAdjust"_s,
                                       .LineSource = u"DsFundsAdjustDtl"_s,
                                       .Buttons = {.Save = TBillNodeRule::Own,
                                                   .Approve = TBillNodeRule::Own,
                                                   .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                                   .Note = TBillNodeRule::OwnOrHeadOffice,
                                                   .Delete = TBillNodeRule::Own}}) {
    setObjectName(u"FormFundsAdjustEdit"_s);
    m_dmFundsAdjust = new TDmFundsAdjust(this);
    BindMemberModule(m_dmFundsAdjust, {u"Mobile"_s, u"MemberName"_s, u"PayType"_s, u"Funds"_s, u"Remark"_s},
                     {u"Mobile"_s, u"MemberName"_s, u"PayType"_s}, u"Funds"_s);
    // Set once the grid has been bound. The handler is shared by the whole grid, so
    // SumDBGrid1EditButtonClick has to find out for itself which column was clicked.
    LineGrid()->OnEditButtonClick = [this](TSumDBGrid*) { SumDBGrid1EditButtonClick(); };
}

void TFormFundsAdjustEdit::ShapeDialog() {
    // The base shapes the grid first; the button is then put on a column that is already there.
    TFormMemberBillEditBase::ShapeDialog();
    if (TColumn* c = LineGrid()->FindColumnByName(u"PayType"_s))
        c->setButtonStyle(TColumn::TButtonStyle::Ellipsis);
}

void TFormFundsAdjustEdit::SumDBGrid1EditButtonClick() {
    TColumn* column = LineGrid()->FindColumnByName(u"PayType"_s);
    // Nothing happens unless the pay type column is the selected one and there is a line to write
    // to; on an empty dataset there would be no current row to change.
    if (!column || LineGrid()->SelectedIndex() != column->Index() || CdsLines()->IsEmpty()) return;
    TFormSelectPayType picker(this);
    picker.SetOnlyOnce(true);
    // The line's present type is left out of the list, as picking it would change nothing.
    picker.HideItem(CdsLines()->FieldByName(u"PayType"_s)->AsString());
    // A member's savings are never paid in or out through the savings themselves.
    picker.HideItem(u"会员储蓄金"_s);
    picker.OnSelect = [this](TClientDataSet* Row) { PayTypeSelected(Row); };
    ExecModal(picker);
    // Called after the picker closes, with or without a choice, so the entry goes on in both
    // cases.
    PostTabAndProcess();
}

void TFormFundsAdjustEdit::PayTypeSelected(TClientDataSet* Row) {
    TClientDataSet* lines = CdsLines();
    const QString type = Row->FieldByName(u"PayType"_s)->AsString();
    // Returning on the same type keeps an unchanged line from being put into edit mode.
    if (type == lines->FieldByName(u"PayType"_s)->AsString()) return;
    // A line that is already being edited or inserted is written to as it is, so values typed but
    // not yet posted stay in the same edit.
    if (!IsEditing(lines)) lines->Edit();
    lines->FieldByName(u"PayType"_s)->setAsString(type);
}
