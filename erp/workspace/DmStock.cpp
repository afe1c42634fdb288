/*
 * Fills five independent result sets with stock data from the ERP service: goods in stock, a
 * slimmer set for scanned codes, goods out, goods under way between shops, and shop transfers. The
 * constructor only declares the columns; rows arrive when an Open method hands its set, a small
 * lambda with the server call and the caller's filter to the inherited Run. Run supplies the login
 * id, loads the answer into that set and remembers the query, so Reload repeats the latest
 * successful Open and leaves the other four sets alone.
 */
#include "erp/workspace/DmStock.h"

#include "core/DmGlobal.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

using namespace stock_fields;

TDmStock::TDmStock(QObject* Owner) : TDmStockQueries(Owner) {
    m_in = Declare(this, u"CdsIn"_s, InFields(true));
    // CdsScan is declared apart from CdsIn although both are filled by GetInStock, so a scan
    // lookup does not replace the rows a page shows from CdsIn.
    m_scan = Declare(this, u"CdsScan"_s, ScanFields());
    m_out = Declare(this, u"CdsOut"_s, OutFields(true));
    // A row names two parties: NodeName is the shop (门店) and PartnerName the side the goods leave
    // (调出方). The visible columns get their captions here, while the id fields are given none.
    // State is hidden as well as required.
    m_onWay = Declare(this, u"CdsOnWay"_s,
                      {Int(u"OnWayPeriod", u"在途天数"),
                       Text(u"NodeName", u"门店", 60),
                       Text(u"OnWayBillType", u"单据类别", 30),
                       Date(u"OnWayBillDate", u"单据日期"),
                       Text(u"OnWaySerialNo", u"单据编号", 30),
                       Text(u"ProductType", u"商品类别", 30),
                       Text(u"ProductSubType", u"商品子类别", 30),
                       Text(u"ShopProductName", u"商品全称", 100),
                       Text(u"ProductBrand", u"商品品牌", 30),
                       Amount(u"FirstInTotal", u"入库金额"),
                       Text(u"ProductName", u"商品型号", 60),
                       Text(u"ProductCode", u"商品编码", 30),
                       Text(u"AuxCode", u"附加码", 30),
                       Text(u"UniqueCode", u"唯一码", 30),
                       Int(u"OnWayQuantity", u"数量"),
                       Amount(u"FirstInPrice", u"入库金额"),
                       Amount(u"OnWayPrice", u"单价"),
                       Amount(u"OnwayTotal", u"在途金额"),
                       Text(u"ProductUnit", u"单位", 10),
                       Text(u"ProductEquip", u"商品规格", 60),
                       Text(u"PartnerName", u"调出方", 60),
                       Id(u"NodeId"),
                       Id(u"ProductId"),
                       Id(u"PartnerId"),
                       Text(u"PartnerSubType", u"客户性质", 30),
                       Text(u"Note", u"备注", 300),
                       Date(u"FirstInBillDate", u"总部入库日期"),
                       Text(u"Remark", u"明细摘要", 300),
                       Date(u"AppendTime", u"审核日期"),
                       Text(u"State", u"启用状态", 10, fsHidden | fsRequired)});
    // Shorthand for a field with an empty caption and no flags or display format. Fields that need
    // one of those are written out as full specs in the list below.
    auto plain = [](const char16_t* name, TFieldType type, int size = 0) {
        return TFieldSpec{name, u"", type, size};
    };
    // Each transfer row holds both ends, From and To, with shop and depot given by id and by name.
    // Total and FirstInTotal are written out in full because they are read-only, and AppendTime
    // because it sets a date format.
    m_move = Declare(this, u"CdsMove"_s,
                     {plain(u"SerialNo", ftWideString, 30),
                      plain(u"BillDate", ftDateTime),
                      plain(u"ConfirmDate", ftDateTime),
                      plain(u"FromNodeId", ftGuid, 38),
                      plain(u"FromDepotId", ftGuid, 38),
                      plain(u"ToNodeId", ftGuid, 38),
                      plain(u"ToDepotId", ftGuid, 38),
                      plain(u"FromNodeName", ftWideString, 60),
                      plain(u"FromDepotName", ftWideString, 30),
                      plain(u"ToNodeName", ftWideString, 60),
                      plain(u"ToDepotName", ftWideString, 30),
                      plain(u"AuxCode", ftWideString, 30),
                      plain(u"UniqueCode", ftWideString, 30),
                      plain(u"Quantity", ftInteger),
                      plain(u"Price", ftBCD, 4),
                      {u"Total", u"", ftBCD, 4, fsReadOnly},
                      plain(u"FirstInPrice", ftBCD, 4),
                      {u"FirstInTotal", u"", ftBCD, 4, fsReadOnly},
                      plain(u"ProductType", ftWideString, 30),
                      plain(u"ProductSubType", ftWideString, 30),
                      plain(u"ShopProductName", ftWideString, 100),
                      plain(u"ProductBrand", ftWideString, 30),
                      plain(u"ProductName", ftWideString, 60),
                      plain(u"ProductCode", ftWideString, 30),
                      plain(u"ProductEquip", ftWideString, 60),
                      plain(u"ProductUnit", ftWideString, 10),
                      plain(u"Handler", ftWideString, 30),
                      plain(u"ProductId", ftGuid, 38),
                      plain(u"Note", ftWideString, 300),
                      plain(u"Remark", ftWideString, 300),
                      plain(u"State", ftWideString, 10),
                      plain(u"BillType", ftWideString, 30),
                      {u"AppendTime", u"", ftDateTime, 0, 0, u"yyyy-mm-dd"}});
}

// The login id is a parameter of the lambda and not a captured value, so a later Reload asks with
// the id valid at that moment. After OpenIn(f) and then OpenOut(g), Reload runs only GetOutStock
// with g, and CdsIn keeps the rows of f.
void TDmStock::OpenIn(const QString& Filter) {
    Run(
        m_in,
        [this](const QString& Id, const QString& F) { return Global().RIOErpWeb()->GetInStock(Id, F, {}); },
        Filter);
}

// Calls the same server method as OpenIn but passes ScanSelect() as third argument, where OpenIn
// passes an empty value. The answer goes into CdsScan, whose columns come from ScanFields, so the
// selection and that declaration belong together.
void TDmStock::OpenScan(const QString& Filter) {
    Run(
        m_scan,
        [this](const QString& Id, const QString& F) {
            return Global().RIOErpWeb()->GetInStock(Id, F, ScanSelect());
        },
        Filter);
}

void TDmStock::OpenOut(const QString& Filter) {
    Run(
        m_out,
        [this](const QString& Id, const QString& F) { return Global().RIOErpWeb()->GetOutStock(Id, F, {}); },
        Filter);
}

void TDmStock::OpenOnWay(const QString& Filter) {
    Run(
        m_onWay,
        [this](const QString& Id, const QString& F) {
            return Global().RIOErpWeb()->GetOnWayStock(Id, F, {});
        },
        Filter);
}

// Becomes the query Reload repeats only once its rows are loaded. If the server call throws,
// CdsMove keeps its rows and Reload still stands for the Open that succeeded before.
void TDmStock::OpenMove(const QString& Filter) {
    Run(
        m_move,
        [this](const QString& Id, const QString& F) { return Global().RIOErpWeb()->GetMoveStock(Id, F, {}); },
        Filter);
}
