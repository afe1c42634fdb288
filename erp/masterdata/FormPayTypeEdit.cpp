/*
 * Lays out one page of data-bound controls for a pay type; the base class is given the caption and
 * the data source name, and the controls are tied to the row by field name.
 */
#include "erp/masterdata/FormPayTypeEdit.h"

#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormPayTypeEdit::TFormPayTypeEdit(QWidget* Parent) : TFormEditBase(Parent, u"支付方式"_s, u"DsPayType"_s) {
    setObjectName(u"FormPayTypeEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    m_dbEditPayType = MakeDB<TDBEdit>(u"DBEditPayType"_s, u"PayType"_s);
    AddField(grid, u"支付方式"_s, m_dbEditPayType, QString(), true);
    AddBand(grid, u" 控制信息"_s);
    auto* state = MakeDB<TDBComboBox>(u"DBComboBoxState"_s, u"State"_s);
    // These texts are the stored State values themselves, so changing the wording here changes the
    // data.
    state->setItems({u"启用"_s, u"禁用"_s});
    AddField(grid, u"启用状态"_s, state);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    resize(480, 380);
}

void TFormPayTypeEdit::FocusFirst() {
    // Typing starts in the name, the one field here added with the last AddField argument true.
    m_dbEditPayType->setFocus();
}
