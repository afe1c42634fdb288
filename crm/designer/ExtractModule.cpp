#include "crm/designer/ExtractModule.h"

#include "crm/data/DmFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

void defineRows(TClientDataSet& cds) {
    const struct {
        const char16_t* name;
        TFieldType type;
        int size;
    } fields[] = {{u"TableName", ftWideString, 50}, {u"FieldName", ftWideString, 50},
                  {u"Sequence", ftInteger, 0},      {u"DisplayLabel", ftWideString, 50},
                  {u"DataType", ftWideString, 50},  {u"DataLength", ftInteger, 0},
                  {u"Decimal", ftInteger, 0},       {u"ColWidth", ftInteger, 0},
                  {u"RowHeight", ftInteger, 0},     {u"ControlType", ftWideString, 50},
                  {u"SplitType", ftWideString, 50}, {u"SplitCaption", ftWideString, 300},
                  {u"IsSum", ftBoolean, 0},         {u"IsUnique", ftBoolean, 0},
                  {u"IsRequired", ftBoolean, 0},    {u"DefaultValue", ftWideString, 2000}};
    for (const auto& f : fields)
        cds.FieldDefs()->Add(QString::fromUtf16(f.name), f.type, f.size);
    cds.CreateDataSet();
}

} // namespace

QString TExtractModule::GuessCellType(const QString& Text) {
    const QString text = Text.trimmed();
    bool number = false;
    const QLocale locale;
    locale.toDouble(text, &number);
    if (!number) text.toDouble(&number);
    if (!number) return u"字符串类型"_s;
    bool whole = false;
    locale.toLongLong(text, &whole);
    if (!whole) text.toLongLong(&whole);
    return whole ? u"整数类型"_s : u"实数类型"_s;
}

void TExtractModule::Execute() {
    Execute(ReadSpreadsheetTableFromFile(FileName));
}

void TExtractModule::Execute(const TSpreadsheetTable& Table) {
    static const QStringList audit{u"新建人"_s, u"新建时间"_s, u"修改人"_s, u"修改时间"_s};
    TClientDataSet cds;
    defineRows(cds);
    int n = 0;
    for (qsizetype col = 0; col < Table.titles.size(); ++col) {
        const QString title = Table.titles[col].trimmed();
        if (title.isEmpty() || audit.contains(title)) continue;
        ++n;
        QString type = u"实数类型"_s;
        for (const QStringList& row : Table.rows) {
            const QString guess = GuessCellType(row.value(col));
            if (guess == u"字符串类型") {
                type = guess;
                break;
            }
            if (guess == u"整数类型") type = guess;
        }
        int length = 0;
        if (type == u"字符串类型") {
            length = 40;
            for (const QStringList& row : Table.rows) {
                const int size = int(row.value(col).trimmed().size());
                if (size > length) length = std::min((size / 40 + 1) * 40, 2000);
            }
        }
        cds.Append();
        TDmFields::SetNewRowDefaults(&cds);
        auto set = [&cds](const char16_t* name, const QVariant& v) {
            cds.FieldByName(QString::fromUtf16(name))->setAsVariant(v);
        };
        set(u"FieldName", u"F%1"_s.arg(n, 3, 10, QChar(u'0')));
        set(u"Sequence", n);
        if (n == 1) set(u"SplitType", u"分页"_s);
        set(u"DisplayLabel", title);
        set(u"ControlType", u"单行文本框"_s);
        set(u"RowHeight", 1);
        set(u"IsRequired", false);
        set(u"IsUnique", false);
        set(u"DataType", type);
        set(u"Decimal", type == u"实数类型" ? 2 : 0);
        set(u"DataLength", length);
        set(u"IsSum", type != u"字符串类型");
        int width = 1;
        if (type == u"字符串类型") {
            if (length > 200) {
                set(u"ControlType", u"多行文本框"_s);
                set(u"RowHeight", 3);
                width = 3;
            } else if (length > 120) {
                set(u"ControlType", u"多行文本框"_s);
                set(u"RowHeight", 3);
                width = 2;
            } else if (length > 80) {
                width = 3;
            } else if (length > 40) {
                width = 2;
            }
        }
        set(u"ColWidth", width);
        cds.Post();
    }
    if (n == 0) throw EKvoError(u"Excel表格中没有可以作为列的标题"_s);
    cds.MergeChangeLog();
    m_data = cds.Data();
}
