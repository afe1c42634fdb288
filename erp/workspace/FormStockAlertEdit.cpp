/*
 * Shows the stock-alert lines of one product in a grid where LowQuantity is the one column open
 * for typing. LoadKey fills the data module's dataset for the product and hands that module back
 * to the keyed-edit base, and DeleteRows empties the same dataset.
 */
#include "erp/workspace/FormStockAlertEdit.h"

#include "erp/masterdata/DmStockAlert.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormStockAlertEdit::TFormStockAlertEdit(QWidget* Parent)
    : TFormKeyedEdit(Parent, u"安全库存"_s, u"DsStockAlert"_s), m_dm(new TDmStockAlert(this)) {
    setObjectName(u"FormStockAlertEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    auto* name = MakeDB<TDBEdit>(u"DBEdit6"_s, u"ShopProductName"_s);
    name->setReadOnly(true);
    name->setFocusPolicy(Qt::NoFocus);
    AddField(grid, u"商品全称"_s, name);
    m_grid = Make<TSumDBGrid>(u"SumDBGrid1"_s);
    m_grid->setDataSource(DataSource());
    for (const QString& f : {u"NodeName"_s, u"DepotName"_s, u"LowQuantity"_s}) {
        TColumn* c = m_grid->AddColumn(f);
        if (f == u"LowQuantity")
            c->setTitleBold(true);
        else
            c->setReadOnly(true);
    }
    AddRow(grid, m_grid, 0, 2, {}, true);
    resize(560, 480);
}

TDataModule* TFormStockAlertEdit::LoadKey(const QString& Id) {
    m_dm->OpenProduct(Id);
    m_grid->AutoColWidth();
    return m_dm;
}

void TFormStockAlertEdit::FocusFirst() {
    m_grid->setFocus();
}

void TFormStockAlertEdit::DeleteRows() {
    TClientDataSet* cds = m_dm->CdsStockAlert();
    // Delete leaves the cursor on a neighbouring line, so the loop tests for emptiness and needs
    // no Next; on an empty dataset it does nothing.
    while (!cds->IsEmpty())
        cds->Delete();
}
