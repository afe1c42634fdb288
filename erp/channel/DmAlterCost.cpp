/*
 * Holds a price adjustment bill: a head, its lines with old and new price per stock record, and a
 * summary per shop, depot and product. The constructor declares the three data sets and hands them
 * to the bill module base, and the overrides add the server calls, the checks and the sums. Line
 * amounts, the head's total and the summary all rest on the same formula, new price minus old
 * price times quantity, so a change to one has to be made in the others. The three are computed
 * separately from the price fields.
 */
#include "erp/channel/DmAlterCost.h"

#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include "toolkit/FieldSpec.h"
#include <vector>

using namespace Qt::StringLiterals;

TDmAlterCost::TDmAlterCost(QObject* Owner) : TDmBillModule(Owner) {
    // The display format groups thousands with commas; the edit format leaves them out, so the
    // user types plain digits.
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    // The last field, AdsAlterCostDtl, nests the lines in the head; its name must match LineField
    // in SetBillDataSets below.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsAlterCost"_s,
                       {{u"NodeId", u"", ftGuid, 38},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"AdsAlterCostDtl", u"", ftDataSet}});
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsAlterCostDtl"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"InSerialNo", u"入库批次", ftWideString, 30, fsKey},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsKey},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0"},
                        {u"OldPrice", u"原单价", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"Remark", u"明细摘要", ftWideString, 300},
                        {u"NewPrice", u"新单价", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"NodeId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"DepotId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"FirstPartnerId", u"", ftGuid, 38, fsHidden},
                        {u"FirstPartnerName", u"供货商", ftWideString, 60, fsNotSent},
                        {u"InStockId", u"", ftInteger, 0, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"ProductUnit", u"单位", ftWideString, 10},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent}});
    // ProductUnit is not marked fsNotSent like the product's other descriptive fields. Its
    // provider flags are cut down to pfInWhere instead, so it can help to find a row but is not
    // written as a changed value.
    lines->FieldByName(u"ProductUnit"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    // Difference is the change per piece and Total the change for the whole line. Both are
    // calculated, so they are not stored and follow from the prices and the quantity.
    TField* difference = lines->AddField(ftCurrency, u"Difference"_s, 0, fkCalculated);
    difference->setDisplayLabel(u"差价"_s);
    difference->setDisplayFormat(QString::fromUtf16(money));
    TField* total = lines->AddField(ftCurrency, u"Total"_s, 0, fkCalculated);
    total->setDisplayLabel(u"差额"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    // The line key names the stock record in full, with shop, depot, code, batch and record id.
    // OwnSum goes with the summary set declared below, which GetSum fills.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsAlterCostDtl"_s,
                     .LineKeyFields = {u"NodeId"_s, u"DepotId"_s, u"UniqueCode"_s, u"InSerialNo"_s,
                                       u"InStockId"_s, u"ProductId"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .OwnSum = true});
    const TField* q = lines->FieldByName(u"Quantity"_s);
    const TField* oldPrice = lines->FieldByName(u"OldPrice"_s);
    const TField* newPrice = lines->FieldByName(u"NewPrice"_s);
    // The lambda keeps copies of the field pointers, so these fields must live as long as the
    // handler. With an old price of 10.00, a new price of 8.50 and a quantity of 4, Difference is
    // -1.50 and Total -6.00.
    lines->OnCalcFields = [=](TDataSet*) {
        const Currency d = FieldMoney(newPrice) - FieldMoney(oldPrice);
        difference->setAsCurrency(d);
        total->setAsCurrency(d * Currency::fromInt(q->AsLargeInt()));
    };
    // GetSum fills this set from the lines; it is not part of the bill that is sent. The hidden
    // ids are what the rows are grouped by, and the prices are averages weighted by quantity.
    m_alterSum = DeclareDataSet(this, u"CdsSum"_s,
                                {{u"ProductId", u"", ftGuid, 38, fsHidden},
                                 {u"ShopProductName", u"商品全称", ftWideString, 100},
                                 {u"NodeId", u"", ftGuid, 38, fsHidden},
                                 {u"DepotId", u"", ftGuid, 38, fsHidden},
                                 {u"Quantity", u"数量", ftInteger},
                                 {u"OldPrice", u"原平均单价", ftBCD, 4, 0, money},
                                 {u"NewPrice", u"新平均单价", ftBCD, 4, 0, money},
                                 {u"Difference", u"平均差价", ftCurrency, 0, 0, money},
                                 {u"DepotName", u"仓库", ftWideString, 30},
                                 {u"NodeName", u"门店", ftWideString, 60},
                                 {u"OldTotal", u"原金额", ftCurrency, 0, 0, money},
                                 {u"NewTotal", u"新金额", ftCurrency, 0, 0, money},
                                 {u"Total", u"差额", ftBCD, 4, 0, money}});
    SetSumDataSet(m_alterSum);
}

// This and the next four overrides connect the general bill handling to the server's calls for
// price adjustments; each passes the login id along.
QVariant TDmAlterCost::FetchBill(const QString& SerialNo) {
    return Erp()->GetAlterCost(LoginId(), SerialNo);
}

// The server's answer is returned to the caller unchanged.
QString TDmAlterCost::SendDelta(const QVariant& Delta) {
    return Erp()->SetAlterCost(LoginId(), Delta);
}

void TDmAlterCost::SendApprove(const QString& SerialNo) {
    Erp()->ApproveAlterCost(LoginId(), SerialNo);
}

void TDmAlterCost::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveAlterCost(LoginId(), SerialNo);
}

void TDmAlterCost::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateAlterCostNote(LoginId(), SerialNo, Note);
}

// A line is made from a stock record: no default quantity.
void TDmAlterCost::NewLine() {
    // Quantity is a required field, so clearing it means the line has to get its quantity from a
    // stock record before it is complete.
    CdsLines()->FieldByName(u"Quantity"_s)->Clear();
}

// Serves the head as well as the lines: the price and duplicate tests look their fields up with
// FindField and are skipped where the row has none, as in the head. The row is normalised first,
// so the later checks see the final values.
void TDmAlterCost::PostChecks(TClientDataSet* DataSet) {
    NormalizeRow(DataSet);
    CheckRequired(DataSet);
    if (TField* price = DataSet->FindField(u"NewPrice"_s)) {
        // Prices from 0 to 100000 pass, both ends included; 100000.01 is refused. The focus moves
        // to the price field before the exception is thrown, so the user lands on the value to
        // correct.
        const Currency p = FieldMoney(price);
        if (p < Currency()) {
            DataSet->FocusControl(price);
            throw EKvoError(price->DisplayLabel() + u" 不能小于零"_s);
        }
        if (p > Currency::fromInt(100000)) {
            DataSet->FocusControl(price);
            throw EKvoError(price->DisplayLabel() + u" 数值太大"_s);
        }
    }
    // One stock record is re-priced at most once per bill: its id names shop, depot, batch and code.
    if (TField* record = DataSet->FindField(u"InStockId"_s);
        record && DataSet->FindField(u"UniqueCode"_s) &&
        AnotherLineHas(DataSet, u"InStockId"_s, record->AsString(), true))
        throw EKvoError(u"门店、仓库、入库批次、唯一码不能都相同"_s);
}

// Sums the bill from the price and quantity fields, not from the calculated Total of the lines.
// The result is negative when the prices go down overall and zero for a bill without lines.
void TDmAlterCost::WriteTotal() {
    TClientDataSet* lines = CdsLines();
    Currency total;
    const int rows = lines->DisplayRowCount();
    const TField* q = lines->FieldByName(u"Quantity"_s);
    const TField* oldPrice = lines->FieldByName(u"OldPrice"_s);
    const TField* newPrice = lines->FieldByName(u"NewPrice"_s);
    for (int row = 0; row < rows; ++row)
        lines->WithDisplayRow(row, [&] {
            // One line of 10 pieces going from 5.00 to 4.00 adds -10.00.
            total += (FieldMoney(newPrice) - FieldMoney(oldPrice)) * Currency::fromInt(q->AsLargeInt());
        });
    SetFieldMoney(CdsHead()->FieldByName(u"Total"_s), total);
}

// Stops the approval at the first line whose new price equals the old one, since such a line
// changes nothing. Lines are tested in display order.
void TDmAlterCost::BeforeApprove() {
    TClientDataSet* lines = CdsLines();
    const int rows = lines->DisplayRowCount();
    for (int row = 0; row < rows; ++row) {
        bool same = false;
        lines->WithDisplayRow(row, [&] {
            same = FieldMoney(lines->FieldByName(u"NewPrice"_s)) ==
                   FieldMoney(lines->FieldByName(u"OldPrice"_s));
        });
        // The outcome is carried out of the lambda in a local, so moving the cursor happens after
        // WithDisplayRow is done. First and MoveBy then put the user on the line the message is
        // about: row 2 is two steps after the first.
        if (same) {
            lines->First();
            lines->MoveBy(row);
            throw EKvoError(u"新单价和原单价不能相同"_s);
        }
    }
}

// Rebuilds the summary from scratch in two passes: the lines are first gathered into plain rows,
// then written to the data set with averages worked out from the finished totals.
void TDmAlterCost::GetSum() {
    TClientDataSet* sum = m_alterSum;
    TClientDataSet* lines = CdsLines();
    // An open set is closed first, so CreateDataSet starts with an empty one and no rows of an
    // earlier run remain.
    if (sum->Active()) sum->Close();
    sum->CreateDataSet();
    // The summary is never sent as changes, so no change log is kept for it.
    sum->setLogChanges(false);
    // A line still being edited is posted so that its values count. If the post throws, the
    // summary is left open and empty.
    if (lines->State() == dsEdit || lines->State() == dsInsert) lines->Post();
    struct TRow {
        QString NodeId, NodeName, DepotId, DepotName, ProductId, ShopProductName;
        qint64 Quantity = 0;
        Currency OldTotal, NewTotal;
    };
    std::vector<TRow> rows;
    // Maps a key to an index into rows, not to a pointer, because push_back may move the vector's
    // elements.
    QHash<QString, size_t> at;
    const int count = lines->DisplayRowCount();
    for (int row = 0; row < count; ++row)
        lines->WithDisplayRow(row, [&] {
            auto text = [&](const char16_t* f) {
                return lines->FieldByName(QString::fromUtf16(f))->AsString();
            };
            // NodeId, DepotId, ProductId key the row; the names come along.
            const QString key =
                (text(u"NodeId") + u'|' + text(u"DepotId") + u'|' + text(u"ProductId")).toUpper();
            // The key is in upper case, so ids that differ in letter case alone fall into one row.
            // The names are taken from the first line with that key.
            auto it = at.constFind(key);
            if (it == at.constEnd()) {
                it = at.insert(key, rows.size());
                rows.push_back({text(u"NodeId"), text(u"NodeName"), text(u"DepotId"), text(u"DepotName"),
                                text(u"ProductId"), text(u"ShopProductName")});
            }
            // This reference is good for the current line only; the next push_back may invalidate
            // it.
            TRow& r = rows[*it];
            const qint64 q = lines->FieldByName(u"Quantity"_s)->AsLargeInt();
            r.Quantity += q;
            // The totals are weighted by quantity. 3 pieces from 10.00 to 12.00 and 1 piece from
            // 20.00 to 18.00 give 4 pieces, an old total of 50.00 and a new total of 54.00.
            r.OldTotal += FieldMoney(lines->FieldByName(u"OldPrice"_s)) * Currency::fromInt(q);
            r.NewTotal += FieldMoney(lines->FieldByName(u"NewPrice"_s)) * Currency::fromInt(q);
        });
    {
        // The quiet scope ends with this block, so it is over before the index is set and the
        // cursor moved.
        TQuietScope quiet(sum, qsControlsOnly);
        for (const TRow& r : rows) {
            sum->Append();
            for (const auto& [f, v] : {std::pair{u"NodeId"_s, r.NodeId},
                                       {u"NodeName"_s, r.NodeName},
                                       {u"DepotId"_s, r.DepotId},
                                       {u"DepotName"_s, r.DepotName},
                                       {u"ProductId"_s, r.ProductId},
                                       {u"ShopProductName"_s, r.ShopProductName}})
                sum->FieldByName(f)->setAsString(v);
            sum->FieldByName(u"Quantity"_s)->setAsInteger(int(r.Quantity));
            // With a quantity of zero there is no average and the division would fail, so the
            // three price fields stay empty while the totals are still written. For old and new
            // totals of 50.00 and 54.00 over 4 pieces the averages are 12.50 and 13.50, the
            // difference 1.00.
            if (r.Quantity != 0) {
                const Currency oldPrice = r.OldTotal / Currency::fromInt(r.Quantity);
                const Currency newPrice = r.NewTotal / Currency::fromInt(r.Quantity);
                SetFieldMoney(sum->FieldByName(u"OldPrice"_s), oldPrice);
                SetFieldMoney(sum->FieldByName(u"NewPrice"_s), newPrice);
                SetFieldMoney(sum->FieldByName(u"Difference"_s), newPrice - oldPrice);
            }
            SetFieldMoney(sum->FieldByName(u"OldTotal"_s), r.OldTotal);
            SetFieldMoney(sum->FieldByName(u"NewTotal"_s), r.NewTotal);
            SetFieldMoney(sum->FieldByName(u"Total"_s), r.NewTotal - r.OldTotal);
            sum->Post();
        }
    }
    // Sorting comes after filling, and First then goes to the first row in the sorted order, not
    // the first one added.
    sum->setIndexFieldNames(u"NodeName;DepotName;ShopProductName"_s);
    sum->First();
}
