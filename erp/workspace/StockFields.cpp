/*
 * Describes the columns of the stock result sets as lists of field specs and turns such a list
 * into a data set. Small builders fix the type, size and display patterns of each kind of column,
 * and the in-stock and out-stock lists are put together from them. Each list is written once in
 * full and then cut down for stock without depots, so both variants keep the same order and
 * labels. The scan list is a short selection of in-stock columns, from which the select list of
 * the query is also made, so the columns asked for and the fields declared cannot drift apart.
 */
#include "erp/workspace/StockFields.h"

#include "platform/data/ClientDataSet.h"

#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace stock_fields {

// BCD with four decimals, the precision of Currency, though the patterns show two. The first
// pattern groups thousands, the second has no separators.
TFieldSpec Amount(const char16_t* name, const char16_t* label, unsigned flags) {
    return {name, label, ftBCD, 4, flags, u"###,###,###,##0.00", u"############0.00"};
}
// The pattern leaves out the time of day, which the ftDateTime value can still hold.
TFieldSpec Date(const char16_t* name, const char16_t* label, unsigned flags) {
    return {name, label, ftDateTime, 0, flags, u"yyyy-mm-dd"};
}
TFieldSpec Text(const char16_t* name, const char16_t* label, int size, unsigned flags) {
    return {name, label, ftWideString, size, flags};
}
TFieldSpec Int(const char16_t* name, const char16_t* label, unsigned flags) {
    return {name, label, ftInteger, 0, flags};
}
// Hidden and without a label: ids serve links and lookups. 38 is the length of a GUID written with
// braces and hyphens.
TFieldSpec Id(const char16_t* name) {
    return {name, u"", ftGuid, 38, fsHidden};
}
// Same patterns as Amount but stored as ftCurrency, so the two differ in field type and not in
// looks.
TFieldSpec Money(const char16_t* name, const char16_t* label, unsigned flags) {
    return {name, label, ftCurrency, 0, flags, u"###,###,###,##0.00", u"############0.00"};
}
TFieldSpec Days(const char16_t* name, const char16_t* label, unsigned flags) {
    return {name, label, ftInteger, 0, flags, u"##,###,###,##0 天"};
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
    // Removes DepotName and DepotId by their common prefix. A new column whose name starts with
    // "Depot" would also vanish from the channel's list.
    if (!depots)
        std::erase_if(f, [](const TFieldSpec& s) { return QStringView(s.Name).startsWith(u"Depot"); });
    return f;
}

// Name, type and size of each entry match the one in InFields(true), so keep the two in step when
// a column changes. The depot columns are among them, which InFields(false) does not have.
std::vector<TFieldSpec> ScanFields() {
    return {Text(u"UniqueCode", u"唯一码", 30),
            Id(u"ProductId"),
            Text(u"ProductCode", u"商品编码", 30),
            Text(u"ProductType", u"商品类别", 30),
            Text(u"ShopProductName", u"商品全称", 100),
            Text(u"ProductUnit", u"单位", 10),
            Amount(u"FirstInPrice", u"入库单价"),
            Amount(u"InPrice", u"考核单价"),
            Id(u"DepotId"),
            Text(u"DepotName", u"仓库", 30)};
}

QString ScanSelect() {
    // Asked on every scan: made once.
    static const QString select = [] {
        // Gives "UniqueCode, ProductId, ProductCode, …" in the order of ScanFields. The static is
        // initialised on the first call, and later calls return a copy of the shared string.
        QStringList names;
        for (const TFieldSpec& f : ScanFields())
            names << QString::fromUtf16(f.Name);
        return names.join(u", "_s);
    }();
    return select;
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
    // Unlike InFields, the columns to drop share no prefix, so they are listed by name. A column
    // added above for own stock alone has to be added to this set too.
    if (!own) {
        // Being static, the set can be used by the lambda below without a capture, and it is built
        // only once.
        static const QSet<QString> ownOnly{u"DepotName"_s, u"DepotId"_s, u"IndentSerialNo"_s, u"MemberId"_s,
                                           u"MemberName"_s};
        std::erase_if(f, [](const TFieldSpec& s) { return ownOnly.contains(QString::fromUtf16(s.Name)); });
    }
    return f;
}

// The object name is set before the fields are declared. The caller gets a plain pointer and must
// not delete it through a smart pointer, since the owner already does so.
TClientDataSet* Declare(QObject* owner, const QString& name, const std::vector<TFieldSpec>& fields) {
    auto* ds = new TClientDataSet(owner);
    ds->setObjectName(name);
    DeclareFields(ds, fields);
    return ds;
}

} // namespace stock_fields
