/*
 * Lays out the depot dialog on top of TFormNodeEditBase, binding controls to the fields of DsDepot
 * by name, so there is no load or save code here.
 */
#include "erp/masterdata/FormDepotEdit.h"

#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormDepotEdit::TFormDepotEdit(QWidget* Parent) : TFormNodeEditBase(Parent, u"仓库"_s, u"DsDepot"_s) {
    setObjectName(u"FormDepotEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    // The base class supplies the shop row. It is added before the name so that the layout follows
    // the order of entry that FocusFirst starts.
    AddNodeField(grid);
    AddField(
        grid, u"仓库名称"_s, MakeDB<TDBEdit>(u"DBEditDepotName"_s, u"DepotName"_s),
        u"请根据仓库的性质和用途命名，例如：良品仓、故障仓、销售仓、售后仓、促销仓、礼品仓、报废仓、柜台仓，等。"_s,
        true);
    AddBand(grid, u" 控制信息"_s);
    auto* state = MakeDB<TDBComboBox>(u"DBComboBoxState"_s, u"State"_s);
    state->setItems({u"启用"_s, u"禁用"_s});
    AddField(grid, u"启用状态"_s, state,
             u"对于不再使用的仓库，设置为禁用，可以确保新的业务单据中选择不到本仓库。"_s);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    resize(520, 480);
}

void TFormDepotEdit::FocusFirst() {
    // ButtonNode belongs to the base class, so this dialog keeps no pointer of its own.
    ButtonNode()->setFocus();
}
