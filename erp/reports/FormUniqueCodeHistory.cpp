#include "erp/reports/FormUniqueCodeHistory.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The fields every kind of record answers, besides its date, kind and number.
const QStringList Shared = {u"ProductCode"_s, u"ProductType"_s, u"ShopProductName"_s,
                            u"NodeName"_s,    u"DepotName"_s,   u"PartnerName"_s,
                            u"Note"_s,        u"Remark"_s};

} // namespace

TFormUniqueCodeHistory::TFormUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormUniqueCodeHistory"_s);
    setWindowTitle(u"唯一码明细"_s);
    m_cds = DeclareDataSet(this, u"CdsUniqueCode"_s,
                           {Date(u"BillDate", u"单据日期"), Text(u"BillType", u"单据类别", 30),
                            Text(u"SerialNo", u"单据编号", 30), Text(u"ProductCode", u"商品编码", 30),
                            Text(u"ProductType", u"商品类别", 30), Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"NodeName", u"门店", 60), Text(u"DepotName", u"仓库", 30),
                            Text(u"PartnerName", u"往来单位", 60), Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300)});
    m_cds->FieldByName(u"BillDate"_s)->setAlignment(taCenter);
    m_ds = new TDataSource(this);
    m_ds->setObjectName(u"DsUniqueCode"_s);
    m_ds->setDataSet(m_cds);

    m_panelTitle = Make<QLabel>(u"PanelTitle"_s);
    QFont big = m_panelTitle->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    m_panelTitle->setFont(big);
    auto* toolBar = Make<QToolBar>(u"ToolBar1"_s);
    m_open = MakeToolButton(
        u"ToolButtonOpen"_s, u"打开"_s, [this] { ToolButtonOpenClick(); }, toolBar);
    m_export = MakeToolButton(
        u"ToolButtonExport"_s, u"导出"_s, [this] { ToolButtonExportClick(); }, toolBar);
    toolBar->addWidget(m_open);
    toolBar->addWidget(m_export);
    m_grid = Make<TSumDBGrid>(u"SumDBGrid1"_s);
    m_grid->setReadOnly(true);
    m_grid->AutoSort = true;
    m_grid->setDataSource(m_ds);
    for (const char16_t* c : {u"BillDate", u"BillType", u"SerialNo", u"ShopProductName", u"NodeName",
                              u"DepotName", u"PartnerName", u"Note", u"Remark"})
        m_grid->AddColumn(QString::fromUtf16(c));
    m_grid->OnDblClick = [this](TSumDBGrid*) {
        if (m_cds->Active() && !m_cds->IsEmpty()) m_open->click();
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panelTitle);
    layout->addWidget(toolBar);
    layout->addWidget(m_grid, 1);
    resize(900, 480);
    InnerSetButtonState();
}

TDmGlobal& TFormUniqueCodeHistory::Global() const {
    if (m_global) return *m_global;
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

void TFormUniqueCodeHistory::Open(const QString& UniqueCode) {
    const THourGlass hourGlass;
    m_uniqueCode = UniqueCode;
    m_panelTitle->setText(UniqueCode);
    if (m_cds->Active()) m_cds->Close();
    m_cds->setIndexFieldNames(QString());
    m_cds->CreateDataSet();
    m_cds->setLogChanges(false);
    // The code's own index answers every query: the records of that one code.
    const QString filter = FilterUniqueCode(u"UniqueCode"_s, UniqueCode);
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString loginId = Global().LoginId();
    // Each kind of record: its query, the names of its date, kind and number, and whether it
    // has a depot.
    const struct {
        decltype(&IKvoErpWeb::GetInStock) query;
        const char16_t* prefix;
        bool depot;
        bool onlyNew;
    } kinds[] = {{&IKvoErpWeb::GetInStock, u"In", true, false},
                 {&IKvoErpWeb::GetOutStock, u"Out", true, true},
                 {&IKvoErpWeb::GetChannelOutStock, u"Out", false, true}};
    for (const auto& k : kinds) {
        const QString p = QString::fromUtf16(k.prefix);
        QStringList select = {p + u"BillDate"_s, p + u"BillType"_s, p + u"SerialNo"_s};
        for (const QString& f : Shared)
            if (k.depot || f != u"DepotName") select << f;
        TClientDataSet rows;
        rows.setData(UnpackVariant((erp->*k.query)(loginId, filter, select.join(u';'))).toByteArray());
        // A bill that is both an in-record and an out-record of the code is listed once, as its
        // in-row (a transfer between depots).
        if (k.onlyNew) m_cds->setIndexFieldNames(u"BillType;SerialNo"_s);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString type = rows.FieldByName(p + u"BillType"_s)->AsString();
            const QString serial = rows.FieldByName(p + u"SerialNo"_s)->AsString();
            if (k.onlyNew && m_cds->FindKey({type, serial})) continue;
            m_cds->Append();
            m_cds->FieldByName(u"BillDate"_s)->setValue(rows.FieldByName(p + u"BillDate"_s)->Value());
            m_cds->FieldByName(u"BillType"_s)->setAsString(type);
            m_cds->FieldByName(u"SerialNo"_s)->setAsString(serial);
            for (const QString& f : Shared)
                if (const TField* from = rows.FindField(f)) m_cds->FieldByName(f)->setValue(from->Value());
            m_cds->Post();
        }
    }
    m_cds->setIndexFieldNames(u"BillDate"_s);
    m_cds->First();
    InnerSetButtonState();
    m_grid->AutoColWidth();
}

void TFormUniqueCodeHistory::InnerSetButtonState() {
    const bool rows = m_cds->Active() && !m_cds->IsEmpty();
    m_open->setEnabled(rows);
    m_export->setEnabled(rows);
}

void TFormUniqueCodeHistory::ToolButtonOpenClick() {
    if (!m_cds->Active() || m_cds->IsEmpty()) return;
    const QString type = m_cds->FieldByName(u"BillType"_s)->AsString();
    const QString serial = m_cds->FieldByName(u"SerialNo"_s)->AsString();
    TDmBill bill(&Global());
    {
        // The history lists the bills of every shop; only those of the user's own bill lists open.
        const THourGlass hourGlass;
        const QString filter =
            FilterEquals(u"BillType"_s, type) + u" and "_s + FilterEquals(u"SerialNo"_s, serial);
        bill.QueryStockBill(filter);
        if (bill.CdsStockBill()->IsEmpty()) bill.QueryFinanceBill(filter);
        if (bill.CdsStockBill()->IsEmpty() && bill.CdsFinanceBill()->IsEmpty())
            throw EKvoError(u"不能查看其它门店的单据"_s);
    }
    if (bill.OpenBill(type, serial, m_uniqueCode)) Open(m_uniqueCode);
}

void TFormUniqueCodeHistory::ToolButtonExportClick() {
    // As every export: the right on the page first.
    Global().DmErpPermission()->CheckPermission(u"唯一码查询"_s, u"导出"_s, QString(), true);
    Global().ExportData(m_grid, u"唯一码明细"_s);
}
