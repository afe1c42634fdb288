#pragma once

// What the attendance tests share: the demo company (its shifts 日班 and 正班, the rosters of last
// month and this month, a month of clock-ins and two requests of 李明) on a fresh stand-in server,
// signed in as the administrator, a settings folder of its own, and queries of the server's
// database.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmGlobal.h"
#include "server/ServerDb.h"

#include <QDate>

namespace kvo::test {

class TAttendanceTest : public TMasterDataTest {
protected:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", makeTempDir().toLocal8Bit());
        TMasterDataTest::SetUp();
    }

    // Signs in anew as another user (the global login object of the pages).
    void SignInAs(const QString& User, const QString& Password) {
        Global.reset();
        Global = SignIn(User, Password);
    }

    // The first column of a query of the server's database, as texts.
    QStringList ServerColumn(const QString& Sql, const std::vector<QVariant>& Params = {}) {
        QStringList out;
        server::Statement st((*Server)->db(), Sql);
        st.bindAll(Params);
        while (st.next())
            out << st.text(0);
        return out;
    }
    void ServerExec(const QString& Sql, const std::vector<QVariant>& Params = {}) {
        (*Server)->db().exec(Sql, Params);
    }
    void Grant(const QString& User, const QString& Module, const char* Flags) {
        std::vector<QVariant> p{dc::CompanyCode, User, Module};
        for (int i = 0; i < 7; ++i)
            p.push_back(Flags[i] == '1');
        ServerExec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                   "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
                   p);
    }

    // A shop's roster of a month as the server holds it: "yyyy-MM-dd 员工 班次" in order.
    QStringList StoredRoster(const QString& NodeId, const QDate& Month) {
        return ServerColumn(
            u"SELECT substr(WorkDate, 1, 10) || ' ' || EmployeeName || ' ' || WorkClassName "
            "FROM vWorkPlan WHERE NodeId = ? AND WorkDate >= ? AND WorkDate < ? ORDER BY 1"_s,
            {NodeId, QDateTime(Month, QTime(0, 0)), QDateTime(Month.addMonths(1), QTime(0, 0))});
    }

    QDate ThisMonth() const {
        const QDate today = Global->RapidServerTime().date();
        return QDate(today.year(), today.month(), 1);
    }
};

} // namespace kvo::test
