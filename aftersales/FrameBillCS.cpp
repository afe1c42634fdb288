/*
 * Turns a flat query of work orders into a mixed list of orders and the manufacturer's bills they
 * are on. QueryList fills the module's data set, Bills hands the same set back, and
 * InnerBuildResult expands each order into one to three rows of the result. RowColor and InnerOpen
 * then read the current result row, whose BillType decides which bill is opened. After a change
 * made in an opened bill the query is run again with the user's filter.
 */
#include "aftersales/FrameBillCS.h"

#include "aftersales/DmCSFromCustom.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

// FillIndex names the same fields as the index set in InnerBuildResult, which its key search
// depends on; SortFields is the order for display, newest date first.
TFrameBillCS::TFrameBillCS(QWidget* Owner)
    : TFrameBillList(Owner, TDmBill::TBillList::Stock,
                     {.Key = u"售后业务单据查询"_s,
                      .GroupFields = u"BillType;Progress"_s,
                      .SearchField = u"UniqueCode"_s,
                      .FillIndex = u"NodeName;SerialNo"_s,
                      .SortFields = u"BillDate Desc;SerialNo Desc"_s,
                      .LocateCode = true}) {
    DeclareResult({{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"BillType", u"单据类别", ftWideString, 30},
                   {u"SerialNo", u"单据编号", ftWideString, 30},
                   {u"NodeName", u"门店", ftWideString, 60},
                   {u"PartnerName", u"往来单位", ftWideString, 60},
                   {u"Mobile", u"会员手机号", ftWideString, 20},
                   {u"CustomName", u"顾客姓名", ftWideString, 30},
                   {u"CustomTel", u"顾客电话", ftWideString, 60},
                   {u"ProductBrand", u"商品品牌", ftWideString, 30},
                   {u"ProductName", u"商品名称", ftWideString, 60},
                   {u"UniqueCode", u"唯一码", ftWideString, 30},
                   {u"NewUniqueCode", u"新唯一码", ftWideString, 30},
                   {u"Guarantee", u"是否保修", ftWideString, 10},
                   {u"ProcessMode", u"处理方式", ftWideString, 10},
                   {u"Progress", u"进度", ftWideString, 10},
                   {u"FromCustomNote", u"受理备注", ftWideString, 300}},
                  {u"BillDate", u"BillType", u"SerialNo", u"NodeName", u"PartnerName", u"Mobile",
                   u"CustomName", u"CustomTel", u"ProductBrand", u"ProductName", u"UniqueCode",
                   u"NewUniqueCode", u"Guarantee", u"ProcessMode", u"Progress", u"FromCustomNote"});
}

// The result is not returned: it stays in the module's data set, where Bills picks it up.
void TFrameBillCS::QueryList(const QString& Filter) {
    DMBill()->QueryCSBill(Filter);
}

TClientDataSet* TFrameBillCS::Bills() const {
    return DMBill()->CdsCSBill();
}

void TFrameBillCS::InnerBuildResult() {
    RestartResult();
    TClientDataSet* list = CdsResult();
    // The key search below must see each row already added. A filter left on could hide a
    // manufacturer's bill and so have it added twice.
    list->setFiltered(false);
    list->setFilter(QString());
    // FindKey matches its values against the index fields in order, so this index and the key
    // {node, serial} have to change together.
    list->setIndexFieldNames(u"NodeName;SerialNo"_s);
    TClientDataSet* orders = Bills();
    const QStringList copied{u"BillDate"_s,   u"SerialNo"_s,      u"NodeName"_s,     u"Mobile"_s,
                             u"CustomName"_s, u"CustomTel"_s,     u"ProductBrand"_s, u"ProductName"_s,
                             u"UniqueCode"_s, u"NewUniqueCode"_s, u"Guarantee"_s,    u"ProcessMode"_s,
                             u"Progress"_s,   u"FromCustomNote"_s};
    for (orders->First(); !orders->Eof(); orders->Next()) {
        list->Append();
        for (const QString& f : copied)
            list->FieldByName(f)->setValue(orders->FieldByName(f)->Value());
        // The type and the partner are not copied by name: the type is a constant, and the partner
        // comes from the order's SellerName.
        list->FieldByName(u"BillType"_s)->setAsString(CSWorkOrder);
        list->FieldByName(u"PartnerName"_s)->setAsString(orders->FieldByName(u"SellerName"_s)->AsString());
        list->Post();
        // Each manufacturer bill once per shop, with the first listed order's date.
        const QString node = orders->FieldByName(u"NodeName"_s)->AsString();
        // Example: orders 1 and 2 of one shop are both on send bill F. Order 1 adds its own row
        // and one for F; order 2 adds only its own, as the key is found. An order of another shop
        // on F adds F again under that shop.
        for (const auto& [type, serialField, stateField] :
             {std::tuple{CSToFactoryBill, u"ToFactorySerialNo"_s, u"ToFactoryState"_s},
              {CSFromFactoryBill, u"FromFactorySerialNo"_s, u"FromFactoryState"_s}}) {
            const QString serial = orders->FieldByName(serialField)->AsString();
            // An empty serial number means the order is on no bill of this kind.
            if (serial.isEmpty() || list->FindKey({node, serial})) continue;
            list->Append();
            list->FieldByName(u"BillDate"_s)->setValue(orders->FieldByName(u"BillDate"_s)->Value());
            list->FieldByName(u"BillType"_s)->setAsString(type);
            list->FieldByName(u"SerialNo"_s)->setAsString(serial);
            list->FieldByName(u"NodeName"_s)->setAsString(node);
            // For these rows the partner is the factory. UniqueCode is left unset, which InnerOpen
            // relies on.
            list->FieldByName(u"PartnerName"_s)
                ->setAsString(orders->FieldByName(u"FactoryName"_s)->AsString());
            list->FieldByName(u"Progress"_s)->setAsString(orders->FieldByName(stateField)->AsString());
            list->Post();
        }
    }
    // Filling leaves both cursors at the end, so they are put back on the first row.
    orders->First();
    list->First();
}

// Anything but '已完成' is red, for orders and manufacturer's bills alike, since both keep their
// state in Progress. Without the field or an open data set an invalid colour is returned.
QColor TFrameBillCS::RowColor() const {
    const TField* progress = CdsResult()->FindField(u"Progress"_s);
    if (!progress || !CdsResult()->Active()) return {};
    return progress->AsString() == u"已完成" ? QColor() : QColor(Qt::red);
}

// Rows of manufacturer's bills have no code, so the code the user searched for is passed in its
// place.
bool TFrameBillCS::InnerOpen() {
    TClientDataSet* row = CdsResult();
    QString code = row->FieldByName(u"UniqueCode"_s)->AsString();
    if (code.isEmpty()) code = SearchedCode();
    const bool changed = DMBill()->OpenBill(row->FieldByName(u"BillType"_s)->AsString(),
                                            row->FieldByName(u"SerialNo"_s)->AsString(), code);
    // Requerying rebuilds the list, so the row must not be read after this; nothing is queried
    // again when the bill was closed unchanged.
    if (changed) InnerQueryBill(UserFilter());
    return changed;
}
