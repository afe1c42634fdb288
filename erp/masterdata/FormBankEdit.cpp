/*
 * Lays out the bank-account dialog on top of TFormNodeEditBase, which gets the title and the data
 * set's name from the constructor. MakeDB ties a control to a field by name, so no code here
 * copies values in or out.
 */
#include "erp/masterdata/FormBankEdit.h"

#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormBankEdit::TFormBankEdit(QWidget* Parent) : TFormNodeEditBase(Parent, u"银行账户"_s, u"DsBank"_s) {
    setObjectName(u"FormBankEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    m_dbEditBankName = MakeDB<TDBEdit>(u"DBEditBankName"_s, u"BankName"_s);
    AddField(grid, u"银行账户"_s, m_dbEditBankName,
             u"例如：现金、工行、农行（尾号730），农行（尾号611），等。"_s, true);
    // The shop row comes from the base class and stands below the name here, which is why
    // FocusFirst goes to the name.
    AddNodeField(grid);
    AddBand(grid, u" 控制信息"_s);
    auto* state = MakeDB<TDBComboBox>(u"DBComboBoxState"_s, u"State"_s);
    state->setItems({u"启用"_s, u"禁用"_s});
    AddField(grid, u"启用状态"_s, state,
             u"对于不再使用的银行账户，设置为禁用，可以确保新的财务单据中选择不到本银行账户。"_s);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    resize(520, 480);
}

void TFormBankEdit::FocusFirst() {
    m_dbEditBankName->setFocus();
}
