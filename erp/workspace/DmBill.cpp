/*
 * Routes a request to open a bill through a table of known types and a registry of openers, and
 * turns service answers into lists that cannot be saved. A list query runs from Query, which picks
 * the service method and field text for the list, to Fold, which groups the returned lines by key
 * in a freshly rebuilt data set. After-sales work orders take their own path: their packet is
 * loaded unfolded, and calculated fields add fees and shop contacts from a cache emptied by each
 * successful query. The table, the registry and the list specifications are static and shared by
 * all instances, while the data sets and the contact cache belong to one instance.
 */
#include "erp/workspace/DmBill.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"

#include <QApplication>
#include <QHash>

#include <tuple>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The registry lives in a function so that it is constructed at the first call. A family that
// registers during static initialisation, before main runs, therefore still finds a finished hash,
// whatever the order in which the source files are initialised.
QHash<QString, TDmBill::TBillOpener>& Openers() {
    static QHash<QString, TDmBill::TBillOpener> openers;
    return openers;
}

// Every bill type with whether its dialog places a unique code's line, kind by kind.
struct TBillKind {
    // Compared exactly, case and all, with the type text that callers pass, and handed out
    // unchanged by BillTypes().
    const char16_t* Type;
    bool Locates;
};
// The order here is the order BillTypes() returns. A type in this table without a registered
// opener is known but cannot be opened yet; a type in neither place is refused by OpenBill as
// unknown. When a kind is added, Locates decides whether a unique code reaches its dialog or is
// dropped on the way.
constexpr TBillKind BillKinds[] = {
    {u"库存初始化单", true},   {u"库存盘盈单", true},      {u"库存盘亏单", true},
    {u"采购入库单", true},     {u"采购退货出库单", true},  {u"批发出库单", true},
    {u"批发退货入库单", true}, {u"保修坏品返厂单", true},  {u"渠道出库单", true},
    {u"渠道退货入库单", true}, {u"渠道结算单", true},      {u"零售出库单", true},
    {u"零售退货入库单", true}, {u"内部转仓单", true},      {u"唯一码调整单", true},
    {u"外部调拨单", true},     {u"增值服务销售单", false}, {u"增值服务退货单", false},
    {u"收款单", false},        {u"付款单", false},         {u"应收调账单", false},
    {u"应付调账单", false},    {u"应收初始化单", false},   {u"应付初始化单", false},
    {u"预收单", false},        {u"预付单", false},         {u"成本价调整单", true},
    {u"考核价调整单", true},   {u"银行初始化单", false},   {u"银行记账单", false},
    {u"银行转账单", false},    {u"营业款日结单", false},   {u"营业款入账单", false},
    {u"礼品兑换出库单", true}, {u"奖励金调整单", false},   {u"会员缴费单", false},
    {u"会员退款单", false},    {u"会员手机变更单", false}, {u"采购订单", false},
    {u"批发订单", false},      {u"调拨订单", false},       {u"零售订单", false},
    {u"礼品兑换订单", false},  {u"售后工单", false},       {u"售后返厂单", true},
    {u"售后返回单", true},
};

// Walks the table and returns a pointer into it, valid for the whole run, or null for a type the
// table does not have. Callers must test for null, because a registered type need not be in the
// table.
const TBillKind* KindOf(const QString& BillType) {
    for (const TBillKind& k : BillKinds)
        if (BillType == k.Type) return &k;
    return nullptr;
}

// How one list is read and folded: its service query and select text, the key that makes a row
// per bill, the head fields taken from a bill's first line and the fields whose values of all its
// lines are joined.
struct TListSpec {
    decltype(&IKvoErpWeb::GetStockBill) Method; // every list query has the same parameters
    const char16_t* SelectFields;
    // Field names separated by semicolons. Fold uses the same text twice, as the index of the list
    // and, split up, as the order of the values it searches for, so the two cannot drift apart.
    const char16_t* Key;
    // Every name here and in Joined is looked up both in the list's data set and in the lines, so
    // it must be declared in the list and be among the fields the query returns.
    QStringList Copied;
    QStringList Joined;
    bool JoinAlways = false; // every non-empty value is appended (member bills)
};

// Rebuilds a list set empty, indexed on its key.
void Restart(TClientDataSet* ds, const QString& key) {
    // The set is closed and its old index dropped before it is created anew. The key index goes on
    // last but before any row, because Fold finds the row of a bill by FindKey, which searches
    // along the current index. The change log is off since these rows are never sent back.
    if (ds->Active()) ds->Close();
    ds->setIndexFieldNames(QString());
    ds->CreateDataSet();
    ds->setLogChanges(false);
    ds->setIndexFieldNames(key);
}

// The entries stand in the order of TBillList, because the enum value is the position in the
// array. A new list needs its entry at the matching place here, its own data set in the
// constructor and room in m_lists. The keys differ on purpose of grouping: stock and virtual bills
// include NodeName, so equal type and number in two shops stay two rows, while the other lists
// group by type and number alone.
const TListSpec& SpecOf(TDmBill::TBillList List) {
    static const TListSpec specs[] = {
        {&IKvoErpWeb::GetStockBill,
         u"BillDate,BillType,SerialNo,NodeName,PartnerName,DepotName,PartnerDepotName,Handler,ModifyUser,"
         u"Note,"
         "State,IndentSerialNo,FreightCompanyName,FreightSerialNo,Total,Remark",
         u"NodeName;BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"DepotName"_s,
          u"PartnerDepotName"_s, u"Handler"_s, u"Note"_s, u"State"_s, u"Total"_s, u"IndentSerialNo"_s,
          u"FreightCompanyName"_s, u"FreightSerialNo"_s, u"ModifyUser"_s},
         {u"Remark"_s}},
        {&IKvoErpWeb::GetVirtualBill,
         u"BillDate,BillType,SerialNo,NodeName,CustomName,Mobile,Handler,ModifyUser,Note,State,Total,Remark",
         u"NodeName;BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"CustomName"_s, u"Mobile"_s,
          u"Handler"_s, u"Note"_s, u"State"_s, u"ModifyUser"_s, u"Total"_s},
         {u"Remark"_s}},
        {&IKvoErpWeb::GetFinanceBill,
         u"BillDate,BillType,SerialNo,PartnerName,NodeName,BankName,Total,State,Note,Remark",
         u"BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"State"_s, u"NodeName"_s, u"Total"_s, u"Note"_s},
         {u"PartnerName"_s, u"BankName"_s, u"Remark"_s}},
        {&IKvoErpWeb::GetMemberBill,
         u"BillDate,BillType,SerialNo,NodeName,State,Bonuse,Note,Remark",
         u"BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"NodeName"_s, u"SerialNo"_s, u"Note"_s, u"State"_s, u"Bonuse"_s},
         {u"Remark"_s},
         true},
        // An order is listed with its first line's partner and total.
        {&IKvoErpWeb::GetIndentBill,
         u"",
         u"BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"Note"_s, u"State"_s,
          u"Total"_s},
         {}},
    };
    return specs[int(List)];
}

} // namespace

// Refers to the static specification, so the reference stays valid. For the Indent list it is
// empty, which also makes Fold skip the later lines of an order.
const QStringList& TDmBill::JoinedFields(TBillList List) {
    return SpecOf(List).Joined;
}

// Built from the table at the first call and kept, so later calls return the same list without
// copying the names again.
const QStringList& TDmBill::BillTypes() {
    static const QStringList types = [] {
        QStringList out;
        for (const TBillKind& k : BillKinds)
            out << QString::fromUtf16(k.Type);
        return out;
    }();
    return types;
}

// A type the table does not have answers false, even when a dialog is registered for it; OpenBill,
// by contrast, does pass the code on to such a dialog.
bool TDmBill::LocatesUniqueCode(const QString& BillType) {
    const TBillKind* kind = KindOf(BillType);
    return kind && kind->Locates;
}

bool TDmBill::HasBillDialog(const QString& BillType) {
    return Openers().contains(BillType);
}

// The same opener is stored under each of the types. Registering a type again replaces its earlier
// opener, since inserting into a QHash overwrites the value of an existing key.
void TDmBill::RegisterBillDialog(const QStringList& BillTypes, TBillOpener Opener) {
    for (const QString& type : BillTypes)
        Openers().insert(type, Opener);
}

// Declares the data sets that Fold and QueryCSBill fill. Field specifications used by several
// lists are written once, so a bill number or a remark has the same label and width wherever it
// appears. Names matter more than order here: Fold matches the fields of the list and of the lines
// by name.
TDmBill::TDmBill(QObject* Owner) : TDataModule(Owner) {
    const TFieldSpec billDate{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"};
    const TFieldSpec billType{u"BillType", u"单据类别", ftWideString, 30};
    const TFieldSpec serialNo{u"SerialNo", u"单据编号", ftWideString, 30};
    const TFieldSpec nodeName{u"NodeName", u"门店", ftWideString, 60};
    const TFieldSpec productName{u"ShopProductName", u"商品全称", ftWideString, 100};
    const TFieldSpec productCode{u"ProductCode", u"商品编码", ftWideString, 30};
    const TFieldSpec total{u"Total", u"金额", ftBCD, 4, 0, MoneyDisplayFormat};
    const TFieldSpec handler{u"Handler", u"经手人", ftWideString, 30};
    // The lists join the remarks of a bill's lines.
    const TFieldSpec remark{u"Remark", u"明细摘要", ftWideString, 300, fsComposed};
    const TFieldSpec note{u"Note", u"备注", ftWideString, 300};
    const TFieldSpec state{u"State", u"状态", ftWideString, 10};
    const TFieldSpec mobile{u"Mobile", u"会员手机号", ftWideString, 20};
    const TFieldSpec modifyUser{u"ModifyUser", u"制单人", ftWideString, 30};
    // The position comes from the enum, the same value that picks the specification in SpecOf; the
    // two must agree or a query would fill another list's fields.
    m_lists[int(TBillList::Stock)] =
        DeclareDataSet(this, u"CdsStockBill"_s,
                       {billDate,
                        billType,
                        serialNo,
                        nodeName,
                        {u"DepotName", u"仓库", ftWideString, 30},
                        {u"PartnerName", u"往来单位", ftWideString, 60},
                        productName,
                        productCode,
                        {u"UniqueCode", u"唯一码", ftWideString, 30},
                        total,
                        handler,
                        remark,
                        note,
                        state,
                        {u"IndentSerialNo", u"订单编号", ftWideString, 30},
                        {u"PartnerDepotName", u"往来单位仓库", ftWideString, 30, fsHidden},
                        {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                        {u"FreightSerialNo", u"快递单号", ftWideString, 30},
                        modifyUser});
    m_lists[int(TBillList::Virtual)] = DeclareDataSet(this, u"CdsVirtualBill"_s,
                                                      {billDate,
                                                       billType,
                                                       serialNo,
                                                       nodeName,
                                                       {u"CustomName", u"顾客姓名", ftWideString, 60},
                                                       productName,
                                                       productCode,
                                                       total,
                                                       handler,
                                                       remark,
                                                       note,
                                                       state,
                                                       mobile,
                                                       modifyUser});
    m_lists[int(TBillList::Finance)] =
        DeclareDataSet(this, u"CdsFinanceBill"_s,
                       {billDate,
                        billType,
                        serialNo,
                        nodeName,
                        {u"BankName", u"银行账户", ftWideString, 1000, fsComposed},
                        {u"PartnerName", u"往来单位", ftWideString, 2000, fsComposed},
                        total,
                        remark,
                        note,
                        state,
                        productName,
                        productCode,
                        {u"ReferBillType", u"关联单据类别", ftWideString, 30},
                        {u"ReferSerialNo", u"关联单据编号", ftWideString, 30}});
    m_lists[int(TBillList::Member)] = DeclareDataSet(this, u"CdsMemberBill"_s,
                                                     {billDate,
                                                      billType,
                                                      serialNo,
                                                      nodeName,
                                                      {u"MemberId", u"", ftGuid, 38, fsHidden},
                                                      mobile,
                                                      {u"MemberName", u"会员姓名", ftWideString, 30},
                                                      {u"Bonuse", u"金额", ftBCD, 4, 0, MoneyDisplayFormat},
                                                      remark,
                                                      note,
                                                      state});
    m_lists[int(TBillList::Indent)] = DeclareDataSet(this, u"CdsIndentBill"_s,
                                                     {billDate,
                                                      billType,
                                                      serialNo,
                                                      nodeName,
                                                      {u"PartnerName", u"往来单位", ftWideString, 60},
                                                      productName,
                                                      total,
                                                      note,
                                                      state,
                                                      productCode});
    const TFieldSpec date{u"", u"", ftDateTime, 0, 0, u"yyyy-mm-dd"};
    // Makes a date field from the common pattern: it copies the specification and changes only
    // name, label and flags, so every date of the work orders is shown as yyyy-mm-dd. BuyDate, for
    // example, passes fsHidden, while BillDate leaves the flags at 0.
    const auto dateOf = [&](const char16_t* Name, const char16_t* Label, unsigned Flags = 0) {
        TFieldSpec f = date;
        f.Name = Name;
        f.Label = Label;
        f.Flags = Flags;
        return f;
    };
    // This set is loaded with the server's packet as a whole, not row by row, so its declared
    // names have to correspond to the columns of that packet.
    m_csBill = DeclareDataSet(this, u"CdsCSBill"_s,
                              {serialNo,
                               dateOf(u"BillDate", u"受理日期"),
                               mobile,
                               {u"CustomName", u"顾客姓名", ftWideString, 60},
                               {u"CustomTel", u"顾客电话", ftWideString, 60},
                               {u"ProductType", u"商品类别", ftWideString, 30, fsHidden},
                               {u"ProductBrand", u"商品品牌", ftWideString, 30},
                               {u"ProductName", u"商品名称", ftWideString, 60},
                               {u"UniqueCode", u"唯一码", ftWideString, 30},
                               {u"NewUniqueCode", u"新唯一码", ftWideString, 30},
                               {u"Guarantee", u"是否保修", ftWideString, 10, fsHidden},
                               {u"TestEngineer", u"检测工程师", ftWideString, 30, fsHidden},
                               {u"ProcessMode", u"处理方式", ftWideString, 30, fsHidden},
                               {u"Progress", u"进度", ftWideString, 30},
                               {u"NodeId", u"", ftGuid, 38, fsHidden},
                               {u"SellerId", u"", ftGuid, 38, fsHidden},
                               {u"FaultDiscribe", u"故障描述", ftWideString, 300, fsHidden},
                               dateOf(u"BuyDate", u"购买日期", fsHidden),
                               {u"FromCustomNote", u"受理备注", ftWideString, 300},
                               dateOf(u"FixDate", u"维修日期"),
                               {u"FixEngineer", u"维修工程师", ftWideString, 30, fsHidden},
                               {u"LaborFee", u"人工费用", ftBCD, 4, fsHidden, MoneyDisplayFormat},
                               {u"UsePartFee", u"配件费用", ftBCD, 4, fsHidden, MoneyDisplayFormat},
                               {u"FixDiscribe", u"维修描述", ftWideString, 300, fsHidden},
                               {u"FixNote", u"维修备注", ftWideString, 300, fsHidden},
                               {u"ToFactorySerialNo", u"返厂单号", ftWideString, 30},
                               {u"ToFactoryRemark", u"返厂摘要", ftWideString, 300, fsHidden},
                               dateOf(u"ToFactoryDate", u"返厂日期"),
                               {u"FactoryId", u"", ftGuid, 38, fsHidden},
                               {u"ToFactoryNote", u"返厂备注", ftWideString, 300, fsHidden},
                               {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                               {u"FreightSerialNo", u"快递单号", ftWideString, 30},
                               {u"FromFactorySerialNo", u"返回单号", ftWideString, 30},
                               {u"FromFactoryRemark", u"返回摘要", ftWideString, 300, fsHidden},
                               dateOf(u"FromFactoryDate", u"返回日期"),
                               {u"FromFactoryNote", u"返回备注", ftWideString, 300, fsHidden},
                               {u"FactoryFee", u"厂家收费", ftBCD, 4, 0, MoneyDisplayFormat},
                               dateOf(u"ToCustomDate", u"取机日期"),
                               {u"Total", u"合计费用", ftBCD, 4, fsHidden, MoneyDisplayFormat},
                               {u"RealFee", u"实收费用", ftBCD, 4, 0, MoneyDisplayFormat},
                               {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                               {u"ToCustomNote", u"取机备注", ftWideString, 300, fsHidden},
                               nodeName,
                               {u"SellerName", u"经销商", ftWideString, 60},
                               {u"FactoryName", u"厂家", ftWideString, 60},
                               {u"ToFactoryState", u"返厂状态", ftWideString, 10, fsHidden},
                               {u"FromFactoryState", u"返回状态", ftWideString, 10, fsHidden},
                               {u"FromCustomModifyUser", u"受理制单人", ftWideString, 30},
                               {u"ToCustomModifyUser", u"取机制单人", ftWideString, 30}});
    // Worked out per row: the fees summed, the shop's telephone and address from the shop cache.
    for (const auto& [type, name, label, size] : {std::tuple{ftCurrency, u"SumFee"_s, u"合计费用"_s, 0},
                                                  {ftWideString, u"NodeTel"_s, u"门店电话"_s, 30},
                                                  {ftWideString, u"NodeAddr"_s, u"门店地址"_s, 100}}) {
        // Calculated fields are added apart from the declared ones because the packet does not
        // bring them; CdsCSBillCalcFields fills them for each row. Only SumFee, the one currency
        // field of the three, gets the money format.
        TField* f = m_csBill->AddField(type, name, size, fkCalculated);
        f->setDisplayLabel(label);
        if (type == ftCurrency) f->setDisplayFormat(QString::fromUtf16(MoneyDisplayFormat));
    }
    m_csBill->OnCalcFields = [this](TDataSet*) { CdsCSBillCalcFields(); };
}

// Runs for the row being calculated and writes only calculated fields. SumFee adds labour and
// parts: 80.00 and 35.50 give 115.50. The manufacturer's charge in FactoryFee and the amount in
// RealFee are not part of it.
void TDmBill::CdsCSBillCalcFields() {
    TClientDataSet* ds = m_csBill;
    ds->FieldByName(u"SumFee"_s)
        ->setAsCurrency(ds->FieldByName(u"LaborFee"_s)->AsCurrency() +
                        ds->FieldByName(u"UsePartFee"_s)->AsCurrency());
    // The shop's telephone and address, read once per shop and list; a shop the cache does not
    // know even after its reload shows neither rather than failing the whole list.
    const QString nodeId = ds->FieldByName(u"NodeId"_s)->AsString();
    // A work order without a shop keeps its fee sum, set above, and leaves telephone and address
    // unset.
    if (nodeId.isEmpty()) return;
    auto it = m_nodeContacts.find(nodeId);
    if (it == m_nodeContacts.end()) {
        // Starts as two empty texts so that the at(0) and at(1) below find an entry even when the
        // lookup fails. The pair is assigned in one go: if the telephone is found but the address
        // raises, both stay empty.
        QStringList contact{QString(), QString()};
        try {
            TDmAddressBook* nodes = Global().DmNode();
            contact = {nodes->GetAddressBookTel(nodeId), nodes->GetAddressBookAddr(nodeId)};
        } catch (const EKvoError&) {
        }
        // The empty pair of a failed lookup is stored too. Without that, each further row of the
        // same shop would repeat the failing lookup while the list is calculated.
        it = m_nodeContacts.insert(nodeId, contact);
    }
    ds->FieldByName(u"NodeTel"_s)->setAsString(it->at(0));
    ds->FieldByName(u"NodeAddr"_s)->setAsString(it->at(1));
}

// A folded row stands for several bill lines, so there is no single record a change could be
// written to. Changes to a bill go through its own dialog.
QString TDmBill::SendDelta(const QVariant&) {
    throw EKvoError(u"单据列表不能保存"_s);
}

bool TDmBill::OpenBill(const QString& BillType, const QString& SerialNo, const QString& LocateUniqueCode) {
    // A name no bill has is refused by name before its right is asked: the rights' mask knows
    // no module of that name either. Tests and later kinds may register types of their own.
    const TBillKind* kind = KindOf(BillType);
    // An iterator rather than a plain lookup: reading a missing type with operator[] would add an
    // empty opener, and HasBillDialog would then answer true for it.
    const auto it = Openers().constFind(BillType);
    if (!kind && it == Openers().constEnd()) throw EKvoError(u"未知的单据类型: "_s + BillType);
    // Asked also for a type whose dialog is missing, so a user without the right is refused before
    // learning whether the dialog exists.
    Global().DmErpPermission()->CheckPermission(BillType, u"查看"_s, QString(), true);
    // A kind of bill the system has, whose dialog this version does not bring yet, is said to
    // be missing.
    if (it == Openers().constEnd()) {
        ShowMessage(u"本版本尚未提供该功能。"_s);
        return false;
    }
    // A registered type outside the table has no Locates entry and gets the code as given; a table
    // type with Locates false gets an empty one.
    const QString locate = !kind || kind->Locates ? LocateUniqueCode : QString();
    // Qt keeps override cursors on a stack, so this call needs exactly one restore. Both ways out
    // of the opener, the normal return and an exception, therefore restore it once, and the
    // exception travels on to the caller.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const bool changed = (*it)(this, BillType, SerialNo, locate);
        QApplication::restoreOverrideCursor();
        return changed;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
}

// The values "red", "", "blue" and "Red" joined one after another give "red; blue", or "red; blue;
// Red" with Always. The empty value changes nothing in either case. Without Always the search
// looks for Value anywhere inside Old, not only at the separators.
QString TDmBill::JoinText(const QString& Old, const QString& Value, bool Always) {
    if (Value.isEmpty()) return Old;
    if (Old.isEmpty()) return Value;
    if (!Always && Old.contains(Value, Qt::CaseInsensitive)) return Old;
    return Old + u"; "_s + Value;
}

void TDmBill::Query(TBillList List, const QString& Filter) {
    const TListSpec& spec = SpecOf(List);
    TClientDataSet lines;
    // The answer goes into a local set first. If the call raises, Fold is not reached and the list
    // on screen still has its rows; the rebuilding starts only with the lines in hand.
    lines.setData(UnpackVariant((Global().RIOErpWeb()->*spec.Method)(Global().LoginId(), Filter,
                                                                     QString::fromUtf16(spec.SelectFields)))
                      .toByteArray());
    Fold(List, &lines);
}

// Makes one pass over the lines. The first line of a key creates the row and gives it the copied
// fields, and later lines of that key only add to the joined ones, so the order of the lines
// decides whose head values are shown. Declared fields in neither group, such as ProductCode in
// the stock list, stay unset. The cursor of Lines ends at its end.
void TDmBill::Fold(TBillList List, TClientDataSet* Lines) {
    const TListSpec& spec = SpecOf(List);
    TClientDataSet* ds = m_lists[int(List)];
    const QStringList keyFields = QString::fromUtf16(spec.Key).split(u';');
    Restart(ds, QString::fromUtf16(spec.Key));
    std::vector<const TField*> key;
    for (const QString& f : keyFields)
        key.push_back(Lines->FieldByName(f));
    // The field objects are looked up once before the loop; looking them up by name for each line
    // and field would repeat the same search.
    std::vector<std::pair<TField*, const TField*>> copied, joined;
    for (const QString& f : spec.Copied)
        copied.emplace_back(ds->FieldByName(f), Lines->FieldByName(f));
    for (const QString& f : spec.Joined)
        joined.emplace_back(ds->FieldByName(f), Lines->FieldByName(f));
    for (Lines->First(); !Lines->Eof(); Lines->Next()) {
        QVariantList values;
        for (const TField* f : key)
            values << f->AsString();
        // The values are in the order of the key index set by Restart. Comparing them finds the
        // row wherever it lies, so the lines of one bill need not follow each other.
        if (ds->FindKey(values)) {
            // A list that joins nothing has no use for further lines of a bill, so its row is not
            // opened for editing.
            if (joined.empty()) continue;
            ds->Edit();
        } else {
            ds->Append();
            for (const auto& [to, from] : copied)
                to->setValue(from->Value());
        }
        // Serves new and found rows alike: in a row just appended the old text is empty, so
        // JoinText returns the line's value as it is.
        for (const auto& [to, from] : joined)
            to->setAsString(JoinText(to->AsString(), from->AsString(), spec.JoinAlways));
        ds->Post();
    }
    ds->First();
}

void TDmBill::QueryCSBill(const QString& Filter) {
    const QVariant packet = Global().RIOErpWeb()->GetCSBill(Global().LoginId(), Filter, QString());
    // Emptied after the call has succeeded and before the new rows are loaded. A failed call thus
    // leaves the old list with its contacts, and the new rows read each shop's telephone and
    // address afresh.
    m_nodeContacts.clear();
    m_csBill->setData(UnpackVariant(packet).toByteArray());
    m_csBill->setLogChanges(false);
}
