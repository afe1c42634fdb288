/*
 * Pivots a flat list of pay lines into one row per serial number and customer name, with a money
 * column for each pay type in use. TDmReport::Query hands the packet from Fetch to LoadRows, which
 * walks it twice: first in pay type order to learn which columns are needed, then in bill order to
 * fill them. The old rows are closed and their fields rebuilt between the two walks, so a PayType
 * column keeps its meaning only until the next load.
 */
#include "erp/reports/DmPay.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/QuietScope.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Display groups thousands and editing does not: 1234.5 shows as 1,234.50 and is edited as
// 1234.50.
const QString MoneyFormat = u"###,###,###,##0.00"_s;
const QString MoneyEdit = u"###########0.00"_s;

} // namespace

TDmPay::TDmPay(QObject* Owner) : TDmReport(Owner) {
    auto* rows = new TClientDataSet(this);
    rows->setObjectName(u"CdsRetailPay"_s);
    SetRows(rows);
}

QVariant TDmPay::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetPay(Global().LoginId(), Filter, QString());
}

void TDmPay::LoadRows(const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    TClientDataSet lines;
    lines.setData(data.toByteArray());
    const TField* payType = lines.FieldByName(u"PayType"_s);
    const TField* payTotal = lines.FieldByName(u"PayTotal"_s);

    // Pay types in name order, only those that moved money.
    lines.setIndexFieldNames(u"PayType"_s);
    // The position in this list becomes the column number. If A and C have nonzero lines and B has
    // only zero ones, A is PayType0 and C is PayType1. A type whose lines cancel out still gets
    // its column, because single lines are tested and not their sum.
    QStringList payTypes;
    for (lines.First(); !lines.Eof(); lines.Next())
        if (!payTotal->IsNull() && payTotal->AsCurrency().raw() != 0 &&
            !payTypes.contains(payType->AsString()))
            payTypes << payType->AsString();

    // The old rows are closed only now, after the answer has been unpacked, so a null answer
    // throws while they are still intact.
    TClientDataSet* rows = Rows();
    if (rows->Active()) rows->Close();
    // The sort order left by the previous load has to go before its fields do.
    rows->setIndexFieldNames(QString());
    rows->IndexDefs()->Clear();
    rows->FieldDefs()->Clear();
    struct TFixed {
        const char16_t* name;
        const char16_t* label;
        TFieldType type;
        int size;
    };
    const TFixed fixed[] = {
        {u"NodeName", u"门店", ftWideString, 60},       {u"BillDate", u"单据日期", ftDateTime, 0},
        {u"SerialNo", u"单据编号", ftWideString, 30},   {u"BillType", u"单据类别", ftWideString, 30},
        {u"CustomName", u"顾客姓名", ftWideString, 60}, {u"Mobile", u"会员手机号", ftWideString, 20},
        {u"Handler", u"经手人", ftWideString, 30},      {u"ModifyUser", u"制单人", ftWideString, 30},
        {u"Total", u"单据金额", ftCurrency, 0},         {u"Debt", u"赊欠金额", ftCurrency, 0}};
    TFieldDefs* defs = rows->FieldDefs();
    for (const TFixed& f : fixed)
        defs->Add(QString::fromUtf16(f.name), f.type, f.size);
    // Field names carry only the number; the pay type's own name appears in the display label set
    // below.
    for (qsizetype i = 0; i < payTypes.size(); ++i)
        defs->Add(u"PayType"_s + QString::number(i), ftCurrency);
    defs->Add(u"Note"_s, ftWideString, 300);
    rows->CreateDataSet();
    rows->setLogChanges(false);
    for (const TFixed& f : fixed)
        rows->FieldByName(QString::fromUtf16(f.name))->setDisplayLabel(QString::fromUtf16(f.label));
    rows->FieldByName(u"Note"_s)->setDisplayLabel(u"备注"_s);
    rows->FieldByName(u"BillDate"_s)->setDisplayFormat(u"yyyy-mm-dd"_s);
    QHash<QString, TField*> payField;
    for (qsizetype i = 0; i < payTypes.size(); ++i) {
        TField* f = rows->FieldByName(u"PayType"_s + QString::number(i));
        f->setDisplayLabel(u"支付方式|"_s + payTypes[i]);
        payField.insert(payTypes[i], f);
    }
    // Chosen by data type, so the generated pay columns get the same formats as Total and Debt.
    for (TField* f : *rows->Fields())
        if (f->DataType() == ftCurrency) {
            f->setDisplayFormat(MoneyFormat);
            f->setEditFormat(MoneyEdit);
        }

    // One row per bill; its pay lines of one pay type add up (a bill paid in two cash lines took
    // both).
    const QStringList copied = {u"SerialNo"_s, u"BillType"_s,   u"BillDate"_s, u"CustomName"_s, u"Mobile"_s,
                                u"Handler"_s,  u"ModifyUser"_s, u"NodeName"_s, u"Note"_s};
    // Lines of one bill must be neighbours, since the loop compares each line only with the one
    // before.
    lines.setIndexFieldNames(u"SerialNo;CustomName"_s);
    const TField* serialNo = lines.FieldByName(u"SerialNo"_s);
    const TField* customName = lines.FieldByName(u"CustomName"_s);
    QString lastSerialNo, lastCustomName;
    // Makes the first line open a row even when its serial number and customer name are both
    // empty, and so equal to the initial strings.
    bool started = false;
    TQuietScope quiet(rows);
    for (lines.First(); !lines.Eof(); lines.Next()) {
        if (!started || serialNo->AsString() != lastSerialNo || customName->AsString() != lastCustomName) {
            started = true;
            rows->Append();
            for (const QString& name : copied)
                if (const TField* from = lines.FindField(name))
                    rows->FieldByName(name)->setValue(from->Value());
            // Taken from the bill's first line only and not added up over its pay lines; a zero
            // amount is left null.
            for (const QString& name : {u"Total"_s, u"Debt"_s}) {
                const TField* from = lines.FindField(name);
                if (from && !from->IsNull() && from->AsCurrency().raw() != 0)
                    rows->FieldByName(name)->setAsCurrency(from->AsCurrency());
            }
            rows->Post();
            lastSerialNo = serialNo->AsString();
            lastCustomName = customName->AsString();
        }
        // Tested after the row is opened, so a bill whose lines all carry no money still appears,
        // with empty pay columns.
        if (payTotal->IsNull() || payTotal->AsCurrency().raw() == 0) continue;
        TField* column = payField.value(payType->AsString());
        if (!column) continue;
        // The current row is still the bill appended last, because no sort order is active on the
        // rows while they are filled.
        rows->Edit();
        // Cash lines of 50 and 30 give 50 on the first pass, when the column is null, and 80 on
        // the second.
        column->setAsCurrency((column->IsNull() ? Currency() : column->AsCurrency()) +
                              payTotal->AsCurrency());
        rows->Post();
    }
    rows->setIndexFieldNames(u"NodeName;BillDate;SerialNo"_s);
    rows->First();
}
