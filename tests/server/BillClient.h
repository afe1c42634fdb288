#pragma once

// A client of the stand-in server's bills that keeps none of the client program's rules: it
// writes a bill's packet as any SOAP caller could and sends it, so the tests see what the server
// itself refuses. Also makes the partners the bills need and reads the stock views.

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"
#include "tests/server/ServerClient.h"

#include <QUuid>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace kvo::test {

inline const QString MainDepotId = u"{A1000000-0000-4000-8000-000000000001}"_s;       // 总部 总仓
inline const QString RootFaultyDepotId = u"{A1000000-0000-4000-8000-000000000002}"_s; // 总部 保修坏品仓
inline const QString WalkDepotId = u"{A1000000-0000-4000-8000-000000000004}"_s;       // 步行街店仓

struct BillLine {
    QString productId;
    QString uniqueCode;
    int quantity = 1;
    QString price = u"100"_s;
    QString auxCode;
};

// A bill's fields as a raw caller writes them, by name.
using Fields = std::map<QString, QString>;
// Nested sets of a bill besides its lines (the pay lines of a till bill): the set's field, its rows.
using LineSets = std::vector<std::pair<QString, std::vector<Fields>>>;

// A new bill of any family as a raw caller writes it: head fields dated today (dateField, unless
// the head names that field with a day "yyyy-MM-dd"), its lines of fields and any further nested
// sets; returns what send answers.
inline QString SaveBill(const QVariant& emptyPacket, const QString& lineField, const Fields& head,
                        const std::vector<Fields>& lines, const std::function<QString(const QVariant&)>& send,
                        const LineSets& more = {}, const QString& dateField = u"BillDate"_s) {
    auto cds = openPacket(emptyPacket);
    cds->Append();
    cds->FieldByName(dateField)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    for (const auto& [name, value] : head)
        if (name == dateField)
            cds->FieldByName(name)->setAsDateTime(
                QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0)));
        else
            cds->FieldByName(name)->setAsString(value);
    LineSets sets{{lineField, lines}};
    sets.insert(sets.end(), more.begin(), more.end());
    for (const auto& [field, rows] : sets) {
        if (field.isEmpty()) continue; // a bill without lines
        TClientDataSet* set = static_cast<TDataSetField*>(cds->FieldByName(field))->NestedDataSet();
        for (const Fields& l : rows) {
            set->Append();
            for (const auto& [name, value] : l)
                set->FieldByName(name)->setAsString(value);
            set->Post();
        }
    }
    cds->Post();
    return send(PackVariant(cds->Delta()));
}

class BillClient {
public:
    BillClient(server::KvoServer& s, const QString& user, const QString& password) : c(s), user(user) {
        id = c.login(user, password);
    }

    // A new partner of a kind ("上游供货商", "下游批发商"); returns its id.
    QString AddPartner(const QString& kind, const QString& name) {
        auto book = openPacket(c.erp.GetAddressBook(id, kind, u"1 = 0"_s, QString()));
        const QString partnerId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        book->Append();
        book->FieldByName(u"AddressBookId"_s)->setAsString(partnerId);
        book->FieldByName(u"AddressBookName"_s)->setAsString(name);
        book->FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book->Post();
        c.erp.SetAddressBook(id, kind, PackVariant(book->Delta()));
        return partnerId;
    }

    // The first enabled product matching a filter.
    QString Product(const QString& filter) {
        auto p = openPacket(c.erp.GetProduct(id, filter + u" and (State = '启用')"_s, QString()));
        return p->FieldByName(u"ProductId"_s)->AsString();
    }
    QString PhoneId() { return Product(u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s); }
    QString AccessoryId() { return Product(u"(HasUniqueCode = '无唯一码')"_s); }

    // An in/out bill as a packet: head fields, then its lines; extra may change it before the post.
    std::unique_ptr<TClientDataSet> NewInOut(const QString& billType, const QString& nodeId,
                                             const QString& depotId, const QString& partnerId,
                                             const std::vector<BillLine>& lines,
                                             const QDate& day = QDate::currentDate()) {
        auto cds = openPacket(c.erp.GetInout(id, QString()));
        cds->Append();
        Set(*cds, u"BillType"_s, billType);
        Set(*cds, u"NodeId"_s, nodeId);
        Set(*cds, u"DepotId"_s, depotId);
        Set(*cds, u"PartnerId"_s, partnerId);
        Set(*cds, u"Handler"_s, u"admin"_s);
        Set(*cds, u"State"_s, u"未审核"_s);
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
        TClientDataSet* dtl = Lines(*cds);
        for (const BillLine& l : lines) {
            dtl->Append();
            Set(*dtl, u"ProductId"_s, l.productId);
            Set(*dtl, u"UniqueCode"_s, l.uniqueCode);
            Set(*dtl, u"AuxCode"_s, l.auxCode);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
            Set(*dtl, u"Price"_s, l.price);
            dtl->Post();
        }
        cds->Post();
        return cds;
    }

    QString SaveInOut(TClientDataSet& bill) { return c.erp.SetInout(id, PackVariant(bill.Delta())); }

    // Saves a new bill and approves it; returns its serial number.
    QString InOut(const QString& billType, const QString& nodeId, const QString& depotId,
                  const QString& partnerId, const std::vector<BillLine>& lines, bool approve = true,
                  const QDate& day = QDate::currentDate()) {
        auto bill = NewInOut(billType, nodeId, depotId, partnerId, lines, day);
        const QString serial = SaveInOut(*bill);
        if (approve) c.erp.ApproveInout(id, serial);
        return serial;
    }

    // A till bill of a shop paid in cash in full, dated the day, saved and (unless said otherwise)
    // approved; its number.
    QString Till(const QString& billType, const QString& nodeId, const QString& depotId,
                 const std::vector<BillLine>& lines, const QString& memberId = QString(),
                 const QDate& day = QDate::currentDate(), bool approve = true) {
        auto cds = openPacket(c.erp.GetRetail(id, QString()));
        cds->Append();
        Set(*cds, u"BillType"_s, billType);
        Set(*cds, u"NodeId"_s, nodeId);
        if (!memberId.isEmpty()) Set(*cds, u"MemberId"_s, memberId);
        Set(*cds, u"Handler"_s, user);
        Set(*cds, u"State"_s, u"未审核"_s);
        Set(*cds, u"Debt"_s, u"0"_s);
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(day, QTime(0, 0)));
        TClientDataSet* dtl = Lines(*cds, u"AdsRetailDtl"_s);
        Currency total;
        for (const BillLine& l : lines) {
            dtl->Append();
            Set(*dtl, u"ProductId"_s, l.productId);
            Set(*dtl, u"DepotId"_s, depotId);
            Set(*dtl, u"UniqueCode"_s, l.uniqueCode);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
            Set(*dtl, u"Price"_s, l.price);
            dtl->Post();
            total += *Currency::fromString(l.price) * Currency::fromInt(l.quantity);
        }
        TClientDataSet* pay = Lines(*cds, u"AdsRetailPay"_s);
        pay->Append();
        Set(*pay, u"PayType"_s, u"现金"_s);
        Set(*pay, u"PayTotal"_s, total.toString(2));
        pay->Post();
        cds->Post();
        const QString serial = c.erp.SetRetail(id, PackVariant(cds->Delta()));
        if (approve) c.erp.ApproveRetail(id, serial);
        return serial;
    }

    std::unique_ptr<TClientDataSet> OpenInOut(const QString& serial) {
        return openPacket(c.erp.GetInout(id, serial));
    }

    std::unique_ptr<TClientDataSet> InStock(const QString& filter) {
        return openPacket(c.erp.GetInStock(id, filter, QString()));
    }
    std::unique_ptr<TClientDataSet> OutStock(const QString& filter) {
        return openPacket(c.erp.GetOutStock(id, filter, QString()));
    }
    // The kinds a bill list (GetStockBill, GetFinanceBill, …) answers for a bill number: the list
    // a user finds the bill in, and opens it from.
    using TList = QVariant (IKvoErpWeb::*)(const QString&, const QString&, const QString&);
    QStringList Listed(TList list, const QString& serial) {
        QStringList kinds = columnValues(
            *openPacket((c.erp.*list)(id, u"(SerialNo = '%1')"_s.arg(serial), u"BillType"_s)), u"BillType"_s);
        kinds.removeDuplicates();
        return kinds;
    }

    // The codes in stock (remaining) in a depot among the given codes.
    QStringList CodesInStock(const QString& depotId, const QString& codeLike = u"T%"_s) {
        auto cds = InStock(u"(InRemainQuantity > 0) and (DepotId = '%1') and (UniqueCode Like '%2')"_s.arg(
            depotId, codeLike));
        QStringList out = columnValues(*cds, u"UniqueCode"_s);
        out.sort();
        return out;
    }

    static TClientDataSet* Lines(TClientDataSet& bill, const QString& field = u"AdsInOutDtl"_s) {
        return static_cast<TDataSetField*>(bill.FieldByName(field))->NestedDataSet();
    }
    static void Set(TClientDataSet& cds, const QString& field, const QString& value) {
        cds.FieldByName(field)->setAsString(value);
    }

    ServerClient c;
    QString user;
    QString id;
};

} // namespace kvo::test
