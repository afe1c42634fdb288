#pragma once

// The workspace's bill services: OpenBill opens any bill by its type in its edit dialog (each
// family registers its dialog for its bill types, so later families add rows without touching
// this), and the bill lists of the query pages, each one service query of bill lines folded to
// one row per bill.

#include "toolkit/DataModule.h"

#include <QHash>
#include <QStringList>

#include <functional>

class TClientDataSet;

class TDmBill : public TDataModule {
    Q_OBJECT
public:
    // Opens the bill (a new one for an empty number) modally in its dialog; a non-empty code
    // becomes the current line where the dialog supports it. Returns whether data changed.
    using TBillOpener = std::function<bool(QObject* Owner, const QString& BillType, const QString& SerialNo,
                                           const QString& LocateUniqueCode)>;
    // Called once per family (at start-up): its bill types and how to open them.
    static void RegisterBillDialog(const QStringList& BillTypes, TBillOpener Opener);

    explicit TDmBill(QObject* Owner);

    // "未知的单据类型: " + type for a name no bill has (before any right: the rights know no such
    // module either); then the right "查看" on the bill type. A bill type whose dialog this version
    // lacks says "本版本尚未提供该功能。" and opens nothing. Dialogs that place no line (orders,
    // finance and member bills) get no code to locate.
    bool OpenBill(const QString& BillType, const QString& SerialNo,
                  const QString& LocateUniqueCode = QString());
    // Every bill type of the system, in the order of the kinds' dialogs.
    static const QStringList& BillTypes();
    // Whether that type's dialog makes the line of a unique code current.
    static bool LocatesUniqueCode(const QString& BillType);
    // Whether a dialog is registered for the type.
    static bool HasBillDialog(const QString& BillType);

    // The bill lists: each asks its service query with the caller's filter (over the query's
    // fields) and folds the bill lines it returns to one row per bill. A failed query leaves
    // the list as it was.
    enum class TBillList { Stock, Virtual, Finance, Member, Indent };
    void QueryStockBill(const QString& Filter) { Query(TBillList::Stock, Filter); }
    void QueryVirtualBill(const QString& Filter) { Query(TBillList::Virtual, Filter); }
    void QueryFinanceBill(const QString& Filter) { Query(TBillList::Finance, Filter); }
    void QueryMemberBill(const QString& Filter) { Query(TBillList::Member, Filter); }
    void QueryIndentBill(const QString& Filter) { Query(TBillList::Indent, Filter); }
    // The after-sales work orders, one row per work order as the server sends them, with their
    // fees summed and the shop's telephone and address beside them.
    void QueryCSBill(const QString& Filter);
    void Query(TBillList List, const QString& Filter);
    // Rebuilds the list from bill lines already read (the rows of the list's service query).
    void Fold(TBillList List, TClientDataSet* Lines);
    // The fields a list joins over a bill's lines (declared to hold the whole text).
    static const QStringList& JoinedFields(TBillList List);

    TClientDataSet* CdsStockBill() const { return m_lists[int(TBillList::Stock)]; }
    TClientDataSet* CdsVirtualBill() const { return m_lists[int(TBillList::Virtual)]; }
    TClientDataSet* CdsFinanceBill() const { return m_lists[int(TBillList::Finance)]; }
    TClientDataSet* CdsMemberBill() const { return m_lists[int(TBillList::Member)]; }
    TClientDataSet* CdsIndentBill() const { return m_lists[int(TBillList::Indent)]; }
    TClientDataSet* CdsCSBill() const { return m_csBill; }

    // Joins Value into a list row's text: "old; new", unless Value is empty or, without Always,
    // old holds it already (ignoring case). Member bills append every remark (Always).
    static QString JoinText(const QString& Old, const QString& Value, bool Always = false);

    void Reload() override {}

protected:
    QString SendDelta(const QVariant& Delta) override;

private:
    void CdsCSBillCalcFields();

    TClientDataSet* m_lists[5];
    TClientDataSet* m_csBill;
    QHash<QString, QStringList> m_nodeContacts; // telephone and address by shop id
};
