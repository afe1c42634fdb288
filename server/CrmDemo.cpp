// The demo company's designed CRM modules: 客户回访 (customer call-backs, with defaults, a
// drop-down, the visitor from the sign-in and a count of earlier visits) and 维修登记 (repair
// registration, with a reference to 客户回访, amounts summed by a formula, a picture, the
// related call-backs and a two-level approval flow), the shop assistants' rights in them and a
// few records.

#include "platform/base/Errors.h"
#include "server/CrmStore.h"
#include "server/DemoCompany.h"
#include "server/ServerDb.h"

using namespace Qt::StringLiterals;

namespace kvo::server::crm {

namespace {

namespace dc = demo_company;

// One column of a demo module as written in the tables below. The column's place in the list, not
// a member here, gives its field name and sequence, so inserting one in the middle renames those
// after it.
struct Column {
    const char16_t* label;
    const char16_t* dataType;
    int length;
    const char16_t* control;
    const char16_t* defaultValue;
    int colWidth = 1;
    int rowHeight = 1;
    bool required = false;
    bool sum = false;
    int decimals = 0;
};

// Writes the module's row, then one definition row per column, and last builds the table that will
// hold the records from the same definitions.
void addModule(ServerDb& db, const QString& name, const QString& tableName, const QString& group,
               int sequence, const QString& discribe, const std::vector<Column>& columns) {
    db.exec(u"INSERT INTO CrmModule (CompanyCode, ModuleName, TableName, GroupName, Sequence, Discribe) "
            "VALUES (?, ?, ?, ?, ?, ?)"_s,
            {dc::CompanyCode, name, tableName, group, sequence, discribe});
    std::vector<Field> fields;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        Field f;
        // Numbers from 1, padded to three digits: index 0 gives F001, index 9 gives F010.
        f.fieldName = u"F%1"_s.arg(i + 1, 3, 10, QChar(u'0'));
        f.sequence = int(i + 1);
        f.displayLabel = QString::fromUtf16(c.label);
        f.dataType = QString::fromUtf16(c.dataType);
        f.dataLength = c.length;
        f.decimal = c.decimals;
        f.colWidth = c.colWidth;
        f.rowHeight = c.rowHeight;
        f.controlType = QString::fromUtf16(c.control);
        // The first column alone opens a page, titled 基本信息; the others carry no split.
        f.splitType = i == 0 ? u"分页"_s : QString();
        f.splitCaption = i == 0 ? u"基本信息"_s : QString();
        f.isSum = c.sum;
        f.isRequired = c.required;
        f.defaultValue = QString::fromUtf16(c.defaultValue);
        db.exec(u"INSERT INTO CrmField (CompanyCode, TableName, FieldName, Sequence, DisplayLabel, DataType, "
                "DataLength, \"Decimal\", ColWidth, RowHeight, ControlType, SplitType, SplitCaption, IsSum, "
                "IsUnique, "
                "IsRequired, DefaultValue) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?,?)"_s,
                {dc::CompanyCode, tableName, f.fieldName, f.sequence, f.displayLabel, f.dataType,
                 f.dataLength, f.decimal, f.colWidth, f.rowHeight, f.controlType, f.splitType, f.splitCaption,
                 f.isSum, f.isRequired, f.defaultValue});
        // Moved only after the insert above has used the field's values.
        fields.push_back(std::move(f));
    }
    // The record table has to exist before it can be given columns. The empty list stands in front
    // of the new fields because the module had none before.
    CreateRecordTable(db, tableName);
    SyncRecordTable(db, tableName, {}, fields);
}

// The same user and time serve as both creation and last change. Names, parameters and
// placeholders grow in step, since the values are bound by position.
void addRecord(ServerDb& db, const QString& tableName, const QString& id, const QString& user,
               const QDateTime& when, const std::vector<std::pair<QString, QVariant>>& values) {
    QStringList names{u"Id"_s, u"AppendUser"_s, u"AppendTime"_s, u"ModifyUser"_s, u"ModifyTime"_s};
    std::vector<QVariant> params{id, user, dbDateTimeText(when), user, dbDateTimeText(when)};
    QStringList marks{u"?"_s, u"?"_s, u"?"_s, u"?"_s, u"?"_s};
    for (const auto& [name, value] : values) {
        names << QuotedColumn(name);
        // Date values are turned into the same text form as the record's own times; other values
        // are bound as they are.
        params.push_back(value.metaType().id() == QMetaType::QDateTime
                             ? QVariant(dbDateTimeText(value.toDateTime()))
                             : value);
        marks << u"?"_s;
    }
    // The table and column names become part of the statement's text, while the values are passed
    // as parameters.
    db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(RecordTable(tableName), names.join(u", "_s),
                                                     marks.join(u", "_s)),
            params);
}

// Writes one row for the module and one for each field the user may see. Only browsing can be
// given a filter here; those for modifying and deleting are stored blank.
void addRights(ServerDb& db, const QString& user, const QString& tableName, bool browse, bool modify,
               bool remove, bool exportData, const QString& browseFilter, const QStringList& browseOnly,
               const QStringList& hidden, int columnCount) {
    db.exec(u"INSERT INTO CrmModulePermission (CompanyCode, UserName, TableName, CanBrowse, CanModify, "
            u"CanDelete, "
            "CanExport, BrowseFilter, ModifyFilter, DeleteFilter) VALUES (?,?,?,?,?,?,?,?,'','')"_s,
            {dc::CompanyCode, user, tableName, browse, modify, remove, exportData, browseFilter});
    // columnCount must equal the number of columns given to addModule, 8 for the call-backs and 11
    // for the repairs; with a smaller number the last fields would get no permission row.
    for (int i = 1; i <= columnCount; ++i) {
        const QString id = u"F%1"_s.arg(i, 3, 10, QChar(u'0'));
        // A hidden field gets no row at all, rather than a row with CanBrowse 0.
        if (hidden.contains(id)) continue;
        // A field can be changed only when the module can be and the field is not in browseOnly.
        db.exec(u"INSERT INTO CrmFieldPermission (CompanyCode, UserName, TableName, FieldName, CanBrowse, "
                u"CanModify) "
                "VALUES (?,?,?,?,1,?)"_s,
                {dc::CompanyCode, user, tableName, id, modify && !browseOnly.contains(id)});
    }
}

} // namespace

// Seeds once per database. Without the demo company it leaves no mark, so a later call can still
// seed after the company has been created.
void SeedDemo(ServerDb& db) {
    if (!db.scalar(u"SELECT 1 FROM Company WHERE CompanyCode = ?"_s, {dc::CompanyCode}).isValid()) return;
    if (db.scalar(u"SELECT 1 FROM ServerSetting WHERE Key = 'CrmDemoSeeded'"_s).isValid()) return;
    // The mark is set before the modules are looked at, so a company that already has modules is
    // marked too, and the demo does not appear after those are deleted.
    db.exec(u"INSERT INTO ServerSetting (Key, Value) VALUES ('CrmDemoSeeded', '1')"_s);
    if (db.scalar(u"SELECT 1 FROM CrmModule WHERE CompanyCode = ?"_s, {dc::CompanyCode}).isValid()) return;

    const QString visits = u"T1"_s, repairs = u"T2"_s;
    // The order of the columns fixes the names used in the rights and records below: F002 is the
    // telephone, F005 the satisfaction, F007 the visitor and F008 the number of visits.
    addModule(db, u"客户回访"_s, visits, u"客户管理"_s, 1, u"门店对客户的回访记录，回访人是登录的用户。"_s,
              {
                  {u"客户名称", u"字符串类型", 40, u"单行文本框", u"", 1, 1, true},
                  {u"联系电话", u"字符串类型", 30, u"单行文本框", u""},
                  {u"回访日期", u"日期类型", 0, u"日期下拉框", u"=&今天"},
                  {u"回访方式", u"字符串类型", 20, u"标准下拉框", u"电话 | 短信 | 上门"},
                  {u"满意度", u"整数类型", 0, u"固定下拉框", u"5 | 4 | 3 | 2 | 1"},
                  {u"回访内容", u"字符串类型", 500, u"多行文本框", u"", 3, 3},
                  {u"回访人", u"字符串类型", 30, u"单行文本框", u"=&登录用户"},
                  {u"回访次数", u"整数类型", 0, u"单行文本框", u"=COUNT(客户回访, 客户名称 = 客户名称, )+1"},
              });
    // Added after 客户回访, which two of its columns refer to by name. F006 and F007 are the two
    // charges and F008 their sum; the rights and records below depend on these places.
    addModule(db, u"维修登记"_s, repairs, u"售后服务"_s, 2, u"送修手机的登记，合计自动计算，需要两级审批。"_s,
              {
                  {u"客户名称", u"字符串类型", 40, u"查询引用框",
                   u"{客户回访}客户名称=客户名称 | 联系电话=联系电话, , ", 1, 1, true},
                  {u"联系电话", u"字符串类型", 30, u"单行文本框", u""},
                  {u"机型", u"字符串类型", 40, u"单行文本框", u""},
                  {u"送修日期", u"日期类型", 0, u"日期下拉框", u"=&今天"},
                  {u"故障描述", u"字符串类型", 500, u"多行文本框", u"", 3, 2},
                  {u"配件费", u"实数类型", 0, u"单行文本框", u"", 1, 1, false, true, 2},
                  {u"工时费", u"实数类型", 0, u"单行文本框", u"", 1, 1, false, true, 2},
                  {u"合计", u"实数类型", 0, u"单行文本框", u"=配件费+工时费", 1, 1, false, true, 2},
                  {u"状态", u"字符串类型", 20, u"固定下拉框", u"待修 | 维修中 | 已修好 | 已取件"},
                  {u"照片", u"图片类型", 0, u"图片框", u"", 0, 0},
                  {u"回访记录", u"模板类型", 0, u"模板数据框", u"{客户回访}客户名称=客户名称", 3, 4},
              });
    // Two levels: dc::Assistant approves first, dc::Admin second. The approval row at the end
    // repeats this order.
    db.exec(
        u"INSERT INTO CrmFlow (CompanyCode, FlowName, ModuleName, LevelCount, L1, L2) VALUES (?, ?, ?, 2, ?, ?)"_s,
        {dc::CompanyCode, u"维修审批"_s, u"维修登记"_s, dc::Assistant, dc::Admin});

    // 李明 sees his own call-backs and may not change the satisfaction he recorded; 赵强 only
    // reads them and does not see the telephone numbers.
    addRights(db, dc::ShopAssistant, visits, true, true, false, true, u"(F007 like '%李明%')"_s, {u"F005"_s},
              {}, 8);
    // With modify false, every field row is stored without the right to change; F002 is the
    // telephone number.
    addRights(db, dc::SegAssistant, visits, true, false, false, false, QString(), {}, {u"F002"_s}, 8);
    // F008 is the total, which the formula fills, so the user may read it but not type over it.
    addRights(db, dc::ShopAssistant, repairs, true, true, false, true, QString(), {u"F008"_s}, {}, 11);

    // A fixed start keeps the demo records the same whenever they are seeded; each record adds its
    // own number of days.
    const QDateTime day(QDate(2017, 3, 1), QTime(10, 0));
    // The number of visits is written out instead of computed, so it must agree with the module's
    // formula: the third row is the second visit of 王先生, one earlier visit plus 1, hence 2.
    const struct {
        int number, days;
        QString user, customer, phone, method;
        int satisfaction;
        QString content;
        int visits;
    } visitRows[] = {
        {1, 0, dc::ShopAssistant, u"王先生"_s, u"13900000001"_s, u"电话"_s, 5,
         u"新机使用正常，对服务满意。"_s, 1},
        {2, 2, dc::ShopAssistant, u"陈女士"_s, u"13900000002"_s, u"短信"_s, 4, u"询问以旧换新活动。"_s, 1},
        {3, 5, dc::Admin, u"王先生"_s, u"13900000001"_s, u"上门"_s, 3, u"屏幕偶尔闪烁，已约送修。"_s, 2},
    };
    for (const auto& v : visitRows) {
        // The third row, five days on, falls on 6 March 2017 at 10:00. The record's own times keep
        // the hour, while the date field F003 is built without a time and so starts at midnight.
        const QDateTime when = day.addDays(v.days);
        // The number fills the last digit of the id, so it must stay a single digit for the id to
        // keep its length.
        addRecord(db, visits, u"{1C3D5E7F-0000-4000-8000-00000000000%1}"_s.arg(v.number), v.user, when,
                  {{u"F001"_s, v.customer},
                   {u"F002"_s, v.phone},
                   {u"F003"_s, QDateTime(when.date(), QTime())},
                   {u"F004"_s, v.method},
                   {u"F005"_s, v.satisfaction},
                   {u"F006"_s, v.content},
                   {u"F007"_s, v.user},
                   {u"F008"_s, v.visits}});
    }
    // The approval and the opinion below refer to the first of these by its id, so its number must
    // stay 1.
    const struct {
        int number, days;
        QString customer, phone, model, fault;
        double parts, labour;
        QString state;
    } repairRows[] = {
        {1, 6, u"王先生"_s, u"13900000001"_s, u"X12 Pro"_s, u"屏幕闪烁"_s, 180, 50, u"维修中"_s},
        {2, 7, u"陈女士"_s, u"13900000002"_s, u"A8"_s, u"无法充电"_s, 35, 20, u"待修"_s},
    };
    for (const auto& r : repairRows) {
        const QDateTime when = day.addDays(r.days);
        // The total is computed here as the module's formula would: 180 and 50 give 230, 35 and 20
        // give 55. The picture F010 and the related call-backs F011 are left out and get no value.
        addRecord(db, repairs, u"{2D4E6F80-0000-4000-8000-00000000000%1}"_s.arg(r.number), dc::ShopAssistant,
                  when,
                  {{u"F001"_s, r.customer},
                   {u"F002"_s, r.phone},
                   {u"F003"_s, r.model},
                   {u"F004"_s, QDateTime(when.date(), QTime())},
                   {u"F005"_s, r.fault},
                   {u"F006"_s, r.parts},
                   {u"F007"_s, r.labour},
                   {u"F008"_s, r.parts + r.labour},
                   {u"F009"_s, r.state}});
    }
    // The first repair waits for its first approval.
    db.exec(
        u"INSERT INTO CrmApproval (CompanyCode, TableName, RecordId, AppendUser, LevelCount, LevelDefine, "
        "LastLevel, NextLevel, NextUser) VALUES (?, ?, ?, ?, 2, ?, 0, 1, ?)"_s,
        {dc::CompanyCode, repairs, u"{2D4E6F80-0000-4000-8000-000000000001}"_s, dc::ShopAssistant,
         dc::Assistant + u'|' + dc::Admin, dc::Assistant});
    // The opinion comes from the user who registered the repair and carries that repair's time,
    // six days after the start. It stands as the request for approval; the approval row above
    // still waits at level 1.
    db.exec(u"INSERT INTO CrmOpinion (CompanyCode, TableName, RecordId, EmployeeName, AppendTime, Passed, "
            u"Opinion) "
            "VALUES (?, ?, ?, ?, ?, 1, ?)"_s,
            {dc::CompanyCode, repairs, u"{2D4E6F80-0000-4000-8000-000000000001}"_s, dc::ShopAssistant,
             day.addDays(6), u"请审批维修费用。"_s});
}

} // namespace kvo::server::crm
