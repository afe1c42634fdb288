// Every table a call adds rows to keeps a bounded number of them per company, employee or CRM
// module, however the method writes them (a change set, its own SQL): over real SOAP and HTTP, as
// the user who writes (a head-office clerk with no rights, the demo account), with the bounds
// lowered. And every table of the schema has an entry in the bound table.

#include "tests/server/DemoServerFixture.h"

#include "core/KvoCrmWeb.h"
#include "server/ServerDb.h"
#include "server/TableBounds.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using test::faultText;

const QString BoundClerk = u"钱芳"_s;
const QString BoundClerkPassword = u"qf-pw-123"_s;
const QString RepairsModule = u"维修登记"_s;
const QString VisitsModule = u"客户回访"_s;

struct BoundCaller {
    BoundCaller(server::KvoServer& s, const QString& name, const QString& password,
                const QString& company = dc::CompanyCode)
        : client(s), crm(s.serverIp()) {
        id = client.login(name, password, company);
    }
    IKvoSystemWeb& sys() { return client.system; }
    IKvoErpWeb& erp() { return client.erp; }
    test::ServerClient client;
    IKvoCrmWeb crm;
    QString id;
};

QString boundRowId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// New leave requests of the caller for today (n in one change set), as the attendance page sends
// them; the number of the last.
QString sendLeaveRequest(BoundCaller& u, int n = 1) {
    auto request = test::openPacket(u.erp().GetWorkException(u.id, u"(SerialNo = '')"_s));
    for (int i = 0; i < n; ++i) {
        request->Append();
        request->FieldByName(u"BillType"_s)->setAsString(u"考勤申请单"_s);
        request->FieldByName(u"WorkExceptionType"_s)->setAsString(u"事假"_s);
        request->FieldByName(u"FromDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        request->FieldByName(u"ToDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        request->FieldByName(u"State"_s)->setAsString(u"未审核"_s);
        request->Post();
    }
    return u.erp().SetWorkException(u.id, PackVariant(request->Delta()));
}

void addFinanceCategory(BoundCaller& u, const QString& name) {
    auto list = test::openPacket(u.erp().GetFinanceCategory(u.id));
    list->Append();
    list->FieldByName(u"Category"_s)->setAsString(name);
    list->Post();
    u.erp().SetFinanceCategory(u.id, PackVariant(list->Delta()));
}

void addCrmRecord(BoundCaller& u, const QString& module, const QString& field, const QString& value) {
    auto records = test::openPacket(u.crm.GetData(u.id, module, u"1=0"_s, false));
    records->Append();
    records->FieldByName(u"Id"_s)->setAsString(boundRowId());
    records->FieldByName(field)->setAsString(value);
    records->Post();
    u.crm.SetData(u.id, module, PackVariant(records->Delta()));
}

} // namespace

TEST(TableBounds, EveryStoreACallWritesKeepsABoundedNumberOfRows) {
    auto options = test::demoServerOptions();
    options.limits.stores.rows = {
        {u"WorkException"_s, 3}, {u"FinanceCategory"_s, 12}, {u"CrmT*"_s, 4}, {u"SmsOutbox"_s, 3}};
    test::DemoServer server(options);
    server::ServerDb& db = server->db();
    BoundCaller admin(*server, dc::Admin, test::AdminPassword);
    // A head-office clerk with no rights.
    admin.erp().SetEmployee(admin.id, dc::RootNodeId, BoundClerk, u"行政部"_s, QString(), QString(), false,
                            false);
    admin.sys().ResetPassword(admin.id, BoundClerk, BoundClerkPassword);
    BoundCaller clerk(*server, BoundClerk, BoundClerkPassword),
        li(*server, dc::ShopAssistant, test::ShopPassword);
    const QString code =
        admin.sys().RegisterCompany(u"广东"_s, u"深圳"_s, u"新星通讯"_s, u"王总"_s, u"管理部"_s,
                                    u"wang-pw-1"_s, u"13900000009"_s, QString(), QString());
    BoundCaller wang(*server, u"王总"_s, u"wang-pw-1"_s, code);
    for (const QString& company : {dc::CompanyCode, code})
        db.exec(u"INSERT OR REPLACE INTO SmsCredit (CompanyCode, RemainQuantity) VALUES (?, 100)"_s,
                {company});
    const auto count = [&](const QString& sql, std::vector<QVariant> params = {}) {
        return db.scalar(sql, std::move(params)).toLongLong();
    };
    const QString repairsTable =
        u"Crm"_s + db.scalar(u"SELECT TableName FROM CrmModule WHERE CompanyCode = ? AND ModuleName = ?"_s,
                             {dc::CompanyCode, RepairsModule})
                       .toString();

    int serial = 0;
    QString lastAdded;
    QStringList requests;
    struct Case {
        const char* what;
        std::function<void()> add;             // one more row, as the user concerned
        std::function<qint64()> kept;          // what the store holds of him
        QString refusal;                       // past the bound
        std::function<void()> otherAdds;       // another user, company or module, unaffected
        std::function<void()> takeOne;         // a row taken away by a user (none: nothing to take)
        std::function<qint64()> alsoKept = {}; // what a refused write would have spent besides
    } cases[] = {
        {"a clerk's attendance requests, approved ones too (a change set)",
         [&] { requests << sendLeaveRequest(clerk); },
         [&] {
             return count(u"SELECT COUNT(*) FROM WorkException WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                          {dc::CompanyCode, BoundClerk});
         },
         u"考勤申请太多，每个员工最多保存 3 张"_s, [&] { sendLeaveRequest(li); },
         [&] {
             auto request = test::openPacket(
                 clerk.erp().GetWorkException(clerk.id, u"(SerialNo = '%1')"_s.arg(requests.last())));
             request->Delete();
             clerk.erp().SetWorkException(clerk.id, PackVariant(request->Delta()));
         }},
        {"a company's finance categories (master data through a change set)",
         [&] {
             const QString name = u"科目%1"_s.arg(++serial);
             addFinanceCategory(admin, name);
             lastAdded = name;
         },
         [&] {
             return count(u"SELECT COUNT(*) FROM FinanceCategory WHERE CompanyCode = ?"_s, {dc::CompanyCode});
         },
         u"科目太多，每个企业最多保存 12 个"_s, [&] { addFinanceCategory(wang, u"新科目"_s); },
         [&] {
             auto list = test::openPacket(admin.erp().GetFinanceCategory(admin.id));
             ASSERT_TRUE(list->Locate(u"Category"_s, lastAdded));
             list->Delete();
             admin.erp().SetFinanceCategory(admin.id, PackVariant(list->Delta()));
         }},
        {"a CRM module's records (another module's not counted)",
         [&] {
             const QString name = u"刘先生%1"_s.arg(++serial);
             addCrmRecord(li, RepairsModule, u"F001"_s, name);
             lastAdded = name;
         },
         [&] { return count(u"SELECT COUNT(*) FROM "_s + repairsTable); },
         u"数据太多，每个模板最多保存 4 条"_s,
         [&] { addCrmRecord(admin, VisitsModule, u"F001"_s, u"回访客户"_s); },
         [&] {
             auto records = test::openPacket(
                 admin.crm.GetData(admin.id, RepairsModule, u"(F001 = '%1')"_s.arg(lastAdded), false));
             records->Delete();
             admin.crm.SetData(admin.id, RepairsModule, PackVariant(records->Delta()));
         }},
        {"a company's text messages (its own SQL; the credit not spent on a refused one)",
         [&] { admin.sys().SubmitSms(admin.id, u"13800000001"_s, u"本周末全场八折"_s, false); },
         [&] { return count(u"SELECT COUNT(*) FROM SmsOutbox WHERE CompanyCode = ?"_s, {dc::CompanyCode}); },
         u"短信太多，每个企业最多保存 3 条"_s,
         [&] { wang.sys().SubmitSms(wang.id, u"13800000001"_s, u"开业大酬宾"_s, false); }, nullptr,
         [&] {
             return count(u"SELECT RemainQuantity FROM SmsCredit WHERE CompanyCode = ?"_s, {dc::CompanyCode});
         }},
    };
    const qint64 bounds[] = {3, 12, 4, 3};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        while (c.kept() < bounds[k])
            ASSERT_EQ(faultText(c.add), u"<no fault>"_s) << c.kept();
        if (k == 0) {
            // An approved request counts as one waiting does.
            admin.erp().ApproveWorkException(admin.id, requests.first(), u"同意"_s, QString());
        }
        const qint64 besides = c.alsoKept ? c.alsoKept() : 0;
        EXPECT_EQ(faultText(c.add), c.refusal);
        EXPECT_EQ(c.kept(), bounds[k]) << "nothing of the refused write kept";
        if (c.alsoKept) {
            EXPECT_EQ(c.alsoKept(), besides);
        }
        EXPECT_EQ(faultText(c.otherAdds), u"<no fault>"_s);
        if (!c.takeOne) continue;
        c.takeOne();
        EXPECT_EQ(c.kept(), bounds[k] - 1);
        if (k == 0) {
            // Two at once where one fits: refused whole.
            EXPECT_EQ(faultText([&] { sendLeaveRequest(clerk, 2); }), c.refusal);
            EXPECT_EQ(c.kept(), bounds[k] - 1);
        }
        EXPECT_EQ(faultText(c.add), u"<no fault>"_s) << "room again";
        EXPECT_EQ(faultText(c.add), c.refusal);
    }
}

// Rows added beside the calls (seeding, the server's own writes) are in the counts the next
// call's write is checked against.
TEST(TableBounds, RowsWrittenBesideTheCallsAreCounted) {
    auto options = test::demoServerOptions();
    options.limits.stores.rows = {{u"CrmT*"_s, 5}};
    test::DemoServer server(options);
    BoundCaller li(*server, dc::ShopAssistant, test::ShopPassword);
    server::ServerDb& db = server->db();
    const QString table =
        u"Crm"_s + db.scalar(u"SELECT TableName FROM CrmModule WHERE CompanyCode = ? AND ModuleName = ?"_s,
                             {dc::CompanyCode, RepairsModule})
                       .toString();
    const auto kept = [&] { return db.scalar(u"SELECT COUNT(*) FROM "_s + table).toInt(); };
    while (kept() < 4)
        addCrmRecord(li, RepairsModule, u"F001"_s, u"客户"_s + QString::number(kept()));
    // The count of the module is kept now; a row seeded directly takes the last place.
    db.exec(u"INSERT INTO %1 (Id, F001) VALUES (?, '导入')"_s.arg(table), {boundRowId()});
    EXPECT_EQ(faultText([&] { addCrmRecord(li, RepairsModule, u"F001"_s, u"再来"_s); }),
              u"数据太多，每个模板最多保存 5 条"_s);
    EXPECT_EQ(kept(), 5);
}

// A walker over the schema: every table of a running server, tables made at run time among them,
// has an entry; a table without one, or an entry counting by a column the table lacks, stops the
// server from starting.
TEST(TableBounds, EveryTableOfTheSchemaHasAnEntry) {
    QTemporaryDir dir;
    auto options = test::demoServerOptions();
    options.dataDir = dir.path();
    {
        server::KvoServer server(options);
        server.start();
        BoundCaller admin(server, dc::Admin, test::AdminPassword);
        admin.crm.NewModule(admin.id, u"T"_s, u"新模块"_s);
        EXPECT_NO_THROW(server::CheckTableBounds(server.db()));
        const qint64 tables =
            server.db().scalar(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"_s).toLongLong();
        EXPECT_GT(tables, 100);
        server.stop();
    }
    std::vector<server::TableBound> bounds = server::TableBounds();
    bounds.push_back({u"Scratch"_s, server::RowsOf::User, 10, u"草稿"_s, u"条"_s, u"AuthorName"_s});
    {
        server::ServerDb db(dir.filePath(u"kvo-server.sqlite"_s));
        EXPECT_NO_THROW(server::CheckTableBounds(db, bounds));
        db.execScript(u"CREATE TABLE Scratch (CompanyCode TEXT, EmployeeName TEXT)"_s);
        EXPECT_THROW(server::CheckTableBounds(db, bounds), std::logic_error) << "no column to count by";
        try {
            server::CheckTableBounds(db);
            ADD_FAILURE() << "a table without an entry passed";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find("Scratch"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(server::KvoServer{options}, std::logic_error) << "the server does not start";
}
