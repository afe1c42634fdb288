// The stand-in server's CRM service over real SOAP and HTTP: module design and the records
// tables behind it, rights enforced on every read and write, approval flows, pictures and
// attachments, and the sums and counts of formulas.

#include "tests/server/DemoServerFixture.h"

#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using test::faultText;
using test::openPacket;

const QString Visits = u"客户回访"_s;
const QString Repairs = u"维修登记"_s;
const QString FirstRepair = u"{2D4E6F80-0000-4000-8000-000000000001}"_s;
const QString SecondRepair = u"{2D4E6F80-0000-4000-8000-000000000002}"_s;

// One demo user signed in to the CRM service.
struct CrmUser {
    CrmUser(server::KvoServer& s, const QString& user, const QString& password)
        : client(s), crm(s.serverIp()), name(user) {
        id = client.login(user, password);
    }
    std::unique_ptr<TClientDataSet> data(const QString& module, const QString& filter = QString(),
                                         bool html = false) {
        return openPacket(crm.GetData(id, module, filter, html));
    }
    void save(const QString& module, TClientDataSet& cds) {
        crm.SetData(id, module, PackVariant(cds.Delta()));
        cds.MergeChangeLog();
    }
    std::unique_ptr<TClientDataSet> fields(const QString& module) {
        return openPacket(crm.GetFields(id, module));
    }

    test::ServerClient client;
    IKvoCrmWeb crm;
    QString name;
    QString id;
};

struct Users {
    explicit Users(server::KvoServer& s)
        : admin(s, dc::Admin, test::AdminPassword), zhang(s, dc::Assistant, test::AssistantPassword),
          li(s, dc::ShopAssistant, test::ShopPassword), zhao(s, dc::SegAssistant, test::SegPassword) {}
    CrmUser admin, zhang, li, zhao;
};

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QStringList fieldNames(TClientDataSet& cds) {
    QStringList out;
    for (TField* f : *cds.Fields())
        out << f->FieldName();
    return out;
}

// Appends a definition row to a module's field rows.
void addField(TClientDataSet& fields, const QString& id, int sequence, const QString& label,
              const QString& type, int length = 40, const QString& defaultValue = QString()) {
    fields.Append();
    fields.FieldByName(u"FieldName"_s)->setAsString(id);
    fields.FieldByName(u"Sequence"_s)->setAsInteger(sequence);
    fields.FieldByName(u"DisplayLabel"_s)->setAsString(label);
    fields.FieldByName(u"DataType"_s)->setAsString(type);
    fields.FieldByName(u"DataLength"_s)->setAsInteger(length);
    fields.FieldByName(u"ControlType"_s)->setAsString(u"单行文本框"_s);
    fields.FieldByName(u"DefaultValue"_s)->setAsString(defaultValue);
    fields.Post();
}

} // namespace

TEST(CrmService, ModulesAreDesignedByAdministratorsWithCheckedNames) {
    test::DemoServer server;
    Users u(*server);
    u.admin.crm.NewModule(u.admin.id, u"T"_s, u"会员活动"_s);
    u.admin.crm.NewModule(u.admin.id, u"R"_s, u"回访统计"_s);
    auto modules = openPacket(u.admin.crm.GetModules(u.admin.id));
    ASSERT_TRUE(modules->Locate(u"ModuleName"_s, u"会员活动"_s));
    EXPECT_EQ(modules->FieldByName(u"TableName"_s)->AsString(), u"T3"_s);
    ASSERT_TRUE(modules->Locate(u"ModuleName"_s, u"回访统计"_s));
    EXPECT_EQ(modules->FieldByName(u"TableName"_s)->AsString(), u"R4"_s);
    // A new table module has its (empty) records table at once.
    EXPECT_EQ(u.admin.data(u"会员活动"_s)->RecordCount(), 0);

    struct Case {
        QString type, name, message;
    } cases[] = {
        {u"T"_s, u"  "_s, u"模板名称不能空白"_s},
        {u"T"_s, u"x'); DROP TABLE CrmModule; --"_s, u"模板名称不能包含特殊字符"_s},
        {u"T"_s, u"客户回访"_s, u"模板名称已经存在：客户回访"_s},
        {u"X"_s, u"别的"_s, u"错误的模板类型：X"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultText([&] { u.admin.crm.NewModule(u.admin.id, c.type, c.name); }), c.message);
    EXPECT_EQ(faultText([&] { u.li.crm.NewModule(u.li.id, u"T"_s, u"我的"_s); }), u"没有管理员的权限"_s);
    EXPECT_EQ(faultText([&] { u.li.crm.DeleteModule(u.li.id, Visits); }), u"没有管理员的权限"_s);

    // Renaming carries the flow along; the order and groups follow the text sent.
    u.admin.crm.ReNameModule(u.admin.id, Repairs, u"维修单"_s);
    auto flows = openPacket(u.admin.crm.GetFlows(u.admin.id));
    EXPECT_EQ(test::columnValues(*flows, u"ModuleName"_s), QStringList{u"维修单"_s});
    u.admin.crm.SetModulesSequence(u.admin.id, u"客户,会员活动|,维修单|客户,客户回访"_s);
    modules = openPacket(u.admin.crm.GetModules(u.admin.id));
    EXPECT_EQ(test::columnValues(*modules, u"ModuleName"_s),
              (QStringList{u"会员活动"_s, u"维修单"_s, u"客户回访"_s, u"回访统计"_s}));
    EXPECT_EQ(test::columnValues(*modules, u"GroupName"_s),
              (QStringList{u"客户"_s, QString(), u"客户"_s, QString()}));
    u.admin.crm.SetModuleDiscribe(u.admin.id, u"会员活动"_s, u"门店活动的报名"_s);

    // Deleting a module removes its records, rights and records table.
    u.admin.crm.DeleteModule(u.admin.id, Visits);
    EXPECT_EQ(faultText([&] { u.admin.data(Visits); }), u"模板不存在：客户回访"_s);
    EXPECT_FALSE(server->db().tableExists(u"CrmT1"_s));
    EXPECT_FALSE(
        server->db().scalar(u"SELECT 1 FROM CrmModulePermission WHERE TableName = 'T1'"_s).isValid());
}

TEST(CrmService, ChangingADefinitionKeepsTheRecords) {
    test::DemoServer server;
    Users u(*server);
    u.admin.crm.NewModule(u.admin.id, u"T"_s, u"来电"_s);
    auto fields = u.admin.fields(u"来电"_s);
    addField(*fields, u"F001"_s, 1, u"来电号码"_s, u"字符串类型"_s);
    addField(*fields, u"F002"_s, 2, u"数量"_s, u"字符串类型"_s);
    addField(*fields, u"F003"_s, 3, u"备注"_s, u"字符串类型"_s);
    u.admin.crm.SetFields(u.admin.id, u"来电"_s, PackVariant(fields->Delta()));

    auto records = u.admin.data(u"来电"_s);
    EXPECT_EQ(fieldNames(*records), (QStringList{u"Id"_s, u"F001"_s, u"F002"_s, u"F003"_s, u"AppendUser"_s,
                                                 u"AppendTime"_s, u"ModifyUser"_s, u"ModifyTime"_s}));
    const QString id = newId();
    records->Append();
    records->FieldByName(u"Id"_s)->setAsString(id);
    records->FieldByName(u"F001"_s)->setAsString(u"13900000009"_s);
    records->FieldByName(u"F002"_s)->setAsString(u"12"_s);
    records->FieldByName(u"F003"_s)->setAsString(u"回电"_s);
    records->FieldByName(u"AppendUser"_s)->setAsString(u"冒名"_s); // the server keeps its own stamps
    records->Post();
    u.admin.save(u"来电"_s, *records);

    // A text column becomes an integer column, one is renamed, one is dropped, one is added.
    fields = u.admin.fields(u"来电"_s);
    ASSERT_TRUE(fields->Locate(u"FieldName"_s, u"F002"_s));
    fields->Edit();
    fields->FieldByName(u"DataType"_s)->setAsString(u"整数类型"_s);
    fields->Post();
    ASSERT_TRUE(fields->Locate(u"FieldName"_s, u"F001"_s));
    fields->Edit();
    fields->FieldByName(u"DisplayLabel"_s)->setAsString(u"电话"_s);
    fields->Post();
    ASSERT_TRUE(fields->Locate(u"FieldName"_s, u"F003"_s));
    fields->Delete();
    addField(*fields, u"F004"_s, 3, u"金额"_s, u"实数类型"_s);
    u.admin.crm.SetFields(u.admin.id, u"来电"_s, PackVariant(fields->Delta()));

    records = u.admin.data(u"来电"_s);
    ASSERT_EQ(records->RecordCount(), 1);
    EXPECT_EQ(fieldNames(*records).mid(1, 3), (QStringList{u"F001"_s, u"F002"_s, u"F004"_s}));
    EXPECT_EQ(records->FieldByName(u"F001"_s)->AsString(), u"13900000009"_s);
    EXPECT_EQ(records->FieldByName(u"F002"_s)->AsInteger(), 12);
    EXPECT_EQ(records->FieldByName(u"F002"_s)->DataType(), ftInteger);
    EXPECT_TRUE(records->FieldByName(u"F004"_s)->IsNull());
    EXPECT_EQ(records->FieldByName(u"AppendUser"_s)->AsString(), dc::Admin);

    // A value that does not fit the new type refuses the change, and nothing changes.
    records->Edit();
    records->FieldByName(u"F001"_s)->setAsString(u"找前台"_s);
    records->Post();
    u.admin.save(u"来电"_s, *records);
    fields = u.admin.fields(u"来电"_s);
    ASSERT_TRUE(fields->Locate(u"FieldName"_s, u"F001"_s));
    fields->Edit();
    fields->FieldByName(u"DataType"_s)->setAsString(u"整数类型"_s);
    fields->Post();
    EXPECT_EQ(faultText([&] { u.admin.crm.SetFields(u.admin.id, u"来电"_s, PackVariant(fields->Delta())); }),
              u"列 电话 的值 找前台 不是整数"_s);
    EXPECT_EQ(u.admin.data(u"来电"_s)->FieldByName(u"F001"_s)->AsString(), u"找前台"_s);

    // Rows the server would not know how to keep are refused.
    fields = u.admin.fields(u"来电"_s);
    struct Case {
        QString id, label, message;
    } cases[] = {
        {u"F1;DROP"_s, u"坏"_s, u"列的编号错误：F1;DROP"_s},
        {u"F009"_s, u"电话"_s, u"列名不能重复"_s},
        {u"F009"_s, u"a(b)"_s, u"列名不能包含特殊字符 ("_s},
        {u"F009"_s, u"2017"_s, u"列名不能全部是数字"_s},
        {u"F009"_s, u" "_s, u"列名不能空白"_s},
    };
    for (const Case& c : cases) {
        addField(*fields, c.id, 9, c.label, u"字符串类型"_s);
        EXPECT_EQ(
            faultText([&] { u.admin.crm.SetFields(u.admin.id, u"来电"_s, PackVariant(fields->Delta())); }),
            c.message);
        fields->CancelUpdates();
    }
    EXPECT_EQ(faultText([&] { u.li.crm.SetFields(u.li.id, u"来电"_s, PackVariant(fields->Delta())); }),
              u"没有管理员的权限"_s);
}

TEST(CrmService, AColumnWithoutReadRightIsNeverSent) {
    test::DemoServer server;
    Users u(*server);
    // 赵强 may not see the telephone numbers: the column is not in the packet, not in a filter,
    // not in a relation.
    auto zhao = u.zhao.data(Visits);
    EXPECT_FALSE(zhao->FindField(u"F002"_s));
    EXPECT_TRUE(zhao->FindField(u"F001"_s));
    EXPECT_EQ(zhao->RecordCount(), 3);
    EXPECT_TRUE(faultText([&] { u.zhao.data(Visits, u"(F002 like '139%')"_s); }).contains(u"F002"_s));
    EXPECT_EQ(
        faultText([&] { u.zhao.crm.GetCountValue(u.zhao.id, Visits, u"联系电话=13900000001"_s, QString()); }),
        u"没有查看列 联系电话 的权限"_s);
    // Administrators see every column; a user without rights in a module sees nothing.
    EXPECT_TRUE(u.admin.data(Visits)->FindField(u"F002"_s));
    EXPECT_EQ(faultText([&] { u.zhao.data(Repairs); }), u"没有查看数据的权限"_s);
}

// What a list's calls keep of the module, its columns and the user's rights lasts only until one
// of them changes: through the rights pages, the design of the module, or the database itself.
TEST(CrmService, TheNextReadSeesAChangedRightOrColumn) {
    test::DemoServer server;
    Users u(*server);
    const auto readTwice = [&](CrmUser& user, const QString& filter = QString()) {
        user.data(Visits, filter);
        return user.data(Visits, filter);
    };
    ASSERT_FALSE(readTwice(u.zhao)->FindField(u"F002"_s));
    auto columns = openPacket(u.admin.crm.GetFieldsPermission(u.admin.id, dc::SegAssistant, Visits));
    if (columns->Locate(u"FieldName"_s, u"F002"_s, {}))
        columns->Edit();
    else
        columns->Append();
    columns->FieldByName(u"FieldName"_s)->setAsString(u"F002"_s);
    columns->FieldByName(u"CanBrowse"_s)->setAsBoolean(true);
    columns->Post();
    u.admin.crm.SetFieldsPermission(u.admin.id, dc::SegAssistant, Visits, PackVariant(columns->Data()));
    EXPECT_TRUE(readTwice(u.zhao)->FindField(u"F002"_s));

    // The module's right with a record filter, then without the right to see at all.
    const auto visits = readTwice(u.zhao);
    ASSERT_GT(visits->RecordCount(), 1);
    const QString one = visits->FieldByName(u"Id"_s)->AsString();
    auto rights = openPacket(u.admin.crm.GetModulesPermission(u.admin.id, dc::SegAssistant));
    ASSERT_TRUE(rights->Locate(u"TableName"_s, u"T1"_s, {})); // 客户回访's records
    rights->Edit();
    rights->FieldByName(u"BrowseFilter"_s)->setAsString(u"Id = '%1'"_s.arg(one));
    rights->Post();
    u.admin.crm.SetModulesPermission(u.admin.id, dc::SegAssistant, Visits, PackVariant(rights->Data()));
    EXPECT_EQ(readTwice(u.zhao)->RecordCount(), 1);
    server->db().exec(u"UPDATE CrmModulePermission SET CanBrowse = 0 WHERE UserName = ?"_s,
                      {dc::SegAssistant});
    EXPECT_EQ(faultText([&] { u.zhao.data(Visits); }), u"没有查看数据的权限"_s);

    // A column added to the module is in the next read of its records.
    ASSERT_FALSE(readTwice(u.admin)->FindField(u"F009"_s));
    auto fields = u.admin.fields(Visits);
    addField(*fields, u"F009"_s, 9, u"回访结果"_s, u"字符串类型"_s);
    u.admin.crm.SetFields(u.admin.id, Visits, PackVariant(fields->Delta()));
    EXPECT_TRUE(readTwice(u.admin)->FindField(u"F009"_s));
}

TEST(CrmService, RecordFiltersRightsAndFormulasGuardEveryWrite) {
    test::DemoServer server;
    Users u(*server);
    // 李明 sees his own call-backs only; user filters narrow further and are values, not SQL.
    EXPECT_EQ(u.li.data(Visits)->RecordCount(), 2);
    EXPECT_EQ(u.admin.data(Visits, u"(F001 = '王先生')"_s)->RecordCount(), 2);
    EXPECT_EQ(u.admin.data(Visits, u"(F001 = '王先生'' or ''1''=''1')"_s)->RecordCount(), 0);
    auto columns = u.admin.data(Visits, u"1=0"_s);
    EXPECT_EQ(columns->RecordCount(), 0);
    EXPECT_EQ(columns->FieldCount(), 13);

    // He may not change the satisfaction he may only see, nor records he cannot see.
    auto mine = u.li.data(Visits);
    mine->First();
    mine->Edit();
    mine->FieldByName(u"F005"_s)->setAsInteger(1);
    mine->Post();
    EXPECT_EQ(faultText([&] { u.li.save(Visits, *mine); }), u"没有编辑列 满意度 的权限"_s);
    mine->CancelUpdates();
    mine->Edit();
    mine->FieldByName(u"F006"_s)->setAsString(u"补充：已送赠品。"_s);
    mine->Post();
    u.li.save(Visits, *mine);
    EXPECT_EQ(u.admin.data(Visits, u"(F006 like '%赠品%')"_s)->FieldByName(u"ModifyUser"_s)->AsString(),
              dc::ShopAssistant);

    // 赵强 reads only.
    auto zhao = u.zhao.data(Visits);
    zhao->Edit();
    zhao->FieldByName(u"F006"_s)->setAsString(u"x"_s);
    zhao->Post();
    EXPECT_EQ(faultText([&] { u.zhao.save(Visits, *zhao); }), u"没有数据的编辑权限"_s);

    // A new record: defaults and formulas of columns he may only see are taken, other values not.
    auto repairs = u.li.data(Repairs, u"1=0"_s);
    repairs->Append();
    repairs->FieldByName(u"Id"_s)->setAsString(newId());
    repairs->FieldByName(u"F001"_s)->setAsString(u"刘先生"_s);
    repairs->FieldByName(u"F006"_s)->setAsFloat(10);
    repairs->FieldByName(u"F007"_s)->setAsFloat(5);
    repairs->FieldByName(u"F008"_s)->setAsFloat(15);
    repairs->Post();
    u.li.save(Repairs, *repairs);
    EXPECT_EQ(u.admin.data(Repairs, u"(F001 = '刘先生')"_s)->FieldByName(u"F008"_s)->AsFloat(), 15);

    // Required and unique columns are checked by the server too.
    auto visits = u.admin.data(Visits, u"1=0"_s);
    visits->Append();
    visits->FieldByName(u"Id"_s)->setAsString(newId());
    visits->FieldByName(u"F006"_s)->setAsString(u"没有客户名称"_s);
    visits->Post();
    EXPECT_EQ(faultText([&] { u.admin.save(Visits, *visits); }), u"客户名称 的值不能空白 "_s);
    visits->CancelUpdates();
    visits->Append();
    visits->FieldByName(u"Id"_s)->setAsString(u"{not-a-guid}"_s);
    visits->FieldByName(u"F001"_s)->setAsString(u"x"_s);
    visits->Post();
    EXPECT_EQ(faultText([&] { u.admin.save(Visits, *visits); }), u"记录Id错误：{not-a-guid}"_s);
}

// A formula the server leaves to the client (the computer's name, its address, the previous
// record) is the client's value only where the user may write the column: column rights hold
// for it as for any other.
TEST(CrmService, AClientsFormulaValueIsKeptOnlyWhereTheUserMayWriteTheColumn) {
    test::DemoServer server;
    Users u(*server);
    // 回访方式 becomes the computer's name, which 李明 may only see.
    server->db().exec(
        u"UPDATE CrmField SET DefaultValue = '=&本机名称' WHERE TableName = 'T1' AND FieldName = 'F004'"_s);
    server->db().exec(u"UPDATE CrmFieldPermission SET CanModify = 0 WHERE UserName = ? AND TableName = 'T1' "
                      "AND FieldName = 'F004'"_s,
                      {dc::ShopAssistant});
    auto stored = [&](const QString& id) {
        return u.admin.data(Visits, u"(Id = '%1')"_s.arg(id))->FieldByName(u"F004"_s)->AsString();
    };
    auto insert = [&](CrmUser& who, const QString& computer) {
        auto cds = who.data(Visits, u"1=0"_s);
        const QString id = newId();
        cds->Append();
        cds->FieldByName(u"Id"_s)->setAsString(id);
        cds->FieldByName(u"F001"_s)->setAsString(u"周先生"_s);
        cds->FieldByName(u"F004"_s)->setAsString(computer);
        cds->FieldByName(u"F005"_s)->setAsInteger(5);
        cds->FieldByName(u"F007"_s)->setAsString(who.name);
        cds->Post();
        who.save(Visits, *cds);
        return id;
    };
    auto modify = [&](CrmUser& who, const QString& id, const QString& computer) {
        auto cds = who.data(Visits, u"(Id = '%1')"_s.arg(id));
        cds->Edit();
        cds->FieldByName(u"F004"_s)->setAsString(computer);
        cds->FieldByName(u"F006"_s)->setAsString(u"已回访"_s);
        cds->Post();
        who.save(Visits, *cds);
    };
    const QString his = insert(u.li, u"伪造的电脑"_s);
    EXPECT_EQ(stored(his), QString()) << "not his to write";
    modify(u.li, his, u"伪造的电脑"_s);
    EXPECT_EQ(stored(his), QString());
    EXPECT_EQ(u.admin.data(Visits, u"(Id = '%1')"_s.arg(his))->FieldByName(u"F006"_s)->AsString(),
              u"已回访"_s)
        << "the rest of his change is saved";
    const QString theirs = insert(u.admin, u"前台电脑"_s);
    EXPECT_EQ(stored(theirs), u"前台电脑"_s);
    modify(u.admin, theirs, u"总部电脑"_s);
    EXPECT_EQ(stored(theirs), u"总部电脑"_s);
}

TEST(CrmService, ApprovalMovesLevelByLevelAndGuardsEditing) {
    test::DemoServer server;
    Users u(*server);
    auto state = [&](CrmUser& who, const QString& id) {
        auto a = openPacket(who.crm.GetApproval(who.id, Repairs, id));
        if (a->IsEmpty()) return u"none"_s;
        return u"%1/%2 %3 %4"_s.arg(a->FieldByName(u"LastLevel"_s)->AsInteger())
            .arg(a->FieldByName(u"NextLevel"_s)->AsInteger())
            .arg(a->FieldByName(u"LevelCount"_s)->AsInteger())
            .arg(a->FieldByName(u"NextUser"_s)->AsString());
    };
    auto editFirst = [&](CrmUser& who, const QString& id) {
        auto cds = who.data(Repairs, u"(Id = '%1')"_s.arg(id));
        cds->Edit();
        cds->FieldByName(u"F009"_s)->setAsString(u"已修好"_s);
        cds->Post();
        return faultText([&] { who.save(Repairs, *cds); });
    };

    // The first repair waits for 张敏: only she acts now.
    EXPECT_EQ(state(u.li, FirstRepair), u"0/1 2 张敏"_s);
    EXPECT_EQ(editFirst(u.li, FirstRepair), u"你不是当前流程的操作人，不能修改数据"_s);
    EXPECT_EQ(faultText([&] { u.li.crm.Approve(u.li.id, Repairs, FirstRepair, true, u"好"_s); }),
              u"你不是当前流程的操作人"_s);
    u.zhang.crm.Approve(u.zhang.id, Repairs, FirstRepair, true, u"同意"_s);
    EXPECT_EQ(state(u.li, FirstRepair), u"1/2 2 admin"_s);
    u.admin.crm.Approve(u.admin.id, Repairs, FirstRepair, true, u"同意维修"_s);
    EXPECT_EQ(state(u.li, FirstRepair), u"2/2 2 "_s);
    EXPECT_EQ(editFirst(u.li, FirstRepair), u"只有管理员才能修改已经审批完的数据"_s);
    EXPECT_EQ(editFirst(u.admin, FirstRepair), u"<no fault>"_s);
    auto opinions = openPacket(u.li.crm.GetOpinion(u.li.id, Repairs, FirstRepair));
    EXPECT_EQ(test::columnValues(*opinions, u"EmployeeName"_s),
              (QStringList{dc::ShopAssistant, dc::Assistant, dc::Admin}));

    // The second is submitted by its author, refused at the first level and sent back to him.
    EXPECT_EQ(state(u.li, SecondRepair), u"none"_s);
    EXPECT_EQ(faultText([&] { u.zhang.crm.Approve(u.zhang.id, Repairs, SecondRepair, true, QString()); }),
              u"数据不在等待审批的状态"_s);
    u.li.crm.Submit(u.li.id, Repairs, SecondRepair, u"请审批"_s);
    EXPECT_EQ(faultText([&] { u.li.crm.Submit(u.li.id, Repairs, SecondRepair, QString()); }),
              u"数据已经提交审批，不能重复提交"_s);
    u.zhang.crm.Approve(u.zhang.id, Repairs, SecondRepair, false, u"费用太高"_s);
    EXPECT_EQ(state(u.li, SecondRepair), u"1/0 2 李明"_s);
    EXPECT_EQ(editFirst(u.li, SecondRepair), u"<no fault>"_s);
    u.li.crm.Submit(u.li.id, Repairs, SecondRepair, u"已调整"_s);
    EXPECT_EQ(state(u.li, SecondRepair), u"0/1 2 张敏"_s);

    EXPECT_EQ(faultText([&] { u.li.crm.GetApproval(u.li.id, Repairs, QString()); }),
              u"模板名和记录Id不能空白"_s);
    EXPECT_EQ(faultText([&] { u.zhao.crm.GetOpinion(u.zhao.id, Repairs, FirstRepair); }),
              u"数据不存在, 数据可能已被删除或者你没有查看权限"_s);
}

// A flow's turn is its next user's alone: administrators submit and approve only where the flow
// names them, like everybody else, so every opinion names who acted at that level.
TEST(CrmService, AdministratorsTakeOnlyTheirOwnTurnInAFlow) {
    test::DemoServer server;
    Users u(*server);
    const QString notYours = u"你不是当前流程的操作人"_s, notAuthor = u"只有数据的录入人才能提交审批"_s;
    auto approve = [&](CrmUser& who, const QString& id, bool passed = true) {
        return faultText([&] { who.crm.Approve(who.id, Repairs, id, passed, u"意见"_s); });
    };
    auto submit = [&](CrmUser& who, const QString& id) {
        return faultText([&] { who.crm.Submit(who.id, Repairs, id, u"请审批"_s); });
    };
    const QString fine = u"<no fault>"_s;
    struct Step {
        const char* what;
        std::function<QString()> call;
        QString result;
    } steps[] = {
        // The first repair waits for 张敏 at level 1 of 2, admin at level 2.
        {"admin at 张敏's level", [&] { return approve(u.admin, FirstRepair); }, notYours},
        {"张敏 at her level", [&] { return approve(u.zhang, FirstRepair); }, fine},
        {"张敏 at admin's level", [&] { return approve(u.zhang, FirstRepair); }, notYours},
        {"admin at his level", [&] { return approve(u.admin, FirstRepair); }, fine},
        // The second, never submitted, is its author's (李明) to submit, and again once sent back.
        {"admin submits 李明's record", [&] { return submit(u.admin, SecondRepair); }, notAuthor},
        {"张敏 submits 李明's record", [&] { return submit(u.zhang, SecondRepair); }, notAuthor},
        {"李明 submits", [&] { return submit(u.li, SecondRepair); }, fine},
        {"张敏 sends it back", [&] { return approve(u.zhang, SecondRepair, false); }, fine},
        {"admin submits it again", [&] { return submit(u.admin, SecondRepair); }, notAuthor},
        {"李明 submits it again", [&] { return submit(u.li, SecondRepair); }, fine},
    };
    for (const Step& s : steps)
        EXPECT_EQ(s.call(), s.result) << s.what;
    auto opinions = openPacket(u.li.crm.GetOpinion(u.li.id, Repairs, FirstRepair));
    EXPECT_EQ(test::columnValues(*opinions, u"EmployeeName"_s),
              (QStringList{dc::ShopAssistant, dc::Assistant, dc::Admin}));
    opinions = openPacket(u.li.crm.GetOpinion(u.li.id, Repairs, SecondRepair));
    EXPECT_EQ(test::columnValues(*opinions, u"EmployeeName"_s),
              (QStringList{dc::ShopAssistant, dc::Assistant, dc::ShopAssistant}));
}

TEST(CrmService, TheRecordsOfAModuleWithAFlowShowWhoActedLastAndWhoActsNow) {
    test::DemoServer server;
    Users u(*server);
    // "last actor / next actor" of the two repairs, as the list reads them.
    auto progress = [&](CrmUser& who, const QString& filter = QString()) {
        auto cds = who.data(Repairs, filter);
        QStringList out;
        for (const QString& id : {FirstRepair, SecondRepair})
            out << (cds->Locate(u"Id"_s, id) ? cds->FieldByName(u"LastUser"_s)->AsString() + u'/' +
                                                   cds->FieldByName(u"NextUser"_s)->AsString()
                                             : u"-"_s);
        return out.join(u' ');
    };
    // A module without a flow has no such columns.
    EXPECT_FALSE(u.admin.data(Visits)->FindField(u"NextUser"_s));
    EXPECT_TRUE(faultText([&] { u.admin.data(Visits, u"(NextUser = '张敏')"_s); }).contains(u"NextUser"_s));

    // Submitted and waiting for 张敏; the second never submitted.
    EXPECT_EQ(progress(u.li), u"李明/张敏 /"_s);
    u.zhang.crm.Approve(u.zhang.id, Repairs, FirstRepair, true, u"同意"_s);
    u.li.crm.Submit(u.li.id, Repairs, SecondRepair, u"请审批"_s);
    EXPECT_EQ(progress(u.li), u"张敏/admin 李明/张敏"_s);
    // A refusal sends it back to its author; the last level ends with nobody to act.
    u.zhang.crm.Approve(u.zhang.id, Repairs, SecondRepair, false, u"费用太高"_s);
    u.admin.crm.Approve(u.admin.id, Repairs, FirstRepair, true, u"同意维修"_s);
    EXPECT_EQ(progress(u.li), u"admin/ 张敏/李明"_s);

    // Both are columns of the records for filters, counts and the rights' row filters alike.
    EXPECT_EQ(progress(u.li, u"(NextUser = '李明')"_s), u"- 张敏/李明"_s);
    EXPECT_EQ(progress(u.zhang, u"(LastUser like 'adm%')"_s), u"admin/ -"_s);
    EXPECT_EQ(u.admin.crm.GetCountValue(u.admin.id, Repairs, QString(), u"(LastUser = '张敏')"_s), 1);
    // They are the approval's: a change set cannot write them.
    auto cds = u.admin.data(Repairs, u"(Id = '%1')"_s.arg(SecondRepair));
    cds->Edit();
    cds->FieldByName(u"NextUser"_s)->setAsString(u"赵强"_s);
    cds->FieldByName(u"F009"_s)->setAsString(u"已修好"_s);
    cds->Post();
    u.admin.save(Repairs, *cds);
    EXPECT_EQ(progress(u.li), u"admin/ 张敏/李明"_s);
}

TEST(CrmService, FlowsAreCheckedWhenSaved) {
    test::DemoServer server;
    Users u(*server);
    u.admin.crm.NewFlow(u.admin.id, u"回访审批"_s);
    auto flows = openPacket(u.admin.crm.GetFlows(u.admin.id));
    ASSERT_TRUE(flows->Locate(u"FlowName"_s, u"回访审批"_s));
    auto attempt = [&](const QString& module, int levels, const QString& l1, const QString& l2) {
        flows->Edit();
        flows->FieldByName(u"ModuleName"_s)->setAsString(module);
        flows->FieldByName(u"LevelCount"_s)->setAsInteger(levels);
        flows->FieldByName(u"L1"_s)->setAsString(l1);
        flows->FieldByName(u"L2"_s)->setAsString(l2);
        flows->Post();
        const QString fault =
            faultText([&] { u.admin.crm.SetFlows(u.admin.id, u"回访审批"_s, PackVariant(flows->Delta())); });
        flows->CancelUpdates();
        return fault;
    };
    EXPECT_EQ(attempt(Repairs, 1, dc::Admin, QString()), u"模板 维修登记 已经设置了审批流程：维修审批"_s);
    EXPECT_EQ(attempt(Visits, 9, dc::Admin, QString()), u"审批级数必须在1到8之间"_s);
    EXPECT_EQ(attempt(Visits, 2, dc::Admin, QString()), u"第2级审批人不能空白"_s);
    EXPECT_EQ(attempt(Visits, 2, dc::Admin, u"无名氏"_s), u"没有找到员工: 无名氏"_s);
    EXPECT_EQ(attempt(Visits, 1, dc::Assistant, u"ignored"_s), u"<no fault>"_s);
    flows = openPacket(u.admin.crm.GetFlows(u.admin.id));
    ASSERT_TRUE(flows->Locate(u"FlowName"_s, u"回访审批"_s));
    EXPECT_EQ(flows->FieldByName(u"L1"_s)->AsString(), dc::Assistant);
    EXPECT_TRUE(flows->FieldByName(u"L2"_s)->IsNull());
    EXPECT_EQ(faultText([&] { u.li.crm.NewFlow(u.li.id, u"x"_s); }), u"没有管理员的权限"_s);
}

TEST(CrmService, PicturesRoundTripUnderTheRecordsRights) {
    test::DemoServer server;
    Users u(*server);
    QByteArray picture(200000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 31 % 251);
    EXPECT_FALSE(u.li.crm.HasBlob(u.li.id, Repairs, u"照片"_s, SecondRepair));
    u.li.crm.SetBlob(u.li.id, Repairs, u"照片"_s, SecondRepair, PackVariant(picture));
    EXPECT_TRUE(u.li.crm.HasBlob(u.li.id, Repairs, u"照片"_s, SecondRepair));
    EXPECT_EQ(UnpackVariant(u.admin.crm.GetBlob(u.admin.id, Repairs, u"照片"_s, SecondRepair)).toByteArray(),
              picture);
    EXPECT_EQ(faultText([&] { u.zhao.crm.GetBlob(u.zhao.id, Repairs, u"照片"_s, SecondRepair); }),
              u"没有查看数据的权限"_s);
    // While the first repair waits for 张敏, its author cannot change its picture.
    EXPECT_EQ(
        faultText([&] { u.li.crm.SetBlob(u.li.id, Repairs, u"照片"_s, FirstRepair, PackVariant(picture)); }),
        u"你不是当前流程的操作人，不能修改数据"_s);
    // Renaming the column keeps the picture; an empty content removes it.
    auto fields = u.admin.fields(Repairs);
    ASSERT_TRUE(fields->Locate(u"FieldName"_s, u"F010"_s));
    fields->Edit();
    fields->FieldByName(u"DisplayLabel"_s)->setAsString(u"外观照片"_s);
    fields->Post();
    u.admin.crm.SetFields(u.admin.id, Repairs, PackVariant(fields->Delta()));
    EXPECT_TRUE(u.li.crm.HasBlob(u.li.id, Repairs, u"外观照片"_s, SecondRepair));
    u.li.crm.SetBlob(u.li.id, Repairs, u"外观照片"_s, SecondRepair, QVariant());
    EXPECT_FALSE(u.li.crm.HasBlob(u.li.id, Repairs, u"外观照片"_s, SecondRepair));
    EXPECT_TRUE(UnpackVariant(u.li.crm.GetBlob(u.li.id, Repairs, u"外观照片"_s, SecondRepair)).isNull());
}

TEST(CrmService, SumsMaximaAndCountsFollowRelationsFiltersAndRights) {
    test::DemoServer server;
    Users u(*server);
    struct Case {
        CrmUser* who;
        const char* kind;
        QString module, label, relation, filter;
        double expected;
    } cases[] = {
        {&u.admin, "count", Visits, QString(), u"客户名称=王先生"_s, QString(), 2},
        {&u.li, "count", Visits, QString(), u"客户名称=王先生"_s, QString(), 1}, // his own only
        {&u.admin, "count", Visits, QString(), u"客户名称=王先生|满意度=3"_s, QString(), 1},
        {&u.admin, "count", Visits, QString(), QString(), u"(F004 = '电话')"_s, 1},
        {&u.admin, "sum", Repairs, u"合计"_s, QString(), QString(), 285},
        {&u.admin, "sum", Repairs, u"配件费"_s, u"客户名称=陈女士"_s, QString(), 35},
        {&u.admin, "max", Repairs, u"工时费"_s, QString(), QString(), 50},
        {&u.admin, "max", Visits, u"满意度"_s, u"客户名称=无人"_s, QString(), 0},
        // A bar inside a value is doubled: it neither ends the pair nor adds one.
        {&u.admin, "count", Visits, QString(), u"客户名称=王先生||满意度=3"_s, QString(), 0},
    };
    for (const Case& c : cases) {
        double got = 0;
        if (QByteArray(c.kind) == "count")
            got = c.who->crm.GetCountValue(c.who->id, c.module, c.relation, c.filter);
        else if (QByteArray(c.kind) == "sum")
            got = c.who->crm.GetSumValue(c.who->id, c.module, c.label, c.relation, c.filter).toDouble();
        else
            got = c.who->crm.GetMaxValue(c.who->id, c.module, c.label, c.relation, c.filter).toDouble();
        EXPECT_EQ(got, c.expected) << c.kind << " " << c.relation.toStdString() << c.filter.toStdString();
    }
    EXPECT_EQ(
        faultText([&] { u.admin.crm.GetSumValue(u.admin.id, Visits, u"客户名称"_s, QString(), QString()); }),
        u"列 客户名称 不存在或者不是数值"_s);
}

TEST(CrmService, FormulasAreTheServersAndColumnsWithoutTheRightOrOffTheListAreRefused) {
    test::DemoServer server;
    Users u(*server);
    auto stored = [&](const QString& module, const QString& id, const QString& field) {
        return u.admin.data(module, u"(Id = '%1')"_s.arg(id))->FieldByName(field)->AsString();
    };
    // A new repair: its total is the server's sum of parts and labour, whatever the client says.
    const QString repair = newId();
    auto repairs = u.li.data(Repairs, u"1=0"_s);
    repairs->Append();
    repairs->FieldByName(u"Id"_s)->setAsString(repair);
    repairs->FieldByName(u"F001"_s)->setAsString(u"刘先生"_s);
    repairs->FieldByName(u"F006"_s)->setAsFloat(10);
    repairs->FieldByName(u"F007"_s)->setAsFloat(5);
    repairs->FieldByName(u"F008"_s)->setAsFloat(999);
    repairs->Post();
    u.li.save(Repairs, *repairs);
    EXPECT_EQ(stored(Repairs, repair, u"F008"_s), u"15"_s);
    // He may only see the total: changing it changes nothing; changing what it sums recomputes it.
    repairs = u.li.data(Repairs, u"(Id = '%1')"_s.arg(repair));
    repairs->Edit();
    repairs->FieldByName(u"F008"_s)->setAsFloat(1);
    repairs->Post();
    u.li.save(Repairs, *repairs);
    EXPECT_EQ(stored(Repairs, repair, u"F008"_s), u"15"_s);
    repairs->Edit();
    repairs->FieldByName(u"F006"_s)->setAsFloat(20);
    repairs->FieldByName(u"F008"_s)->setAsFloat(3);
    repairs->Post();
    u.li.save(Repairs, *repairs);
    EXPECT_EQ(stored(Repairs, repair, u"F008"_s), u"25"_s);

    // A new call-back: a column he may only see starts as a new record starts it, and the visitor
    // and the count of visits are computed.
    auto visits = u.li.data(Visits, u"1=0"_s);
    const QString visit = newId();
    visits->Append();
    visits->FieldByName(u"Id"_s)->setAsString(visit);
    visits->FieldByName(u"F001"_s)->setAsString(u"周先生"_s);
    visits->FieldByName(u"F005"_s)->setAsInteger(1);
    visits->Post();
    EXPECT_EQ(faultText([&] { u.li.save(Visits, *visits); }), u"没有编辑列 满意度 的权限"_s);
    visits->CancelUpdates();
    visits->Append();
    visits->FieldByName(u"Id"_s)->setAsString(visit);
    visits->FieldByName(u"F001"_s)->setAsString(u"周先生"_s);
    visits->FieldByName(u"F005"_s)->setAsInteger(5);
    visits->FieldByName(u"F007"_s)->setAsString(dc::Assistant);
    visits->FieldByName(u"F008"_s)->setAsInteger(7);
    visits->Post();
    u.li.save(Visits, *visits);
    EXPECT_EQ(stored(Visits, visit, u"F007"_s), dc::ShopAssistant);
    EXPECT_EQ(stored(Visits, visit, u"F008"_s), u"1"_s);
    EXPECT_EQ(stored(Visits, visit, u"F005"_s), u"5"_s);

    // A fixed list takes only its items, from anybody.
    visits = u.admin.data(Visits, u"1=0"_s);
    visits->Append();
    visits->FieldByName(u"Id"_s)->setAsString(newId());
    visits->FieldByName(u"F001"_s)->setAsString(u"吴先生"_s);
    visits->FieldByName(u"F005"_s)->setAsInteger(9);
    visits->Post();
    EXPECT_EQ(faultText([&] { u.admin.save(Visits, *visits); }), u"列 满意度 的值 9 不在下拉列表中"_s);
    repairs = u.admin.data(Repairs, u"(Id = '%1')"_s.arg(repair));
    repairs->Edit();
    repairs->FieldByName(u"F009"_s)->setAsString(u"随便"_s);
    repairs->Post();
    EXPECT_EQ(faultText([&] { u.admin.save(Repairs, *repairs); }), u"列 状态 的值 随便 不在下拉列表中"_s);
}

// A template's download count counts every install by an administrator, who alone installs: a
// company that installs, deletes the module and installs again adds two; calls by anybody else
// leave it.
TEST(CrmService, ACatalogueTemplateCountsEveryInstall) {
    test::DemoServer server;
    Users u(*server);
    const QString pay = u"{C10D0000-0000-4000-8000-000000000001}"_s;
    auto count = [&] {
        auto rows = openPacket(u.admin.client.system.GetCloudModules(u.admin.id));
        EXPECT_TRUE(rows->Locate(u"Id"_s, pay, {}));
        return rows->FieldByName(u"DownloadCount"_s)->AsInteger();
    };
    ASSERT_EQ(count(), 0);
    EXPECT_EQ(faultText([&] { u.zhao.client.system.IncCloudModuleDownloadCount(u.zhao.id, pay); }),
              u"没有管理员的权限"_s);
    // Installed, deleted and installed again by the administrator, then by the assistant.
    auto install = [&](CrmUser& who) {
        who.crm.NewModule(who.id, u"T"_s, u"工资"_s);
        who.client.system.IncCloudModuleDownloadCount(who.id, pay);
    };
    install(u.admin);
    EXPECT_EQ(count(), 1);
    u.admin.crm.DeleteModule(u.admin.id, u"工资"_s);
    install(u.admin);
    EXPECT_EQ(count(), 2);
    u.admin.crm.DeleteModule(u.admin.id, u"工资"_s);
    install(u.zhang);
    EXPECT_EQ(count(), 3);
    // Another company's installs count as well.
    const QString code =
        u.admin.client.system.RegisterCompany(u"广东"_s, u"深圳"_s, u"新星通讯"_s, u"王总"_s, u"管理部"_s,
                                              u"wang-pw-1"_s, u"13900000009"_s, QString(), QString());
    test::ServerClient other(*server);
    const QString wang = other.login(u"王总"_s, u"wang-pw-1"_s, code);
    other.system.IncCloudModuleDownloadCount(wang, pay);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(faultText([&] {
                  other.system.IncCloudModuleDownloadCount(wang, u"{C10D0000-0000-4000-8000-0000000000FF}"_s);
              }),
              u"模板不存在，可能已被取消发布"_s);
}

// A column's rules hold on the server whatever the client sends: a unique column takes no value
// twice (in any letter case), a text column no more than its length.
TEST(CrmService, AUniqueColumnAndATextsLengthHoldOnTheServer) {
    test::DemoServer server;
    Users u(*server);
    u.admin.crm.NewModule(u.admin.id, u"T"_s, u"会员卡"_s);
    auto fields = u.admin.fields(u"会员卡"_s);
    addField(*fields, u"F001"_s, 1, u"卡号"_s, u"字符串类型"_s, 10);
    ASSERT_TRUE(fields->Locate(u"FieldName"_s, u"F001"_s));
    fields->Edit();
    fields->FieldByName(u"IsUnique"_s)->setAsBoolean(true);
    fields->Post();
    u.admin.crm.SetFields(u.admin.id, u"会员卡"_s, PackVariant(fields->Delta()));
    // A new record as a raw caller writes it: the column as wide as he likes.
    const auto add = [&](const QString& card) {
        TClientDataSet cds;
        cds.FieldDefs()->Add(u"Id"_s, ftWideString, 38);
        cds.FieldDefs()->Add(u"F001"_s, ftWideString, 100);
        cds.CreateDataSet();
        cds.FieldByName(u"Id"_s)->setProviderFlags(test::KeyFlags);
        cds.Append();
        cds.FieldByName(u"Id"_s)->setAsString(newId());
        cds.FieldByName(u"F001"_s)->setAsString(card);
        cds.Post();
        return faultText([&] { u.admin.crm.SetData(u.admin.id, u"会员卡"_s, PackVariant(cds.Delta())); });
    };
    const std::pair<QString, QString> cases[] = {
        {u"VIP0000001"_s, u"<no fault>"_s},
        {u"VIP0000001"_s, u"列 卡号 的值 VIP0000001 不唯一"_s},
        {u"vip0000001"_s, u"列 卡号 的值 vip0000001 不唯一"_s},
        {u"VIP00000022"_s, u"列 卡号 的内容不能超过 10 个字符"_s},
        {u"VIP0000002"_s, u"<no fault>"_s},
    };
    for (const auto& [card, fault] : cases)
        EXPECT_EQ(add(card), fault) << card.toStdString();
    EXPECT_EQ(u.admin.data(u"会员卡"_s)->RecordCount(), 2);
}

// Renaming a module follows its name wherever the company wrote it: its own formula counting its
// records, another module's reference and module boxes, flows, combined reports, and the
// messages and alerts that open its records. Records are saved under the new name as before
// (the formula counts them); a module whose name only begins with the old one keeps its own.
TEST(CrmService, ARenamedModuleIsRenamedWhereverItsNameIsWritten) {
    test::DemoServer server;
    Users u(*server);
    // A module named like the first, with a formula of its own counting it.
    u.admin.crm.NewModule(u.admin.id, u"T"_s, u"客户回访记录"_s);
    auto own = u.admin.fields(u"客户回访记录"_s);
    addField(*own, u"F001"_s, 1, u"客户名称"_s, u"字符串类型"_s);
    addField(*own, u"F002"_s, 2, u"次数"_s, u"整数类型"_s, 0,
             u"=COUNT(客户回访记录, 客户名称 = 客户名称, )"_s);
    u.admin.crm.SetFields(u.admin.id, u"客户回访记录"_s, PackVariant(own->Delta()));
    u.admin.crm.NewModule(u.admin.id, u"R"_s, u"回访统计"_s);
    server->db().exec(
        u"INSERT INTO CrmField (CompanyCode, TableName, FieldName, Sequence, DisplayLabel, DefaultValue) "
        "SELECT CompanyCode, TableName, 'ModuleA', 1, '模板A', '客户回访' FROM CrmModule "
        "WHERE ModuleName = '回访统计'"_s);
    // 李明's call-back for 王先生, and a message and an alert that open it.
    const auto newVisit = [&](const QString& module) {
        auto cds = u.li.data(module, u"1=0"_s);
        const QString id = newId();
        cds->Append();
        cds->FieldByName(u"Id"_s)->setAsString(id);
        cds->FieldByName(u"F001"_s)->setAsString(u"王先生"_s);
        cds->Post();
        EXPECT_EQ(faultText([&] { u.li.save(module, *cds); }), u"<no fault>"_s);
        return id;
    };
    const auto visitCount = [&](const QString& module, const QString& id) {
        return u.admin.data(module, u"(Id = '%1')"_s.arg(id))->FieldByName(u"F008"_s)->AsInteger();
    };
    const QString first = newVisit(Visits);
    const int counted = visitCount(Visits, first);
    ASSERT_GT(counted, 0);
    u.admin.crm.NewMessage(u.admin.id, dc::ShopAssistant, u"请再回访"_s, u"自定义OA"_s, Visits, first,
                           QString(), QVariant());
    const QString alert = newId();
    u.admin.client.system.SetAlert(u.admin.id, alert, u"自定义OA"_s, dc::ShopAssistant, u"回访王先生"_s,
                                   u"无"_s, QDateTime(QDate::currentDate().addDays(1), QTime(9, 0)), Visits,
                                   first);

    const QString renamed = u"客户回访X"_s;
    u.admin.crm.ReNameModule(u.admin.id, Visits, renamed);
    const auto definition = [&](const QString& module, const QString& field) {
        auto rows = u.admin.fields(module);
        EXPECT_TRUE(rows->Locate(u"FieldName"_s, field));
        return rows->FieldByName(u"DefaultValue"_s)->AsString();
    };
    EXPECT_EQ(definition(renamed, u"F008"_s), u"=COUNT(客户回访X, 客户名称 = 客户名称, )+1"_s);
    EXPECT_EQ(definition(Repairs, u"F001"_s), u"{客户回访X}客户名称=客户名称 | 联系电话=联系电话, , "_s);
    EXPECT_EQ(definition(Repairs, u"F011"_s), u"{客户回访X}客户名称=客户名称"_s);
    EXPECT_EQ(definition(u"回访统计"_s, u"ModuleA"_s), renamed);
    EXPECT_EQ(definition(u"客户回访记录"_s, u"F002"_s), u"=COUNT(客户回访记录, 客户名称 = 客户名称, )"_s);
    // A new record of the renamed module is saved and counted with the one before.
    EXPECT_EQ(visitCount(renamed, newVisit(renamed)), counted + 1);
    auto messages = openPacket(u.li.crm.GetMessage(u.li.id, u"(PositionId = '%1')"_s.arg(first), QString()));
    ASSERT_EQ(messages->RecordCount(), 1);
    EXPECT_EQ(messages->FieldByName(u"ModuleName"_s)->AsString(), renamed);
    auto alerts = openPacket(u.admin.client.system.GetAlert(u.admin.id, u"(AlertId = '%1')"_s.arg(alert)));
    ASSERT_EQ(alerts->RecordCount(), 1);
    EXPECT_EQ(alerts->FieldByName(u"ModuleName"_s)->AsString(), renamed);
}

// A rename is refused where the new name would push a formula past its column, naming the module
// and field; the name and every formula stay as they were. A formula that still fits, to its last
// character, is renamed whole.
TEST(CrmService, ARenameThatWouldPushAFormulaPastItsWidthIsRefusedNamingIt) {
    test::DemoServer server;
    Users u(*server);
    u.admin.crm.NewModule(u.admin.id, u"T"_s, u"丁"_s);
    u.admin.crm.NewModule(u.admin.id, u"T"_s, u"戊"_s);
    server->db().exec(
        u"INSERT INTO CrmField (CompanyCode, TableName, FieldName, Sequence, DisplayLabel, ControlType) "
        "SELECT CompanyCode, TableName, 'F001', 1, '合计', '单行文本框' FROM CrmModule WHERE ModuleName = '戊'"_s);
    // "=COUNT(丁, , )+COUNT(丁, , )…" naming the module Times times, filled with blanks to Length.
    const auto formula = [](int Times, int Length) {
        QStringList terms;
        for (int i = 0; i < Times; ++i)
            terms << u"COUNT(丁, , )"_s;
        const QString text = u"="_s + terms.join(u'+');
        return text + QString(Length - text.size(), u' ');
    };
    const struct {
        int times;
        QString newName;
        QString refusal; // empty: renamed
    } cases[] = {
        {150, QString(20, u'丁'),
         u"模板“戊”的字段“合计”改名后的内容太长（4800个字符），最多 2000 个字符，不能改名"_s},
        {150, u"丁丁"_s, u"模板“戊”的字段“合计”改名后的内容太长（2100个字符），最多 2000 个字符，不能改名"_s},
        {50, u"丁丁"_s, QString()},
        {150, u"丙"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName.toStdString());
        const QString before = formula(c.times, 1950);
        server->db().exec(u"UPDATE CrmField SET DefaultValue = ? WHERE FieldName = 'F001' AND TableName = "
                          "(SELECT TableName FROM CrmModule WHERE ModuleName = '戊')"_s,
                          {before});
        const QString fault = faultText([&] { u.admin.crm.ReNameModule(u.admin.id, u"丁"_s, c.newName); });
        auto rows = u.admin.fields(u"戊"_s);
        ASSERT_TRUE(rows->Locate(u"FieldName"_s, u"F001"_s));
        const QString stored = rows->FieldByName(u"DefaultValue"_s)->AsString();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(fault, c.refusal);
            EXPECT_EQ(stored, before);
            EXPECT_EQ(faultText([&] { u.admin.fields(u"丁"_s); }), u"<no fault>"_s) << "the name stays";
            continue;
        }
        EXPECT_EQ(fault, u"<no fault>"_s);
        EXPECT_EQ(stored, QString(before).replace(u"COUNT(丁,"_s, u"COUNT(%1,"_s.arg(c.newName)));
        u.admin.crm.ReNameModule(u.admin.id, c.newName, u"丁"_s);
    }
}
