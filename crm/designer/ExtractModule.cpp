#include "crm/designer/ExtractModule.h"

#include "crm/data/DmFields.h"
#include "platform/base/Errors.h"
#include "platform/base/NameRules.h"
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

enum class CellType { Text, Whole, Fraction };

QString typeName(CellType t) {
    switch (t) {
    case CellType::Text:
        return u"字符串类型"_s;
    case CellType::Whole:
        return u"整数类型"_s;
    default:
        return u"实数类型"_s;
    }
}

// Whether the user's locale groups thousands with a dot ("1.500"), which makes a dotted number
// possibly whole.
bool groupsWithDots() {
    return QLocale().groupSeparator() == u"."_s;
}

// One cell, read as the user's locale reads numbers and, failing that, as the C locale does. The
// forms sheets mostly hold ("12", "-3.50") are told apart without asking the locale: asking it
// takes a lock and the system's settings per cell, most of the time of guessing a large sheet.
CellType guess(QStringView text, bool dotGroups) {
    if (text.isEmpty()) return CellType::Text;
    const qsizetype n = text.size();
    qsizetype i = text[0] == u'-' ? 1 : 0;
    const qsizetype wholeFrom = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    const qsizetype wholeDigits = i - wholeFrom;
    if (wholeDigits > 0 && i == n && wholeDigits <= 18) return CellType::Whole;
    if (wholeDigits > 0 && i < n && text[i] == u'.' && !dotGroups) {
        const qsizetype fractionFrom = ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == n && i > fractionFrom) return CellType::Fraction;
    }
    const QString t = text.toString();
    bool number = false;
    const QLocale locale;
    locale.toDouble(t, &number);
    if (!number) t.toDouble(&number);
    if (!number) return CellType::Text;
    bool whole = false;
    locale.toLongLong(t, &whole);
    if (!whole) t.toLongLong(&whole);
    return whole ? CellType::Whole : CellType::Fraction;
}

QStringView cellOf(const QStringList& row, qsizetype col) {
    return col < row.size() ? QStringView(row[col]).trimmed() : QStringView();
}

} // namespace

QString TExtractModule::GuessCellType(const QString& Text) {
    return typeName(guess(QStringView(Text).trimmed(), groupsWithDots()));
}

void TExtractModule::Execute() {
    Execute(ReadSpreadsheetTableFromFile(FileName));
}

void TExtractModule::Execute(const TSpreadsheetTable& Table) {
    static const QStringList audit{u"新建人"_s, u"新建时间"_s, u"修改人"_s, u"修改时间"_s};
    TClientDataSet cds;
    defineRows(cds);
    const bool dotGroups = groupsWithDots();
    int n = 0;
    QStringList labels;
    for (qsizetype col = 0; col < Table.titles.size(); ++col) {
        const QString title = Table.titles[col].trimmed();
        if (title.isEmpty() || audit.contains(title)) continue;
        ++n;
        // A title becomes a label the designer and the server accept ("Unit Price" Unit_Price,
        // "2017" 列2017), each once: the module installs as guessed.
        const QString fitted = kvo::fitColumnLabel(title);
        QString label = fitted;
        for (int k = 2; labels.contains(label, Qt::CaseInsensitive); ++k)
            label = fitted.left(50 - int(QString::number(k).size())) + QString::number(k);
        labels << label;
        // A column of numbers is whole only when every one of them is: one fraction among whole
        // prices (1.5, 2.25, 3) keeps the decimals. A column without rows stays a real one.
        CellType guessed = Table.rows.isEmpty() ? CellType::Fraction : CellType::Whole;
        for (const QStringList& row : Table.rows) {
            const CellType g = guess(cellOf(row, col), dotGroups);
            if (g == CellType::Text) {
                guessed = g;
                break;
            }
            if (g == CellType::Fraction) guessed = g;
        }
        const QString type = typeName(guessed);
        int length = 0;
        if (guessed == CellType::Text) {
            length = 40;
            for (const QStringList& row : Table.rows) {
                const int size = int(cellOf(row, col).size());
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
        set(u"DisplayLabel", label);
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
