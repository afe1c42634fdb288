// The catalogue of module templates (system service): companies publish the field-definition
// rows of their modules and install each other's. Every call needs a signed-in session; the
// publisher's company, name and the date are the server's; a company withdraws only its own
// templates; the rows of a template are checked as a module's rows are before they are kept.

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "server/CompanyData.h"
#include "server/CrmStore.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/PasswordHash.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/Sessions.h"
#include "server/TableMethods.h"

#include <QRegularExpression>

#include <set>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

using soap::toSoap;

// Bounds the rows both while the packet is being read and when the read rows are counted.
constexpr int MaxTemplateRows = 500;

// Accepts a field name, one of the fixed ids in whatever case, or CalcField with one to three
// digits: CalcField12 passes this pattern, CalcField1234 does not.
bool isDefinitionRow(const QString& id) {
    static const QRegularExpression calc(u"^CalcField[0-9]{1,3}$"_s);
    static const QStringList fixed{u"ModuleA"_s, u"ModuleB"_s, u"Filter"_s,
                                   u"FieldsA"_s, u"FieldsB"_s, u"Relation"_s};
    return crm::IsFieldName(id) || fixed.contains(id, Qt::CaseInsensitive) || calc.match(id).hasMatch();
}

// A column missing from the client's rows and a null value both give an empty text. Too long a
// text is refused, not cut, and the limit applies before the caller trims.
QString textOf(TClientDataSet& ds, const QString& name, int limit) {
    const TField* f = ds.FindField(name);
    const QString text = f && !f->IsNull() ? f->AsString() : QString();
    if (text.size() > limit) throw EKvoError(u"模板数据错误：%1 超过 %2 个字符"_s.arg(name).arg(limit));
    return text;
}

// A missing or null number becomes 0, so a template without the column is still accepted.
int numberOf(TClientDataSet& ds, const QString& name) {
    const TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

bool flagOf(TClientDataSet& ds, const QString& name) {
    const TField* f = ds.FindField(name);
    return f && !f->IsNull() && f->AsBoolean();
}

// Trims first and measures the trimmed name, so outer blanks neither fail the character test nor
// count towards the 50. The caller must store the returned name, not the text it passed.
QString checkedModuleName(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty()) throw EKvoError(u"模板名称不能空白"_s);
    if (HasSpecialChar(name) || name.contains(u'\\')) throw EKvoError(u"模板名称不能包含特殊字符"_s);
    if (name.size() > 50) throw EKvoError(u"模板名称不能超过50个字符"_s);
    return name;
}

// Everything is checked and collected in memory before the transaction opens, so a refused
// template has written nothing.
void newCloudModules(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString name = checkedModuleName(c.text(u"ModuleName"));
    const QString catalog = c.text(u"CatalogName").trimmed();
    // Unlike the module name, the category may be empty.
    if (catalog.size() > 50 || HasSpecialChar(catalog)) throw EKvoError(u"模板类别的名称错误："_s + catalog);
    const QString discribe = c.text(u"Discribe").trimmed();
    if (discribe.size() > 200) throw EKvoError(u"模板描述不能超过200个字符"_s);
    const QByteArray packed = c.bytes(u"Data");
    if (packed.isNull()) throw EKvoError(u"模板没有列"_s);
    // Declared outside the try block because the rows are used long after it.
    std::unique_ptr<TClientDataSet> read;
    try {
        // Each failure to unpack is reworded for the user. The handler for std::exception has to
        // stay last, or it would take the exceptions meant for the handlers before it.
        read = ReadClientRows(c, packed, MaxTemplateRows);
    } catch (const EDatabaseError&) {
        throw EKvoError(u"模板数据已损坏"_s);
    } catch (const ECompressionError&) {
        throw EKvoError(u"模板数据已损坏"_s);
    } catch (const EKvoError&) {
        throw EKvoError(u"模板的列太多"_s); // more rows than a template has
    } catch (const std::exception&) {
        throw EKvoError(u"模板数据已损坏"_s);
    }
    TClientDataSet& rows = *read;
    // A packet that opens without rows is refused like missing data, so a template has at least
    // one column.
    if (!rows.Active() || rows.IsEmpty()) throw EKvoError(u"模板没有列"_s);
    if (rows.RecordCount() > MaxTemplateRows) throw EKvoError(u"模板的列太多"_s);
    // Both sets hold lower-case texts, so F001 and f001 count as the same id, and labels that
    // differ only in case as the same label.
    std::set<QString> ids, labels;
    std::vector<std::vector<QVariant>> values;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString id = textOf(rows, u"FieldName"_s, 50).trimmed();
        const QString label = textOf(rows, u"DisplayLabel"_s, 50).trimmed();
        if (!isDefinitionRow(id)) throw EKvoError(u"列的编号错误："_s + id);
        // The second part of the result is false when the id was already in the set.
        if (!ids.insert(id.toLower()).second) throw EKvoError(u"列的编号重复："_s + id);
        if (label.isEmpty()) throw EKvoError(u"列名不能空白"_s);
        if (!labels.insert(label.toLower()).second) throw EKvoError(u"列名不能重复："_s + label);
        // The order must follow the column list of the CloudModuleField insert below, without
        // ModuleId, which is put in front of each row there.
        values.push_back({id, numberOf(rows, u"Sequence"_s), label, textOf(rows, u"DataType"_s, 50),
                          numberOf(rows, u"DataLength"_s), numberOf(rows, u"Decimal"_s),
                          numberOf(rows, u"ColWidth"_s), numberOf(rows, u"RowHeight"_s),
                          textOf(rows, u"ControlType"_s, 50), textOf(rows, u"SplitType"_s, 50),
                          textOf(rows, u"SplitCaption"_s, 300), flagOf(rows, u"IsSum"_s),
                          flagOf(rows, u"IsUnique"_s), flagOf(rows, u"IsRequired"_s),
                          textOf(rows, u"DefaultValue"_s, 2000)});
    }
    // The count is taken before the insert: with a limit of 3, a company with two templates may
    // publish and one with three may not.
    const int most = c.server().options().limits.stores.cloudModulesPerCompany;
    if (db.scalar(u"SELECT COUNT(*) FROM CloudModule WHERE CompanyCode = ?"_s, {s.companyCode})
            .toLongLong() >= most)
        throw EKvoError(u"发布的模板太多，每个企业最多 %1 个"_s.arg(most));
    // The publisher's name comes from the server's own Company row and is stored with the
    // template.
    const QString companyName =
        db.scalar(u"SELECT CompanyName FROM Company WHERE CompanyCode = ?"_s, {s.companyCode}).toString();
    // One new id links the template's row with its field rows.
    const QString id = RandomGuid();
    // The template and its columns are committed together, so a template with part of its columns
    // does not become visible.
    ServerDb::Transaction tx(db);
    db.exec(u"INSERT INTO CloudModule (Id, CatalogName, ModuleName, Discribe, AppendTime, DownloadCount, "
            "CompanyName, CompanyCode, Sequence) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"_s,
            {id, catalog, name, discribe, dbDateTimeText(QDateTime::currentDateTime()), companyName,
             s.companyCode, c.integer(u"Sequence")});
    for (std::vector<QVariant>& row : values) {
        // ModuleId goes first, making 16 values for the 16 placeholders.
        row.insert(row.begin(), id);
        db.exec(u"INSERT INTO CloudModuleField (ModuleId, FieldName, Sequence, DisplayLabel, DataType, "
                "DataLength, \"Decimal\", ColWidth, RowHeight, ControlType, SplitType, SplitCaption, IsSum, "
                "IsUnique, IsRequired, DefaultValue) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                row);
    }
    tx.commit();
}

// Gives back the trimmed id that was found, for the callers to use in their statements. A template
// withdrawn since the client listed it gets the message here.
QString requireTemplate(CallContext& c) {
    const QString id = c.text(u"ModuleId").trimmed();
    if (!c.db().scalar(u"SELECT 1 FROM CloudModule WHERE Id = ?"_s, {id}).isValid())
        throw EKvoError(u"模板不存在，可能已被取消发布"_s);
    return id;
}

// Every install counts, a company's second install of a template (after deleting the module)
// too; only administrators install. The companies that installed a template are kept besides.
void incDownloadCount(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString id = requireTemplate(c);
    // The install record and the counter change together.
    ServerDb::Transaction tx(db);
    // A repeated install leaves the existing row alone, while the counter below still rises: one
    // company installing twice gives one row and two downloads.
    db.exec(u"INSERT OR IGNORE INTO CloudModuleInstall (ModuleId, CompanyCode) VALUES (?, ?)"_s,
            {id, s.companyCode});
    db.exec(u"UPDATE CloudModule SET DownloadCount = DownloadCount + 1 WHERE Id = ?"_s, {id});
    tx.commit();
}

void deleteCloudModule(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const QString id = requireTemplate(c);
    const QString owner = db.scalar(u"SELECT CompanyCode FROM CloudModule WHERE Id = ?"_s, {id}).toString();
    // Being an administrator is not enough: the template's stored company must be the session's,
    // compared ignoring case. The test stands before the first deletion.
    if (owner.compare(s.companyCode, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"只能取消发布本企业的模板"_s);
    ServerDb::Transaction tx(db);
    // The rows that refer to the template go before the template itself, all in one transaction.
    db.exec(u"DELETE FROM CloudModuleField WHERE ModuleId = ?"_s, {id});
    db.exec(u"DELETE FROM CloudModuleInstall WHERE ModuleId = ?"_s, {id});
    db.exec(u"DELETE FROM CloudModule WHERE Id = ?"_s, {id});
    tx.commit();
}

// The whole catalogue, the publishers' codes included (the client sorts the templates into its
// views by them), for any signed-in session.
void getCloudModules(CallContext& c) {
    // The returned session is not used; the call is here for its demand that there be one.
    c.session();
    ResultSet result;
    // This one table supplies the result's column descriptions, the SELECT list and the conversion
    // of values, so a position means the same column in all three. Fields without a text length
    // have size 0.
    const struct {
        const char16_t* name;
        TFieldType type;
        int size;
    } columns[] = {{u"Id", ftWideString, 38},          {u"CatalogName", ftWideString, 50},
                   {u"ModuleName", ftWideString, 50},  {u"Discribe", ftWideString, 200},
                   {u"AppendTime", ftDateTime, 0},     {u"DownloadCount", ftInteger, 0},
                   {u"CompanyName", ftWideString, 60}, {u"CompanyCode", ftWideString, 10},
                   {u"Sequence", ftInteger, 0}};
    QStringList names;
    for (const auto& col : columns) {
        ResultColumn rc;
        rc.name = QString::fromUtf16(col.name);
        rc.type = col.type;
        rc.size = col.size;
        result.columns.push_back(rc);
        names << rc.name;
    }
    // The names put into the statement come from the fixed table above, not from the request.
    Statement st(c.db(), u"SELECT %1 FROM CloudModule ORDER BY CompanyCode, CatalogName, Sequence"_s.arg(
                             names.join(u", "_s)));
    while (st.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < int(names.size()); ++i) {
            // Values are converted to the declared type of their column. Nulls stay empty, and a
            // time text that does not fit the format becomes an invalid QDateTime.
            const QVariant v = st.value(i);
            if (v.isNull())
                row.emplace_back();
            else if (columns[i].type == ftInteger)
                row.emplace_back(v.toLongLong());
            else if (columns[i].type == ftDateTime)
                row.emplace_back(QDateTime::fromString(v.toString(), u"yyyy-MM-dd HH:mm:ss.zzz"_s));
            else
                row.emplace_back(v.toString());
        }
        result.rows.push_back(std::move(row));
    }
    c.setResult(toSoap(PackBytes(BuildPacket(result))));
}

} // namespace

void RegisterCrmCatalogueMethods(KvoServer& server) {
    server.addDeclaredMethod(Sys, u"GetCloudModules"_s, getCloudModules, MethodAccess::Read);

    QuerySpec rows;
    rows.source = u"CloudModuleField"_s;
    // Templates are read across companies, since installing one means reading rows another company
    // published.
    rows.companyScoped = false;
    rows.keyFields = {u"FieldName"_s};
    rows.filterParam.clear();
    rows.selectParam.clear();
    rows.orderBy = u"Sequence,FieldName"_s;
    // The caller already names the template in the request, so its id is left out of the rows.
    rows.hiddenColumns = {u"ModuleId"_s};
    // requireTemplate runs while the condition is built, so an unknown template raises its message
    // instead of giving an empty list. The condition and its parameter are added together because
    // the placeholders are filled by position.
    rows.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        conditions << u"(ModuleId = ?)"_s;
        params.push_back(requireTemplate(c));
    };
    // The restriction above reads this parameter from the call.
    rows.params = {u"ModuleId"_s};
    AddQueryMethod(server, Sys, u"GetCloudModulesBlob"_s, rows);

    server.addDeclaredMethod(Sys, u"IncCloudModuleDownloadCount"_s, incDownloadCount);
    server.addDeclaredMethod(Sys, u"DeleteCloudModule"_s, deleteCloudModule);
    server.addDeclaredMethod(Sys, u"NewCloudModules"_s, newCloudModules);
}

} // namespace kvo::server
