/*
 * Binds the name, starting amount and note of a member class to DsMemberClass, while TFormEditBase
 * does the loading and saving and is told to close once saved.
 */
#include "erp/masterdata/FormMemberClassEdit.h"

#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormMemberClassEdit::TFormMemberClassEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"会员级别"_s, u"DsMemberClass"_s) {
    setObjectName(u"FormMemberClassEdit"_s);
    SetCloseAfterSave(true);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    m_dbEditMemberClassName = MakeDB<TDBEdit>(u"DBEditMemberClassName"_s, u"MemberClassName"_s);
    AddField(grid, u"级别名称"_s, m_dbEditMemberClassName, u"例如：普通会员、VIP会员。"_s, true);
    // Only the start of a band is entered and there is no field for its end. In the hint's example
    // one class starts at 0 and the next at 8000.
    AddField(grid, u"起始消费金额"_s, MakeDB<TDBEdit>(u"DBEditFromSalesTotal"_s, u"FromSalesTotal"_s),
             u"例如：普通会员的起始消费金额为0，VIP会员的起始消费金额为8000。"_s, true);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    resize(480, 360);
}

void TFormMemberClassEdit::FocusFirst() {
    m_dbEditMemberClassName->setFocus();
}
