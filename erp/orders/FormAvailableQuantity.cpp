/*
 * Fills two read-only lists for one product in one shop: the stock left in each depot, and what
 * open wholesale orders have yet to deliver. Open empties both lists, asks the server for each in
 * turn and copies the answers into local data sets that the grids show. Nothing is written back,
 * so the form can be opened again for another product.
 */
#include "erp/orders/FormAvailableQuantity.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Puts a read-only grid in a captioned box and adds it to the layout. Both boxes get the same
// stretch of 1, so they share the spare height equally. Qt parentage owns the widgets: the form
// owns the box, and the box owns the grid.
TSumDBGrid* groupGrid(TFormBase* Form, QVBoxLayout* Layout, const QString& Caption, const QString& Name,
                      TDataSource* Source) {
    auto* box = new QGroupBox(Caption, Form);
    auto* v = new QVBoxLayout(box);
    auto* grid = new TSumDBGrid(box);
    grid->setObjectName(Name);
    grid->setDataSource(Source);
    grid->setReadOnly(true);
    v->addWidget(grid);
    Layout->addWidget(box, 1);
    return grid;
}

} // namespace

TFormAvailableQuantity::TFormAvailableQuantity(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormAvailableQuantity"_s);
    setWindowTitle(u"可用库存"_s);
    resize(520, 460);
    m_cdsStock = DeclareDataSet(
        this, u"CdsStock"_s, {{u"DepotName", u"仓库", ftWideString, 30}, {u"Quantity", u"数量", ftInteger}});
    m_cdsIndent = DeclareDataSet(this, u"CdsIndent"_s,
                                 {{u"PartnerName", u"下游批发商", ftWideString, 60},
                                  {u"SerialNo", u"单据编号", ftWideString, 30},
                                  {u"Quantity", u"数量", ftInteger}});
    m_dsStock = new TDataSource(this);
    m_dsStock->setObjectName(u"DsStock"_s);
    m_dsStock->setDataSet(m_cdsStock);
    m_dsIndent = new TDataSource(this);
    m_dsIndent->setObjectName(u"DsIndent"_s);
    m_dsIndent->setDataSet(m_cdsIndent);
    auto* layout = new QVBoxLayout(this);
    m_title = Make<QLabel>(u"LabelTitle"_s);
    layout->addWidget(m_title);
    m_gridStock = groupGrid(this, layout, u" 实时库存 "_s, u"DBGridStock"_s, m_dsStock);
    m_gridIndent = groupGrid(this, layout, u" 批发订单（待执行） "_s, u"DBGridIndent"_s, m_dsIndent);
}

void TFormAvailableQuantity::Open(const QString& NodeId, const QString& ProductId) {
    TDmGlobal& g = *::DmGlobal;
    IKvoErpWeb* erp = g.RIOErpWeb();
    // Both lists are emptied before the first server call. If a call throws, no rows of an earlier
    // product are left behind.
    for (TClientDataSet* cds : {m_cdsStock, m_cdsIndent}) {
        if (cds->Active()) cds->Close();
        cds->CreateDataSet();
        // The rows are only shown and never applied to a server, so no change log is kept for
        // them.
        cds->setLogChanges(false);
    }
    // Asks for remaining stock summed by depot, counting only entries with something left. A depot
    // with nothing left therefore gets no row, not a row of 0.
    TClientDataSet rows;
    rows.setData(UnpackVariant(erp->GetInStock(g.LoginId(),
                                               u"(InRemainQuantity > 0) and "_s +
                                                   FilterEquals(u"ProductId"_s, ProductId) + u" and "_s +
                                                   FilterEquals(u"NodeId"_s, NodeId),
                                               u"DepotName;Sum(InRemainQuantity)"_s))
                     .toByteArray());
    {
        // The scope keeps the controls quiet while rows are added and ends with the block, before
        // the grids are measured below.
        TQuietScope quiet(m_cdsStock, qsControlsOnly);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            m_cdsStock->Append();
            // The answer is read by position, since its second column is a computed sum. The order
            // must match the field list in the request: depot name first, sum second.
            m_cdsStock->FieldByName(u"DepotName"_s)->setAsString(rows.Fields()->Fields(0)->AsString());
            m_cdsStock->FieldByName(u"Quantity"_s)->setAsLargeInt(rows.Fields()->Fields(1)->AsLargeInt());
            m_cdsStock->Post();
        }
    }
    // Takes wholesale orders that are approved but unfinished, and of those only lines not yet
    // fully delivered.
    TClientDataSet open;
    open.setData(
        UnpackVariant(erp->GetIndentBill(g.LoginId(),
                                         FilterEquals(u"NodeId"_s, NodeId) + u" and "_s +
                                             FilterEquals(u"ProductId"_s, ProductId) +
                                             u" and (State = '未执行') and (BillType = '批发订单') and "
                                             "(ExecuteQuantity < Quantity)"_s,
                                         QString()))
            .toByteArray());
    {
        TQuietScope quiet(m_cdsIndent, qsControlsOnly);
        for (open.First(); !open.Eof(); open.Next()) {
            m_cdsIndent->Append();
            m_cdsIndent->FieldByName(u"PartnerName"_s)
                ->setAsString(open.FieldByName(u"PartnerName"_s)->AsString());
            m_cdsIndent->FieldByName(u"SerialNo"_s)->setAsString(open.FieldByName(u"SerialNo"_s)->AsString());
            // Shows what is still owed, not what was ordered: 10 ordered and 4 delivered gives 6.
            // The filter above keeps the result above 0.
            m_cdsIndent->FieldByName(u"Quantity"_s)
                ->setAsLargeInt(open.FieldByName(u"Quantity"_s)->AsLargeInt() -
                                open.FieldByName(u"ExecuteQuantity"_s)->AsLargeInt());
            m_cdsIndent->Post();
        }
    }
    // Appending leaves each cursor on the last row, so both lists are moved back to the top.
    for (TClientDataSet* cds : {m_cdsStock, m_cdsIndent})
        cds->First();
    // Widths are fitted only now because they depend on the rows just loaded.
    for (TSumDBGrid* grid : {m_gridStock, m_gridIndent}) {
        grid->setSumFields(u"Quantity"_s);
        grid->AutoColWidth();
    }
    m_title->setText(g.NodeName(NodeId) + u"（"_s + g.DmProduct()->GetShopProductName(ProductId) + u"）"_s);
}
