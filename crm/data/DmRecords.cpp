/*
 * Carries one module's records from the server to the screen and back. Open must come first: it
 * loads the definitions that GetData, the formulas and the checks read. GetData then fills the
 * data set, labels its columns and hooks their change events, so that a later edit runs through
 * FieldValueChange to the formula object. TDataModule reaches this class through the overridden
 * hooks for rights, new records, posting and sending. Two flags are shared by these paths:
 * m_dontCalcFormula keeps a computed write from starting another round, and m_quiet marks an edit
 * the user did not make.
 */
#include "crm/data/DmRecords.h"

#include "core/DmFlows.h"
#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoCrmWeb.h"
#include "crm/data/DmApproval.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmFieldsPermission.h"
#include "crm/data/Formula.h"
#include "crm/data/TriggerRelation.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/office/ExcelPrint.h"
#include "platform/script/FormulaProgram.h"

#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The columns the server keeps beside the module's own, with the labels users read them by: the
// stamps, and a flow's progress (who acted last, who is to act now).
const struct {
    const char16_t* name;
    const char16_t* label;
} ServerColumns[] = {{u"AppendUser", u"新建人"},   {u"AppendTime", u"新建时间"},
                     {u"ModifyUser", u"修改人"},   {u"ModifyTime", u"修改时间"},
                     {u"LastUser", u"上一操作人"}, {u"NextUser", u"当前操作人"}};

// A real column's display format from its decimals.
QString decimalsFormat(int Decimals) {
    // 2 decimals give "0.00"; zero or less gives an empty format.
    return Decimals > 0 ? u"0."_s + QString(Decimals, u'0') : QString();
}

// Sets a flag for a scope and puts back what it was.
struct FlagScope {
    // The destructor also runs when an exception leaves the scope. It puts back the old value
    // rather than false, so an inner scope does not lower a flag that an outer one raised.
    FlagScope(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_old; }
    bool& m_flag;
    bool m_old;
};

} // namespace

TDmRecords::TDmRecords(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmRecords"_s);
    m_cdsRecords = new TClientDataSet(this);
    m_cdsRecords->setObjectName(u"CdsRecords"_s);
    m_dmFields = new TDmFields(this);
    m_dmFieldsPermission = new TDmFieldsPermission(this);
    m_formula = new TFormula(this);
    m_triggerRelation = new TTriggerRelation(this);
    // The module is not known before Open, so its name stays empty here and the rights are asked
    // in Guard.
    SetMainDataSet(m_cdsRecords,
                   {.ModuleName = QString(), .Rights = TModuleRights::Anyone, .KeyField = u"Id"_s});
}

TDmRecords::~TDmRecords() = default;

bool TDmRecords::IsServerColumn(const QString& FieldName) {
    // The id has no label for users and is missing from ServerColumns, so it is tested apart.
    if (FieldName.compare(u"Id", Qt::CaseInsensitive) == 0) return true;
    for (const auto& c : ServerColumns)
        if (FieldName.compare(QString::fromUtf16(c.name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TDmRecords::Open(const QString& ModuleName) {
    m_dmFields->Open(ModuleName);
    // The relations, the formula object and the report decimals all read CdsFields, so the
    // definitions have to be loaded before any of them is set up.
    m_triggerRelation->SetTriggerRelation(m_dmFields->CdsFields());
    m_formula->SetDataset(m_cdsRecords);
    m_formula->SetCdsFields(m_dmFields->CdsFields());
    m_dmFieldsPermission->Open(Global().EmployeeName(), ModuleName);
    m_moduleName = ModuleName;
    m_moduleType = Global().DmModules()->GetModuleType(ModuleName);
    // The same object may be opened for another module, whose columns must not take the decimals
    // of the report before.
    m_reportDecimals.clear();
    if (m_moduleType == u"R") ReadReportDecimals();
}

// A report's definition rows serve as named settings: the row named ModuleA, FieldsA or Relation
// holds its setting in DefaultValue. They are gathered by lower-case name first, since the steps
// below need them in an order of their own.
void TDmRecords::ReadReportDecimals() {
    QHash<QString, QString> definition;
    {
        TClientDataSet rows;
        rows.CloneCursor(m_dmFields->CdsFields(), true);
        for (rows.First(); !rows.Eof(); rows.Next())
            definition.insert(rows.FieldByName(u"FieldName"_s)->AsString().toLower(),
                              rows.FieldByName(u"DefaultValue"_s)->AsString().trimmed());
    }
    // The decimals of a source's real columns, by folded label.
    const auto sourceDecimals = [this](const QString& Module) {
        QHash<QString, int> out;
        if (Module.isEmpty()) return out;
        // The source module's definitions go into a TDmFields of their own, which lives only for
        // this call, so the report's own definitions stay loaded.
        TDmFields source(this);
        source.Open(Module);
        TClientDataSet rows;
        rows.CloneCursor(source.CdsFields(), true);
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"DataType"_s)->AsString() == u"实数类型")
                out.insert(rows.FieldByName(u"DisplayLabel"_s)->AsString().trimmed().toCaseFolded(),
                           rows.FieldByName(u"Decimal"_s)->AsInteger());
        return out;
    };
    const QString moduleA = definition.value(u"modulea"_s), moduleB = definition.value(u"moduleb"_s);
    const QHash<QString, int> a = sourceDecimals(moduleA), b = sourceDecimals(moduleB);
    // A column shows its source's decimals, summed, averaged or not.
    const auto chosen = [this](const QString& Fields, const QHash<QString, int>& Source) {
        // Each entry begins with a label that ends at the first comma. With "Price,x|Name" and a
        // source whose real column Price has 2 decimals, price is entered with 2; name is skipped
        // unless it is a real column too.
        for (const QString& entry : Fields.split(u'|', Qt::SkipEmptyParts)) {
            const QString label = entry.section(u',', 0, 0).trimmed().toCaseFolded();
            if (Source.contains(label)) m_reportDecimals.insert(label, Source.value(label));
        }
    };
    chosen(definition.value(u"fieldsa"_s), a);
    if (!moduleB.isEmpty()) {
        chosen(definition.value(u"fieldsb"_s), b);
        // A matched column shows under B's label with A's value.
        for (const QString& pair : definition.value(u"relation"_s).split(u'|', Qt::SkipEmptyParts)) {
            // This runs after B's list so that it can replace what that list entered. For
            // "Rate=Price", with 4 decimals for Rate in A and 2 for Price in B, the column price
            // ends with 4.
            const QString left = pair.section(u'=', 0, 0).trimmed().toCaseFolded();
            const QString right = pair.section(u'=', 1).trimmed().toCaseFolded();
            if (a.contains(left)) m_reportDecimals.insert(right, a.value(left));
        }
    }
}

// Labels, formats and change hooks sit on the fields of the record set, so they are set after each
// load and not once in Open.
void TDmRecords::GetData(const QString& UserFilter) {
    // A combined report created but not defined yet has no column the server could answer.
    if (m_moduleType == u"R" && !HasReportSource())
        throw EKvoError(u"组合报表“"_s + m_moduleName + u"”还没有设定数据来源，请先在模板设计中设定"_s);
    // What shows the records hears of them once they carry their labels (a related-records box
    // finds its columns by label).
    m_cdsRecords->DisableControls();
    // The destructor releases the controls on an exception as well; a failed fetch would otherwise
    // leave them frozen.
    struct EnableControls {
        TClientDataSet* Cds;
        ~EnableControls() { Cds->EnableControls(); }
    } enableControls{m_cdsRecords};
    LoadMainPacket(Global().RIOCrmWeb()->GetData(Global().LoginId(), m_moduleName, UserFilter, false));
    // The columns carry their labels, by which formulas, filters and pages name them, and show
    // a real number with its decimals.
    TClientDataSet rows;
    rows.CloneCursor(m_dmFields->CdsFields(), true);
    // A definition without a field in the records, such as a column the user may not see, is
    // passed over.
    for (rows.First(); !rows.Eof(); rows.Next())
        if (TField* f = m_cdsRecords->FindField(rows.FieldByName(u"FieldName"_s)->AsString())) {
            f->setDisplayLabel(rows.FieldByName(u"DisplayLabel"_s)->AsString());
            if (rows.FieldByName(u"DataType"_s)->AsString() == u"实数类型" && f->DataType() == ftFloat)
                f->setDisplayFormat(decimalsFormat(rows.FieldByName(u"Decimal"_s)->AsInteger()));
        }
    // The decimals are stored by label but looked up by field name, so they reach report columns
    // that are named by their label. Coming second, they override a format set from the
    // definitions above.
    for (TField* f : *m_cdsRecords->Fields())
        if (f->DataType() == ftFloat)
            if (const auto it = m_reportDecimals.constFind(f->FieldName().toCaseFolded());
                it != m_reportDecimals.cend())
                f->setDisplayFormat(decimalsFormat(*it));
    // The record's id is the machine's; the server's columns are read in words.
    if (TField* id = m_cdsRecords->FindField(u"Id"_s)) id->setVisible(false);
    for (const auto& c : ServerColumns)
        if (TField* f = m_cdsRecords->FindField(QString::fromUtf16(c.name)))
            f->setDisplayLabel(QString::fromUtf16(c.label));
    m_formula->Reset();
    HookFormulaFields();
}

// The first row named ModuleA decides. A blank value counts as no source, and so does a missing
// row.
bool TDmRecords::HasReportSource() const {
    TClientDataSet rows;
    rows.CloneCursor(m_dmFields->CdsFields(), true);
    for (rows.First(); !rows.Eof(); rows.Next())
        if (rows.FieldByName(u"FieldName"_s)->AsString().compare(u"ModuleA", Qt::CaseInsensitive) == 0)
            return !rows.FieldByName(u"DefaultValue"_s)->AsString().trimmed().isEmpty();
    return false;
}

// Only columns that some formula depends on get a handler, so a change to any other column costs
// no lookup.
void TDmRecords::HookFormulaFields() {
    for (TField* f : *m_cdsRecords->Fields()) {
        if (m_triggerRelation->GetRelationFields(f->FieldName()).isEmpty()) continue;
        f->OnChange = [this](TField* Sender) { FieldValueChange(Sender); };
    }
}

void TDmRecords::SetData(bool RestOnFail) {
    Save(RestOnFail);
}

// The changes arrive packed and are passed on as they are. The result is an empty text whenever
// the server call returns without an exception.
QString TDmRecords::SendDelta(const QVariant& PackedDelta) {
    Global().RIOCrmWeb()->SetData(Global().LoginId(), m_moduleName, PackedDelta);
    return QString();
}

void TDmRecords::Reload() {
    // The condition holds for no record, so the set keeps its columns, labels and hooks but has no
    // rows.
    GetData(u"1=0"_s);
}

// The caller brings the cursor, and only that clone is moved. A lookup may therefore run while
// another loop walks the same definitions.
bool TDmRecords::FindDefinition(const QString& FieldName, TClientDataSet& Cursor) {
    Cursor.CloneCursor(m_dmFields->CdsFields(), true);
    return Cursor.Locate(u"FieldName"_s, FieldName, TLocateOptions(loCaseInsensitive));
}

bool TDmRecords::MaySee(const QString& FieldName) {
    return m_dmFieldsPermission->HasFieldPermission(FieldName, u"CanBrowse"_s);
}

bool TDmRecords::ColumnWritable(const QString& FieldName) {
    TClientDataSet row;
    if (!FindDefinition(FieldName, row)) return false;
    // The formula test stands before the right, because HasFieldPermission grants administrators
    // everything: a column defined as " =Qty*Price" is refused to them too.
    if (row.FieldByName(u"DefaultValue"_s)->AsString().trimmed().startsWith(u'=')) return false;
    return m_dmFieldsPermission->HasFieldPermission(FieldName, u"CanModify"_s);
}

QString TDmRecords::ReplacedOnSave(const QString& FieldName) {
    // IsServerColumn counts the id as well, but its value is made by NewRecord and so needs no
    // notice.
    if (FieldName.compare(u"Id", Qt::CaseInsensitive) != 0 && IsServerColumn(FieldName))
        return u"由系统记录"_s;
    TClientDataSet row;
    if (!FindDefinition(FieldName, row)) return QString();
    const QString formula = row.FieldByName(u"DefaultValue"_s)->AsString().trimmed();
    if (!formula.startsWith(u'=')) return QString();
    // What the client alone knows (the previous row, this computer) the server takes as sent.
    bool beyondRow = false;
    // mid(1) drops the equals sign. "=Qty*Price" sets nothing and gives an empty text, while
    // "=SUM(Qty)" sets beyondRow and gives the notice with the formula in it.
    for (const QString& token : kvo::script::SplitTokens(QStringView(formula).mid(1))) {
        // These have to be tested before the general & case, which would match the first two. One
        // of them settles the answer for the whole formula, even if a SUM came earlier.
        if (token.compare(u"&IP地址", Qt::CaseInsensitive) == 0 ||
            token.compare(u"&本机名称", Qt::CaseInsensitive) == 0 ||
            token.compare(u"PRIOR", Qt::CaseInsensitive) == 0)
            return QString();
        if (token.startsWith(u'&') || token.compare(u"SUM", Qt::CaseInsensitive) == 0 ||
            token.compare(u"MAX", Qt::CaseInsensitive) == 0 ||
            token.compare(u"COUNT", Qt::CaseInsensitive) == 0)
            beyondRow = true;
    }
    return beyondRow ? u"按公式 "_s + formula + u" 计算"_s : QString();
}

// Searches the definitions, so it also finds a column the user may not see. Where two definitions
// share a label, the first row wins.
QString TDmRecords::FieldNameOfLabel(const QString& Label) {
    TClientDataSet rows;
    rows.CloneCursor(m_dmFields->CdsFields(), true);
    for (rows.First(); !rows.Eof(); rows.Next())
        if (rows.FieldByName(u"DisplayLabel"_s)->AsString().compare(Label, Qt::CaseInsensitive) == 0)
            return rows.FieldByName(u"FieldName"_s)->AsString();
    return QString();
}

// Searches the fields of the loaded records, not the definitions, so it depends on the labels
// GetData has set and misses columns the user may not see.
TField* TDmRecords::FindFieldByLabel(const QString& Label) const {
    return TExcelPrint::FindFieldByLabel(m_cdsRecords, Label);
}

// Writing the result can fire the field's OnChange and so reach FieldValueChange; callers that
// want no such cascade raise m_dontCalcFormula first.
void TDmRecords::Compute(TField* Field, const QString& DefaultValue) {
    m_formula->SetFormulaValue(Field, DefaultValue);
}

// ---- a new record -----------------------------------------------------------------------------

void TDmRecords::NewRecord() {
    // The loop below computes each formula column itself. Change events in between would repeat
    // that work, partly on columns that have no starting value yet.
    FlagScope calc(m_dontCalcFormula, true);
    TDmGlobal& g = Global();
    // The key is made on the client, in braces and upper case, so the record has its identity
    // before the server has seen it.
    m_cdsRecords->FieldByName(u"Id"_s)->setAsString(
        QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    for (const QString& user : {u"AppendUser"_s, u"ModifyUser"_s})
        if (TField* f = m_cdsRecords->FindField(user)) f->setAsString(g.EmployeeName());
    for (const QString& time : {u"AppendTime"_s, u"ModifyTime"_s})
        if (TField* f = m_cdsRecords->FindField(time)) f->setAsDateTime(g.RapidServerTime());

    // For each column the later step overrides the earlier: the type's empty value, the first
    // choice of a drop-down, a line of NewValueList, and last the formula. A value handed in for a
    // formula column is therefore computed over.
    for (const QString& id : m_triggerRelation->FieldsSequence().split(u',', Qt::SkipEmptyParts)) {
        TClientDataSet row;
        const bool defined = FindDefinition(id, row);
        TField* f = m_cdsRecords->FindField(id);
        // Columns the user may not see are not among the records at all.
        if (defined && !f && !MaySee(id)) continue;
        if (!defined || !f) throw EKvoError(u"字段不存在: "_s + id);
        // Dates and other types not named here get no starting value.
        const TFieldType t = f->DataType();
        if (IsTextType(t))
            f->setAsString(QString());
        else if (IsNumericType(t))
            f->setAsInteger(0);
        else if (t == ftBoolean)
            f->setAsBoolean(false);
        const QString control = row.FieldByName(u"ControlType"_s)->AsString();
        const QString defaultValue = row.FieldByName(u"DefaultValue"_s)->AsString();
        if (control == u"标准下拉框" || control == u"固定下拉框") {
            // The definition holds the choices separated by bars: "A|B|C" preselects A. If the
            // text before the first bar is blank, nothing is preselected.
            const qsizetype bar = defaultValue.indexOf(u'|');
            const QString first = (bar < 0 ? defaultValue : defaultValue.left(bar)).trimmed();
            if (!first.isEmpty()) f->setAsString(first);
        }
        for (const QString& line : NewValueList) {
            // The line is cut at its first equals sign, so "Note=a=b" gives Note the value "a=b".
            // Lines without one are ignored, and of several lines for one column the last wins.
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0 || line.left(eq).compare(id, Qt::CaseInsensitive) != 0) continue;
            const QString value = line.mid(eq + 1);
            try {
                f->setAsString(value);
            } catch (const EKvoError&) {
                throw EKvoError(u"数据格式错误，列: "_s + row.FieldByName(u"DisplayLabel"_s)->AsString() +
                                u" 值: "_s + value);
            }
        }
        if (defaultValue.startsWith(u'=')) Compute(f, defaultValue);
    }
    // Not reached when a value is refused above, so the list is still there after a failed
    // attempt.
    NewValueList.clear();
}

// ---- guards ---------------------------------------------------------------------------------

bool TDmRecords::Matches(const QString& Id, const QString& Filter) {
    // The parentheses keep an "or" inside the filter from escaping the id test: without them, "Id
    // = x and A = 1 or B = 2" would also match other records with B = 2.
    const QVariant packed = Global().RIOCrmWeb()->GetData(
        Global().LoginId(), m_moduleName, FilterEquals(u"Id"_s, Id) + u" and ("_s + Filter + u")"_s, false);
    TClientDataSet found;
    found.setData(UnpackVariant(packed).toByteArray());
    return !found.IsEmpty();
}

// Any operation other than 删除 is judged as an edit.
void TDmRecords::CheckRight(const QString& Operation) {
    if (m_quiet) return;
    if (Operation == u"删除")
        BeforeDelete();
    else
        BeforeEdit();
}

// The first guards of editing and deleting: the module right and the rights' record filter.
// Then, for users who are not administrators in a module with a flow, the record's approval
// state (false: no such question to ask).
bool TDmRecords::Guard(const QString& Operation, const QString& Filter, const QString& Refusal,
                       TApprovalProgress& Progress, QString& NextUser) {
    TDmGlobal& g = Global();
    if (!g.DmModulesPermission()->HasModulePermission(m_moduleName, Operation)) throw EKvoError(Refusal);
    // A new record whose sending failed is not on the server: it has no state there to ask
    // about, and the user corrects it before sending it again.
    if (m_cdsRecords->UpdateStatus() == usInserted) return false;
    const QString id = m_cdsRecords->FieldByName(u"Id"_s)->AsString();
    // The filter is put to the record as the server holds it, so changes not sent yet neither gain
    // nor lose the right.
    if (!Filter.trimmed().isEmpty() && !Matches(id, Filter)) throw EKvoError(Refusal);
    // For both callers false means that nothing more is to be checked and the operation may go on.
    // Progress and NextUser are filled only when the result is true.
    if (g.IsSa() || g.IsAssistant() || !g.DmFlows()->HasFlow(m_moduleName)) return false;
    TDmApproval(this).GetApproval(m_moduleName, id, Progress, NextUser);
    return true;
}

void TDmRecords::BeforeEdit() {
    // The rows of a report are edited by FillReportCalcFields to take computed values, so no edit
    // right is asked for them.
    if (m_moduleType == u"R") return;
    TApprovalProgress progress = apWaitForSubmit;
    QString nextUser;
    if (!Guard(u"编辑"_s, Global().DmModulesPermission()->GetModifyFilter(m_moduleName),
               u"没有数据的编辑权限"_s, progress, nextUser))
        return;
    // A finished record is closed to all who get this far. While it waits for an approval only the
    // user whose turn it is may edit; in the remaining states the edit right alone is enough.
    if (progress == apFinish) throw EKvoError(u"只有管理员才能修改已经审批完的数据"_s);
    if ((progress == apWaitForOtherApprove || progress == apWaitForFirstApprove) &&
        nextUser != Global().EmployeeName())
        throw EKvoError(u"你不是当前流程的操作人，不能修改数据"_s);
}

void TDmRecords::BeforeDelete() {
    TApprovalProgress progress = apWaitForSubmit;
    QString nextUser;
    if (!Guard(u"删除"_s, Global().DmModulesPermission()->GetDeleteFilter(m_moduleName),
               u"没有数据的删除权限"_s, progress, nextUser))
        return;
    // Deleting is stricter than editing: once a record is under approval, even the user whose turn
    // it is cannot remove it.
    if (progress != apWaitForSubmit && progress != apWaitForReSubmit)
        throw EKvoError(u"只有管理员才能删除审批流程的数据"_s);
}

// ---- before post ------------------------------------------------------------------------------

void TDmRecords::BeforePost() {
    // A report's rows are computed here and never sent: nothing to check.
    if (m_quiet || m_moduleType == u"R") return;
    // The changes below recompute nothing.
    FlagScope calc(m_dontCalcFormula, true);
    TFields* fields = m_cdsRecords->Fields();
    // The id and the stamps are filled in every new record, so they do not count as content. A
    // numeric 0 does count, since its text is not blank.
    bool anything = false;
    for (TField* f : *fields)
        if (!IsServerColumn(f->FieldName()) && !f->AsString().trimmed().isEmpty()) anything = true;
    if (!anything) throw EKvoError(u"无法保存数据, 内容不能全部为空"_s);
    // This has to follow the test above: a null turned into 0 beforehand would pass for content,
    // and a blank record would be let through.
    for (TField* f : *fields) {
        const TFieldType t = f->DataType();
        if (IsNumericType(t) && f->FieldKind() == fkData && f->IsNull()) f->setAsInteger(0);
    }
    TClientDataSet rows;
    rows.CloneCursor(m_dmFields->CdsFields(), true);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TField* f = m_cdsRecords->FindField(rows.FieldByName(u"FieldName"_s)->AsString());
        if (!f) continue;
        const QString type = rows.FieldByName(u"DataType"_s)->AsString();
        if (type == u"实数类型" && !f->IsNull()) {
            const double v = f->AsFloat();
            // Ties go to the even digit: 0.03125 becomes 0.0312 and 0.09375 becomes 0.0938. A
            // value that is already round is not written again.
            const double r = RoundHalfEven(v, 4);
            if (r != v) f->setAsFloat(r);
        } else if (type == u"日期类型" && !f->IsNull()) {
            const QDateTime v = f->AsDateTime();
            // A date column keeps only the day: 14:30 becomes 00:00 of the same day.
            if (v.time() != QTime(0, 0)) f->setAsDateTime(QDateTime(v.date(), QTime(0, 0)));
        }
    }
    // A column missing from the records is not demanded, since the user could not fill it in.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TField* f = m_cdsRecords->FindField(rows.FieldByName(u"FieldName"_s)->AsString());
        if (!f) continue;
        const QString label = rows.FieldByName(u"DisplayLabel"_s)->AsString();
        if (rows.FieldByName(u"IsRequired"_s)->AsBoolean() && f->AsString().trimmed().isEmpty())
            throw EKvoError(label + u" 的值不能空白 "_s);
    }
    const QString id = m_cdsRecords->FieldByName(u"Id"_s)->AsString();
    // This pass comes last for two reasons: it compares the values as normalised above, and it
    // asks the server once per unique column, which a record failing a local check should not
    // cost. The record's own id is excluded, or an edited record would collide with its stored
    // self.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TField* f = m_cdsRecords->FindField(rows.FieldByName(u"FieldName"_s)->AsString());
        if (!f || !rows.FieldByName(u"IsUnique"_s)->AsBoolean()) continue;
        const QString value = f->AsString();
        // The value goes into the filter as a literal of its kind, a text's quotes doubled.
        const QString filter = u"(Id <> "_s + QuotedFilterText(id) + u") and "_s +
                               FilterEqualsValue(f->FieldName(), f->AsVariant());
        TClientDataSet found;
        found.setData(
            UnpackVariant(Global().RIOCrmWeb()->GetData(Global().LoginId(), m_moduleName, filter, false))
                .toByteArray());
        if (!found.IsEmpty())
            throw EKvoError(u"列 "_s + rows.FieldByName(u"DisplayLabel"_s)->AsString() + u" 的值 "_s + value +
                            u" 不唯一"_s);
    }
}

// ---- recalculation ------------------------------------------------------------------------------

void TDmRecords::FieldValueChange(TField* Sender) {
    if (m_dontCalcFormula || m_quiet) return;
    // Each computed write may fire OnChange again. With the flag up those calls return at once, so
    // the list of dependents is walked a single time, in the order GetRelationFields gives.
    FlagScope calc(m_dontCalcFormula, true);
    for (const QString& id :
         m_triggerRelation->GetRelationFields(Sender->FieldName()).split(u',', Qt::SkipEmptyParts)) {
        TClientDataSet row;
        const bool defined = FindDefinition(id, row);
        TField* f = m_cdsRecords->FindField(id);
        // A column hidden from this user is no error and is left out; a dependent without a
        // definition, or one he may see that has no field, is.
        if (defined && !f && !MaySee(id)) continue;
        if (!defined || !f) throw EKvoError(u"公式计算错误，字段不存在: "_s + id);
        Compute(f, row.FieldByName(u"DefaultValue"_s)->AsString());
    }
}

void TDmRecords::RecalcFormula(const QString& FieldName) {
    FlagScope calc(m_dontCalcFormula, true);
    TClientDataSet row;
    if (!FindDefinition(FieldName, row)) throw EKvoError(u"字段不存在: "_s + FieldName);
    const QString formula = row.FieldByName(u"DefaultValue"_s)->AsString();
    const QStringList dependents =
        m_triggerRelation->GetRelationFields(FieldName).split(u',', Qt::SkipEmptyParts);
    TQuietScope quiet(m_cdsRecords, qsKeepPosition);
    // m_quiet stays down, so these edits and posts are subject to the same rules as the user's
    // own. If one is refused the loop ends there, and the records before it keep their new values.
    for (m_cdsRecords->First(); !m_cdsRecords->Eof(); m_cdsRecords->Next()) {
        m_cdsRecords->Edit();
        Compute(m_cdsRecords->FieldByName(row.FieldByName(u"FieldName"_s)->AsString()), formula);
        for (const QString& id : dependents) {
            TClientDataSet dep;
            TField* f = m_cdsRecords->FindField(id);
            // Dependents that cannot be found are passed over here, where FieldValueChange raises
            // an error for them.
            if (!FindDefinition(id, dep) || !f) continue;
            Compute(f, dep.FieldByName(u"DefaultValue"_s)->AsString());
        }
        m_cdsRecords->Post();
    }
}

void TDmRecords::FillReportCalcFields(bool PriorNextOnly) {
    // The full pass visits every formula itself and needs no change events. The PriorNextOnly pass
    // leaves the flag down, because a changed result must still reach dependents through
    // FieldValueChange: their own formulas may not mention another record, and the loop then skips
    // them.
    FlagScope calc(m_dontCalcFormula, !PriorNextOnly);
    const QStringList sequence = m_triggerRelation->FieldsSequence().split(u',', Qt::SkipEmptyParts);
    {
        TQuietScope quiet(m_cdsRecords, qsControlsOnly);
        for (m_cdsRecords->First(); !m_cdsRecords->Eof(); m_cdsRecords->Next()) {
            m_cdsRecords->Edit();
            for (const QString& id : sequence) {
                TField* f = m_cdsRecords->FindField(id);
                TClientDataSet row;
                if (!f || !FindDefinition(id, row)) continue;
                // Nulls become 0 in the full pass, so that later formulas in the sequence find a
                // number.
                if (!PriorNextOnly && IsNumericType(f->DataType()) && f->IsNull()) f->setAsInteger(0);
                const QString formula = row.FieldByName(u"DefaultValue"_s)->AsString();
                if (!formula.startsWith(u'=')) continue;
                // The whole formula text is searched: "=Prior(Total)+Qty" is computed in this
                // pass, "=Qty*Price" is not.
                if (PriorNextOnly && !formula.contains(u"Prior", Qt::CaseInsensitive) &&
                    !formula.contains(u"Next", Qt::CaseInsensitive))
                    continue;
                Compute(f, formula);
            }
            // A row in which nothing was written is cancelled instead of posted.
            if (m_cdsRecords->Modified())
                m_cdsRecords->Post();
            else
                m_cdsRecords->Cancel();
        }
        // The computed values are the client's own: nothing to send.
        m_cdsRecords->MergeChangeLog();
        // The scope above silences the controls without keeping the position, so the move to the
        // first record happens before they are released.
        m_cdsRecords->First();
    }
}

void TDmRecords::FetchHtml() {
    if (m_cdsRecords->IsEmpty() || m_cdsRecords->FieldByName(u"Id"_s)->IsNull()) return;
    // A record with changes not sent yet (a new one above all) is the user's as it stands: what
    // the server holds must not overwrite it, nor may taking it in settle his changes.
    if (m_cdsRecords->State() != dsBrowse || m_cdsRecords->UpdateStatus() != usUnmodified) return;
    const QString id = m_cdsRecords->FieldByName(u"Id"_s)->AsString();
    // Raised before the edit below, so a user without the edit right can still read the Html, no
    // check of posting applies, and the writes recompute no formula.
    FlagScope quietFlag(m_quiet, true);
    TQuietScope quiet(m_cdsRecords, qsControlsOnly);
    TClientDataSet fetched;
    fetched.setData(UnpackVariant(Global().RIOCrmWeb()->GetData(Global().LoginId(), m_moduleName,
                                                                FilterEquals(u"Id"_s, id), true))
                        .toByteArray());
    // The record may have been deleted on the server since it was loaded; the row then stays as it
    // is.
    if (fetched.IsEmpty()) return;
    // Taken in as the server's own values: not logged, so other records' pending changes stay
    // pending and nothing is merged.
    const bool logged = m_cdsRecords->LogChanges();
    // The switch belongs to the whole data set, so the guard below puts it back after the post or
    // on an exception. Left off, it would keep the user's next edits out of the change set.
    m_cdsRecords->setLogChanges(false);
    struct RestoreLog {
        TClientDataSet* cds;
        bool on;
        ~RestoreLog() { cds->setLogChanges(on); }
    } restoreLog{m_cdsRecords, logged};
    m_cdsRecords->Edit();
    for (TField* source : *fetched.Fields()) {
        TField* f = m_cdsRecords->FindField(source->FieldName());
        if (!f) continue;
        const TFieldType t = f->DataType();
        // The answer holds the other columns too. Plain texts and numbers are written only where
        // they differ; memos and the remaining types are written without comparing.
        if ((IsTextType(t) && !IsMemoType(t)) || IsNumericType(t)) {
            if (f->AsVariant() != source->AsVariant()) f->setAsVariant(source->AsVariant());
        } else {
            f->setAsVariant(source->AsVariant());
        }
    }
    m_cdsRecords->Post();
}

// ---- pictures and attachments -------------------------------------------------------------------

QVariant TDmRecords::GetBlob(const QString& DisplayLabel, const QString& RecordId) {
    // Contents are addressed by the column's label, not its field name, together with the record's
    // id.
    return UnpackVariant(
        Global().RIOCrmWeb()->GetBlob(Global().LoginId(), m_moduleName, DisplayLabel, RecordId));
}

void TDmRecords::SetBlob(const QString& DisplayLabel, const QString& RecordId, const QVariant& Delta) {
    // The content goes to the server at once and is no part of the change set, so discarding
    // pending changes does not take it back.
    Global().RIOCrmWeb()->SetBlob(Global().LoginId(), m_moduleName, DisplayLabel, RecordId,
                                  PackVariant(Delta));
}

bool TDmRecords::HasBlob(const QString& DisplayLabel, const QString& RecordId) {
    // Only a yes or no comes back, which spares fetching the content just to learn whether there
    // is one.
    return Global().RIOCrmWeb()->HasBlob(Global().LoginId(), m_moduleName, DisplayLabel, RecordId);
}
