/*
 * Sets up the bonus adjustment dialog by giving the member bill base its button rules, its data
 * module and its columns; picking members, checking and saving are left to the base and the
 * module.
 */
#include "erp/finance/FormBonuseAdjustEdit.h"

#include "erp/finance/DmBonuseAdjust.h"

using namespace Qt::StringLiterals;

TFormBonuseAdjustEdit::TFormBonuseAdjustEdit(QWidget* Parent)
    : TFormMemberBillEditBase(Parent, {.HeadSource = u"DsBonuseAdjust"_s,
                                       .LineSource = u"DsBonuseAdjustDtl"_s,
                                       .Buttons = {.Save = TBillNodeRule::HeadOffice,
                                                   .Approve = TBillNodeRule::HeadOffice,
                                                   .UnApprove = TBillNodeRule::HeadOffice,
                                                   .Note = TBillNodeRule::OwnOrHeadOffice,
                                                   .Delete = TBillNodeRule::HeadOffice,
                                                   .PrintWhileDirty = true},
                                       .BillDateRightOnNode = true,
                                       .EnterAsTab = true}) {
    setObjectName(u"FormBonuseAdjustEdit"_s);
    m_dmBonuseAdjust = new TDmBonuseAdjust(this);
    // The names must be those of the line dataset's fields. Bonuse is given twice, once as a
    // column and once as the amount, so a renamed field has to be changed in both places. The
    // module must exist before it is bound.
    BindMemberModule(m_dmBonuseAdjust, {u"Mobile"_s, u"MemberName"_s, u"Bonuse"_s, u"Remark"_s},
                     {u"Mobile"_s, u"MemberName"_s}, u"Bonuse"_s);
}
