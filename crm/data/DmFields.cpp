/*
 * Holds the column definitions of one module in a client data set, from loading to saving. Open
 * fills it and turns renumbering on; from then on a post or delete runs ReSequence through the
 * data set's events, while NewRecord picks an id and a place for an added row. AutoFix rewrites
 * values that do not suit the row's types, and CheckSyntax raises on faults that need the
 * designer. SetFields sends the changes under the module name Open stored, then loads the rows
 * afresh. m_autoReSequence is the shared switch that keeps the class's own posts from setting off
 * the renumbering again.
 */
#include "crm/data/DmFields.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Errors.h"
#include "platform/base/NameRules.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

// What a new column is called until the designer names it.
const QString UnnamedColumn = u"请输入列名"_s;

// The first entry matters: AutoFix puts it in place of a control that does not suit the data type,
// so 图片类型 with 单行文本框 becomes 图片框. An unknown data type allows 单行文本框 alone.
QStringList validControls(const QString& dataType) {
    const QStringList numbers{u"单行文本框"_s, u"标准下拉框"_s, u"固定下拉框"_s, u"查询引用框"_s};
    if (dataType == u"字符串类型") return numbers + QStringList{u"多行文本框"_s, u"多项选择框"_s};
    if (dataType == u"整数类型" || dataType == u"实数类型") return numbers;
    if (dataType == u"日期类型" || dataType == u"时间类型") return {u"日期下拉框"_s};
    if (dataType == u"图片类型") return {u"图片框"_s};
    if (dataType == u"附件类型") return {u"附件框"_s};
    if (dataType == u"Html类型") return {u"Html框"_s};
    if (dataType == u"模板类型") return {u"模板数据框"_s};
    return {u"单行文本框"_s};
}

// The number of a column id ("F012" is 12); 0 for ids of another form.
int idNumber(const QString& fieldName) {
    bool ok = false;
    // The whole rest must be a number: "FieldsA" and "Filter" start with F yet give 0, as does
    // "F000".
    const int n = fieldName.startsWith(u'F', Qt::CaseInsensitive) ? fieldName.mid(1).toInt(&ok) : 0;
    return ok && n > 0 ? n : 0;
}

} // namespace

TDmFields::TDmFields(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmFields"_s);
    m_cdsFields = DeclareDataSet(this, u"CdsFields"_s,
                                 {
                                     {u"TableName", u"", ftWideString, 50, fsKey | fsHidden},
                                     {u"FieldName", u"列编号", ftWideString, 50, fsKey},
                                     {u"Sequence", u"顺序", ftInteger},
                                     {u"DisplayLabel", u"列名", ftWideString, 50},
                                     {u"DataType", u"数据类型", ftWideString, 50},
                                     {u"DataLength", u"长度", ftInteger},
                                     {u"Decimal", u"小数位数", ftInteger},
                                     {u"ColWidth", u"宽度", ftInteger},
                                     {u"RowHeight", u"高度", ftInteger},
                                     {u"ControlType", u"控制类型", ftWideString, 50},
                                     {u"SplitType", u"分隔类型", ftWideString, 50},
                                     {u"SplitCaption", u"分隔标题", ftWideString, 300},
                                     {u"IsSum", u"合计", ftBoolean},
                                     {u"IsUnique", u"唯一", ftBoolean},
                                     {u"IsRequired", u"必填", ftBoolean},
                                     {u"DefaultValue", u"默认值", ftWideString, 2000},
                                 });
    SetMainDataSet(m_cdsFields, {.ModuleName = u"模板设计"_s, .Rights = TModuleRights::Administrators});
    // ReSequence posts rows itself, which comes back here; it switches the flag off first, and
    // that is what ends the recursion.
    m_cdsFields->AfterPost = [this](TDataSet*) {
        if (m_autoReSequence) ReSequence(false);
    };
    m_cdsFields->AfterDelete = [this](TDataSet*) {
        if (m_autoReSequence) ReSequence(true);
    };
}

void TDmFields::Open(const QString& ModuleName) {
    m_autoReSequence = false;
    LoadMainPacket(Global().RIOCrmWeb()->GetFields(Global().LoginId(), ModuleName));
    m_cdsFields->setIndexFieldNames(u"Sequence"_s);
    m_cdsFields->First();
    // Stored after the load, because SendDelta and SetFields address the module by this name, not
    // by one a caller passes.
    m_moduleName = ModuleName;
    m_autoReSequence = true;
}

QString TDmFields::SendDelta(const QVariant& PackedDelta) {
    Global().RIOCrmWeb()->SetFields(Global().LoginId(), m_moduleName, PackedDelta);
    return QString();
}

void TDmFields::SetFields() {
    // Posts a row still in edit, so that its change is counted and sent.
    m_cdsFields->CheckBrowseMode();
    if (m_cdsFields->ChangeCount() == 0) return;
    Save(false);
    Open(m_moduleName);
}

QString TDmFields::GetValidControls(const QString& DataType) {
    return validControls(DataType).join(u',');
}

void TDmFields::NewRecord() {
    // The rows already posted, in their places; the new one is not among them.
    TClientDataSet rows;
    CloneInSequence(rows);
    // Runs over every row, as ids need not follow the places. F001, F007, F003 give F008; the gaps
    // are not filled, and ids of another form count as 0.
    int largest = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
        largest = std::max(largest, idNumber(rows.FieldByName(u"FieldName"_s)->AsString()));
    rows.Last();
    const int sequence = rows.IsEmpty() ? 1 : rows.FieldByName(u"Sequence"_s)->AsInteger() + 1;
    auto set = [this](const char16_t* name, const QVariant& v) {
        m_cdsFields->FieldByName(QString::fromUtf16(name))->setAsVariant(v);
    };
    set(u"FieldName", u"F%1"_s.arg(largest + 1, 3, 10, QChar(u'0')));
    set(u"Sequence", sequence);
    SetNewRowDefaults(m_cdsFields);
}

void TDmFields::SetNewRowDefaults(TClientDataSet* Cds) {
    auto set = [Cds](const char16_t* name, const QVariant& v) {
        Cds->FieldByName(QString::fromUtf16(name))->setAsVariant(v);
    };
    set(u"DisplayLabel", UnnamedColumn);
    set(u"DataType", u"字符串类型"_s);
    set(u"DataLength", 40);
    set(u"Decimal", 0);
    set(u"IsRequired", false);
    set(u"IsUnique", false);
    set(u"IsSum", false);
    set(u"SplitType", QString());
    set(u"SplitCaption", QString());
    set(u"ColWidth", 1);
    set(u"RowHeight", 1);
    set(u"ControlType", u"单行文本框"_s);
    set(u"DefaultValue", QString());
}

// The index is set on the clone alone, so the order the user sees in a grid stays as it is.
void TDmFields::CloneInSequence(TClientDataSet& Rows) const {
    Rows.CloneCursor(m_cdsFields, true);
    Rows.setIndexFieldNames(u"Sequence"_s);
}

// Takes one row out of the order, puts it back at the place its Sequence names and numbers
// everything from 1 to n. With A1 B2 C3 D4 and D posted as 2, the others are A B C, D goes in at
// index 1, and the result is A1 D2 B3 C4.
void TDmFields::ReSequence(bool AfterDelete) {
    TClientDataSet* cds = m_cdsFields;
    if (cds->IsEmpty()) return;
    m_autoReSequence = false;
    // The destructor runs on a raise as well. It can set plain true, since both events call this
    // method only while the flag is on.
    struct Restore {
        bool& flag;
        ~Restore() { flag = true; }
    } restore{m_autoReSequence};

    const QString current = cds->FieldByName(u"FieldName"_s)->AsString();
    TClientDataSet rows;
    CloneInSequence(rows);
    // A delete leaves no row to move, so the last one is taken and put back at the end: places 1,
    // 2, 4 give count 3, the 4 is clamped to 3, and the gap closes.
    if (AfterDelete)
        rows.Last();
    else
        rows.Locate(u"FieldName"_s, current);
    const QString moved = rows.FieldByName(u"FieldName"_s)->AsString();
    const int count = rows.RecordCount();
    const int place = std::clamp(rows.FieldByName(u"Sequence"_s)->AsInteger(), 1, count);

    // The order is copied into a list before anything is written, since the writes below change
    // the very column rows is sorted by.
    QStringList order;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString id = rows.FieldByName(u"FieldName"_s)->AsString();
        if (id.compare(moved, Qt::CaseInsensitive) != 0) order << id;
    }
    order.insert(place - 1, moved);
    for (qsizetype k = 0; k < order.size(); ++k) {
        // Found by id, because a changed Sequence can shift rows under the cursor.
        if (!cds->Locate(u"FieldName"_s, order[k])) continue;
        if (cds->FieldByName(u"Sequence"_s)->AsInteger() == k + 1 &&
            !cds->FieldByName(u"Sequence"_s)->IsNull())
            continue;
        cds->Edit();
        cds->FieldByName(u"Sequence"_s)->setAsInteger(int(k + 1));
        cds->Post();
    }
    // After a post the moved row is current; after a delete, the row the cursor had come to rest
    // on.
    cds->Locate(u"FieldName"_s, AfterDelete ? current : moved);
}

// Goes over the rows in passes whose order counts: controls are settled before heights and
// defaults, which depend on them, and texts are trimmed before the test for a leading equals sign.
void TDmFields::AutoFix() {
    TClientDataSet* cds = m_cdsFields;
    if (!cds->Active()) return;
    cds->CheckBrowseMode();
    const QString current = cds->IsEmpty() ? QString() : cds->FieldByName(u"FieldName"_s)->AsString();
    m_autoReSequence = false;
    struct Restore {
        bool& flag;
        ~Restore() { flag = true; }
    } restore{m_autoReSequence};
    {
        TQuietScope quiet(cds, qsControlsOnly);
        // Every change of a row is made at once and posted only when something changed.
        auto fixRow =
            [&](const std::function<void(const std::function<void(const QString&, const QVariant&)>&)>&
                    rules) {
                bool editing = false;
                rules([&](const QString& name, const QVariant& value) {
                    TField* f = cds->FieldByName(name);
                    // Null counts as a value of its own: a null field that is given 0 is written.
                    if (f->AsVariant() == value && f->IsNull() == value.isNull()) return;
                    if (!editing) {
                        cds->Edit();
                        editing = true;
                    }
                    f->setAsVariant(value);
                });
                if (editing) cds->Post();
            };
        auto text = [&](const char16_t* name) {
            return cds->FieldByName(QString::fromUtf16(name))->AsString();
        };
        auto number = [&](const char16_t* name) {
            return cds->FieldByName(QString::fromUtf16(name))->AsInteger();
        };

        for (cds->First(); !cds->Eof(); cds->Next())
            fixRow([&](const auto& set) {
                const QStringList valid = validControls(text(u"DataType"));
                if (!valid.contains(text(u"ControlType"))) set(u"ControlType"_s, valid.first());
            });
        for (cds->First(); !cds->Eof(); cds->Next())
            fixRow([&](const auto& set) {
                const QString type = text(u"DataType");
                // For 字符串类型 a length of 5 becomes 10 and 5000 becomes 2000; other types get 0.
                const int length = number(u"DataLength");
                set(u"DataLength"_s, type == u"字符串类型" ? std::clamp(length, 10, 2000) : 0);
                // 实数类型 keeps 1 to 4 decimals: 0 or less becomes 2, and 7 becomes 4. Other types
                // get 0.
                const int decimals = number(u"Decimal");
                set(u"Decimal"_s, type == u"实数类型" ? (decimals <= 0 ? 2 : std::min(decimals, 4)) : 0);
                static const QStringList checked{u"字符串类型"_s, u"整数类型"_s, u"实数类型"_s, u"日期类型"_s,
                                                 u"时间类型"_s};
                if (!checked.contains(type)) {
                    set(u"IsRequired"_s, false);
                    set(u"IsUnique"_s, false);
                }
                if (type != u"整数类型" && type != u"实数类型") set(u"IsSum"_s, false);
                const QString split = text(u"SplitType");
                if (split != u"分隔线" && split != u"分页") set(u"SplitCaption"_s, QString());
            });
        for (cds->First(); !cds->Eof(); cds->Next())
            fixRow([&](const auto& set) {
                if (number(u"ColWidth") > 3) set(u"ColWidth"_s, 3);
                // The control as the first pass left it: a 图片类型 row that held 多行文本框 is 图片框 by now
                // and gets 0 for both sizes.
                const QString control = text(u"ControlType");
                const int height = number(u"RowHeight");
                static const QStringList oneRow{u"单行文本框"_s, u"标准下拉框"_s, u"固定下拉框"_s,
                                                u"日期下拉框"_s, u"查询引用框"_s, u"多项选择框"_s};
                if (oneRow.contains(control)) {
                    set(u"RowHeight"_s, 1);
                } else if (control == u"多行文本框") {
                    set(u"RowHeight"_s, std::clamp(height, 2, 20));
                } else if (control == u"模板数据框" || control == u"Html框") {
                    set(u"RowHeight"_s, std::clamp(height, 3, 20));
                } else if (control == u"图片框" || control == u"附件框") {
                    set(u"RowHeight"_s, 0);
                    set(u"ColWidth"_s, 0);
                }
            });
        for (cds->First(); !cds->Eof(); cds->Next())
            fixRow([&](const auto& set) {
                for (const char16_t* name : {u"DisplayLabel", u"SplitCaption", u"DefaultValue"}) {
                    TField* f = cds->FieldByName(QString::fromUtf16(name));
                    // A null stays null instead of becoming an empty string.
                    if (!f->IsNull()) set(f->FieldName(), f->AsString().trimmed());
                }
            });
        for (cds->First(); !cds->Eof(); cds->Next())
            fixRow([&](const auto& set) {
                const QString control = text(u"ControlType");
                const QString value = text(u"DefaultValue");
                // For these two controls the equals sign is added, so 5 becomes =5; a value that
                // already starts with it is left alone, so repeated runs add nothing.
                if ((control == u"单行文本框" || control == u"日期下拉框") && !value.isEmpty() &&
                    !value.startsWith(u'='))
                    set(u"DefaultValue"_s, u"="_s + value);
                if ((control == u"标准下拉框" || control == u"固定下拉框" || control == u"多项选择框") &&
                    value.startsWith(u'='))
                    set(u"DefaultValue"_s, value.mid(1));
            });
        // The first column of the form, whatever order the grid shows.
        TClientDataSet rows;
        CloneInSequence(rows);
        rows.First();
        // The row with the lowest place must start a page. When a column is moved to the front,
        // the next run marks it 分页, and the column it displaced keeps its own mark.
        if (!rows.Eof() && cds->Locate(u"FieldName"_s, rows.FieldByName(u"FieldName"_s)->AsString()))
            fixRow([&](const auto& set) {
                if (text(u"SplitType") != u"分页") set(u"SplitType"_s, u"分页"_s);
            });
        if (!current.isEmpty()) cds->Locate(u"FieldName"_s, current);
    }
}

// Tests the rows in the data set's current order and corrects no value. AutoFix belongs before it:
// labels are compared untrimmed here, so "A" and "A " would count as different.
void TDmFields::CheckSyntax() {
    TClientDataSet* cds = m_cdsFields;
    if (!cds->Active()) return;
    cds->CheckBrowseMode();
    const QString current = cds->IsEmpty() ? QString() : cds->FieldByName(u"FieldName"_s)->AsString();
    // Two lists, because 日期下拉框 and 单行文本框 may have a default but need none, while a control in
    // neither list, such as 多行文本框, must have none.
    static const QStringList withDefault{u"标准下拉框"_s, u"固定下拉框"_s, u"日期下拉框"_s, u"查询引用框"_s,
                                         u"模板数据框"_s, u"单行文本框"_s, u"多项选择框"_s};
    static const QStringList needDefault{u"标准下拉框"_s, u"固定下拉框"_s, u"查询引用框"_s, u"多项选择框"_s,
                                         u"模板数据框"_s};
    QStringList labels;
    for (cds->First(); !cds->Eof(); cds->Next()) {
        const QString label = cds->FieldByName(u"DisplayLabel"_s)->AsString();
        const QString control = cds->FieldByName(u"ControlType"_s)->AsString();
        const QString value = cds->FieldByName(u"DefaultValue"_s)->AsString();
        if (label.isEmpty()) throw EKvoError(u"列名不能空白"_s);
        if (label == UnnamedColumn) throw EKvoError(u"新添加的列还没有列名，请输入列名"_s);
        for (const QString& earlier : labels)
            if (earlier.compare(label, Qt::CaseInsensitive) == 0) throw EKvoError(u"列名不能重复"_s);
        labels << label;
        // The server's rule as well.
        if (const QString refusal = kvo::columnLabelRefusal(label); !refusal.isEmpty())
            throw EKvoError(refusal);
        if (!value.isEmpty() && !withDefault.contains(control))
            throw EKvoError(u"控制类型"_s + control + u"不能有默认值"_s);
        if (value.isEmpty() && needDefault.contains(control))
            throw EKvoError(u"控制类型"_s + control + u"必须填写默认值"_s);
        if (!value.isEmpty() && value.count(u'(') != value.count(u')'))
            throw EKvoError(u"默认值中左右括号的数量必须相同"_s);
    }
    if (!current.isEmpty()) cds->Locate(u"FieldName"_s, current);
}

void TDmFields::LoadFields(const QString& ModuleType, const QByteArray& Data) {
    TClientDataSet source;
    source.setData(Data);
    TClientDataSet* cds = m_cdsFields;
    cds->CheckBrowseMode();
    // Row by row, so that the removal of each stored row is a pending change that SetFields can
    // send.
    while (!cds->IsEmpty()) {
        cds->First();
        cds->Delete();
    }
    const bool report = ModuleType == u"R";
    for (source.First(); !source.Eof(); source.Next()) {
        cds->Append();
        for (TField* f : *source.Fields()) {
            const QString name = f->FieldName();
            // A null is not copied, so the default the new row was given stays. TableName is a key
            // of the row and is never taken from the packet.
            if (f->IsNull() || name.compare(u"TableName", Qt::CaseInsensitive) == 0) continue;
            // Outside reports the new row keeps the id and place NewRecord gave it: a packet row
            // F007 that is added second becomes F002.
            if (!report && (name.compare(u"FieldName", Qt::CaseInsensitive) == 0 ||
                            name.compare(u"Sequence", Qt::CaseInsensitive) == 0))
                continue;
            cds->FieldByName(name)->setAsVariant(f->AsVariant());
        }
        // A file may spell the definition rows in any case ("FIELDSA"); the server knows one.
        if (report) {
            TField* id = cds->FieldByName(u"FieldName"_s);
            static const QStringList fixed{u"ModuleA"_s, u"ModuleB"_s, u"Filter"_s,
                                           u"FieldsA"_s, u"FieldsB"_s, u"Relation"_s};
            for (const QString& name : fixed)
                if (id->AsString().compare(name, Qt::CaseInsensitive) == 0) id->setAsString(name);
            // 9 is the length of "CalcField"; the rest is kept, so CALCFIELD3 becomes CalcField3.
            if (id->AsString().startsWith(u"CalcField", Qt::CaseInsensitive))
                id->setAsString(u"CalcField"_s + id->AsString().mid(9));
        }
        cds->Post();
    }
}
