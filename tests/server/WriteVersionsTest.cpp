// Writes outside change sets carry what their caller read. Every write method of the three
// services has a rule in the method table; a versioned one is refused when what it replaces changed
// since its caller read it. The walk finds the versioned methods from the server's own table: two
// administrators (the registered one and 张敏, an assistant) read, the first saves, the second's
// save from his stale read is refused in the system's words, and the first's change stays.

#include "server/WriteVersions.h"
#include "core/KvoCrmWeb.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"
#include "server/BillEngine.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

// Named, not anonymous: the tests' fixture derives from it in a unity build.
namespace write_versions {

// Compared with the whole fault text, so a change of the server's wording has to be made here too.
const QString Stale = u"数据已被其他用户修改或删除，请重新打开后再保存"_s;

// One signed-in administrator with the three services.
struct Admin {
    Admin(server::KvoServer& s, const QString& user, const QString& password)
        : c(s), crm(s.serverIp()), id(c.login(user, password)) {}
    // Members are initialised in this order: the login that yields the id runs through c, so c has
    // to stand before id.
    test::ServerClient c;
    IKvoCrmWeb crm;
    QString id;
};

// How a versioned method's scope is read as a client reads it, and two different saves of it.
struct Case {
    // The version is computed here, on the client's side, from the values a read returned. The
    // first save is accepted only if it agrees with the server's view of the same scope, so fields
    // and their order matter.
    std::function<QString(Admin&)> read;          // the version of what the caller reads
    // Save 1 must leave the scope different from what was read before it, or the race proves
    // nothing; the two saves differ so that one cannot pass for the other.
    std::function<void(Admin&, int which)> write; // save number 1 (the first's) or 2 (the second's)
};

QString rowsOf(const QVariant& packet, const QStringList& fields) {
    auto rows = test::openPacket(packet);
    return kvo::DataSetVersion(*rows, fields);
}

// Two amounts count as one row of two values, so a change of either changes the version.
QString money(Currency a, Currency b) {
    return kvo::RowVersion(
        {kvo::VersionText(QVariant::fromValue(a)), kvo::VersionText(QVariant::fromValue(b))});
}

// Builds the table argument of a save. Each row must hold a value for every field, in the order of
// the field list, since values are matched by position.
QVariant packetOf(const QStringList& fields, const QList<QVariantList>& rows) {
    TClientDataSet cds;
    for (const QString& f : fields) {
        // Column types follow from the names: "CanBrowse" becomes a boolean and "D" an integer,
        // both of size 0, while "ModuleName" becomes a wide string of 1000.
        const bool flag = f.startsWith(u"Can"_s);
        const bool day = f == u"D";
        cds.FieldDefs()->Add(f, flag ? ftBoolean : day ? ftInteger : ftWideString, flag || day ? 0 : 1000);
    }
    cds.CreateDataSet();
    for (const QVariantList& row : rows) {
        cds.Append();
        for (int i = 0; i < fields.size(); ++i)
            cds.FieldByName(fields[i])->setValue(row[i]);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

// Serves both the version read and the packet saved. SetPermission's row relies on this order: the
// module first, then seven flags, of which the last, CanUnApprove, is the true one.
const QStringList RightFields{u"ModuleName"_s, u"CanBrowse"_s, u"CanModify"_s,  u"CanDelete"_s,
                              u"CanPrint"_s,   u"CanExport"_s, u"CanApprove"_s, u"CanUnApprove"_s};
const QString Visits = u"客户回访"_s;

// The cases by method. The bill families' notes are walked apart (every family with an approved
// bill in the demo history).
std::map<QString, Case> cases() {
    const QString user = dc::ShopAssistant; // 李明, the employee both administrators edit
    const QDate month = QDate::currentDate();
    std::map<QString, Case> c;
    // Makes a reader for one employee. A name that is not found gives the version of no rows, so
    // adding or removing the person changes the version just as an edit does.
    const auto employeeRow = [](const QString& name) {
        return [name](Admin& a) {
            auto rows = test::openPacket(a.c.erp.GetEmployee(a.id, QString()));
            return !rows->Locate(u"EmployeeName"_s, name, {})
                       ? kvo::RowsVersion({})
                       : kvo::CurrentRowVersion(*rows,
                                                {u"NodeId"_s, u"EmployeeName"_s, u"Department"_s, u"Mobile"_s,
                                                 u"QQ"_s, u"IsAssistant"_s, u"Disabled"_s});
        };
    };
    const auto employee = employeeRow(user);
    // Save 1 sets one department and a mobile number; save 2 sets another department and an empty
    // number.
    c[u"SetEmployee"_s] = {employee, [user](Admin& a, int which) {
                               a.c.erp.SetEmployee(
                                   a.id, dc::WalkNodeId, user, which == 1 ? u"门店"_s : u"销售部"_s,
                                   which == 1 ? u"13900000001"_s : QString(), QString(), false, false);
                           }};
    // The first changes the row; the second deletes it from what he read before.
    // The first adds a new employee; the second deletes him from what he read before (nobody).
    const QString leaving = u"周新"_s;
    // Both start from the version of no rows. Save 1 makes the row appear, so the delete that
    // still carries "no rows" is refused; after a fresh read the same delete goes through.
    c[u"DeleteEmployee"_s] = {employeeRow(leaving), [leaving](Admin& a, int which) {
                                  if (which == 1)
                                      a.c.erp.SetEmployee(a.id, dc::WalkNodeId, leaving, u"门店"_s,
                                                          u"13900000001"_s, QString(), false, false);
                                  else
                                      a.c.erp.DeleteEmployee(a.id, leaving);
                              }};
    // The version covers all the rows returned for the employee, though a save sends a single row;
    // the two saves name different modules.
    c[u"SetPermission"_s] = {
        [user](Admin& a) { return rowsOf(a.c.erp.GetPermission(a.id, user), RightFields); },
        [user](Admin& a, int which) {
            const QString module = which == 1 ? u"下属门店"_s : u"会员"_s;
            a.c.erp.SetPermission(
                a.id, user,
                packetOf(RightFields, {{module, false, false, false, false, false, false, true}}));
        }};
    // The reply is one text, so it is versioned as a row with a single value.
    c[u"SetMoreNodePermission"_s] = {
        [user](Admin& a) { return kvo::RowVersion({a.c.erp.GetMoreNodePermission(a.id, user)}); },
        [user](Admin& a, int which) {
            a.c.erp.SetMoreNodePermission(a.id, user, which == 1 ? dc::SegNodeId : dc::RootNodeId);
        }};
    c[u"SetWeiXinSubscribeBonuse"_s] = {[](Admin& a) {
                                            Currency x, y;
                                            a.c.erp.GetWeiXinSubscribeBonuse(a.id, x, y);
                                            return money(x, y);
                                        },
                                        [](Admin& a, int which) {
                                            // Save 1 sends 1 and 11, save 2 sends 2 and 12, so
                                            // both amounts differ between the saves.
                                            a.c.erp.SetWeiXinSubscribeBonuse(a.id, Currency::fromInt(which),
                                                                             Currency::fromInt(10 + which));
                                        }};
    c[u"SetProfitRebate"_s] = {[](Admin& a) {
                                   Currency x, y;
                                   a.c.erp.GetProfitRebate(a.id, x, y);
                                   return money(x, y);
                               },
                               [](Admin& a, int which) {
                                   // Save 1 sends 0.01 and 0.02, save 2 sends 0.02 and 0.04.
                                   a.c.erp.SetProfitRebate(a.id, Currency::fromInt(which) / 100,
                                                           Currency::fromInt(which) / 50);
                               }};
    c[u"SetSmsPreSign"_s] = {
        [](Admin& a) { return kvo::RowVersion({a.c.erp.GetSmsPreSign(a.id)}); },
        [](Admin& a, int which) { a.c.erp.SetSmsPreSign(a.id, which == 1 ? u"星笺甲"_s : u"星笺乙"_s); }};
    c[u"SetO2OAssistant"_s] = {
        [](Admin& a) { return kvo::RowVersion({a.c.erp.GetO2OAssistant(a.id)}); },
        [user](Admin& a, int which) { a.c.erp.SetO2OAssistant(a.id, which == 1 ? dc::Assistant : user); }};
    c[u"SetWorkPlan"_s] = {
        [month](Admin& a) {
            // The read brings the month's plan, but the save is for one shop. Only that shop's
            // rows go into the version, so a change in another shop's plan does not make this save
            // stale.
            auto rows = test::openPacket(a.c.erp.GetWorkPlan(a.id, month.year(), month.month()));
            std::vector<QStringList> shop;
            for (rows->First(); !rows->Eof(); rows->Next())
                if (rows->FieldByName(u"NodeId"_s)->AsString() == dc::WalkNodeId)
                    shop.push_back(
                        {QString::number(rows->FieldByName(u"WorkDate"_s)->AsDateTime().date().day()),
                         rows->FieldByName(u"EmployeeName"_s)->AsString(),
                         rows->FieldByName(u"WorkClassName"_s)->AsString()});
            return kvo::RowsVersion(std::move(shop));
        },
        [month, user](Admin& a, int which) {
            // Both saves use the first shift returned, so there must be at least one. They differ
            // by the day: save 1 puts the employee on day 1, save 2 on day 2, and every month has
            // both.
            auto shifts = test::openPacket(a.c.erp.GetWorkClass(a.id));
            a.c.erp.SetWorkPlan(a.id, dc::WalkNodeId, month.year(), month.month(), dc::Admin,
                                packetOf({u"D"_s, u"EmployeeName"_s, u"WorkClassId"_s},
                                         {{which, user, shifts->FieldByName(u"WorkClassId"_s)->AsString()}}));
        }};
    c[u"SetModulesSequence"_s] = {
        [](Admin& a) {
            return rowsOf(a.crm.GetModules(a.id), {u"ModuleName"_s, u"GroupName"_s, u"Sequence"_s});
        },
        [](Admin& a, int which) {
            auto modules = test::openPacket(a.crm.GetModules(a.id));
            QStringList order;
            // Prepending turns the order round: modules X and Y are sent as "甲组,Y|甲组,X". The group
            // name differs between the saves, so they differ whatever order the modules were in.
            for (modules->First(); !modules->Eof(); modules->Next())
                order.prepend((which == 1 ? u"甲组,"_s : u"乙组,"_s) +
                              modules->FieldByName(u"ModuleName"_s)->AsString());
            a.crm.SetModulesSequence(a.id, order.join(u'|'));
        }};
    c[u"SetModuleDiscribe"_s] = {
        [](Admin& a) {
            auto rows = test::openPacket(a.crm.GetModules(a.id));
            // A module that is not listed reads as an empty text; both reads would then agree, and
            // the race would stop because the first save changed nothing.
            return kvo::RowVersion({rows->Locate(u"ModuleName"_s, Visits, {})
                                        ? rows->FieldByName(u"Discribe"_s)->AsString()
                                        : QString()});
        },
        [](Admin& a, int which) {
            a.crm.SetModuleDiscribe(a.id, Visits, which == 1 ? u"回访的记录"_s : u"售后回访"_s);
        }};
    // The module is not among these fields because the save names it in a separate argument; only
    // the rights and the filters make up the row.
    const QStringList moduleRights{u"CanBrowse"_s,    u"CanModify"_s,    u"CanDelete"_s,   u"CanExport"_s,
                                   u"BrowseFilter"_s, u"ModifyFilter"_s, u"DeleteFilter"_s};
    c[u"SetModulesPermission"_s] = {
        [user, moduleRights](Admin& a) {
            auto rows = test::openPacket(a.crm.GetModulesPermission(a.id, user));
            return rows->Locate(u"TableName"_s, u"T1"_s, {}) ? kvo::CurrentRowVersion(*rows, moduleRights)
                                                             : kvo::RowsVersion({});
        },
        [user, moduleRights](Admin& a, int which) {
            // Save 1 allows browsing and deleting, save 2 browsing and modifying; exporting stays
            // off and the three filters are empty in both.
            a.crm.SetModulesPermission(a.id, user, Visits,
                                       packetOf(moduleRights, {{true, which == 2, which == 1, false,
                                                                QString(), QString(), QString()}}));
        }};
    c[u"SetFieldsPermission"_s] = {[user](Admin& a) {
                                       return rowsOf(a.crm.GetFieldsPermission(a.id, user, Visits),
                                                     {u"FieldName"_s, u"CanBrowse"_s, u"CanModify"_s});
                                   },
                                   [user](Admin& a, int which) {
                                       // The saves name different fields, F001 and F002, but the
                                       // version covers all the fields' rows of the module, so the
                                       // second is stale although it names another field.
                                       a.crm.SetFieldsPermission(
                                           a.id, user, Visits,
                                           packetOf({u"FieldName"_s, u"CanBrowse"_s, u"CanModify"_s},
                                                    {{which == 1 ? u"F001"_s : u"F002"_s, true, false}}));
                                   }};
    // The id is fixed so that both saves, and every read, meet the same alert.
    const QString alert = u"{6A1E0000-0000-4000-8000-000000000001}"_s;
    c[u"SetAlert"_s] = {
        [alert](Admin& a) {
            auto rows = test::openPacket(a.c.system.GetAlert(a.id, u"(AlertId = '%1')"_s.arg(alert)));
            // An alert that does not exist yet has the version of no rows, so a save that creates
            // it also makes an earlier read stale.
            if (rows->IsEmpty()) return kvo::RowsVersion({});
            QStringList read;
            for (const QString& f : {u"AppName"_s, u"ModuleName"_s, u"PositionId"_s, u"AlertTo"_s,
                                     u"AlertContent"_s, u"AlertCycle"_s})
                read << kvo::VersionText(*rows->FieldByName(f));
            // The time goes in last, as a date-time value, while the fields above are passed to
            // VersionText as they are.
            read << kvo::VersionText(QVariant(rows->FieldByName(u"AlertTime"_s)->AsDateTime()));
            return kvo::RowVersion(read);
        },
        [alert, user](Admin& a, int which) {
            // The saves differ in content and in time: save 1 is for 9:00 tomorrow, save 2 for
            // 9:00 the day after. The recipients are two names joined by a comma.
            a.c.system.SetAlert(
                a.id, alert, u"进销存"_s, user + u',' + dc::Assistant, which == 1 ? u"盘点仓库"_s : u"补货"_s,
                u"无"_s, QDateTime(QDate::currentDate().addDays(which), QTime(9, 0)), QString(), QString());
        }};
    return c;
}

// Saves as the caller read: the call carries the version.
void saveAs(const QString& version, const std::function<void()>& save) {
    // The scope lasts until this function returns or throws, so the version covers the calls made
    // in save and no later ones. It needs a name: an unnamed temporary would end before save runs.
    const soap::ReadVersionScope read(version);
    save();
}

class WriteVersions : public ::testing::Test {
protected:
    static server::ServerOptions options() {
        server::ServerOptions o = test::demoServerOptions();
        o.demoHistoryDays = 3; // approved bills of the families, for their notes
        return o;
    }
    // Declared before the administrators because their initialisers sign in to it. Every test gets
    // a server of its own.
    test::DemoServer Server{options()};
    Admin A{*Server, dc::Admin, test::AdminPassword};
    Admin B{*Server, dc::Assistant, test::AssistantPassword};
    // A clerk of a shop without any right.
    Admin Z = [this] {
        // The rights are deleted before the login below, so this session starts without them.
        Server->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                          {dc::CompanyCode, dc::SegAssistant});
        return Admin{*Server, dc::SegAssistant, test::SegPassword};
    }();

    // The first saves over what both read; the second's save from the same read is refused and
    // the first's change stays; read again, the second saves.
    void Race(const Case& c) {
        // Both must read the same version, or the scope would depend on who reads it. A failed
        // ASSERT leaves only this race; the calling loop goes on.
        const QString read = c.read(B);
        ASSERT_EQ(c.read(A), read);
        // Not wrapped in faultText: a refusal of this up-to-date save is an error and ends the
        // test.
        saveAs(read, [&] { c.write(A, 1); });
        const QString first = c.read(A);
        // Without a visible change the second's version would still be current, and a refusal
        // would not be about staleness.
        ASSERT_NE(first, read) << "the first save changed nothing";
        EXPECT_EQ(test::faultText([&] { saveAs(read, [&] { c.write(B, 2); }); }), Stale);
        EXPECT_EQ(c.read(A), first);
        // One who may not save learns nothing of what is stored: the same refusal whatever he sends.
        const QString right = test::faultText([&] { saveAs(first, [&] { c.write(Z, 2); }); });
        EXPECT_EQ(test::faultText([&] { saveAs(u"0"_s, [&] { c.write(Z, 2); }); }), right);
        EXPECT_NE(right, Stale);
        // "<no fault>" is the text faultText gives when the call succeeds, so this makes sure the
        // clerk really was refused.
        EXPECT_NE(right, u"<no fault>"_s);
        EXPECT_EQ(c.read(A), first);
        // The version is read before the scope opens. Success here shows that the earlier refusal
        // came from the stale version and not from a missing right of the second administrator.
        EXPECT_EQ(test::faultText([&] { saveAs(c.read(B), [&] { c.write(B, 2); }); }), u"<no fault>"_s);
    }
};

} // namespace write_versions

using namespace write_versions;

// Every write of the table has a rule; one without (or a versioned one that takes no version) stops
// the server as it starts.
TEST(WriteRules, AWriteWithoutARuleOrAVersionIsAMistakeOfTheServersCode) {
    test::DemoServer server;
    int writes = 0;
    for (const server::KvoServer::MethodEntry& m : server->methods()) {
        // A service that is neither the system nor the ERP one is taken as the CRM one, so a
        // fourth service would need its own branch here.
        const soap::ServiceInfo& info = m.service == soap::SystemWebService.name() ? soap::SystemWebService
                                        : m.service == soap::ErpWebService.name()  ? soap::ErpWebService
                                                                                   : soap::CrmWebService;
        const bool reads = m.access == server::MethodAccess::Read || server::ReadsByName(m.method);
        const QStringList params = m.params ? m.params->in : QStringList();
        // WriteRuleOf throws for a write without a rule, so getting through the loop is itself
        // part of the check. Null means that no rule applies, as for reads.
        if (server::WriteRuleOf(info, m.method, reads, params)) ++writes;
    }
    // Keeps the loop from passing on an empty or badly shortened table.
    EXPECT_GT(writes, 100);
    EXPECT_THROW(server::WriteRuleOf(soap::ErpWebService, u"SetSomethingNew"_s, false, {u"LoginId"_s}),
                 std::logic_error);
    // This method has a rule, but its parameter list lacks the one that carries the version.
    EXPECT_THROW(server::WriteRuleOf(soap::ErpWebService, u"SetEmployee"_s, false, {u"LoginId"_s}),
                 std::logic_error);
    // A write that takes a Delta is a change set: it needs no rule here and must not throw.
    EXPECT_EQ(server::WriteRuleOf(soap::ErpWebService, u"SetProduct"_s, false, {u"LoginId"_s, u"Delta"_s}),
              nullptr);
}

// Every versioned method of the table, found from it: a stale save is refused, the first's change
// kept.
TEST_F(WriteVersions, EveryVersionedWriteRefusesASaveFromAStaleRead) {
    const std::map<QString, Case> table = cases();
    int raced = 0, notes = 0;
    for (const server::KvoServer::MethodEntry& m : Server->methods()) {
        const soap::ServiceInfo& info = m.service == soap::SystemWebService.name() ? soap::SystemWebService
                                        : m.service == soap::ErpWebService.name()  ? soap::ErpWebService
                                                                                   : soap::CrmWebService;
        const bool reads = m.access == server::MethodAccess::Read || server::ReadsByName(m.method);
        const server::WriteRule* rule =
            server::WriteRuleOf(info, m.method, reads, m.params ? m.params->in : QStringList());
        if (!rule || rule->writer != server::Writer::Versioned) continue;
        SCOPED_TRACE(m.method.toStdString());
        // A name such as "Update" + family + "Note" is only counted here; the next test races
        // these on real bills.
        if (m.method.startsWith(u"Update"_s) && m.method.endsWith(u"Note"_s)) {
            ++notes;
            continue;
        }
        const auto c = table.find(m.method);
        // A newly versioned method without a case ends the test here and is named in the message.
        ASSERT_NE(c, table.end()) << "no case for the versioned write " << m.method.toStdString();
        // All the races share one server, so each starts from what the earlier ones left. Race
        // compares with fresh reads and not with fixed starting values.
        Race(c->second);
        ++raced;
    }
    // Catches the opposite slip as well: a case whose method is no longer in the table or no
    // longer versioned would leave this count short.
    EXPECT_EQ(raced, int(table.size()));
    EXPECT_GT(notes, 20);
}

// A bill's note, for every family with an approved bill in the demo history: the first's note
// stays.
TEST_F(WriteVersions, ABillsNoteIsNotWrittenOverFromAStaleRead) {
    int raced = 0;
    for (const auto& f : server::RegisteredBillFamilies()) {
        const QString serial =
            Server->db()
                .scalar(u"SELECT SerialNo FROM %1 WHERE CompanyCode = ? AND State = ? LIMIT 1"_s.arg(
                            f->headTable),
                        {dc::CompanyCode, f->approvedState})
                .toString();
        if (serial.isEmpty()) continue;
        SCOPED_TRACE(f->name.toStdString());
        // The method names are put together from the family's name at run time, so the calls go
        // through a plain SOAP client. All three users share it, since the LoginId says who is
        // calling.
        soap::SoapClient erp(soap::ErpWebService.url(Server->serverIp()), soap::ErpWebService.nameSpace());
        const auto note = [&](Admin& a) {
            soap::SoapClient get(soap::ErpWebService.url(Server->serverIp()),
                                 soap::ErpWebService.nameSpace());
            const soap::SoapResponse r =
                get.call(u"Get"_s + f->name,
                         {{u"LoginId"_s, soap::toSoap(a.id)}, {u"SerialNo"_s, soap::toSoap(serial)}});
            auto head = test::openPacket(soap::fromSoap<QVariant>(*r.result(), u"Get"_s));
            // Only the note is versioned, so a change elsewhere in the bill does not make the save
            // stale.
            return kvo::RowVersion({head->FieldByName(u"Note"_s)->AsString()});
        };
        // Here the version is passed by hand as a parameter, taken from the open scope. The lambda
        // must therefore run inside saveAs, as Race does, or there is no current version to
        // dereference.
        const auto write = [&](Admin& a, int which) {
            erp.call(u"Update"_s + f->name + u"Note"_s,
                     {{u"LoginId"_s, soap::toSoap(a.id)},
                      {u"SerialNo"_s, soap::toSoap(serial)},
                      {u"Note"_s, soap::toSoap(which == 1 ? u"第一人的备注"_s : u"第二人的备注"_s)},
                      {server::ReadVersionParam, soap::toSoap(*soap::ReadVersionScope::current())}});
        };
        // The lambdas hold references to this iteration's client and serial number; that holds
        // because Race finishes before the iteration ends.
        Race({note, write});
        ++raced;
    }
    // Families without an approved bill are skipped above, so this lower bound keeps the test from
    // passing with hardly anything raced.
    EXPECT_GE(raced, 3);
}
