/*
 * Holds the data rules common to the bills that exchange work orders with a manufacturer. The
 * constructor joins the shared fields with those of the derived bill, declares head and lines, and
 * hands both to the base module. SetFactory fills the head, and its write to FactoryId sets off
 * the handler that empties the lines. AppendOrder needs a factory first and then copies one order
 * into a new line, while ChecksLast refuses an order the bill already holds.
 */
#include "aftersales/DmCSFactoryBill.h"

#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmCSFactoryBill::TDmCSFactoryBill(QObject* Owner, const QString& HeadName, const QString& LineName,
                                   const QString& LineField, std::vector<TFieldSpec> HeadExtra,
                                   std::vector<TFieldSpec> LineExtra)
    : TDmBillModule(Owner) {
    std::vector<TFieldSpec> head{{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                                 {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                                 {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                                 {u"NodeId", u"", ftGuid, 38, fsHidden},
                                 {u"FactoryId", u"", ftGuid, 38, fsHidden},
                                 {u"Note", u"备注", ftWideString, 300}};
    // The derived bill's head fields go in after Note and before State, so the declared order is
    // the same for both bills around them.
    head.insert(head.end(), HeadExtra.begin(), HeadExtra.end());
    for (const TFieldSpec& f : std::initializer_list<TFieldSpec>{
             {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
             {u"ModifyUser", u"制单人", ftWideString, 30},
             {u"ModifyTime", u"制单时间", ftDateTime},
             {u"ApproveUser", u"审核人", ftWideString, 30},
             {u"ApproveTime", u"审核时间", ftDateTime},
             {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
             {u"FactoryName", u"厂家", ftWideString, 60, fsNotSent | fsRequired},
             {u"FactoryTel", u"电话", ftWideString, 30, fsNotSent},
             {u"FactoryAddr", u"地址", ftWideString, 60, fsNotSent},
             {u"FactoryFax", u"传真", ftWideString, 30, fsNotSent},
             {u"LinkMan", u"仓库联系人", ftWideString, 30, fsNotSent},
             {u"Mobile", u"仓库手机", ftWideString, 30, fsNotSent}})
        head.push_back(f);
    // The nested lines field goes last, under the name the derived bill passes in. The spec takes
    // a raw UTF-16 pointer into LineField, which stays valid because that string outlives the
    // constructor's body.
    head.push_back({reinterpret_cast<const char16_t*>(LineField.utf16()), u"", ftDataSet});
    std::vector<TFieldSpec> lines{
        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
        {u"CSFromCustomSerialNo", u"工单编号", ftWideString, 30, fsKey | fsRequired},
        {u"Remark", u"摘要", ftWideString, 300},
        {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
        {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent},
        {u"ProductName", u"商品名称", ftWideString, 60, fsNotSent | fsRequired},
        {u"UniqueCode", u"唯一码", ftWideString, 30, fsNotSent},
        {u"FaultDiscribe", u"故障描述", ftWideString, 300, fsNotSent},
        {u"Guarantee", u"是否保修", ftWideString, 10, fsNotSent},
        {u"CustomName", u"顾客姓名", ftWideString, 30, fsNotSent},
        {u"CustomTel", u"顾客电话", ftWideString, 60, fsNotSent},
        {u"FromCustomNote", u"受理备注", ftWideString, 300, fsNotSent}};
    lines.insert(lines.end(), LineExtra.begin(), LineExtra.end());
    TClientDataSet* h = DeclareDataSet(this, HeadName, head);
    TClientDataSet* l = DeclareDataSet(this, LineName, lines);
    SetBillDataSets(h, l,
                    {.LineField = LineField,
                     .LineKeyFields = {u"CSFromCustomSerialNo"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .TotalField = QString()});
    // A bill never mixes factories: another factory takes every line away.
    h->FieldByName(u"FactoryId"_s)->OnChange = [this](TField*) {
        TClientDataSet* lines = CdsLines();
        if (IsEditing(lines)) lines->Cancel();
        while (!lines->IsEmpty()) {
            lines->First();
            lines->Delete();
        }
    };
}

// Ids are compared without regard to case, since the same GUID may be spelt either way; a match
// returns before the head enters edit mode, so the lines stay. Otherwise the id is written before
// the contact fields, and the old factory's lines are gone by the time the name changes.
void TDmCSFactoryBill::SetFactory(TClientDataSet* Row) {
    TClientDataSet* head = CdsHead();
    const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
    if (id.compare(head->FieldByName(u"FactoryId"_s)->AsString(), Qt::CaseInsensitive) == 0) return;
    if (!IsEditing(head)) head->Edit();
    head->FieldByName(u"FactoryId"_s)->setAsString(id);
    for (const auto& [to, from] : {std::pair{u"FactoryName"_s, u"AddressBookName"_s},
                                   {u"FactoryTel"_s, u"Tel"_s},
                                   {u"FactoryAddr"_s, u"Addr"_s},
                                   {u"LinkMan"_s, u"Linkman"_s},
                                   {u"Mobile"_s, u"Mobile"_s}})
        if (const TField* f = Row->FindField(from)) head->FieldByName(to)->setAsString(f->AsString());
}

void TDmCSFactoryBill::AppendOrder(TClientDataSet* Order) {
    if (CdsHead()->FieldByName(u"FactoryId"_s)->AsString().isEmpty()) throw EKvoError(u"请先选择厂家名称"_s);
    TClientDataSet* lines = CdsLines();
    // A line still being edited is posted before the new one starts; if that post throws, no row
    // has been added yet.
    if (IsEditing(lines)) lines->Post();
    lines->Append();
    try {
        lines->FieldByName(u"CSFromCustomSerialNo"_s)
            ->setAsString(Order->FieldByName(u"SerialNo"_s)->AsString());
        for (const QString& f :
             {u"ProductType"_s, u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s, u"FaultDiscribe"_s,
              u"Guarantee"_s, u"CustomName"_s, u"CustomTel"_s, u"FromCustomNote"_s})
            if (const TField* from = Order->FindField(f))
                lines->FieldByName(f)->setAsString(from->AsString());
        lines->Post();
    } catch (...) {
        // A failed copy or post leaves no half-filled line behind: the row is cancelled if it is
        // still open, and the same exception goes on to the caller.
        if (IsEditing(lines)) lines->Cancel();
        throw;
    }
}

// Head rows pass straight through, as the rule concerns lines alone. With orders A and B on the
// bill, a further line for A throws and one for C passes.
void TDmCSFactoryBill::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    const QString order = DataSet->FieldByName(u"CSFromCustomSerialNo"_s)->AsString();
    if (AnotherLineHas(DataSet, u"CSFromCustomSerialNo"_s, order, true)) throw EKvoError(u"商品不能重复"_s);
}
