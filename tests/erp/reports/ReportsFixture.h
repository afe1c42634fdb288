#pragma once

// What the report tests share: the demo company with a month of bills (purchases, transfers,
// wholesale and retail sales and returns, channel stock, open work), signed in as a chosen user;
// the condition dialog answered with what it holds; a query of the server's own database for
// what a test needs to find.

#include "tests/erp/workspace/StockFixture.h"

#include "erp/reports/FrameReportPage.h"
#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"
#include "server/ServerDb.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QDateTime>

#include <functional>
#include <utility>
#include <vector>

namespace kvo::test {

inline const QString WalkNodeId = server::demo_company::WalkNodeId;

class TReportsTest : public TStockTest {
protected:
    server::ServerOptions Options() const override {
        server::ServerOptions o = demoServerOptions();
        o.demoHistoryDays = 30;
        return o;
    }

    // Signs in anew as another user (the global login object of the pages).
    void SignInAs(const QString& User, const QString& Password) {
        Global.reset();
        Global = SignIn(User, Password);
    }

    // The condition dialog closes with OK on what it shows.
    void AcceptConditions() {
        Dialogs = [](QDialog& d) {
            if (auto* f = qobject_cast<TFormSetFilter*>(&d)) {
                f->ButtonOkClick();
                return f->result();
            }
            return 0;
        };
    }

    // The first column of a query of the server's database.
    QStringList ServerColumn(const QString& Sql, const std::vector<QVariant>& Params = {}) {
        QStringList out;
        server::Statement st((*Server)->db(), Sql);
        st.bindAll(Params);
        while (st.next())
            out << st.text(0);
        return out;
    }

    // A range filter of the last days up to the server's today.
    QString LastDays(int Days) const {
        const QDate today = Global->RapidServerTime().date();
        return u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(
            today.addDays(-Days).toString(u"yyyy-MM-dd"_s), today.toString(u"yyyy-MM-dd"_s));
    }

    // The colour the page draws its current row in (black: the grid's own).
    static QColor RowColour(TFrameReportPage* Page) {
        TSumDBGrid* grid = Page->Grid();
        grid->Canvas().FontColor = Qt::black;
        grid->OnDrawColumnCell(grid, QRect(), 0, nullptr, 0);
        return grid->Canvas().FontColor;
    }

    // Records every bill OpenBill shows for the given kinds (type/serial/code), answering Changed.
    void RecordOpenedBills(const QStringList& Types, bool Changed = false) {
        m_recorded << Types;
        TDmBill::RegisterBillDialog(Types, [this, Changed](QObject*, const QString& type,
                                                           const QString& serial, const QString& code) {
            Opened << type + u'/' + serial + u'/' + code;
            return Changed;
        });
    }
    void TearDown() override {
        // The kinds stay known to later tests, opening nothing.
        if (!m_recorded.isEmpty())
            TDmBill::RegisterBillDialog(
                m_recorded, [](QObject*, const QString&, const QString&, const QString&) { return false; });
        TStockTest::TearDown();
    }
    // A bill as any caller could write it: the family's empty packet (its Get… without a number)
    // with a head of the fields given, dated today, and the rows of its nested line sets; saved
    // through Set; its number.
    using TFields = std::vector<std::pair<QString, QString>>;
    using TNested = std::vector<std::pair<QString, std::vector<TFields>>>;
    static QString SaveBill(const QVariant& Empty, const TFields& Head, const TNested& Lines,
                            const std::function<QString(const QVariant&)>& Set) {
        TClientDataSet bill;
        bill.setData(UnpackVariant(Empty).toByteArray());
        bill.Append();
        for (const auto& [name, value] : Head)
            bill.FieldByName(name)->setAsString(value);
        bill.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        for (const auto& [field, rows] : Lines) {
            TClientDataSet* lines = static_cast<TDataSetField*>(bill.FieldByName(field))->NestedDataSet();
            for (const TFields& row : rows) {
                lines->Append();
                for (const auto& [name, value] : row)
                    lines->FieldByName(name)->setAsString(value);
                lines->Post();
            }
        }
        bill.Post();
        return Set(PackVariant(bill.Delta()));
    }
    QStringList Opened;
    // The kinds of the stock bills the demo holds.
    const QStringList StockBillTypes = {u"采购入库单"_s,     u"采购退货出库单"_s, u"批发出库单"_s,
                                        u"批发退货入库单"_s, u"零售出库单"_s,     u"零售退货入库单"_s,
                                        u"外部调拨单"_s,     u"内部转仓单"_s,     u"唯一码调整单"_s};

private:
    QStringList m_recorded;
};

} // namespace kvo::test
