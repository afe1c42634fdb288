/*
 * Lists receivable or payable lines that still have an unsettled amount, for reading only. The
 * constructor declares one flat dataset with its captions and formats; Open builds a condition for
 * the server, has GetIncBalance fetch the rows and loads the packet into that dataset. Open also
 * remembers its two arguments, and Reload repeats the request from them, so a Reload means
 * something only after an Open. Edits have no way back: SendDelta raises instead of sending.
 */
#include "erp/finance/DmBalance.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmBalance::TDmBalance(QObject* Owner) : TDataModule(Owner) {
    // The display format groups thousands and the edit format leaves the separators out: 1234.5 is
    // shown as 1,234.50 and typed over as 1234.50.
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    const char16_t* days = u"########## 天";
    m_cdsDetail = DeclareDataSet(this, u"CdsDetail"_s,
                                 {{u"PartnerName", u"往来单位", ftWideString, 60},
                                  {u"PartnerSubType", u"客户性质", ftWideString, 30},
                                  {u"Area", u"区域", ftWideString, 30},
                                  {u"IncBillType", u"单据类别", ftWideString, 30},
                                  {u"IncBillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                  {u"ProductType", u"商品类别", ftWideString, 30},
                                  {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                  {u"ShopProductName", u"商品全称", ftWideString, 100},
                                  {u"IncQuantity", u"数量", ftInteger},
                                  {u"IncTotal", u"金额", ftBCD, 4, 0, money, moneyEdit},
                                  {u"IncRemainTotal", u"未结算金额", ftBCD, 4, 0, money, moneyEdit},
                                  {u"PayDays", u"账期", ftInteger, 0, 0, days, u"##########"},
                                  {u"OverdueDays", u"超期", ftInteger, 0, 0, days, u"##########"},
                                  {u"IncSerialNo", u"单据编号", ftWideString, 30},
                                  {u"ProductCode", u"商品编码", ftWideString, 30},
                                  {u"ProductName", u"商品型号", ftWideString, 60, fsHidden},
                                  {u"ProductBrand", u"商品品牌", ftWideString, 30, fsHidden},
                                  {u"ProductEquip", u"商品规格", ftWideString, 60, fsHidden},
                                  {u"ProductUnit", u"单位", ftWideString, 10},
                                  {u"BalanceType", u"", ftWideString, 30, fsHidden},
                                  {u"ProductId", u"", ftGuid, 38, fsHidden},
                                  {u"PartnerId", u"", ftGuid, 38, fsHidden},
                                  {u"Id", u"", ftInteger, 0, fsHidden},
                                  {u"Handler", u"经手人", ftWideString, 30},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"Remark", u"明细摘要", ftWideString, 300}});
}

void TDmBalance::Open(const QString& BalanceType, const QString& Filter) {
    // Both are stored before the fetch, so Reload can repeat the request even if the call below
    // raises. The filter is kept as the caller gave it; storing the combined text would add the
    // settled-line condition again on every Reload.
    m_balanceType = BalanceType;
    m_filter = Filter;
    // Fully settled lines are never listed.
    QString filter = u"(IncRemainTotal <> 0)"_s;
    // The parentheses keep an OR inside the caller's filter from bypassing the first condition: A
    // or B becomes (IncRemainTotal <> 0) and (A or B). A blank filter is left out because empty
    // parentheses are not a condition.
    if (!Filter.trimmed().isEmpty()) filter += u" and ("_s + Filter + u')';
    LoadPacket(m_cdsDetail,
               Global().RIOErpWeb()->GetIncBalance(Global().LoginId(), BalanceType, filter, QString()));
}

QString TDmBalance::SendDelta(const QVariant&) {
    throw EKvoError(u"未结算单据不能在这里修改"_s);
}
