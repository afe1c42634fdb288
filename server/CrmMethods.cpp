// The CRM service: module list and design, module and column rights, flows and the approval of
// records, messages and member chats. The records themselves are in CrmRecords.cpp. Whatever
// changes the company's design is for administrators; every name a user types is checked and
// reaches SQL only as a bound value.

#include "platform/base/Errors.h"
#include "platform/base/NameRules.h"
#include "platform/data/ClientDataSet.h"
#include "platform/expr/FilterExpression.h"
#include "platform/script/FormulaProgram.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/CrmRecords.h"
#include "server/CrmStore.h"
#include "server/KvoServer.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QRegularExpression>

#include <set>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

using soap::toSoap;

// A name of a module, group or flow: trimmed, not empty, no character the definitions use as a
// separator, at most 50 characters.
QString checkedName(const QString& text, const QString& what) {
    // Callers have to go on with the returned text and not their own argument, because the
    // trimming happens here: " 客户 " comes back as "客户", and the checks below see that form.
    const QString name = text.trimmed();
    if (name.isEmpty()) throw EKvoError(what + u"不能空白"_s);
    // A backslash or a slash would also make a file path of a name (print styles are named after modules).
    if (HasSpecialChar(name) || name.contains(u'\\')) throw EKvoError(what + u"不能包含特殊字符"_s);
    // QString counts UTF-16 units, so a character outside the basic plane takes two of the 50.
    if (name.size() > 50) throw EKvoError(what + u"不能超过50个字符"_s);
    return name;
}

// Looks up the trimmed name but returns the employee's row, so callers can store the name as the
// company keeps it instead of the text that was typed. A name without an employee ends the call
// here, which is why callers use the result without a test.
EmployeeRow requireEmployee(CallContext& c, const QString& name) {
    const auto e = FindEmployee(c.db(), c.company(), name.trimmed());
    if (!e) throw EKvoError(u"没有找到员工: "_s + name);
    return *e;
}

// The rows of a data packet the client sent (packed).
std::unique_ptr<TClientDataSet> readPacket(CallContext& c, const QByteArray& packed) {
    return ReadClientRows(c, packed, c.server().options().limits.maxChangeRows);
}

// A column the packet lacks and a column that is null look the same to the caller: both give an
// invalid QVariant, which reads as false, 0 or an empty text. A right that the client leaves out
// is therefore a right not given.
QVariant fieldValue(TClientDataSet& ds, const QString& name) {
    const TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// A filter text over a module's columns must parse and name only its columns.
void checkFilter(const QString& filter, const std::vector<crm::Field>& fields, const QString& what) {
    // A blank filter is valid and is not parsed. It simply sets no condition.
    if (filter.trimmed().isEmpty()) return;
    try {
        // Parsing and the name check share one try block, so a syntax error and an unknown column
        // reach the user in the same form. With the label 查看 and an unknown column Foo the message
        // is "查看条件错误：字段不存在：Foo".
        const expr::FilterExpression e = expr::FilterExpression::parse(filter);
        for (const QString& name : e.fieldNames()) {
            const bool known = std::any_of(fields.begin(), fields.end(), [&](const crm::Field& f) {
                return f.fieldName.compare(name, Qt::CaseInsensitive) == 0;
            });
            // These columns are accepted in addition to the fields passed in, since a filter may
            // use them although the module's designer does not define them. Case is ignored here
            // as it is for the fields.
            const bool stamp =
                QStringList{u"Id"_s, u"AppendUser"_s, u"AppendTime"_s, u"ModifyUser"_s, u"ModifyTime"_s}
                    .contains(name, Qt::CaseInsensitive);
            if (!known && !stamp) throw EKvoError(u"字段不存在："_s + name);
        }
    } catch (const EKvoError& e) {
        // The label says which of several filters in one call was at fault; setModulesPermission
        // checks three.
        throw EKvoError(what + u"条件错误："_s + e.message());
    }
}

// ---- modules ---------------------------------------------------------------------------------

void newModule(CallContext& c) {
    // Creates a module of type T, which gets a table for its records, or of type R, which is a
    // report and gets none. The name and the company's limit are checked before the transaction;
    // the number, the row and the table are then made together inside it.
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString type = c.text(u"ModuleType").trimmed().toUpper();
    if (type != u"T" && type != u"R") throw EKvoError(u"错误的模板类型："_s + type);
    const QString name = checkedName(c.text(u"ModuleName"), u"模板名称"_s);
    if (crm::FindModule(db, s.companyCode, name)) throw EKvoError(u"模板名称已经存在："_s + name);
    const int most = c.server().options().limits.stores.crmModulesPerCompany;
    if (db.scalar(u"SELECT COUNT(*) FROM CrmModule WHERE CompanyCode = ?"_s, {s.companyCode}).toLongLong() >=
        most)
        throw EKvoError(u"模板太多，每个企业最多 %1 个"_s.arg(most));
    ServerDb::Transaction tx(db);
    // Table names are made here and counted across companies, so each names one table.
    const qlonglong next =
        db.scalar(u"SELECT COALESCE(MAX(CAST(SUBSTR(TableName, 2) AS INTEGER)), 0) + 1 FROM CrmModule"_s)
            .toLongLong();
    // SUBSTR drops the type letter, so both types share one counter: with T7 and R12 stored the
    // next module is T13 or R13, and the very first is number 1. The highest number becomes free
    // again when its module is deleted, so deleteModule must leave no rows under the old table
    // name.
    const QString tableName = type + QString::number(next);
    // The new module goes to the end of its own company's list; unlike the table number, this
    // count does not span companies.
    const int sequence =
        db.scalar(u"SELECT COALESCE(MAX(Sequence), 0) + 1 FROM CrmModule WHERE CompanyCode = ?"_s,
                  {s.companyCode})
            .toInt();
    db.exec(u"INSERT INTO CrmModule (CompanyCode, ModuleName, TableName, GroupName, Sequence, Discribe) "
            "VALUES (?, ?, ?, '', ?, '')"_s,
            {s.companyCode, name, tableName, sequence});
    if (type == u"T") crm::CreateRecordTable(db, tableName);
    tx.commit();
}

// A column definition with a module's new name where it names the module: a reference or module
// box's "{module} …" (the name before the first "}", trimmed), a formula's SUM, MAX and COUNT.
QString withModuleRenamed(const QString& controlType, const QString& text, const QString& oldName,
                          const QString& newName) {
    // For these two kinds of box only the name inside the first braces is replaced. Renaming 客户 to
    // 顾客 in "{客户} 名称" finds the braces at 0 and 3, compares the two characters between them, and
    // returns "{顾客} 名称". Spaces around the name inside the braces are ignored in the comparison
    // and dropped from the result.
    if (controlType == u"查询引用框" || controlType == u"模板数据框") {
        const qsizetype open = text.indexOf(u'{'), close = text.indexOf(u'}');
        // A missing "}" gives close = -1, which is below any valid open, so the second test covers
        // both a missing and a misplaced brace. The text is then left as it is.
        if (open < 0 || close < open || text.mid(open + 1, close - open - 1).trimmed() != oldName)
            return text;
        return text.left(open + 1) + newName + text.mid(close);
    }
    // The text of these boxes is not treated as a formula, even if it begins with "=", so a choice
    // that happens to equal the module's name stays.
    if (controlType == u"标准下拉框" || controlType == u"固定下拉框" || controlType == u"多项选择框")
        return text;
    // Only a text that starts with "=" is a formula. An ordinary default value that contains the
    // module's name must not change with it.
    if (!text.trimmed().startsWith(u'=')) return text;
    return script::RenameFormulaModule(text, oldName, newName);
}

// Fields, rights, approvals and opinions refer to a module by its table name, which a rename
// leaves alone. What has to follow are the places that hold the module's name: flows, report
// sources, formulas and box definitions, messages and alerts. They change in one transaction, so
// no reference is committed with the old name while others have the new one.
void renameModule(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const crm::Module m = crm::RequireModule(db, s.companyCode, c.text(u"OldModuleName").trimmed());
    const QString name = checkedName(c.text(u"NewModuleName"), u"模板名称"_s);
    if (name == m.moduleName) return;
    // The lookup may find the module that is being renamed. The table name tells that case from a
    // real clash with another module.
    if (auto other = crm::FindModule(db, s.companyCode, name); other && other->tableName != m.tableName)
        throw EKvoError(u"模板名称已经存在："_s + name);
    ServerDb::Transaction tx(db);
    db.exec(u"UPDATE CrmModule SET ModuleName = ? WHERE CompanyCode = ? AND TableName = ?"_s,
            {name, s.companyCode, m.tableName});
    db.exec(u"UPDATE CrmFlow SET ModuleName = ? WHERE CompanyCode = ? AND ModuleName = ?"_s,
            {name, s.companyCode, m.moduleName});
    // Combined reports name their source modules.
    db.exec(
        u"UPDATE CrmField SET DefaultValue = ? WHERE CompanyCode = ? AND FieldName IN ('ModuleA', 'ModuleB') "
        "AND DefaultValue = ?"_s,
        {name, s.companyCode, m.moduleName});
    // Formulas and the definitions of reference and module boxes name modules too. A text the
    // new name would push past its column is refused before anything changes: stored whole, it
    // would be answered cut.
    const auto columns = KeptTableColumns(db, u"CrmField"_s); // held while its column is read
    const TableColumn* column = FindColumn(*columns, u"DefaultValue");
    // A width of 0 means that the column or its size is not known, and the length check below is
    // then skipped.
    const int width = column ? column->column.size : 0;
    std::vector<std::pair<std::pair<QString, QString>, QString>> renamed;
    {
        // instr only narrows the rows to texts that contain the old name somewhere;
        // withModuleRenamed decides whether it really stands for the module. The join brings the
        // name of the module that owns the field, needed just for the error message, and being a
        // left join it keeps fields without a module row.
        Statement st(
            db, u"SELECT f.TableName, f.FieldName, f.ControlType, f.DefaultValue, f.DisplayLabel, "
                "m.ModuleName FROM CrmField f LEFT JOIN CrmModule m ON m.CompanyCode = f.CompanyCode "
                "AND m.TableName = f.TableName WHERE f.CompanyCode = ? AND instr(f.DefaultValue, ?) > 0"_s);
        st.bindAll({s.companyCode, m.moduleName});
        while (st.next()) {
            const QString text = st.text(3);
            const QString moved = withModuleRenamed(st.text(2), text, m.moduleName, name);
            // The old name occurred as plain text or as part of something else, so there is
            // nothing to store.
            if (moved == text) continue;
            // Compares characters, as counted by CharacterCount, with the column's size. One text
            // that is too long stops the whole rename before the commit, and the message names the
            // field by its label, or by its id when the label is empty.
            if (const qsizetype n = CharacterCount(moved); width > 0 && n > width)
                throw EKvoError(u"模板“%1”的字段“%2”改名后的内容太长（%3个字符），最多 %4 个字符，不能改名"_s
                                    .arg(st.text(5), st.text(4).isEmpty() ? st.text(1) : st.text(4))
                                    .arg(n)
                                    .arg(width));
            // Changes are collected first and written after the block has ended, so CrmField is
            // not updated while the statement is still reading from it.
            renamed.push_back({{st.text(0), st.text(1)}, moved});
        }
    }
    for (const auto& [key, text] : renamed)
        db.exec(
            u"UPDATE CrmField SET DefaultValue = ? WHERE CompanyCode = ? AND TableName = ? AND FieldName = ?"_s,
            {text, s.companyCode, key.first, key.second});
    // Messages and alerts open records of the module by its name.
    for (const char* table : {"Message", "Alert"})
        db.exec(
            u"UPDATE %1 SET ModuleName = ? WHERE CompanyCode = ? AND AppName = '自定义OA' AND ModuleName = ?"_s
                .arg(QString::fromLatin1(table)),
            {name, s.companyCode, m.moduleName});
    tx.commit();
}

// Removes a module with everything stored under its table name. The row is looked up first because
// the deletes need its table name while the flow is found by the module's name.
void deleteModule(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const crm::Module m = crm::RequireModule(db, s.companyCode, c.text(u"ModuleName").trimmed());
    ServerDb::Transaction tx(db);
    // These tables are keyed by company and table name. A row left behind would be picked up by a
    // later module that is given the same number. A new table that stores data per module has to
    // be added to this list.
    for (const char* table :
         {"CrmField", "CrmModulePermission", "CrmFieldPermission", "CrmApproval", "CrmOpinion", "CrmBlob"})
        db.exec(u"DELETE FROM %1 WHERE CompanyCode = ? AND TableName = ?"_s.arg(QString::fromLatin1(table)),
                {s.companyCode, m.tableName});
    // The flow itself survives with its levels and merely loses its module; setFlows can give it
    // another one.
    db.exec(u"UPDATE CrmFlow SET ModuleName = NULL WHERE CompanyCode = ? AND ModuleName = ?"_s,
            {s.companyCode, m.moduleName});
    db.exec(u"DELETE FROM CrmModule WHERE CompanyCode = ? AND TableName = ?"_s, {s.companyCode, m.tableName});
    // A report has no record table, just as newModule made none for it.
    if (!m.isReport()) crm::DropRecordTable(db, m.tableName);
    tx.commit();
}

// Takes the wanted order as "group,module" entries separated by "|". For "销售,客户|,订单" 客户 gets the
// group 销售 and position 1, and 订单 gets no group and position 2. An entry without a comma or with
// an unknown module throws before the commit, so a faulty list is not stored in part.
void setModulesSequence(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QStringList entries = c.text(u"GroupAndNames").split(u'|', Qt::SkipEmptyParts);
    ServerDb::Transaction tx(db);
    int sequence = 0;
    std::set<QString> seen;
    for (const QString& entry : entries) {
        // Only the first comma separates; whatever follows it counts as the module's name.
        const qsizetype comma = entry.indexOf(u',');
        if (comma < 0) throw EKvoError(u"模板顺序的格式错误："_s + entry);
        const QString group = entry.left(comma).trimmed();
        const QString name = entry.mid(comma + 1).trimmed();
        // An empty group is allowed and means that the module is in none. The returned name is not
        // needed since the text is already trimmed.
        if (!group.isEmpty()) checkedName(group, u"分组名称"_s);
        const crm::Module m = crm::RequireModule(db, s.companyCode, name);
        // A module listed twice keeps its first place, and the second mention uses up no number.
        if (!seen.insert(m.tableName).second) continue;
        db.exec(u"UPDATE CrmModule SET GroupName = ?, Sequence = ? WHERE CompanyCode = ? AND TableName = ?"_s,
                {group, ++sequence, s.companyCode, m.tableName});
    }
    // Modules the text left out keep their order after the listed ones.
    QStringList rest;
    // The unlisted modules still have their old Sequence at this point, so sorting by it gives
    // their former order. The listed ones also come back, with new numbers, and are passed over
    // through seen.
    Statement st(db,
                 u"SELECT TableName FROM CrmModule WHERE CompanyCode = ? ORDER BY Sequence, ModuleName"_s);
    st.bind(s.companyCode);
    while (st.next())
        if (!seen.count(st.text(0))) rest << st.text(0);
    // Numbering goes on where the listed modules stopped, and the group is left alone. With A, B,
    // C, D stored in that order and a text that lists C and A, the result is C 1, A 2, B 3, D 4.
    for (const QString& table : rest)
        db.exec(u"UPDATE CrmModule SET Sequence = ? WHERE CompanyCode = ? AND TableName = ?"_s,
                {++sequence, s.companyCode, table});
    tx.commit();
}

void setModuleDiscribe(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const crm::Module m = crm::RequireModule(db, s.companyCode, c.text(u"ModuleName").trimmed());
    const QString text = c.text(u"Discribe");
    // The text is stored untrimmed, and an empty one is accepted, which clears the description.
    if (text.size() > 2000) throw EKvoError(u"模板说明不能超过2000个字符"_s);
    db.exec(u"UPDATE CrmModule SET Discribe = ? WHERE CompanyCode = ? AND TableName = ?"_s,
            {text, s.companyCode, m.tableName});
}

// ---- field definitions --------------------------------------------------------------------

bool isReportRow(const QString& id) {
    // Ids of rows that hold a report's settings instead of an ordinary column. One to three digits
    // are needed: CalcField7 and CalcField120 match, CalcField and CalcField1000 do not. Case
    // counts here, and renameModule looks for ModuleA and ModuleB in this same spelling.
    static const QRegularExpression calc(u"^CalcField[0-9]{1,3}$"_s);
    static const QStringList fixed{u"ModuleA"_s, u"ModuleB"_s, u"Filter"_s,
                                   u"FieldsA"_s, u"FieldsB"_s, u"Relation"_s};
    return fixed.contains(id) || calc.match(id).hasMatch();
}

// Takes one column of a change into a definition row; unknown columns are ignored.
void assign(crm::Field& f, const QString& column, const QVariant& v) {
    // Ties a column of the change packet to a member of crm::Field, with the longest text that it
    // may take.
    struct Text {
        const char16_t* name;
        QString crm::Field::*member;
        int limit;
    };
    // The three tables decide which columns a client can set. A new column of the definition needs
    // an entry here and a place in the INSERT of setFields; with the entry missing, its changes
    // would be dropped without an error.
    static const Text texts[] = {
        {u"FieldName", &crm::Field::fieldName, 50},        {u"DisplayLabel", &crm::Field::displayLabel, 50},
        {u"DataType", &crm::Field::dataType, 50},          {u"ControlType", &crm::Field::controlType, 50},
        {u"SplitType", &crm::Field::splitType, 50},        {u"SplitCaption", &crm::Field::splitCaption, 300},
        {u"DefaultValue", &crm::Field::defaultValue, 2000}};
    static const std::pair<const char16_t*, int crm::Field::*> numbers[] = {
        {u"Sequence", &crm::Field::sequence},
        {u"DataLength", &crm::Field::dataLength},
        {u"Decimal", &crm::Field::decimal},
        {u"ColWidth", &crm::Field::colWidth},
        {u"RowHeight", &crm::Field::rowHeight}};
    static const std::pair<const char16_t*, bool crm::Field::*> flags[] = {
        {u"IsSum", &crm::Field::isSum},
        {u"IsUnique", &crm::Field::isUnique},
        {u"IsRequired", &crm::Field::isRequired}};
    auto is = [&](const char16_t* name) {
        return column.compare(QStringView(name), Qt::CaseInsensitive) == 0;
    };
    for (const Text& t : texts) {
        if (!is(t.name)) continue;
        const QString text = v.toString();
        if (text.size() > t.limit) throw EKvoError(u"%1 不能超过 %2 个字符"_s.arg(column).arg(t.limit));
        // The id is trimmed here because it is the key by which setFields finds rows and
        // checkFields finds duplicates. Other texts keep their spaces; the label is trimmed later,
        // when it is checked and stored.
        f.*t.member = t.member == &crm::Field::fieldName ? text.trimmed() : text;
        return;
    }
    // A null or a text that is no number becomes 0, without an error.
    for (const auto& [name, member] : numbers)
        if (is(name)) f.*member = v.toInt();
    for (const auto& [name, member] : flags)
        if (is(name)) f.*member = v.toBool();
}

// The rows a module may hold: ids of the right form, each once; labels not empty, each once,
// without the separators definitions use.
void checkFields(const crm::Module& m, const std::vector<crm::Field>& fields) {
    // Both sets hold lower-case text, so ids or labels that differ only in case count as
    // duplicates.
    std::set<QString> ids, labels;
    for (const crm::Field& f : fields) {
        // The setting rows of a report pass only in a report; in a table module the same ids are
        // refused.
        if (!crm::IsFieldName(f.fieldName) && !(m.isReport() && isReportRow(f.fieldName)))
            throw EKvoError(u"列的编号错误："_s + f.fieldName);
        if (!ids.insert(f.fieldName.toLower()).second) throw EKvoError(u"列的编号重复："_s + f.fieldName);
        // The label is judged in its trimmed form, the form that setFields writes. Otherwise "金额"
        // and "金额 " would pass as two labels and be stored as one.
        const QString label = f.displayLabel.trimmed();
        if (label.isEmpty()) throw EKvoError(u"列名不能空白"_s);
        if (!labels.insert(label.toLower()).second) throw EKvoError(u"列名不能重复"_s);
        // The designer's own rule: a label it accepts is never refused here, nor the reverse.
        if (const QString refusal = columnLabelRefusal(label); !refusal.isEmpty()) throw EKvoError(refusal);
    }
}

// Saves the designer's changes to a module's columns. The changes are applied to a copy in memory,
// the finished list is checked as a whole, and only then are the definitions, the record table and
// the dependent rows brought in line in one transaction.
void setFields(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const crm::Module m = crm::RequireModule(db, s.companyCode, c.text(u"ModuleName").trimmed());
    const QByteArray packed = c.bytes(u"Delta");
    if (packed.isNull()) return;
    const DeltaSet delta = ReadChangeSet(c, packed);
    // The list as stored is kept unchanged beside the working copy: SyncRecordTable needs both,
    // and the clean-up at the end finds dropped columns by comparing them.
    const std::vector<crm::Field> before = crm::LoadFields(db, s.companyCode, m.tableName);
    std::vector<crm::Field> after = before;
    int idColumn = -1;
    for (size_t i = 0; i < delta.columns.size(); ++i)
        if (delta.columns[i].name.compare(u"FieldName", Qt::CaseInsensitive) == 0) idColumn = int(i);
    // Without the id column a change could not be matched to its row.
    if (idColumn < 0) throw EKvoError(u"提交的数据缺少主键字段"_s);
    // Searches the working copy, so a change sees the effect of those before it. The iterator must
    // not be kept from one change to the next, because an insert or erase on the vector can
    // invalidate it.
    auto find = [&](const QVariant& id) {
        return std::find_if(after.begin(), after.end(), [&](const crm::Field& f) {
            return f.fieldName.compare(id.toString().trimmed(), Qt::CaseInsensitive) == 0;
        });
    };
    for (const DeltaChange& change : delta.changes) {
        if (change.kind == DeltaChange::Insert) {
            crm::Field f;
            // An inserted row takes the values of all columns sent; members that no column names
            // keep the defaults of crm::Field.
            for (size_t i = 0; i < delta.columns.size(); ++i)
                assign(f, delta.columns[i].name, change.newValues[i]);
            after.push_back(std::move(f));
            continue;
        }
        // The row is found by the old id, since the change may itself set a new one.
        const auto it = find(change.oldValues[size_t(idColumn)]);
        if (it == after.end()) throw EDatabaseError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
        if (change.kind == DeltaChange::Delete) {
            after.erase(it);
            continue;
        }
        // Only columns marked as changed are taken over. The others keep the value just loaded
        // from the database, not the one the client saw.
        for (size_t i = 0; i < delta.columns.size(); ++i)
            if (change.changed[i]) assign(*it, delta.columns[i].name, change.newValues[i]);
    }
    // The check waits until all changes are applied because a state in between may break the
    // rules. When two columns swap the labels A and B, both are called B after the first change,
    // yet the final list is valid.
    checkFields(m, after);

    ServerDb::Transaction tx(db);
    // The whole list is written anew, so inserted, altered and removed rows need no statements of
    // their own. The values below must stay in the order of the column names.
    db.exec(u"DELETE FROM CrmField WHERE CompanyCode = ? AND TableName = ?"_s, {s.companyCode, m.tableName});
    for (const crm::Field& f : after)
        db.exec(u"INSERT INTO CrmField (CompanyCode, TableName, FieldName, Sequence, DisplayLabel, DataType, "
                "DataLength, \"Decimal\", ColWidth, RowHeight, ControlType, SplitType, SplitCaption, IsSum, "
                "IsUnique, "
                "IsRequired, DefaultValue) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                {s.companyCode, m.tableName, f.fieldName, f.sequence, f.displayLabel.trimmed(), f.dataType,
                 f.dataLength, f.decimal, f.colWidth, f.rowHeight, f.controlType, f.splitType, f.splitCaption,
                 f.isSum, f.isUnique, f.isRequired, f.defaultValue});
    if (!m.isReport()) crm::SyncRecordTable(db, m.tableName, before, after);
    // Rights and contents of columns that are gone go with them.
    for (const crm::Field& old : before) {
        // Columns are matched by id without regard to case. A column whose id was changed thus
        // counts as gone, and the rights and contents under its old id are deleted.
        const bool kept = std::any_of(after.begin(), after.end(), [&](const crm::Field& f) {
            return f.fieldName.compare(old.fieldName, Qt::CaseInsensitive) == 0;
        });
        if (kept) continue;
        for (const char* table : {"CrmFieldPermission", "CrmBlob"})
            db.exec(u"DELETE FROM %1 WHERE CompanyCode = ? AND TableName = ? AND FieldName = ?"_s.arg(
                        QString::fromLatin1(table)),
                    {s.companyCode, m.tableName, old.fieldName});
    }
    tx.commit();
}

// ---- rights -------------------------------------------------------------------------------------

// What a call that sets a user's rights in a module is about; administrators only.
struct RightsTarget {
    // The employee whose rights are set, not the administrator who makes the call.
    EmployeeRow user;
    crm::Module module;
    // The module's columns as defined now; filters and column rights may refer to these.
    std::vector<crm::Field> fields;
    // Owns the packet. The callers work with a plain pointer to it, which is valid as long as
    // their RightsTarget lives.
    std::unique_ptr<TClientDataSet> rows;
};

// Shared start of setModulesPermission and setFieldsPermission. Neither of them checks for an
// administrator itself, so the check has to stay here, ahead of the lookups, where others learn
// nothing about which employees or modules exist.
RightsTarget rightsTarget(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    RightsTarget t{requireEmployee(c, c.text(u"UserName")),
                   crm::RequireModule(db, s.companyCode, c.text(u"ModuleName").trimmed()),
                   {},
                   nullptr};
    t.fields = crm::LoadFields(db, s.companyCode, t.module.tableName);
    t.rows = readPacket(c, c.bytes(u"Data"));
    return t;
}

// Replaces a user's rights in one module with the first row of the packet; further rows are not
// read.
void setModulesPermission(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const RightsTarget t = rightsTarget(c);
    const EmployeeRow& user = t.user;
    const crm::Module& m = t.module;
    const std::vector<crm::Field>& fields = t.fields;
    TClientDataSet* ds = t.rows.get();
    if (ds->Active()) ds->First();
    // Without a row the flags become false and the filters empty. The user then still gets a
    // stored row, one that grants nothing.
    const bool row = ds->Active() && !ds->Eof();
    auto flag = [&](const QString& name) { return row && fieldValue(*ds, name).toBool(); };
    // Runs while the list of values is being built, before the transaction starts, so a filter
    // that is too long or does not parse leaves the stored rights as they were.
    auto filter = [&](const QString& name, const QString& what) {
        const QString f = row ? fieldValue(*ds, name).toString().trimmed() : QString();
        if (f.size() > 2000) throw EKvoError(what + u"条件不能超过2000个字符"_s);
        checkFilter(f, fields, what);
        return f;
    };
    // The order must match the column list of the INSERT below, because the values are bound by
    // position.
    const std::vector<QVariant> values{s.companyCode,
                                       user.employeeName,
                                       m.tableName,
                                       flag(u"CanBrowse"_s),
                                       flag(u"CanModify"_s),
                                       flag(u"CanDelete"_s),
                                       flag(u"CanExport"_s),
                                       filter(u"BrowseFilter"_s, u"查看"_s),
                                       filter(u"ModifyFilter"_s, u"编辑"_s),
                                       filter(u"DeleteFilter"_s, u"删除"_s)};
    ServerDb::Transaction tx(db);
    // Deleting first leaves one row per user and module, whether or not there was one before.
    db.exec(u"DELETE FROM CrmModulePermission WHERE CompanyCode = ? AND UserName = ? AND TableName = ?"_s,
            {s.companyCode, user.employeeName, m.tableName});
    db.exec(u"INSERT INTO CrmModulePermission (CompanyCode, UserName, TableName, CanBrowse, CanModify, "
            u"CanDelete, "
            "CanExport, BrowseFilter, ModifyFilter, DeleteFilter) VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
            values);
    tx.commit();
}

// Replaces a user's column rights in one module with the rows of the packet. An empty packet just
// removes the stored rows, unlike setModulesPermission, which writes a row in that case too.
void setFieldsPermission(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const RightsTarget t = rightsTarget(c);
    const EmployeeRow& user = t.user;
    const crm::Module& m = t.module;
    const std::vector<crm::Field>& fields = t.fields;
    TClientDataSet* ds = t.rows.get();
    ServerDb::Transaction tx(db);
    db.exec(u"DELETE FROM CrmFieldPermission WHERE CompanyCode = ? AND UserName = ? AND TableName = ?"_s,
            {s.companyCode, user.employeeName, m.tableName});
    if (ds->Active()) {
        std::set<QString> seen;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const QString id = fieldValue(*ds, u"FieldName"_s).toString().trimmed();
            const auto f = std::find_if(fields.begin(), fields.end(), [&](const crm::Field& x) {
                return x.fieldName.compare(id, Qt::CaseInsensitive) == 0;
            });
            // This throws after the DELETE has run but before the commit, so the new rights are
            // not stored in part.
            if (f == fields.end()) throw EKvoError(u"列不存在："_s + id);
            // Of several rows for one column the first counts. The set holds the id as the
            // definition spells it, so rows that differ only in case are recognised as the same
            // column, and the INSERT stores that spelling as well.
            if (!seen.insert(f->fieldName).second) continue;
            db.exec(
                u"INSERT INTO CrmFieldPermission (CompanyCode, UserName, TableName, FieldName, CanBrowse, "
                "CanModify) VALUES (?,?,?,?,?,?)"_s,
                {s.companyCode, user.employeeName, m.tableName, f->fieldName,
                 fieldValue(*ds, u"CanBrowse"_s).toBool(), fieldValue(*ds, u"CanModify"_s).toBool()});
        }
    }
    tx.commit();
}

// ---- flows ---------------------------------------------------------------------------------

bool flowExists(ServerDb& db, const QString& companyCode, const QString& name) {
    // The query yields 1 or no row at all, so a valid value means that the flow exists.
    return db.scalar(u"SELECT 1 FROM CrmFlow WHERE CompanyCode = ? AND FlowName = ?"_s, {companyCode, name})
        .isValid();
}

// Creates a flow without a module and without approvers. It has no effect on records until
// setFlows gives it a module, because submit looks for the flow by the module's name.
void newFlow(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString name = checkedName(c.text(u"FlowName"), u"流程名称"_s);
    if (flowExists(db, s.companyCode, name)) throw EKvoError(u"流程名称已经存在："_s + name);
    const int most = c.server().options().limits.stores.crmFlowsPerCompany;
    if (db.scalar(u"SELECT COUNT(*) FROM CrmFlow WHERE CompanyCode = ?"_s, {s.companyCode}).toLongLong() >=
        most)
        throw EKvoError(u"审批流程太多，每个企业最多 %1 个"_s.arg(most));
    db.exec(u"INSERT INTO CrmFlow (CompanyCode, FlowName, ModuleName, LevelCount) VALUES (?, ?, NULL, 1)"_s,
            {s.companyCode, name});
}

// Changes only the flow's name. Approvals under way are not affected, since CrmApproval stores the
// levels themselves and no flow name.
void renameFlow(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString old = c.text(u"OldFlowName").trimmed();
    if (!flowExists(db, s.companyCode, old)) throw EKvoError(u"流程不存在："_s + old);
    const QString name = checkedName(c.text(u"NewFlowName"), u"流程名称"_s);
    // The old name as the new one is no clash; the update then writes the same name again.
    if (name != old && flowExists(db, s.companyCode, name)) throw EKvoError(u"流程名称已经存在："_s + name);
    db.exec(u"UPDATE CrmFlow SET FlowName = ? WHERE CompanyCode = ? AND FlowName = ?"_s,
            {name, s.companyCode, old});
}

// Records already submitted can still be approved after this, because approve works from the
// levels that submit copied into CrmApproval. New submissions for the module find no flow.
void deleteFlow(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString name = c.text(u"FlowName").trimmed();
    if (!flowExists(db, s.companyCode, name)) throw EKvoError(u"流程不存在："_s + name);
    db.exec(u"DELETE FROM CrmFlow WHERE CompanyCode = ? AND FlowName = ?"_s, {s.companyCode, name});
}

// The changes of one flow: its module (a table module without another flow) and its levels (one
// to eight approvers of the company).
void setFlows(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString flowName = c.text(u"FlowName").trimmed();
    if (!flowExists(db, s.companyCode, flowName)) throw EKvoError(u"流程不存在："_s + flowName);
    const QByteArray packed = c.bytes(u"Delta");
    if (packed.isNull()) return;
    const DeltaSet delta = ReadChangeSet(c, packed);
    // Gives the position of a column in the packet, or -1 if the client did not send it.
    auto column = [&](const QString& name) {
        for (size_t i = 0; i < delta.columns.size(); ++i)
            if (delta.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    };
    const int nameColumn = column(u"FlowName"_s);
    if (nameColumn < 0) throw EKvoError(u"提交的数据缺少主键字段"_s);

    // The flow as stored, then the changes on it.
    QString moduleName;
    int levelCount = 1;
    QStringList levels;
    {
        // The changes may carry just some of the columns, so the stored values serve as the base.
        // The flow was found above, so the row is there to be read.
        Statement st(db, u"SELECT ModuleName, LevelCount, L1, L2, L3, L4, L5, L6, L7, L8 FROM CrmFlow "
                         "WHERE CompanyCode = ? AND FlowName = ?"_s);
        st.bind(s.companyCode).bind(flowName);
        st.next();
        moduleName = st.text(0);
        levelCount = int(st.integer(1));
        // The list gets eight entries whatever LevelCount says, so a changed L1 to L8 has a place
        // to go. L1 is result column 2 and list index 0.
        for (int i = 0; i < 8; ++i)
            levels << st.text(2 + i);
    }
    for (const DeltaChange& change : delta.changes) {
        // Flows are created and deleted by their own methods, so inserts, deletes and changes to
        // another flow are refused here.
        if (change.kind != DeltaChange::Modify ||
            change.oldValues[size_t(nameColumn)].toString().compare(flowName, Qt::CaseInsensitive) != 0)
            throw EKvoError(u"只能保存流程 %1 的修改"_s.arg(flowName));
        for (size_t i = 0; i < delta.columns.size(); ++i) {
            if (!change.changed[i]) continue;
            const QString name = delta.columns[i].name;
            const QVariant v = change.newValues[i];
            // The captured digit gives the list index: L3 sets levels[2].
            static const QRegularExpression level(u"^L([1-8])$"_s, QRegularExpression::CaseInsensitiveOption);
            if (name.compare(u"ModuleName", Qt::CaseInsensitive) == 0)
                moduleName = v.toString().trimmed();
            else if (name.compare(u"LevelCount", Qt::CaseInsensitive) == 0)
                levelCount = v.toInt();
            else if (const auto m = level.match(name); m.hasMatch())
                levels[m.captured(1).toInt() - 1] = v.toString().trimmed();
            else if (name.compare(u"FlowName", Qt::CaseInsensitive) == 0 &&
                     v.toString().trimmed() != flowName)
                throw EKvoError(u"请用更名修改流程名称"_s);
        }
    }
    // Checked after all the changes, as the count and the levels can arrive in either order.
    if (levelCount < 1 || levelCount > 8) throw EKvoError(u"审批级数必须在1到8之间"_s);
    // An empty module name detaches the flow from its module, and the checks on the module then do
    // not apply.
    if (!moduleName.isEmpty()) {
        const crm::Module m = crm::RequireModule(db, s.companyCode, moduleName);
        if (m.isReport()) throw EKvoError(u"报表模板不能设置审批流程"_s);
        // A module may have one flow, so that submit has no choice to make. The flow being saved
        // is left out of the search, or saving it again with the same module would fail.
        const QString other =
            db.scalar(
                  u"SELECT FlowName FROM CrmFlow WHERE CompanyCode = ? AND ModuleName = ? AND FlowName <> ?"_s,
                  {s.companyCode, moduleName, flowName})
                .toString();
        if (!other.isEmpty()) throw EKvoError(u"模板 %1 已经设置了审批流程：%2"_s.arg(moduleName, other));
    }
    std::vector<QVariant> values{moduleName.isEmpty() ? QVariant() : QVariant(moduleName), levelCount};
    for (int i = 0; i < 8; ++i) {
        // Levels beyond the count are stored as null, even if the client sent a name for them.
        // With a count of 2 and L1 to L3 filled, L3 is emptied.
        if (i >= levelCount) {
            values.push_back(QVariant());
            continue;
        }
        if (levels[i].isEmpty()) throw EKvoError(u"第%1级审批人不能空白"_s.arg(i + 1));
        // The name is stored as the employee's row has it. The same employee may stand at several
        // levels.
        values.push_back(requireEmployee(c, levels[i]).employeeName);
    }
    // The last two of twelve values belong to the WHERE clause: module and count come first, then
    // the eight levels, then these.
    values.push_back(s.companyCode);
    values.push_back(flowName);
    db.exec(
        u"UPDATE CrmFlow SET ModuleName = ?, LevelCount = ?, L1 = ?, L2 = ?, L3 = ?, L4 = ?, L5 = ?, L6 = ?, "
        "L7 = ?, L8 = ? WHERE CompanyCode = ? AND FlowName = ?"_s,
        values);
}

// ---- approval ------------------------------------------------------------------------------

// The module and the record an approval call is about; the record must exist and be one the
// user may see.
struct Target {
    crm::Module module;
    QString recordId;
    // The name of the employee who entered the record; submit gives the first turn to this user.
    QString author;
};

// Common entry of submit, approve and the two approval queries, so that they agree on which record
// is meant and who may see it.
Target approvalTarget(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const QString moduleName = c.text(u"ModuleName").trimmed();
    const QString recordId = c.text(u"RecordId").trimmed();
    if (moduleName.isEmpty() || recordId.isEmpty()) throw EKvoError(u"模板名和记录Id不能空白"_s);
    Target t{crm::RequireModule(db, s.companyCode, moduleName), recordId, QString()};
    // This call does more than fetch a name: it is where a record that is missing or hidden from
    // the user is turned away.
    t.author = crm::VisibleRecordAuthor(c, t.module, recordId);
    return t;
}

// Adds one line to a record's approval history. Callers run it inside their own transaction after
// changing the state, so an opinion that is too long throws before the commit and the state does
// not move without its entry.
void addOpinion(CallContext& c, const Target& t, bool passed) {
    const QString opinion = c.text(u"Opinion");
    if (opinion.size() > 2000) throw EKvoError(u"审批意见不能超过2000个字符"_s);
    // The name comes from the session and the time from the server's clock; neither is taken from
    // the request.
    c.db().exec(
        u"INSERT INTO CrmOpinion (CompanyCode, TableName, RecordId, EmployeeName, AppendTime, Passed, "
        "Opinion) VALUES (?,?,?,?,?,?,?)"_s,
        {c.company(), t.module.tableName, t.recordId, SessionEmployee(c.db(), c.session()).employeeName,
         QDateTime::currentDateTime(), passed, opinion});
}

// Starts the approval of a record, or starts it over after a refusal. The module must have a flow,
// the record must not be under way or finished, and it must be the caller's turn.
void submit(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const Target t = approvalTarget(c);
    const EmployeeRow me = SessionEmployee(db, s);
    const auto flow = crm::FlowOfModule(db, s.companyCode, t.module.moduleName);
    if (!flow) throw EKvoError(u"模板 %1 没有审批流程"_s.arg(t.module.moduleName));
    const auto state = crm::FindApproval(db, s.companyCode, t.module.tableName, t.recordId);
    const crm::Progress p = crm::ProgressOf(state);
    if (p != crm::Progress::WaitForSubmit && p != crm::Progress::WaitForReSubmit)
        throw EKvoError(u"数据已经提交审批，不能重复提交"_s);
    // The turn is the author's, and once the record is sent back its submitter's (the flow's next
    // user), for administrators too.
    const QString submitter = p == crm::Progress::WaitForSubmit ? t.author : state->nextUser;
    if (submitter.compare(me.employeeName, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"只有数据的录入人才能提交审批"_s);
    // The old state is replaced, so a record that was sent back begins at level 1 again. Its
    // earlier opinions are not deleted and remain as history.
    ServerDb::Transaction tx(db);
    db.exec(u"DELETE FROM CrmApproval WHERE CompanyCode = ? AND TableName = ? AND RecordId = ?"_s,
            {s.companyCode, t.module.tableName, t.recordId});
    // The flow's levels are copied into the row as one text, such as "张三|李四" with a count of 2.
    // Later changes to the flow therefore reach only records submitted after them. LastLevel 0 and
    // NextLevel 1 mean that no level has decided yet and the first approver is next.
    db.exec(
        u"INSERT INTO CrmApproval (CompanyCode, TableName, RecordId, AppendUser, LevelCount, LevelDefine, "
        "LastLevel, NextLevel, NextUser) VALUES (?,?,?,?,?,?,0,1,?)"_s,
        {s.companyCode, t.module.tableName, t.recordId, me.employeeName, flow->levelCount,
         flow->levels.join(u'|'), flow->levels.value(0)});
    // The submission itself is recorded as a passed opinion, so the history shows who submitted
    // and when.
    addOpinion(c, t, true);
    tx.commit();
}

// Passed moves the record to the next level, or finishes it after the last; a refusal sends it
// back to its author (LastLevel then names the level that refused, so the state reads "sent
// back" even when the first level refuses).
void approve(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const Target t = approvalTarget(c);
    const EmployeeRow me = SessionEmployee(db, s);
    const auto state = crm::FindApproval(db, s.companyCode, t.module.tableName, t.recordId);
    const crm::Progress p = crm::ProgressOf(state);
    // A record that was never submitted, was sent back or is finished has no level waiting for a
    // decision.
    if (p != crm::Progress::WaitForFirstApprove && p != crm::Progress::WaitForOtherApprove)
        throw EKvoError(u"数据不在等待审批的状态"_s);
    // Only the level's approver acts, administrators included: the opinion names who acted.
    if (state->nextUser.compare(me.employeeName, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"你不是当前流程的操作人"_s);
    const bool passed = c.boolean(u"Passed");
    // These starting values describe a refusal: the current level becomes the last one, NextLevel
    // is 0 and the turn goes back to the submitter. A pass overwrites the other two but keeps
    // last.
    int last = state->nextLevel, next = 0;
    QString nextUser = state->appendUser;
    if (passed) {
        // With the levels "A|B", a pass at level 1 gives last 1, next 2 and user B, the entry at
        // index 1. A pass at level 2 gives last 2, next 2 and no user, which marks the end. A
        // refusal by B gives last 2, next 0 and the submitter.
        next = last == state->levelCount ? last : last + 1;
        nextUser = last == state->levelCount ? QString() : state->levelDefine.split(u'|').value(next - 1);
    }
    ServerDb::Transaction tx(db);
    db.exec(u"UPDATE CrmApproval SET LastLevel = ?, NextLevel = ?, NextUser = ? WHERE CompanyCode = ? AND "
            "TableName = ? AND RecordId = ?"_s,
            {last, next, nextUser, s.companyCode, t.module.tableName, t.recordId});
    addOpinion(c, t, passed);
    tx.commit();
}

} // namespace

// Registers the service's methods by name. Reads are described by a QuerySpec and, where needed, a
// function that adds conditions; writes go to the functions above, which make their own checks.
void RegisterCrmMethods(KvoServer& server) {
    using Restrict = std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)>;
    // A read of one table without filter or select list; params: those the restriction reads.
    auto read = [](const QString& source, const QStringList& keys, const QString& orderBy,
                   const QStringList& hidden = {}, Restrict restrict = {}, const QStringList& params = {}) {
        QuerySpec spec;
        spec.source = source;
        spec.keyFields = keys;
        spec.filterParam.clear();
        spec.selectParam.clear();
        spec.orderBy = orderBy;
        spec.hiddenColumns = hidden;
        spec.restrict = std::move(restrict);
        spec.params = params;
        return spec;
    };
    // Throws for an unknown module, so a read that uses it fails instead of returning an empty
    // list.
    auto moduleOf = [](CallContext& c) {
        return crm::RequireModule(c.db(), c.company(), c.text(u"ModuleName").trimmed());
    };
    // Rights of a user: his own, or anybody's for administrators.
    auto userOf = [](CallContext& c) {
        const QString user = c.text(u"UserName").trimmed();
        RequireSelfOrAdministrator(c.db(), c.session(), user);
        return user;
    };

    AddQueryMethod(server, Crm, u"GetModules"_s,
                   read(u"CrmModule"_s, {u"ModuleName"_s}, u"Sequence,ModuleName"_s));
    server.addDeclaredMethod(Crm, u"NewModule"_s, newModule);
    server.addDeclaredMethod(Crm, u"ReNameModule"_s, renameModule);
    server.addDeclaredMethod(Crm, u"DeleteModule"_s, deleteModule);
    server.addDeclaredMethod(Crm, u"SetModulesSequence"_s, setModulesSequence);
    server.addDeclaredMethod(Crm, u"SetModuleDiscribe"_s, setModuleDiscribe);

    // The restriction outlives this function because the server keeps it, so it captures moduleOf
    // by value; a reference would dangle.
    AddQueryMethod(server, Crm, u"GetFields"_s,
                   read(u"CrmField"_s, {u"TableName"_s, u"FieldName"_s}, u"Sequence,FieldName"_s, {},
                        [moduleOf](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
                            conditions << u"(TableName = ?)"_s;
                            params.push_back(moduleOf(c).tableName);
                        },
                        {u"ModuleName"_s}));
    server.addDeclaredMethod(Crm, u"SetFields"_s, setFields);

    AddQueryMethod(server, Crm, u"GetModulesPermission"_s,
                   read(u"CrmModulePermission"_s, {u"UserName"_s, u"TableName"_s}, u"TableName"_s, {},
                        [userOf](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
                            // The condition is fixed text and the name goes in as a bound value.
                            // userOf also carries the rights check, so it must remain part of this
                            // restriction.
                            conditions << u"(UserName = ?)"_s;
                            params.push_back(userOf(c));
                        },
                        {u"UserName"_s}));
    server.addDeclaredMethod(Crm, u"SetModulesPermission"_s, setModulesPermission);
    AddQueryMethod(
        server, Crm, u"GetFieldsPermission"_s,
        read(u"CrmFieldPermission"_s, {u"FieldName"_s}, u"FieldName"_s, {u"UserName"_s, u"TableName"_s},
             [userOf, moduleOf](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
                 // The two values must be pushed in the order of the two conditions, as they are
                 // bound by position. Both columns are hidden from the answer since they only
                 // repeat what the caller asked for.
                 conditions << u"(UserName = ?)"_s << u"(TableName = ?)"_s;
                 params.push_back(userOf(c));
                 params.push_back(moduleOf(c).tableName);
             },
             {u"UserName"_s, u"ModuleName"_s}));
    server.addDeclaredMethod(Crm, u"SetFieldsPermission"_s, setFieldsPermission);

    AddQueryMethod(server, Crm, u"GetFlows"_s, read(u"CrmFlow"_s, {u"FlowName"_s}, u"FlowName"_s));
    server.addDeclaredMethod(Crm, u"NewFlow"_s, newFlow);
    server.addDeclaredMethod(Crm, u"RenameFlow"_s, renameFlow);
    server.addDeclaredMethod(Crm, u"DeleteFlow"_s, deleteFlow);
    server.addDeclaredMethod(Crm, u"SetFlows"_s, setFlows);

    // The approval state and opinions of a record the user may see.
    const Restrict ofRecord = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        // approvalTarget runs before the conditions are added, so asking for a record that the
        // user may not see ends in an error and gives away neither its state nor its opinions.
        const Target t = approvalTarget(c);
        conditions << u"(TableName = ?)"_s << u"(RecordId = ?)"_s;
        params.push_back(t.module.tableName);
        params.push_back(t.recordId);
    };
    AddQueryMethod(server, Crm, u"GetApproval"_s,
                   read(u"CrmApproval"_s, {}, QString(), {u"TableName"_s, u"RecordId"_s}, ofRecord,
                        {u"ModuleName"_s, u"RecordId"_s}));
    // Sorting by Id lists the opinions in the order they were added, though the Id itself is
    // hidden from the client.
    AddQueryMethod(server, Crm, u"GetOpinion"_s,
                   read(u"CrmOpinion"_s, {}, u"Id"_s, {u"TableName"_s, u"RecordId"_s, u"Id"_s}, ofRecord,
                        {u"ModuleName"_s, u"RecordId"_s}));
    server.addDeclaredMethod(Crm, u"Submit"_s, submit);
    server.addDeclaredMethod(Crm, u"Approve"_s, approve);

    RegisterCrmRecordMethods(server);
    RegisterCrmCatalogueMethods(server);
}

} // namespace kvo::server
