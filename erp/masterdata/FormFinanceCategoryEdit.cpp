/*
 * Binds a name box and a note box to the fields of DsFinanceCategory and leaves loading and saving
 * to TFormEditBase.
 */
#include "erp/masterdata/FormFinanceCategoryEdit.h"

#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormFinanceCategoryEdit::TFormFinanceCategoryEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"科目"_s, u"DsFinanceCategory"_s) {
    setObjectName(u"FormFinanceCategoryEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    m_dbEditCategory = MakeDB<TDBEdit>(u"DBEditCategory"_s, u"Category"_s);
    // The empty text fills the place of the hint, so that the flag after it can be passed.
    AddField(grid, u"科目"_s, m_dbEditCategory, QString(), true);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s),
             u"例如：差旅费、交通费、招待费、等。"_s);
    resize(480, 320);
}

void TFormFinanceCategoryEdit::FocusFirst() {
    m_dbEditCategory->setFocus();
}
