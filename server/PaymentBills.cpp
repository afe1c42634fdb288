// Receipts and payments (收款单, 付款单) and balance adjustments (应收/应付初始化单, 应收/应付调账单,
// 预收单, 预付单) on the bill engine. Both are the head office's: only its users save, approve and
// un-approve them (a shop's user reads and prints, and annotates his shop's adjustments). A receipt settles
// its customer's open receivable lines, a payment its supplier's payable lines, each line re-checked against
// what its open line has left when the bill is saved and again when it is approved; the bill's account
// receives or pays the total. Adjustments book open lines without goods (advances as amounts owed back,
// through the bill's account). Un-approving takes back exactly that.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const QString Receipt = u"收款单"_s;

QString balanceTypeOf(const QString& billType) {
    return billType == Receipt ? Receivable : Payable;
}
QString bookOf(const QString& balanceType) {
    return balanceType == Receivable ? u"下游批发商"_s : u"上游供货商"_s;
}

// --- receipts and payments -----------------------------------------------------------------

// The stored lines take the open line's type, date, quantity and remainder as they are now.
void checkPayment(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    const QString type = balanceTypeOf(h.text(u"BillType"_s));
    checkHandler(h);
    RequirePartner(c, h.text(u"PartnerId"_s), bookOf(type));
    RequireShopBank(c, h.text(u"BankId"_s), h.text(u"NodeId"_s), u"银行账户"_s);
    Statement st(c.db(), u"UPDATE PaymentDtl SET IncBillType = ?, IncBillDate = ?, IncQuantity = ?, "
                         "IncRemainTotal = ? WHERE LineId = ?"_s);
    for (const BillRow& line : bill.linesOf()) {
        const OpenLineFacts open = CheckSettlement(c, type, h.text(u"PartnerId"_s), line);
        st.reset();
        st.bindAll({open.billType, open.billDate, open.quantity, qlonglong(open.remain.raw()),
                    line.value(u"LineId"_s)});
        st.exec();
    }
}

void approvePayment(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    const QString type = balanceTypeOf(h.text(u"BillType"_s));
    for (const BillRow& line : bill.linesOf())
        SettleOpenLine(c, type, h.text(u"PartnerId"_s), line, 1);
    // Money received comes into the account; money paid leaves it.
    const Currency total = SumOfLines(bill, u"DecTotal"_s);
    BookBank(c, h, h.text(u"BankId"_s), type == Receivable ? total : -total);
}

void unapprovePayment(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    const QString type = balanceTypeOf(h.text(u"BillType"_s));
    for (const BillRow& line : bill.linesOf())
        SettleOpenLine(c, type, h.text(u"PartnerId"_s), line, -1);
    TakeBackBank(c, h.text(u"SerialNo"_s));
}

// --- balance adjustments -------------------------------------------------------------------

bool isAdvance(const QString& billType) {
    return billType == u"预收单" || billType == u"预付单";
}
QString adjustBalanceType(const QString& billType) {
    return billType.startsWith(u"应收") || billType == u"预收单" ? Receivable : Payable;
}

void checkBalanceAdjust(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    const QString billType = h.text(u"BillType"_s);
    checkHandler(h);
    if (isAdvance(billType)) {
        if (h.text(u"BankId"_s).trimmed().isEmpty()) throw EKvoError(u"银行账户 不能空白"_s);
        RequireShopBank(c, h.text(u"BankId"_s), h.text(u"NodeId"_s), u"银行账户"_s);
    } else if (!h.text(u"BankId"_s).trimmed().isEmpty()) {
        throw EKvoError(u"%1不需要银行账户"_s.arg(billType));
    }
    const QString book = bookOf(adjustBalanceType(billType));
    for (const BillRow& line : bill.lines.front().rows) {
        RequirePartner(c, line.text(u"PartnerId"_s), book);
        const Currency total = line.money(u"Total"_s);
        if (isAdvance(billType) && total <= Currency()) throw EKvoError(u"金额必须大于零"_s);
        if (total.raw() == 0) throw EKvoError(u"金额不能等于零"_s);
        if (total > Currency::fromInt(10000000) || total < Currency::fromInt(-10000000))
            throw EKvoError(u"金额 数值太大"_s);
    }
}

void approveBalanceAdjust(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    const QString billType = h.text(u"BillType"_s);
    const QString type = adjustBalanceType(billType);
    // An advance is owed back to the partner (a line below zero that later bills settle) and
    // moves the bill's account: received in, paid out.
    const int sign = isAdvance(billType) ? -1 : 1;
    for (const BillRow& line : bill.linesOf()) {
        const Currency total = line.money(u"Total"_s) * sign;
        BookOpenLines(c, h, type, line.text(u"PartnerId"_s),
                      {OpenLine{NoProduct, total.raw() > 0 ? 1 : -1, total, line.text(u"Remark"_s)}});
    }
    if (isAdvance(billType)) {
        const Currency total = SumOfLines(bill, u"Total"_s);
        BookBank(c, h, h.text(u"BankId"_s), type == Receivable ? total : -total);
    }
}

void unapproveBalanceAdjust(BillContext& c, const Bill& bill) {
    TakeBackOpenLines(c, bill.head.text(u"SerialNo"_s));
    TakeBackBank(c, bill.head.text(u"SerialNo"_s));
}

} // namespace

void RegisterPaymentBills(KvoServer& server) {
    {
        BillFamily f = BillFamilyOf(u"Payment"_s);
        f.billTypes = {{Receipt, u"SKD"_s}, {u"付款单"_s, u"FKD"_s}};
        f.headReadOnlyFields = {u"BankName"_s, u"NodeName"_s};
        f.approveTimeField = u"Approvetime"_s;
        BillLineSpec lines = BillLinesOf(u"PaymentDtl"_s, {u"IncSerialNo"_s, u"ProductId"_s});
        lines.readOnlyFields = {u"ProductUnit"_s, u"ShopProductName"_s};
        lines.uniqueFields = {u"IncSerialNo"_s, u"ProductId"_s};
        lines.duplicateMessage = u"相同结算单据编号的商品不能重复"_s;
        lines.productTable = u"IncBalance"_s; // an open line's product, or none
        f.lines = {lines};
        // The open line's facts are the server's, whatever the client copied.
        f.serverColumns = {u"IncBillType"_s, u"IncBillDate"_s, u"IncQuantity"_s, u"IncRemainTotal"_s};
        f.shopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.deleteShopRule = BillShopRule::OwnShop;
        f.headOfficeSaves = true;
        ApprovedByHeadOffice(f);
        f.total = LinesTotal(u"DecTotal"_s);
        f.checkBill = checkPayment;
        f.approve = approvePayment;
        f.unapprove = unapprovePayment;
        AddBillFamily(server, std::move(f));
    }
    {
        BillFamily f = BillFamilyOf(u"BalanceAdjust"_s);
        f.billTypes = {{u"应收初始化单"_s, u"YSCS"_s}, {u"应付初始化单"_s, u"YFCS"_s},
                       {u"应收调账单"_s, u"YSTZ"_s},   {u"应付调账单"_s, u"YFTZ"_s},
                       {u"预收单"_s, u"YSK"_s},        {u"预付单"_s, u"YFK"_s}};
        f.headReadOnlyFields = {u"NodeName"_s};
        f.approveTimeField = u"Approvetime"_s;
        BillLineSpec lines = BillLinesOf(u"BalanceAdjustDtl"_s, {u"PartnerId"_s});
        lines.whereOnlyFields = {u"PartnerName"_s};
        lines.uniqueFields = {u"PartnerId"_s};
        lines.duplicateMessage = u"往来单位不能重复"_s;
        f.lines = {lines};
        f.shopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.deleteShopRule = BillShopRule::OwnShop;
        f.headOfficeSaves = true;
        ApprovedByHeadOffice(f);
        // A note is the bill's own shop's, and the head office's on every shop's bills.
        f.shopsAnnotate = true;
        f.noteShopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.total = LinesTotal(u"Total"_s);
        f.checkBill = checkBalanceAdjust;
        f.approve = approveBalanceAdjust;
        f.unapprove = unapproveBalanceAdjust;
        f.sample = BillFamily::Sample{.marked = {u"应收初始化单"_s, u"应付初始化单"_s}};
        AddBillFamily(server, std::move(f));
    }
}

} // namespace kvo::server
