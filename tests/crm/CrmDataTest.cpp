// The CRM data modules against the stand-in server over real SOAP: definitions, rights, flows
// and approval state, and records with their defaults, formulas, rules, guards and blobs.

#include "core/DmFlows.h"
#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "core/Global.h"
#include "crm/data/DmApproval.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmFieldsPermission.h"
#include "crm/data/DmRecords.h"
#include "crm/data/TriggerRelation.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "tests/crm/CrmTestNames.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

// The message an action raises, or "<none>".
template <class F> QString errorOf(F&& action) {
    try {
        action();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return u"<none>"_s;
}

} // namespace

// The demo server and one signed-in user per test.
class CrmData : public ::testing::Test {
protected:
    void SignIn(const QString& user, const QString& password) {
        m_global = std::make_unique<TDmGlobal>();
        ASSERT_TRUE(m_global->Connect(m_server->serverIp()));
        m_global->Login(dc::CompanyCode, user, password);
    }
    TDmGlobal& g() { return *m_global; }
    // Owned by the login object, so it goes with it.
    TDmRecords* Records(const QString& module, const QString& filter = QString()) {
        auto* r = new TDmRecords(m_global.get());
        r->Open(module);
        r->GetData(filter);
        return r;
    }

    test::DemoServer m_server;
    std::unique_ptr<TDmGlobal> m_global;
};

namespace {

QStringList column(TClientDataSet* cds, const QString& field) {
    QStringList out;
    TClientDataSet c;
    c.CloneCursor(cds, false);
    for (c.First(); !c.Eof(); c.Next())
        out << c.FieldByName(field)->AsString();
    return out;
}

} // namespace

// ---- definitions ------------------------------------------------------------------------------

TEST_F(CrmData, NewRowsTakeTheNextIdAndPlace) {
    SignIn(dc::Admin, test::AdminPassword);
    g().DmModules()->NewModule(u"T"_s, u"测试"_s);
    TDmFields f(&g());
    f.Open(u"测试"_s);
    TClientDataSet* cds = f.CdsFields();
    for (const QString& id : {u"F001"_s, u"F009"_s, u"F012"_s}) {
        cds->Append();
        cds->FieldByName(u"FieldName"_s)->setAsString(id);
        cds->FieldByName(u"DisplayLabel"_s)->setAsString(u"列"_s + id);
        cds->Post();
    }
    cds->Append();
    EXPECT_EQ(cds->FieldByName(u"FieldName"_s)->AsString(), u"F013"_s);
    EXPECT_EQ(cds->FieldByName(u"Sequence"_s)->AsInteger(), 4);
    EXPECT_EQ(cds->FieldByName(u"DisplayLabel"_s)->AsString(), u"请输入列名"_s);
    EXPECT_EQ(cds->FieldByName(u"DataType"_s)->AsString(), u"字符串类型"_s);
    EXPECT_EQ(cds->FieldByName(u"DataLength"_s)->AsInteger(), 40);
    EXPECT_EQ(cds->FieldByName(u"ControlType"_s)->AsString(), u"单行文本框"_s);
    cds->Cancel();
}

TEST_F(CrmData, EditingASequenceMovesTheRowAndRenumbers) {
    SignIn(dc::Admin, test::AdminPassword);
    g().DmModules()->NewModule(u"T"_s, u"测试"_s);
    TDmFields f(&g());
    f.Open(u"测试"_s);
    TClientDataSet* cds = f.CdsFields();
    for (const QString& label : {u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"戊"_s}) {
        cds->Append();
        cds->FieldByName(u"DisplayLabel"_s)->setAsString(label);
        cds->Post();
    }
    auto order = [&] { return column(cds, u"DisplayLabel"_s).join(QString()); };
    auto sequences = [&] { return column(cds, u"Sequence"_s).join(u','); };
    ASSERT_TRUE(cds->Locate(u"DisplayLabel"_s, u"丙"_s));
    cds->Edit();
    cds->FieldByName(u"Sequence"_s)->setAsInteger(1);
    cds->Post();
    EXPECT_EQ(order(), u"丙甲乙丁戊"_s);
    EXPECT_EQ(sequences(), u"1,2,3,4,5"_s);
    EXPECT_EQ(cds->FieldByName(u"DisplayLabel"_s)->AsString(), u"丙"_s);
    cds->Edit();
    cds->FieldByName(u"Sequence"_s)->setAsInteger(99);
    cds->Post();
    EXPECT_EQ(order(), u"甲乙丁戊丙"_s);
    EXPECT_EQ(sequences(), u"1,2,3,4,5"_s);
    // Deleting the second row closes the gap and keeps the row after it current.
    cds->First();
    cds->Next();
    cds->Delete();
    EXPECT_EQ(order(), u"甲丁戊丙"_s);
    EXPECT_EQ(sequences(), u"1,2,3,4"_s);
    EXPECT_EQ(cds->FieldByName(u"DisplayLabel"_s)->AsString(), u"丁"_s);
}

TEST_F(CrmData, AutoFixNormalisesAndCheckSyntaxRefuses) {
    SignIn(dc::Admin, test::AdminPassword);
    g().DmModules()->NewModule(u"T"_s, u"测试"_s);
    TDmFields f(&g());
    f.Open(u"测试"_s);
    TClientDataSet* cds = f.CdsFields();
    struct Row {
        const char16_t *label, *type, *control, *split, *defaultValue;
        int length, decimals, height;
        // after AutoFix
        const char16_t *fixedLabel, *fixedControl, *fixedSplit, *fixedDefault;
        int fixedLength, fixedDecimals, fixedHeight;
    } rows[] = {
        {u" 名称", u"字符串类型", u"单行文本框", u"换行", u"100", 5, 0, 1, u"名称", u"单行文本框", u"分页",
         u"=100", 10, 0, 1},
        {u"数量", u"整数类型", u"多行文本框", u"", u"", 40, 3, 5, u"数量", u"单行文本框", u"", u"", 0, 0, 1},
        {u"单价", u"实数类型", u"单行文本框", u"", u"", 0, 0, 1, u"单价", u"单行文本框", u"", u"", 0, 2, 1},
        {u"金额", u"实数类型", u"单行文本框", u"", u"", 0, 6, 1, u"金额", u"单行文本框", u"", u"", 0, 4, 1},
        {u"日期", u"日期类型", u"固定下拉框", u"", u"", 0, 0, 1, u"日期", u"日期下拉框", u"", u"", 0, 0, 1},
        {u"方式", u"字符串类型", u"标准下拉框", u"", u"=电话 | 短信", 20, 0, 1, u"方式", u"标准下拉框", u"",
         u"电话 | 短信", 20, 0, 1},
        {u"备注", u"字符串类型", u"多行文本框", u"", u"", 3000, 0, 30, u"备注", u"多行文本框", u"", u"", 2000,
         0, 20},
        {u"照片", u"图片类型", u"单行文本框", u"", u"", 0, 0, 1, u"照片", u"图片框", u"", u"", 0, 0, 0},
    };
    for (const Row& r : rows) {
        cds->Append();
        cds->FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(r.label));
        cds->FieldByName(u"DataType"_s)->setAsString(QString::fromUtf16(r.type));
        cds->FieldByName(u"ControlType"_s)->setAsString(QString::fromUtf16(r.control));
        cds->FieldByName(u"SplitType"_s)->setAsString(QString::fromUtf16(r.split));
        cds->FieldByName(u"DefaultValue"_s)->setAsString(QString::fromUtf16(r.defaultValue));
        cds->FieldByName(u"DataLength"_s)->setAsInteger(r.length);
        cds->FieldByName(u"Decimal"_s)->setAsInteger(r.decimals);
        cds->FieldByName(u"RowHeight"_s)->setAsInteger(r.height);
        cds->Post();
    }
    f.AutoFix();
    cds->First();
    for (const Row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.label).toStdString());
        EXPECT_EQ(cds->FieldByName(u"DisplayLabel"_s)->AsString(), QString::fromUtf16(r.fixedLabel));
        EXPECT_EQ(cds->FieldByName(u"ControlType"_s)->AsString(), QString::fromUtf16(r.fixedControl));
        EXPECT_EQ(cds->FieldByName(u"SplitType"_s)->AsString(), QString::fromUtf16(r.fixedSplit));
        EXPECT_EQ(cds->FieldByName(u"DefaultValue"_s)->AsString(), QString::fromUtf16(r.fixedDefault));
        EXPECT_EQ(cds->FieldByName(u"DataLength"_s)->AsInteger(), r.fixedLength);
        EXPECT_EQ(cds->FieldByName(u"Decimal"_s)->AsInteger(), r.fixedDecimals);
        EXPECT_EQ(cds->FieldByName(u"RowHeight"_s)->AsInteger(), r.fixedHeight);
        cds->Next();
    }
    EXPECT_EQ(errorOf([&] { f.CheckSyntax(); }), u"<none>"_s);
    f.SetFields();
    EXPECT_EQ(f.CdsFields()->RecordCount(), 8);
    EXPECT_EQ(f.CdsFields()->ChangeCount(), 0);

    // One fault at a time, in the documented order; the failing row stays current.
    struct Fault {
        const char16_t *label, *control, *defaultValue, *message;
    } faults[] = {
        {u"", u"单行文本框", u"", u"列名不能空白"},
        {u"请输入列名", u"单行文本框", u"", u"新添加的列还没有列名，请输入列名"},
        {u"名称", u"单行文本框", u"", u"列名不能重复"},
        {u"名 称", u"单行文本框", u"", u"列名不能包含特殊字符 空格"},
        {u"a(b", u"单行文本框", u"", u"列名不能包含特殊字符 ("},
        {u"123", u"单行文本框", u"", u"列名不能全部是数字"},
        {u"说明", u"多行文本框", u"x", u"控制类型多行文本框不能有默认值"},
        {u"客户", u"查询引用框", u"", u"控制类型查询引用框必须填写默认值"},
        {u"合计", u"单行文本框", u"=(a+(b)", u"默认值中左右括号的数量必须相同"},
        {u"合计", u"单行文本框", u"=a)+(b", u"<none>"},
    };
    for (const Fault& x : faults) {
        cds->Append();
        cds->FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(x.label));
        cds->FieldByName(u"ControlType"_s)->setAsString(QString::fromUtf16(x.control));
        cds->FieldByName(u"DefaultValue"_s)->setAsString(QString::fromUtf16(x.defaultValue));
        cds->Post();
        const QString id = cds->FieldByName(u"FieldName"_s)->AsString();
        cds->First();
        EXPECT_EQ(errorOf([&] { f.CheckSyntax(); }), QString::fromUtf16(x.message));
        if (QStringView(x.message) != u"<none>") {
            EXPECT_EQ(cds->FieldByName(u"FieldName"_s)->AsString(), id);
        }
        cds->CancelUpdates();
    }
}

TEST_F(CrmData, ModuleFilesReplaceTheRows) {
    SignIn(dc::Admin, test::AdminPassword);
    TDmFields visits(&g());
    visits.Open(Visits);
    const QByteArray file = visits.CdsFields()->Data();
    g().DmModules()->NewModule(u"T"_s, u"回访副本"_s);
    TDmFields copy(&g());
    copy.Open(u"回访副本"_s);
    copy.LoadFields(u"T"_s, file);
    copy.SetFields();
    EXPECT_EQ(column(copy.CdsFields(), u"DisplayLabel"_s), column(visits.CdsFields(), u"DisplayLabel"_s));
    EXPECT_EQ(column(copy.CdsFields(), u"FieldName"_s).first(), u"F001"_s);
    EXPECT_EQ(column(copy.CdsFields(), u"Sequence"_s).last(), u"8"_s);
    // The new module keeps records at once, with the copied formulas.
    auto r = Records(u"回访副本"_s);
    EXPECT_TRUE(r->CdsRecords()->FindField(u"F008"_s));
}

// ---- modules, rights and flows --------------------------------------------------------------

TEST_F(CrmData, AdministratorsPassEveryRightOthersTheirRows) {
    SignIn(dc::Admin, test::AdminPassword);
    TDmModulesPermission* admin = g().DmModulesPermission();
    for (const QString& op : {u"查看"_s, u"编辑"_s, u"删除"_s, u"导出"_s, u"审核"_s})
        EXPECT_TRUE(admin->HasModulePermission(Visits, op));
    EXPECT_EQ(admin->GetBrowseFilter(Visits), QString());
    g().DmModules()->NewModule(u"R"_s, u"回访统计"_s);
    EXPECT_EQ(g().DmModules()->GetModuleType(u"回访统计"_s), u"R"_s);
    EXPECT_EQ(g().DmModules()->GetModuleType(u"不存在"_s), QString());
    EXPECT_EQ(g().DmFlows()->GetLevelDefine(u"维修审批"_s), u"张敏|admin"_s);
    EXPECT_EQ(g().DmFlows()->GetLevelDefine(u"不存在"_s), QString());

    SignIn(dc::ShopAssistant, test::ShopPassword);
    TDmModulesPermission* li = g().DmModulesPermission();
    EXPECT_TRUE(li->HasModulePermission(Visits, u"查看"_s));
    EXPECT_TRUE(li->HasModulePermission(Visits, u"编辑"_s));
    EXPECT_FALSE(li->HasModulePermission(Visits, u"删除"_s));
    EXPECT_FALSE(li->HasModulePermission(u"不存在"_s, u"查看"_s));
    EXPECT_EQ(li->GetBrowseFilter(Visits), u"(F007 like '%李明%')"_s);
    EXPECT_EQ(li->GetBrowseFilter(u"不存在"_s), QString());
    EXPECT_EQ(errorOf([&] { li->HasModulePermission(Visits, u"审核"_s); }), u"错误的权限操作：审核"_s);
    TDmFieldsPermission columns(&g());
    columns.Open(dc::ShopAssistant, Visits);
    EXPECT_TRUE(columns.HasFieldPermission(u"F005"_s, u"CanBrowse"_s));
    EXPECT_FALSE(columns.HasFieldPermission(u"F005"_s, u"CanModify"_s));
    EXPECT_FALSE(columns.HasFieldPermission(u"F099"_s, u"CanBrowse"_s));
}

TEST_F(CrmData, ApprovalProgressIsReadFromTheStateRow) {
    struct Case {
        int count, last, next;
        TApprovalProgress progress;
    } cases[] = {
        {3, 3, 3, apFinish},
        {3, 0, 1, apWaitForFirstApprove},
        {3, 1, 2, apWaitForOtherApprove},
        {3, 2, 0, apWaitForReSubmit},
        {1, 1, 1, apFinish},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDmApproval::ProgressOf(c.count, c.last, c.next), c.progress)
            << c.count << c.last << c.next;
    EXPECT_EQ(errorOf([] { TDmApproval::ProgressOf(2, 0, 0); }), u"未知的审批进度"_s);

    SignIn(dc::ShopAssistant, test::ShopPassword);
    TDmApproval a(&g());
    TApprovalProgress p = apError;
    QString next = u"x"_s;
    a.GetApproval(Repairs, SecondRepair, p, next);
    EXPECT_EQ(p, apWaitForSubmit);
    EXPECT_EQ(next, QString());
    a.GetApproval(Repairs, FirstRepair, p, next);
    EXPECT_EQ(p, apWaitForFirstApprove);
    EXPECT_EQ(next, dc::Assistant);
    EXPECT_EQ(errorOf([&] { a.GetApproval(Repairs, QString(), p, next); }), u"模板名和记录Id不能空白"_s);
    EXPECT_EQ(errorOf([&] { a.GetOpinion(QString(), FirstRepair); }), u"模板名和记录Id不能空白"_s);
    a.GetOpinion(Repairs, FirstRepair);
    EXPECT_EQ(a.CdsOpinion()->RecordCount(), 1);
    a.Submit(Repairs, SecondRepair, u"请审批"_s);
    a.GetApproval(Repairs, SecondRepair, p, next);
    EXPECT_EQ(p, apWaitForFirstApprove);
}

// ---- records ----------------------------------------------------------------------------------

TEST_F(CrmData, ANewRecordTakesDefaultsAndFormulasAndFollowsChanges) {
    SignIn(dc::ShopAssistant, test::ShopPassword);
    auto r = Records(Repairs);
    TClientDataSet* cds = r->CdsRecords();
    EXPECT_EQ(r->TriggerRelation()->GetRelationFields(u"F006"_s), u"F008"_s);
    EXPECT_EQ(cds->FieldByName(u"F008"_s)->DisplayLabel(), u"合计"_s);
    cds->Append();
    EXPECT_EQ(cds->FieldByName(u"Id"_s)->AsString().size(), 38);
    EXPECT_EQ(cds->FieldByName(u"AppendUser"_s)->AsString(), dc::ShopAssistant);
    EXPECT_EQ(cds->FieldByName(u"F009"_s)->AsString(), u"待修"_s); // first item of the fixed list
    EXPECT_EQ(cds->FieldByName(u"F004"_s)->AsDateTime().date(), QDate::currentDate());
    EXPECT_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 0);
    EXPECT_EQ(cds->FieldByName(u"F001"_s)->AsString(), QString());
    cds->FieldByName(u"F001"_s)->setAsString(u"刘先生"_s);
    cds->FieldByName(u"F006"_s)->setAsFloat(1.23456);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 1.23456);
    cds->FieldByName(u"F007"_s)->setAsFloat(20);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 21.23456);
    cds->FieldByName(u"F004"_s)->setAsDateTime(QDateTime(QDate(2017, 5, 6), QTime(15, 30)));
    cds->Post();
    // Before posting: 实数类型 to four decimals, dates at midnight.
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F006"_s)->AsFloat(), 1.2346);
    EXPECT_EQ(cds->FieldByName(u"F004"_s)->AsDateTime(), QDateTime(QDate(2017, 5, 6), QTime(0, 0)));
    r->SetData(false);
    EXPECT_EQ(cds->ChangeCount(), 0);
    // The total is a 实数类型 column too: posted at four decimals.
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 21.2346);
    auto again = Records(Repairs, u"(F001 = '刘先生')"_s);
    EXPECT_DOUBLE_EQ(again->CdsRecords()->FieldByName(u"F008"_s)->AsFloat(), 21.2346);

    // Preset values: a text that is no number is refused in words; the list empties after use.
    r->NewValueList = {u"F006=abc"_s};
    EXPECT_EQ(errorOf([&] { cds->Append(); }), u"数据格式错误，列: 配件费 值: abc"_s);
    EXPECT_EQ(r->NewValueList.size(), 1);
    r->NewValueList = {u"F003=Mate 8"_s, u"f006=12.5"_s};
    cds->Append();
    EXPECT_EQ(cds->FieldByName(u"F003"_s)->AsString(), u"Mate 8"_s);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 12.5);
    EXPECT_TRUE(r->NewValueList.isEmpty());
    cds->Cancel();
}

TEST_F(CrmData, BeforePostRules) {
    SignIn(dc::Admin, test::AdminPassword);
    // A module of texts only: a fresh record is empty; a module with a number column is not.
    g().DmModules()->NewModule(u"T"_s, u"留言"_s);
    TDmFields f(&g());
    f.Open(u"留言"_s);
    for (const QString& label : {u"姓名"_s, u"内容"_s}) {
        f.CdsFields()->Append();
        f.CdsFields()->FieldByName(u"DisplayLabel"_s)->setAsString(label);
        f.CdsFields()->Post();
    }
    f.CdsFields()->First();
    f.CdsFields()->Edit();
    f.CdsFields()->FieldByName(u"IsUnique"_s)->setAsBoolean(true);
    f.CdsFields()->Post();
    f.SetFields();
    auto r = Records(u"留言"_s);
    TClientDataSet* cds = r->CdsRecords();
    cds->Append();
    EXPECT_EQ(errorOf([&] { cds->Post(); }), u"无法保存数据, 内容不能全部为空"_s);
    EXPECT_EQ(cds->State(), dsInsert);
    cds->FieldByName(u"F001"_s)->setAsString(u"O'Neil"_s);
    cds->Post();
    r->SetData(false);
    // A unique value another record holds is refused, quotes and all; the record's own is not.
    cds->Append();
    cds->FieldByName(u"F001"_s)->setAsString(u"O'Neil"_s);
    EXPECT_EQ(errorOf([&] { cds->Post(); }), u"列 姓名 的值 O'Neil 不唯一"_s);
    cds->Cancel();
    cds->First();
    cds->Edit();
    cds->FieldByName(u"F002"_s)->setAsString(u"你好"_s);
    cds->Post();
    r->SetData(false);

    auto visits = Records(Visits);
    visits->CdsRecords()->Append();
    EXPECT_EQ(errorOf([&] { visits->CdsRecords()->Post(); }), u"客户名称 的值不能空白 "_s);
}

TEST_F(CrmData, EditsAndDeletesAreGuardedByRightsFiltersAndApproval) {
    SignIn(dc::ShopAssistant, test::ShopPassword);
    auto visits = Records(Visits);
    EXPECT_EQ(visits->CdsRecords()->RecordCount(), 2); // his own call-backs only
    EXPECT_EQ(errorOf([&] { visits->CdsRecords()->Delete(); }), u"没有数据的删除权限"_s);
    auto repairs = Records(Repairs);
    TClientDataSet* cds = repairs->CdsRecords();
    ASSERT_TRUE(cds->Locate(u"Id"_s, FirstRepair));
    EXPECT_EQ(errorOf([&] { cds->Edit(); }), u"你不是当前流程的操作人，不能修改数据"_s);
    EXPECT_EQ(cds->State(), dsBrowse);
    ASSERT_TRUE(cds->Locate(u"Id"_s, SecondRepair));
    cds->Edit();
    cds->FieldByName(u"F009"_s)->setAsString(u"维修中"_s);
    cds->Post();
    repairs->SetData(false);

    // Someone changed the record meanwhile: the server refuses; the user's change stays for
    // another try, or is dropped.
    m_server->db().exec(u"UPDATE CrmT2 SET F003 = 'A9' WHERE Id = ?"_s, {SecondRepair});
    cds->Edit();
    cds->FieldByName(u"F003"_s)->setAsString(u"A8 Plus"_s);
    cds->Post();
    const QString refusal = u"无法保存数据，错误：数据已被其他用户修改或删除，请重新打开后再保存"_s;
    EXPECT_EQ(errorOf([&] { repairs->SetData(false); }), refusal);
    EXPECT_EQ(cds->FieldByName(u"F003"_s)->AsString(), u"A8 Plus"_s);
    EXPECT_EQ(errorOf([&] { repairs->SetData(true); }), refusal);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->FieldByName(u"F003"_s)->AsString(), u"A8"_s);

    SignIn(dc::Assistant, test::AssistantPassword);
    auto zhang = Records(Repairs);
    ASSERT_TRUE(zhang->CdsRecords()->Locate(u"Id"_s, FirstRepair));
    zhang->CdsRecords()->Edit(); // administrators are never held back
    zhang->CdsRecords()->Cancel();
}

TEST_F(CrmData, PicturesRoundTrip) {
    SignIn(dc::ShopAssistant, test::ShopPassword);
    auto r = Records(Repairs);
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'x');
    EXPECT_FALSE(r->HasBlob(u"照片"_s, SecondRepair));
    EXPECT_TRUE(r->GetBlob(u"照片"_s, SecondRepair).isNull());
    r->SetBlob(u"照片"_s, SecondRepair, picture);
    EXPECT_TRUE(r->HasBlob(u"照片"_s, SecondRepair));
    EXPECT_EQ(r->GetBlob(u"照片"_s, SecondRepair).toByteArray(), picture);
}

TEST_F(CrmData, RecalculationAndReportFillingLeaveNoChangeBehind) {
    SignIn(dc::Admin, test::AdminPassword);
    auto r = Records(Repairs);
    TClientDataSet* cds = r->CdsRecords();
    r->RecalcFormula(u"F008"_s);
    EXPECT_EQ(cds->ChangeCount(), 0); // every total was right
    r->FillReportCalcFields(false);
    EXPECT_EQ(cds->ChangeCount(), 0);

    // A total that went wrong on the server is put right by recalculating and saving.
    m_server->db().exec(u"UPDATE CrmT2 SET F008 = 1 WHERE Id = ?"_s, {SecondRepair});
    r->GetData(QString());
    r->FillReportCalcFields(false);
    EXPECT_EQ(cds->ChangeCount(), 0);
    ASSERT_TRUE(cds->Locate(u"Id"_s, SecondRepair));
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 55); // computed, not sent
    r->GetData(QString());
    r->RecalcFormula(u"F008"_s);
    EXPECT_EQ(cds->ChangeCount(), 1);
    r->SetData(false);
    auto again = Records(Repairs, u"(Id = '%1')"_s.arg(SecondRepair));
    EXPECT_DOUBLE_EQ(again->CdsRecords()->FieldByName(u"F008"_s)->AsFloat(), 55);
}

TEST_F(CrmData, ChangingTheDefinitionKeepsTheRecords) {
    SignIn(dc::Admin, test::AdminPassword);
    TDmFields f(&g());
    f.Open(Visits);
    f.CdsFields()->Append();
    f.CdsFields()->FieldByName(u"DisplayLabel"_s)->setAsString(u"下次回访"_s);
    f.CdsFields()->FieldByName(u"DataType"_s)->setAsString(u"日期类型"_s);
    f.CdsFields()->Post();
    f.AutoFix();
    f.CheckSyntax();
    f.SetFields();
    auto r = Records(Visits);
    EXPECT_EQ(r->CdsRecords()->RecordCount(), 3);
    EXPECT_EQ(r->CdsRecords()->FieldByName(u"F009"_s)->DisplayLabel(), u"下次回访"_s);
    EXPECT_EQ(r->CdsRecords()->FieldByName(u"F009"_s)->DataType(), ftDateTime);
}
