/*
 * Collects every record of one unique code from three web queries into a single in-memory list and
 * shows it in the grid. The constructor declares that list and hands it to the base class with
 * SetRows before MakeGrid builds the grid over it. Open refills it between RestartRows and
 * ShowRows, taking the in-records first because the out-records are checked against them. OpenRow
 * then reads the bill's kind and number back from the current row and opens the bill at the code
 * RestartRows kept.
 */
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
#include "platform/ui/HourGlass.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QToolBar>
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
    : TFormCodeHistory(Parent, Global) {
    setObjectName(u"FormUniqueCodeHistory"_s);
    setWindowTitle(u"唯一码明细"_s);
    // Open writes into this list by field name, so a name added to Shared has to be declared here
    // as well.
    TClientDataSet* rows = DeclareDataSet(this, u"CdsUniqueCode"_s,
                                          {Date(u"BillDate", u"单据日期"),
                                           Text(u"BillType", u"单据类别", 30),
                                           Text(u"SerialNo", u"单据编号", 30),
                                           Text(u"ProductCode", u"商品编码", 30),
                                           Text(u"ProductType", u"商品类别", 30),
                                           Text(u"ShopProductName", u"商品全称", 100),
                                           Text(u"NodeName", u"门店", 60),
                                           Text(u"DepotName", u"仓库", 30),
                                           Text(u"PartnerName", u"往来单位", 60),
                                           Text(u"Note", u"备注", 300),
                                           Text(u"Remark", u"明细摘要", 300),
                                           // When the record was made: a day's records in their order.
                                           {u"AppendTime", u"", ftDateTime, 0, fsHidden}});
    rows->FieldByName(u"BillDate"_s)->setAlignment(taCenter);
    SetRows(rows, u"DsUniqueCode"_s);

    m_panelTitle = Make<QLabel>(u"PanelTitle"_s);
    QFont big = m_panelTitle->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    m_panelTitle->setFont(big);
    TSumDBGrid* grid = MakeGrid(u"SumDBGrid1"_s);
    grid->AutoSort = true;
    // ProductCode, ProductType and AppendTime are held in the list but get no column here.
    for (const char16_t* c : {u"BillDate", u"BillType", u"SerialNo", u"ShopProductName", u"NodeName",
                              u"DepotName", u"PartnerName", u"Note", u"Remark"})
        grid->AddColumn(QString::fromUtf16(c));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panelTitle);
    layout->addWidget(ToolBar());
    // The stretch of 1 gives the grid the height the title and the tool bar leave over.
    layout->addWidget(grid, 1);
    resize(900, 480);
}

// Runs the three queries one after the other and appends their rows under common field names.
// Their order in the table matters: the in-rows must already be in the list when the out-records
// look for their own bill there.
void TFormUniqueCodeHistory::Open(const QString& UniqueCode) {
    const THourGlass hourGlass;
    RestartRows(UniqueCode);
    m_panelTitle->setText(UniqueCode);
    TClientDataSet* list = Rows();
    // The code's own index answers every query: the records of that one code.
    const QString filter = FilterUniqueCode(u"UniqueCode"_s, UniqueCode);
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString loginId = Global().LoginId();
    // Each kind of record: its query, the names of its date, kind and number, and whether it
    // has a depot.
    const struct {
        // The type is taken from GetInStock, so a query can join this table only if it has the
        // same signature.
        decltype(&IKvoErpWeb::GetInStock) query;
        const char16_t* prefix;
        bool depot;
        // When set, a row is skipped if its bill is already in the list. In-records come first and
        // are appended unchecked.
        bool onlyNew;
    } kinds[] = {{&IKvoErpWeb::GetInStock, u"In", true, false},
                 {&IKvoErpWeb::GetOutStock, u"Out", true, true},
                 {&IKvoErpWeb::GetChannelOutStock, u"Out", false, true}};
    for (const auto& k : kinds) {
        // The prefix turns the common names into the query's own: "In" asks for InBillDate,
        // InBillType and InSerialNo. AppendTime carries no prefix in either case.
        const QString p = QString::fromUtf16(k.prefix);
        QStringList select = {p + u"BillDate"_s, u"AppendTime"_s, p + u"BillType"_s, p + u"SerialNo"_s};
        for (const QString& f : Shared)
            if (k.depot || f != u"DepotName") select << f;
        TClientDataSet rows;
        rows.setData(UnpackVariant((erp->*k.query)(loginId, filter, select.join(u';'))).toByteArray());
        // A bill that is both an in-record and an out-record of the code is listed once, as its
        // in-row (a transfer between depots).
        if (k.onlyNew) list->setIndexFieldNames(u"BillType;SerialNo"_s);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString type = rows.FieldByName(p + u"BillType"_s)->AsString();
            const QString serial = rows.FieldByName(p + u"SerialNo"_s)->AsString();
            // The key values must stand in the order of the index fields, kind before number. If
            // the in-rows hold kind A with number 7, an out-record A/7 is skipped while A/8 is
            // appended. Out-rows appended earlier count too, so two out-records of one bill give
            // one row.
            if (k.onlyNew && list->FindKey({type, serial})) continue;
            list->Append();
            list->FieldByName(u"BillDate"_s)->setValue(rows.FieldByName(p + u"BillDate"_s)->Value());
            list->FieldByName(u"BillType"_s)->setAsString(type);
            list->FieldByName(u"SerialNo"_s)->setAsString(serial);
            list->FieldByName(u"AppendTime"_s)->setValue(rows.FieldByName(u"AppendTime"_s)->Value());
            // FindField answers null for a field the query did not bring. Channel out-records are
            // not asked for DepotName, so their depot stays empty.
            for (const QString& f : Shared)
                if (const TField* from = rows.FindField(f)) list->FieldByName(f)->setValue(from->Value());
            list->Post();
        }
    }
    // The lookup order by kind and number gives way to the display order. Two records of one day,
    // made at 09:00 and 14:00, stand in that sequence whichever query brought them.
    ShowRows(u"BillDate;AppendTime"_s);
}

// Looks for the bill among the stock bills and asks for the finance bills only when none is found;
// a hit in either is enough. The answer from OpenBill tells ToolButtonOpenClick whether to load
// the history again.
bool TFormUniqueCodeHistory::OpenRow() {
    const QString type = Rows()->FieldByName(u"BillType"_s)->AsString();
    const QString serial = Rows()->FieldByName(u"SerialNo"_s)->AsString();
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
    // The block above has closed, and its hour glass with it, before the bill's dialog comes up.
    return bill.OpenBill(type, serial, UniqueCode());
}

// The right asked for belongs to the page 唯一码查询, not to this window's own title, which is passed
// on with the export.
void TFormUniqueCodeHistory::ToolButtonExportClick() {
    // As every export: the right on the page first.
    Global().DmErpPermission()->CheckPermission(u"唯一码查询"_s, u"导出"_s, QString(), true);
    Global().ExportData(Grid(), u"唯一码明细"_s);
}
