#pragma once

// The member dialog "会员": creates, edits and deletes one member through its own TDmMember. A
// shop user's members stay in his shop (no F7); F6 picks the handler, F8 shows the member's file
// card. The member list and the member picker open it:
//
//   TFormMemberEdit dialog(this);
//   dialog.Open(memberId);            // TDmMember::ZeroMemberId: an empty set for a new member
//   ExecModal(dialog);
//   if (dialog.DataChanged()) ...     // dialog.MemberId() is the member saved

#include "toolkit/FormEditBase.h"

class QToolButton;
class TDBEdit;
class TDmMember;

class TFormMemberEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormMemberEdit(QWidget* Parent);

    // Loads the member (the zero id: none) into the dialog's own module.
    void Open(const QString& MemberId);
    // Appends a new member with that mobile (the picker's unknown number).
    void AppendWithMobile(const QString& Mobile);
    TDmMember* DmMember() const { return m_dmMember; }
    QString MemberId() const;

    void ToolButtonHandlerClick(); // F6 经手人
    void ToolButtonNodeClick();    // F7 门店
    void ToolButtonMemberClick();  // F8 会员信息

    void InnerSetButtonState() override;

protected:
    void FocusFirst() override;

private:
    TDmMember* m_dmMember;
    TDBEdit* m_dbEditMobile;
    TDBEdit* m_dbEditNodeName;
    QToolButton* m_buttonHandler = nullptr;
    QToolButton* m_buttonNode = nullptr;
    QToolButton* m_buttonMember = nullptr;
};
