#include "erp/workspace/DmStock.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr const char16_t* Money = u"###,###,###,##0.00";
constexpr const char16_t* MoneyEdit = u"############0.00";
constexpr const char16_t* Day = u"yyyy-mm-dd";

TFieldSpec Amount(const char16_t* name, const char16_t* label, unsigned flags = 0) {
    return {name, label, ftBCD, 4, flags, Money, MoneyEdit};
}
TFieldSpec Date(const char16_t* name, const char16_t* label, unsigned flags = 0) {
    return {name, label, ftDateTime, 0, flags, Day};
}
TFieldSpec Text(const char16_t* name, const char16_t* label, int size, unsigned flags = 0) {
    return {name, label, ftWideString, size, flags};
}
TFieldSpec Int(const char16_t* name, const char16_t* label, unsigned flags = 0) {
    return {name, label, ftInteger, 0, flags};
}
TFieldSpec Id(const char16_t* name) {
    return {name, u"", ftGuid, 38, fsHidden};
}

// In-stock records (own and channel stock: the channel has no depot).
std::vector<TFieldSpec> InFields(bool depots) {
    std::vector<TFieldSpec> f = {
        Text(u"NodeName", u"门店", 60),
        Text(u"DepotName", u"仓库", 30),
        Text(u"InBillType", u"单据类别", 30),
        Date(u"FirstInBillDate", u"总部入库日期"),
        Int(u"FirstInPeriod", u"总部库龄"),
        Date(u"InBillDate", u"门店入库日期"),
        Int(u"InPeriod", u"门店库龄"),
        Text(u"InSerialNo", u"单据编号", 30),
        Text(u"ProductType", u"商品类别", 30),
        Text(u"ProductSubType", u"商品子类别", 30),
        Text(u"ShopProductName", u"商品全称", 100),
        Text(u"ProductCode", u"商品编码", 30),
        Text(u"AuxCode", u"附加码", 30),
        Text(u"UniqueCode", u"唯一码", 30),
        Int(u"InRemainQuantity", u"库存数量"),
        Amount(u"FirstInPrice", u"入库单价"),
        Amount(u"FirstInTotal", u"入库金额"),
        Amount(u"FirstInRemainTotal", u"库存入库金额"),
        Amount(u"InPrice", u"考核单价"),
        Amount(u"InTotal", u"考核金额"),
        Amount(u"InRemainTotal", u"库存考核金额"),
        Text(u"ProductUnit", u"单位", 10),
        Text(u"Handler", u"", 30, fsHidden),
        Text(u"PartnerName", u"往来单位", 60, fsHidden),
        Text(u"FirstPartnerName", u"供货商", 60),
        Int(u"InQuantity", u"入库数量", fsHidden),
        Id(u"ProductId"),
        Int(u"HighPeriod", u"库龄警戒线", fsHidden),
        Id(u"DepotId"),
        Id(u"NodeId"),
        Id(u"PartnerId"),
        Text(u"ProductName", u"商品型号", 60, fsHidden),
        Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
        Text(u"ProductEquip", u"商品规格", 60, fsHidden),
        Text(u"Note", u"备注", 300),
        Id(u"FirstPartnerId"),
        Text(u"PartnerSubType", u"客户性质", 30),
        Int(u"Id", u"", fsHidden),
        Text(u"Remark", u"明细摘要", 300),
        Date(u"AppendTime", u"审核日期"),
        Text(u"State", u"启用状态", 10, fsHidden | fsRequired),
    };
    if (!depots)
        std::erase_if(f, [](const TFieldSpec& s) { return QStringView(s.Name).startsWith(u"Depot"); });
    return f;
}

// Out-stock records; the channel has no depot, order or member.
std::vector<TFieldSpec> OutFields(bool own) {
    std::vector<TFieldSpec> f = {
        Text(u"NodeName", u"门店", 60),
        Text(u"DepotName", u"仓库", 30),
        Text(u"OutBillType", u"单据类别", 30),
        Date(u"OutBillDate", u"出库日期"),
        Date(u"FirstInBillDate", u"总部入库日期"),
        Date(u"InBillDate", u"门店入库日期"),
        Text(u"OutSerialNo", u"单据编号", 30),
        Text(u"ProductType", u"商品类别", 30),
        Text(u"ProductSubType", u"商品子类别", 30),
        Text(u"ShopProductName", u"商品全称", 100),
        Text(u"ProductCode", u"商品编码", 30),
        Text(u"AuxCode", u"附加码", 30),
        Text(u"UniqueCode", u"唯一码", 30),
        Amount(u"FirstInTotal", u"入库金额"),
        Amount(u"InPrice", u"入库单价"),
        Amount(u"OutPrice", u"出库单价"),
        Int(u"OutQuantity", u"出库数量"),
        Amount(u"InTotal", u"入库金额"),
        Amount(u"OutTotal", u"出库金额"),
        Text(u"ProductUnit", u"单位", 10),
        Text(u"Handler", u"", 30, fsHidden),
        Text(u"PartnerName", u"往来单位", 60, fsHidden),
        Text(u"FirstPartnerName", u"供货商", 60),
        Text(u"PartnerArea", u"区域", 30, fsHidden),
        Id(u"ProductId"),
        Id(u"DepotId"),
        Id(u"NodeId"),
        Id(u"PartnerId"),
        Text(u"ProductName", u"商品型号", 60, fsHidden),
        Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
        Amount(u"FirstInPrice", u"入库金额"),
        Text(u"ProductEquip", u"商品规格", 60, fsHidden),
        Text(u"Note", u"备注", 300),
        Text(u"InSerialNo", u"入库单据编号", 30),
        Text(u"PartnerSubType", u"客户性质", 30),
        Text(u"IndentSerialNo", u"订单编号", 30),
        Text(u"Remark", u"明细摘要", 300),
        Date(u"AppendTime", u"审核日期"),
        Text(u"MemberId", u"会员手机号", 20, fsRequired),
        Text(u"MemberName", u"会员姓名", 30, fsRequired),
        Text(u"State", u"启用状态", 10, fsHidden | fsRequired),
    };
    if (!own) {
        static const QSet<QString> ownOnly{u"DepotName"_s, u"DepotId"_s, u"IndentSerialNo"_s, u"MemberId"_s,
                                           u"MemberName"_s};
        std::erase_if(f, [](const TFieldSpec& s) { return ownOnly.contains(QString::fromUtf16(s.Name)); });
    }
    return f;
}

TClientDataSet* Declare(QObject* owner, const QString& name, const std::vector<TFieldSpec>& fields) {
    auto* ds = new TClientDataSet(owner);
    ds->setObjectName(name);
    DeclareFields(ds, fields);
    return ds;
}

} // namespace

// ------------------------------------------------------------------------------- shared

TDmStockQueries::TDmStockQueries(QObject* Owner) : TDataModule(Owner) {}

void TDmStockQueries::Run(TClientDataSet* DataSet, const TQuery& Query, const QString& Filter) {
    LoadPacket(DataSet, Query(Global().LoginId(), Filter));
    m_last = [this, DataSet, Query, Filter] { Run(DataSet, Query, Filter); };
}

void TDmStockQueries::Reload() {
    if (m_last) m_last();
}

QString TDmStockQueries::SendDelta(const QVariant&) {
    throw EKvoError(u"库存数据不能修改"_s);
}

// ------------------------------------------------------------------------------- TDmStock

TDmStock::TDmStock(QObject* Owner) : TDmStockQueries(Owner) {
    m_in = Declare(this, u"CdsIn"_s, InFields(true));
    m_out = Declare(this, u"CdsOut"_s, OutFields(true));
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
    auto plain = [](const char16_t* name, TFieldType type, int size = 0) {
        return TFieldSpec{name, u"", type, size};
    };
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
                      {u"AppendTime", u"", ftDateTime, 0, 0, Day}});
}

void TDmStock::OpenIn(const QString& Filter) {
    Run(
        m_in,
        [this](const QString& Id, const QString& F) { return Global().RIOErpWeb()->GetInStock(Id, F, {}); },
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

void TDmStock::OpenMove(const QString& Filter) {
    Run(
        m_move,
        [this](const QString& Id, const QString& F) { return Global().RIOErpWeb()->GetMoveStock(Id, F, {}); },
        Filter);
}

// ------------------------------------------------------------------------------- TDmChannelStock

TDmChannelStock::TDmChannelStock(QObject* Owner) : TDmStockQueries(Owner) {
    m_in = Declare(this, u"CdsChannelIn"_s, InFields(false));
    m_out = Declare(this, u"CdsChannelOut"_s, OutFields(false));
}

void TDmChannelStock::OpenChannelIn(const QString& Filter) {
    Run(
        m_in,
        [this](const QString& Id, const QString& F) {
            return Global().RIOErpWeb()->GetChannelInStock(Id, F, {});
        },
        Filter);
}

void TDmChannelStock::OpenChannelOut(const QString& Filter) {
    Run(
        m_out,
        [this](const QString& Id, const QString& F) {
            return Global().RIOErpWeb()->GetChannelOutStock(Id, F, {});
        },
        Filter);
}
