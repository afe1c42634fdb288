/*
 * Lists one partner's open balance lines and hands the chosen ones to OnSelect, singly or matched
 * against a total. Open must run first: it copies the rows into the dialog's own data set, sets
 * the most each may settle and shows them in order. The caller then removes, through HideItem,
 * what its bill already holds, and sets OnSelect before the dialog is run. Matching works on that
 * same data set, so hidden lines take no part in it.
 */
#include "erp/finance/FormSelectBalance.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/finance/DmBalance.h"
#include "erp/finance/FormSetAutoBalanceTotal.h"
#include "erp/workspace/BalanceMatch.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

TFormSelectBalance::TFormSelectBalance(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = false, .GroupingKey = u"选择结算单据"}) {
    setObjectName(u"FormSelectBalance"_s);
    SetCaption(u"选择结算单据"_s);
    const char16_t* money = u"###,###,###,##0.00";
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"ShopProductName", u"商品全称", ftWideString, 100},
                                  {u"IncBillType", u"单据类别", ftWideString, 30},
                                  {u"IncBillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                  {u"IncSerialNo", u"单据编号", ftWideString, 30},
                                  {u"ProductType", u"商品类别", ftWideString, 30},
                                  {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                  {u"ProductName", u"商品名称", ftWideString, 60},
                                  {u"ProductCode", u"商品编码", ftWideString, 30},
                                  {u"ProductEquip", u"商品规格", ftWideString, 60},
                                  {u"ProductUnit", u"单位", ftWideString, 10},
                                  {u"ProductId", u"", ftGuid, 38, fsHidden},
                                  {u"IncQuantity", u"数量", ftInteger},
                                  {u"IncTotal", u"单据金额", ftBCD, 4, 0, money},
                                  {u"IncRemainTotal", u"未结算金额", ftBCD, 4, 0, money},
                                  {u"MaxDecTotal", u"", ftCurrency, 0, fsHidden},
                                  {u"Note", u"备注", ftWideString, 300}});
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"IncBillType"_s, u"IncSerialNo"_s, u"ShopProductName"_s, u"IncQuantity"_s,
                             u"IncTotal"_s, u"IncRemainTotal"_s, u"Note"_s, u"IncBillDate"_s})
        Grid()->AddColumn(f);
    Grid()->setSumFields(u"IncRemainTotal"_s);
    // Returns in fuchsia (the fields read the drawn row).
    Grid()->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        // The test on Active keeps the drawing code from reading fields of a closed data set; a
        // negative quantity marks a return.
        if (m_cdsResult->Active() && m_cdsResult->FieldByName(u"IncQuantity"_s)->AsLargeInt() < 0)
            grid->Canvas().FontColor = QColor(Qt::magenta);
    };
    QPushButton* autoSelect =
        MakeButton(u"BitBtnAutoSelect"_s, u"按总金额自动匹配"_s, [this] { BitBtnAutoSelectClick(); });
    AddButton(autoSelect);
}

void TFormSelectBalance::Open(const QString& BalanceType, const QString& PartnerId) {
    RestartRows();
    // The module lives only for this call. Its rows are copied into m_cdsResult below, so nothing
    // in the list depends on it afterwards.
    TDmBalance balance(nullptr);
    balance.Open(BalanceType, u"(PartnerId = "_s + QuotedFilterText(PartnerId) + u')');
    CopyRows(balance.CdsDetail(), [](TClientDataSet*) { return true; });
    {
        // The most a pick settles: the whole remainder.
        TQuietScope quiet(m_cdsResult, qsControlsOnly);
        TField* remain = m_cdsResult->FieldByName(u"IncRemainTotal"_s);
        TField* most = m_cdsResult->FieldByName(u"MaxDecTotal"_s);
        for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next()) {
            m_cdsResult->Edit();
            // The remainder is a BCD field and the limit a currency field, hence the conversion. A
            // remainder of 500.00 gives a limit of 500.00, so a single pick settles the line in
            // full.
            most->setAsCurrency(remain->AsBCD().toCurrency());
            m_cdsResult->Post();
        }
    }
    // The order matters beyond display, as matching takes the rows as they are listed: by bill
    // date, then serial number, then product name, so older debts are settled before newer ones.
    ShowRows(GroupingOr(u"IncBillType,IncSerialNo"_s), u"IncBillDate;IncSerialNo;ShopProductName"_s);
    Grid()->setFocus();
}

void TFormSelectBalance::HideItem(const QString& IncBillType, const QString& IncSerialNo,
                                  const QString& ProductId) {
    // All three parts must agree for a row to go. The serial number and product id ignore letter
    // case, while the bill type has to match exactly.
    HideRows([&](TClientDataSet* Row) {
        return Row->FieldByName(u"IncBillType"_s)->AsString() == IncBillType &&
               Row->FieldByName(u"IncSerialNo"_s)->AsString().compare(IncSerialNo, Qt::CaseInsensitive) ==
                   0 &&
               Row->FieldByName(u"ProductId"_s)->AsString().compare(ProductId, Qt::CaseInsensitive) == 0;
    });
}

int TFormSelectBalance::AutoSelect(Currency Total) {
    // Taken rows stay in the list; the grid repaints once at the end.
    TQuietScope quiet(m_cdsResult, qsControlsOnly);
    // The callback receives the data set itself, standing on the matched row, so it must read what
    // it needs before returning and must not move the cursor. Without a callback the matching
    // still runs but passes nothing on.
    return MatchBalanceTotal(m_cdsResult, Total, [this] {
        if (OnSelect) OnSelect(m_cdsResult);
    });
}

void TFormSelectBalance::BitBtnAutoSelectClick() {
    TFormSetAutoBalanceTotal input(this);
    // Cancelling the total leaves the picker open with its rows as they were; after a match it
    // closes as accepted.
    if (ExecModal(input) != QDialog::Accepted) return;
    AutoSelect(input.Total());
    accept();
}

QString TFormSelectBalance::SearchCondition(const QString& Literal) const {
    // A single arg call replaces every %1, so the four conditions share one literal. It is
    // inserted as it stands and must arrive already quoted, with its wildcards.
    return u"(ShopProductName Like %1) or (ProductCode Like %1) or (ProductType Like %1) or (IncSerialNo Like %1)"_s
        .arg(Literal);
}

void TFormSelectBalance::Help() {
    SignedIn().ShowHelpDoc(u"选择结算单据"_s);
}
