// Bank adjustments (银行初始化单, 银行记账单) and bank transfers (银行转账单) on the bill engine.
// A shop writes its own adjustments (the head office any shop's) and its own transfers; only
// the head office approves them. Approval books every adjustment line on its account, and a
// transfer out of the sending account into the receiving one; un-approval takes exactly those
// bookings back.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const QString Opening = u"银行初始化单"_s;

void checkBankAdjust(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    for (const BillRow& line : bill.linesOf()) {
        RequireShopBank(c, line.text(u"BankId"_s), h.text(u"NodeId"_s), u"银行账户"_s);
        if (line.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
        if (!c.db()
                 .scalar(u"SELECT 1 FROM FinanceCategory WHERE CompanyCode = ? AND Category = ?"_s,
                         {c.company, line.text(u"Category"_s).trimmed()})
                 .isValid())
            throw EKvoError(u"没有找到科目：%1"_s.arg(line.text(u"Category"_s).left(30)));
        const Currency total = line.money(u"Total"_s);
        if (h.text(u"BillType"_s) == Opening && total <= Currency()) throw EKvoError(u"金额必须大于零"_s);
        if (total.raw() == 0) throw EKvoError(u"金额不能等于0"_s);
        if (total > Currency::fromInt(10000000) || total < Currency::fromInt(-10000000))
            throw EKvoError(u"金额 数值太大"_s);
    }
}

void approveBankAdjust(BillContext& c, const Bill& bill) {
    for (const BillRow& line : bill.linesOf())
        BookBank(c, bill.head, line.text(u"BankId"_s), line.money(u"Total"_s), line.text(u"Category"_s),
                 line.text(u"Handler"_s), line.text(u"Remark"_s));
}

void takeBack(BillContext& c, const Bill& bill) {
    TakeBackBank(c, bill.head.text(u"SerialNo"_s));
}

// The amount is the user's; both accounts belong to their shops, are in use and differ.
void checkTransfer(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    const QString to = h.text(u"ToNodeId"_s).trimmed();
    if (to.isEmpty() || !NodeExists(c.db(), c.company, to)) throw EKvoError(u"转入门店 不能空白"_s);
    RequireShopBank(c, h.text(u"FromBankId"_s), h.text(u"FromNodeId"_s), u"转出账户"_s);
    RequireShopBank(c, h.text(u"ToBankId"_s), to, u"转入账户"_s);
    if (h.text(u"FromBankId"_s).compare(h.text(u"ToBankId"_s), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"转出账户和转入账户不能相同"_s);
    const Currency total = h.money(u"Total"_s);
    if (total <= Currency()) throw EKvoError(u"金额必须大于0"_s);
    if (total > Currency::fromInt(10000000)) throw EKvoError(u"金额 数值太大"_s);
}

void approveTransfer(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    // An account closed since the bill was saved takes nothing more.
    RequireOpenBank(c, h.text(u"FromBankId"_s), u"转出账户"_s);
    RequireOpenBank(c, h.text(u"ToBankId"_s), u"转入账户"_s);
    const Currency total = h.money(u"Total"_s);
    BookBank(c, h, h.text(u"FromBankId"_s), -total);
    BookBank(c, h, h.text(u"ToBankId"_s), total);
}

} // namespace

void RegisterBankBills(KvoServer& server) {
    {
        BillFamily f = BillFamilyOf(u"BankAdjust"_s);
        f.billTypes = {{Opening, u"YHCS"_s}, {u"银行记账单"_s, u"YHJZ"_s}};
        f.headReadOnlyFields = {u"NodeName"_s};
        f.approveTimeField = u"Approvetime"_s;
        BillLineSpec lines = BillLinesOf(u"BankAdjustDtl"_s, {u"BankId"_s, u"Category"_s, u"Handler"_s});
        lines.whereOnlyFields = {u"BankName"_s};
        lines.uniqueFields = {u"BankId"_s, u"Category"_s, u"Handler"_s};
        lines.duplicateMessage = u"银行账户、科目、经手人不能全部相同"_s;
        f.lines = {lines};
        f.shopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.deleteShopRule = BillShopRule::OwnShop;
        // The head office picks the shop of an entry, also of one saved already.
        HeadOfficeChoosesShop(f);
        ApprovedByHeadOffice(f);
        // A note is the entry's own shop's, the head office's only on its own entries.
        f.shopsAnnotate = true;
        f.noteShopRule = BillShopRule::OwnShop;
        f.total = LinesTotal(u"Total"_s);
        f.checkBill = checkBankAdjust;
        f.approve = approveBankAdjust;
        f.unapprove = takeBack;
        f.sample = BillFamily::Sample{.marked = {u"银行初始化单"_s}};
        AddBillFamily(server, std::move(f));
    }
    {
        BillFamily f = BillFamilyOf(u"Transfer"_s, u"BankTransfer"_s);
        f.billTypes = {{u"银行转账单"_s, u"YHZZ"_s}};
        f.headReadOnlyFields = {u"FromNodeName"_s, u"ToNodeName"_s, u"FromBankName"_s, u"ToBankName"_s};
        f.approveTimeField = u"Approvetime"_s;
        f.nodeField = u"FromNodeId"_s;
        f.rightNodeField = u"ToNodeId"_s;
        f.shopRule = BillShopRule::OwnShop;
        // A note is the sending shop's, and the head office's on every shop's transfers.
        f.shopsAnnotate = true;
        f.noteShopRule = BillShopRule::OwnShopUnlessHeadOffice;
        ApprovedByHeadOffice(f);
        f.totalField.clear(); // the amount is the user's
        f.checkBill = checkTransfer;
        f.approve = approveTransfer;
        f.unapprove = takeBack;
        AddBillFamily(server, std::move(f));
    }
}

} // namespace kvo::server
