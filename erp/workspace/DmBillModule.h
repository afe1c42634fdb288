#pragma once

// The base of the bill data modules (TDmInOut, TDmStockAdjust, TDmRetail, …): one bill held as a
// head set with its lines nested in it, so head and lines travel as one packet and one change
// set. A family declares its two data sets (FieldSpec.h), names them with SetBillDataSets and
// gives its five service calls; the base does the rest the same way for every bill:
//
//   TDmInOut::TDmInOut(QObject* Owner) : TDmBillModule(Owner) {
//       auto* head = DeclareDataSet(this, u"CdsInOut"_s, {... {u"AdsInOutDtl", u"", ftDataSet}});
//       auto* lines = DeclareDataSet(this, u"CdsInOutDtl"_s, {...});
//       SetBillDataSets(head, lines, {.LineField = u"AdsInOutDtl"_s,
//                                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s}});
//   }
//   QVariant TDmInOut::FetchBill(const QString& SerialNo) { return Erp()->GetInout(LoginId(), SerialNo); }
//   …
//
// What the base does:
// - Open(BillType, SerialNo): the bill from the server (an empty number: an empty bill).
// - new head: NodeId/NodeName of the user, State "未审核", BillDate today (server time), BillType,
//   ModifyUser/ModifyTime, Handler; new line: Quantity 1, no codes, the head's SerialNo.
// - guards: editing or deleting needs an unapproved bill ("不能编辑已审核的单据，…"), of the
//   user's shop as the family's shop test says ("不能编辑其它门店的单据") and the right on the
//   bill type for the head's shop.
// - posting checks on head and lines, in order: normalise (half-even to 2 decimals, dates without
//   time except ModifyTime, texts trimmed), required fields, ranges (integers 0..10000, amounts
//   0..10000000, label + " 数值太大"), ChecksFirst, a line's depot id from its name (in the bill's
//   shop), product completion from its code, unique code
//   (normalised, one per line, quantity 1, never twice in the bill ignoring case), additional
//   code, quantity ≥ 1, ChecksLast.
// - SetBill(RestOnFail): "明细数据不能空白", the total of the lines, ModifyTime from the server, one
//   change set only when something changed, reopened with the server's number; a failed call
//   undoes everything (RestOnFail) or leaves the head in edit with the user's values. A user
//   without the right 单据日期 finds a bill begun on another day (before midnight) dated today by
//   the server, and is told so.
// - Approve: a refusal naming a code between "{" and "}" makes that line current.
// - GetSum: CdsSum, the lines folded per product with their codes.

#include "platform/base/Currency.h"
#include "toolkit/DataModule.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

class TClientDataSet;
class TField;
class IKvoErpWeb;

// Which users the own-shop test concerns.
enum class TBillShopTest {
    EveryUser,        // in/out and till bills: the head office too
    ExceptHeadOffice, // stock-adjust, receipt/payment …: head-office users edit every shop's bills
    None              // orders
};

struct TBillSpec {
    // The head's nested field of lines.
    QString LineField;
    // The lines' key fields besides SerialNo (in/out: ProductId, UniqueCode).
    QStringList LineKeyFields;
    // The lines' fields that hold unique codes, where a code handed on with the bill is looked
    // for (a code adjustment: the old and the new code).
    QStringList CodeFields = {u"UniqueCode"_s};
    TBillShopTest ShopTest = TBillShopTest::EveryUser;
    // Bill types whose lines take additional codes.
    QStringList AuxCodeBillTypes;
    // The own-shop test of deleting a bill, when it differs from ShopTest (receipts: the head
    // office edits every shop's bills but deletes only its own).
    std::optional<TBillShopTest> DeleteShopTest;
    // The head's sum of Quantity × Price over the lines; empty when the family totals itself.
    QString TotalField = u"Total"_s;
    // The lines' own amount summed into the head's total in place of Quantity × Price
    // (receipts: "DecTotal", adjustments: "Total").
    QString LineAmountField;
    // Amounts are signed (settlements, adjustments): no range step; the family checks them.
    bool SignedAmounts = false;
    // The family declares its own summary (SetSumDataSet) and fills it (GetSum).
    bool OwnSum = false;
    // The summary keeps a row per product and depot (the till's lines come from several depots).
    bool SumByDepot = false;
    // The lines' price per unit and their calculated amount (gift bills: the bonus per unit and
    // TotalBonuse).
    QString PriceField = u"Price"_s;
    QString LineTotalField = u"Total"_s;
    // Whether the head's stamp also follows an edit of a line (orders).
    bool StampOnLineEdit = false;
    // The head's shop and its name (the shop transfer: the sending shop, FromNodeId), and the
    // modifier's stamps.
    QString NodeField = u"NodeId"_s;
    QString NodeNameField = u"NodeName"_s;
    QString ModifyUserField = u"ModifyUser"_s;
    QString ModifyTimeField = u"ModifyTime"_s;
    // Whether a save stamps the server's time (else the stamp of the last edit stays).
    bool ServerTimeOnSave = true;
    // The head's date that the right 单据日期 governs (the repair's 维修日期, the pick-up's 取机日期).
    QString DateField = u"BillDate"_s;
    // A bill may be saved without lines (an after-sales repair without parts, a pick-up without
    // payment): no "明细数据不能空白".
    bool LinesOptional = false;
};

class TDmBillModule : public TDataModule {
    Q_OBJECT
public:
    explicit TDmBillModule(QObject* Owner);
    ~TDmBillModule() override;

    const QString& BillType() const { return m_billType; }
    void SetBillType(const QString& Value) { m_billType = Value; }
    const QString& SerialNo() const { return m_serialNo; }
    // The head field of the bill's shop.
    const QString& NodeField() const { return m_billSpec.NodeField; }

    TClientDataSet* CdsHead() const { return MainDataSet(); }
    TClientDataSet* CdsLines() const { return m_lines; }
    TClientDataSet* CdsSum() const { return m_sum; }

    // The bill of the type and number from the server; an empty number opens an empty bill.
    void Open(const QString& BillType, const QString& SerialNo);
    void Reload() override { Open(m_billType, m_serialNo); }

    // Validates and saves (see above); returns the server's serial number, "" when nothing was
    // sent. A failure raises the server's text unchanged.
    QString SetBill(bool RestOnFail);
    // Deletes the whole bill (lines, then head) and saves with RestOnFail.
    void DeleteBill();
    void Approve();
    void UnApprove();
    void UpdateNote(const QString& Note);
    void Terminate();
    // Rebuilds CdsSum from the lines (a family with a summary of its own replaces both).
    virtual void GetSum();

    // The posting checks of one data set (head or lines), in order; each refusal leaves the
    // record in edit with the user's (normalised) values.
    // A family with checks of its own (price adjustments) replaces them.
    virtual void PostChecks(TClientDataSet* DataSet);

    // Makes current the first line, in the order shown, one of whose code fields (CodeFields)
    // contains Code, ignoring case; false, the lines as they were, when none does or Code is empty.
    bool LocateCode(const QString& Code);

    // A posted line has Value in Field (ignoring case or not). Lines added one after another
    // are checked against an index kept with them, not by reading every line again.
    bool LinesHave(const QString& Field, const QString& Value, bool IgnoreCase) const;

    // A change of partner on a bill that executes an order: the order number and every line go
    // (the lines came from that partner's order). Nothing happens without an order number.
    void DropOrderLink();

    // The text between the first "{" and the next "}" of a message, trimmed; "" when none.
    static QString CodeInBraces(const QString& Message);

    // The short file name a tab's export proposes: the number, then Infix, then the head's
    // partner in parentheses (WithPartner, when the bill has one), made a safe file name as the
    // export dialog makes it, since a partner's name is data ("S1(../甲)" → "S1甲").
    QString ExportShortName(const QString& Infix = QString(), bool WithPartner = true) const;

    // Whether the bill may change now: what the guard of an edit (CheckEditable) lets pass, asked
    // without raising. The dialog's buttons that change lines follow it.
    bool Editable();

    // The figures of head and lines the user may not view (a purchase's prices without 成本价):
    // they come empty from the server and stay so unless he types one, which is then sent as his
    // change; they are not required of him.
    void SetHiddenFigures(const QStringList& Fields);

protected:
    // The lines of a stock bill, as every family of goods with codes has them: product (type,
    // name, code, unit), quantity, price, unique and additional code, remark, the keys, and the
    // calculated amount (Total). The unit is sent only to find a line again. Families whose
    // lines carry no price (quantities only) or no additional code leave those out.
    struct TStockLineParts {
        bool Price = true;
        bool AuxCode = true;
    };
    TClientDataSet* DeclareStockLines(const QString& Name, TStockLineParts Parts);
    TClientDataSet* DeclareStockLines(const QString& Name) { return DeclareStockLines(Name, {}); }
    // The head's NodeTel and NodeAddr: the telephone and address of its shop, asked once per shop.
    void CalcShopContact();
    // Lines null: a bill of its head alone (bank transfers).
    void SetBillDataSets(TClientDataSet* Head, TClientDataSet* Lines, TBillSpec Spec);
    // The family's own summary (OwnSum).
    void SetSumDataSet(TClientDataSet* Sum) { m_sum = Sum; }
    const TBillSpec& BillSpec() const { return m_billSpec; }
    IKvoErpWeb* Erp() const;
    QString LoginId() const;

    // --- the family's service calls ---
    virtual QVariant FetchBill(const QString& SerialNo) = 0; // Get<X>
    // Set<X> is SendDelta (TDataModule): answers the serial number.
    virtual void SendApprove(const QString& SerialNo) = 0;
    virtual void SendUnApprove(const QString& SerialNo) = 0;
    virtual void SendNote(const QString& SerialNo, const QString& Note) = 0;
    // Orders only; others refuse.
    virtual void SendTerminate(const QString& SerialNo);

    // --- the family's rules ---
    // After the defaults of every new head or line.
    virtual void NewHead() {}
    // A number that names no bill is refused, unless the module keeps its bill under another's
    // number (a repair or a pick-up under its order's), where nothing yet means a new one.
    virtual bool NewUnderItsNumber() const { return false; }
    virtual void NewLine() {}
    // Posting steps 4 and 9.
    virtual void ChecksFirst(TClientDataSet* DataSet) { Q_UNUSED(DataSet) }
    virtual void ChecksLast(TClientDataSet* DataSet) { Q_UNUSED(DataSet) }
    // The shop the guards and rights ask about (two-shop kinds name theirs).
    virtual QString BillNodeId() const;
    // The shop a note's right is asked on (two-shop kinds: the side the user stands on).
    virtual QString NoteNodeId() const { return BillNodeId(); }
    // The summary's text of a line's codes (its unique code; adjustments: old -> new).
    virtual QString SumCodeText() const;
    // The shop whose users the own-shop test lets edit (a bank transfer: the sending shop, while
    // the rights are asked for the receiving one).
    virtual QString OwnShopNodeId() const { return BillNodeId(); }
    // Tests of the family before a save sends anything (also when nothing changed), told the
    // bill's shop as it is saved (a deleted bill's as it was).
    virtual void BeforeSend(const QString& BillNode) { Q_UNUSED(BillNode) }
    // A save's step between the posted lines and the head's total: families with lines of their
    // own beside the products (the till's pay lines) post and complete them here.
    virtual void BeforeHeadPost() {}
    // A whole bill's deletion: the family's other line sets go first (the head's lines next).
    virtual void DeleteOtherLines() {}
    // After the provider confirmed a WeChat payment the server holds the bill's "对公微信" line in
    // the pay lines Pay (nested in the head's PayField); it comes in as the server holds it,
    // outside the change log, so the user's pending changes stay and it is never sent back.
    void TakeWeixinLine(TClientDataSet* Pay, const QString& PayField);
    // The bills paid at the counter (the till, the value-added service sales, the pick-up): the
    // sum of the pay lines Pay, and what of Amount is still to pay once they and the head's debt
    // (赊欠, where the head has one) are taken off. The latter is what the pay panel says is left
    // and what a payment, WeChat among them, proposes: the server collects no more.
    static Currency PayLinesTotal(const TClientDataSet* Pay);
    Currency PayRestOf(const TClientDataSet* Pay, const Currency& Amount) const;

    // The head's total as a save writes it (TotalField: Σ Quantity × PriceField).
    virtual void WriteTotal();
    // Tests of the family before an approval is sent (price adjustments: every line changes).
    virtual void BeforeApprove() {}

    // TDataModule's handlers, as bills have them.
    void CheckRight(const QString& Operation) override;
    void NewRecord() override;
    void Stamp() override;
    void BeforePost() override;

    // Guard 1: an unapproved bill of the user's shop, and the right "编辑".
    void CheckEditable();
    void CheckOwnShop(const QString& Refusal, bool Deleting = false);
    void CheckBillRight(const QString& Operation, const QString& NodeId);
    // Whether a line other than the current one has the value (read in bulk, the cursor stays).
    bool AnotherLineHas(TClientDataSet* DataSet, const QString& Field, const QString& Value,
                        bool IgnoreCase) const;

private:
    void CheckLineCodes(TClientDataSet* DataSet);
    // The day of the head's DateField; invalid without a bill or a day.
    QDate HeadDay() const;
    void Reopen(const QString& SerialNo);

    // The posted values of a line field counted by their key (case-folded when the compare
    // ignores case), true for the lines' generation it was read or last moved on at. The value
    // checked for a line being inserted waits as Pending and joins when that post is seen (one
    // more line, one more generation); any other change reads the column again.
    struct TLineIndex {
        uint64_t Generation = 0;
        int Rows = -1;
        QHash<QString, int> Counts;
        QString Pending;
        bool HasPending = false;
    };
    mutable QHash<QString, TLineIndex> m_lineIndex;
    struct TShopContact {
        QString Tel, Addr;
    };
    QHash<QString, TShopContact> m_shops;

    TClientDataSet* m_lines = nullptr;
    TClientDataSet* m_sum = nullptr;
    TBillSpec m_billSpec;
    QString m_billType;
    QString m_serialNo;
    QString m_deletedNode;
    QStringList m_hiddenFigures;
};
