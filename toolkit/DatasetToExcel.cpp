#include "toolkit/DatasetToExcel.h"

#include "platform/base/DisplayFormat.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetTypes.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "toolkit/DataSetToText.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The number format that shows a number the way its display text did ("1,234.50" ->
// "#,##0.00"), as a spreadsheet reads such a typed text.
QString NumberFormatOf(const QString& Text) {
    const bool thousands = Text.contains(u',');
    const qsizetype dot = Text.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(Text.size() - dot - 1);
    if (!thousands && decimals == 0) return QString();
    QString f = thousands ? u"#,##0"_s : u"0"_s;
    if (decimals > 0) f += u'.' + QString(decimals, u'0');
    return f;
}

// The sheet's number format of a column's display format ("###,##0.00" → "#,##0.00"); empty for
// none, or one the sheet cannot say as plainly (a rate, a mask).
QString NumberFormatOfDisplay(const QString& Format) {
    if (Format.isEmpty() || Format.contains(u'%') || Format.contains(u'*') || Format.contains(u';'))
        return QString();
    const qsizetype dot = Format.indexOf(u'.');
    int decimals = 0;
    for (qsizetype i = dot + 1; dot >= 0 && i < Format.size() && Format[i] == u'0'; ++i)
        ++decimals;
    QString f = Format.contains(u',') ? u"#,##0"_s : u"0"_s;
    if (decimals > 0) f += u'.' + QString(decimals, u'0');
    return f;
}

// A rate as its display text shows it ("16.30%", "1,234.5 %"): the fraction the sheet stores and
// the percent format that shows it so ("0.00%"); nullopt for any other text.
std::optional<std::pair<double, QString>> PercentOf(const QString& Text) {
    QString plain = Text.trimmed();
    if (!plain.endsWith(u'%')) return std::nullopt;
    plain.chop(1);
    plain = plain.trimmed();
    const bool thousands = plain.contains(u',');
    plain.remove(u',');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok) return std::nullopt;
    const qsizetype dot = plain.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(plain.size() - dot - 1);
    QString format = thousands ? u"#,##0"_s : u"0"_s;
    if (decimals > 0) format += u'.' + QString(decimals, u'0');
    return std::pair{v / 100, format + u'%'};
}

} // namespace

TDatasetToExcel::TDatasetToExcel() : m_book(std::make_unique<TSpreadsheetWorkbook>()) {}

TDatasetToExcel::~TDatasetToExcel() = default;

void TDatasetToExcel::Execute() {
    if (FileName.trimmed().isEmpty()) throw EKvoError(u"请指定文件名"_s);
    if (!SumDBGrid) throw EKvoError(u"没有指定要导出的表格"_s);
    TSpreadsheetSheet& sheet = m_book->sheet(m_book->activeSheetIndex());
    TSpreadsheetStyles& styles = m_book->styles();
    const int n = SumDBGrid->ColumnCount();

    TSpreadsheetStyle titleChange;
    titleChange.horizontalAlignment = THorizontalAlignment::Center;
    titleChange.fillColor = QColor(225, 255, 255);
    const int titleStyle = styles.add(titleChange);
    for (int c = 1; c <= n; ++c)
        sheet.setText(1, c, SumDBGrid->Columns(c - 1)->TitleCaption(), titleStyle);

    QHash<QString, int> numberStyles;
    const auto formatStyle = [&](const QString& format) {
        auto it = numberStyles.find(format);
        if (it == numberStyles.end()) {
            TSpreadsheetStyle change;
            change.numberFormat = format;
            it = numberStyles.insert(format, styles.add(change));
        }
        return *it;
    };
    const auto numberStyle = [&](const QString& text) {
        const QString format = NumberFormatOf(text);
        return format.isEmpty() ? -1 : formatStyle(format);
    };

    int row = 1;
    // The last text written in each column: how its numbers look.
    std::vector<QString> lastText(size_t(n) + 1);
    m_recordCount = 0;
    m_recordCount = TDataSetToText::WalkRecords(SumDBGrid, [&] {
        ++row;
        for (int c = 1; c <= n; ++c) {
            const TField* f = SumDBGrid->Columns(c - 1)->Field();
            if (!f) continue;
            const QString text = f->DisplayText();
            if (text.isEmpty()) continue;
            lastText[size_t(c)] = text;
            const TFieldType t = f->DataType();
            // Masked amounts and texts set by the page stay texts; only a plain number or date
            // becomes a value the sheet can compute with.
            if (IsNumericType(t) && !f->DisplayFormat().startsWith(u'*')) {
                QString plain = text;
                plain.remove(u',');
                bool ok = false;
                const double v = plain.trimmed().toDouble(&ok);
                if (ok) {
                    sheet.setNumber(row, c, v, numberStyle(text));
                    continue;
                }
                // A rate is a number too, in a percent format.
                if (const auto rate = PercentOf(text)) {
                    sheet.setNumber(row, c, rate->first, formatStyle(rate->second));
                    continue;
                }
            } else if (IsDateType(t) && !f->IsNull() && !f->OnGetText) {
                const QDateTime dt = f->AsDateTime();
                if (dt.isValid()) {
                    if (t == ftTime)
                        sheet.setTime(row, c, dt.time());
                    else if (t == ftDate || !text.contains(u':'))
                        sheet.setDate(row, c, dt.date());
                    else
                        sheet.setDateTime(row, c, dt);
                    continue;
                }
            }
            // Texts (also those beginning with "=", or "001") are stored as texts.
            sheet.setText(row, c, text);
        }
    });

    int lastRow = row;
    QSet<QString> sumFields;
    for (QString name : SumDBGrid->SumFields().split(QRegularExpression(u"[;,]"_s), Qt::SkipEmptyParts)) {
        name = name.trimmed();
        if (!name.isEmpty()) sumFields.insert(name.toLower());
    }
    if (!sumFields.isEmpty() && n > 0) {
        TSpreadsheetStyle sumChange;
        sumChange.fillColor = QColor(255, 255, 193);
        const int sumStyle = styles.add(sumChange);
        QHash<QString, int> sumNumberStyles;
        const auto sumFormatStyle = [&](const QString& format) {
            auto it = sumNumberStyles.find(format);
            if (it == sumNumberStyles.end()) {
                TSpreadsheetStyle change = sumChange;
                change.numberFormat = format;
                it = sumNumberStyles.insert(format, styles.add(change));
            }
            return *it;
        };
        const auto sumNumberStyle = [&](const TField* field, const QString& text) {
            QString format = field ? NumberFormatOfDisplay(field->DisplayFormat()) : QString();
            if (format.isEmpty()) format = NumberFormatOf(text);
            return format.isEmpty() ? sumStyle : sumFormatStyle(format);
        };
        lastRow = row + 1;
        for (int c = 1; c <= n; ++c) {
            const QString field = SumDBGrid->Columns(c - 1)->FieldName();
            if (!sumFields.contains(field.toLower())) {
                sheet.setStyle(lastRow, c, sumStyle);
                continue;
            }
            // The sum line as the grid shows it: a plain number becomes the column's sum in the
            // column's format; a rate of two sums is the rate shown, in a percent format; the sum of amounts
            // shown "*" is
            // "*" too, never a number its "*" cells would give.
            const TField* f = SumDBGrid->Columns(c - 1)->Field();
            const QLabel* label = SumDBGrid->SumLabel(field);
            const QString shown = label ? label->text() : lastText[size_t(c)];
            QString plain = shown;
            plain.remove(u',');
            bool number = false;
            plain.trimmed().toDouble(&number);
            if ((f && kvo::IsMaskedFormat(f->DisplayFormat())) || shown == u"*")
                sheet.setText(lastRow, c, u"*"_s, sumStyle);
            else if (!label || number)
                sheet.setSumFormula(lastRow, c, 2, row, sumNumberStyle(f, shown));
            else if (shown.isEmpty())
                sheet.setStyle(lastRow, c, sumStyle);
            else if (const auto rate = PercentOf(shown))
                sheet.setNumber(lastRow, c, rate->first, sumFormatStyle(rate->second));
            else
                sheet.setText(lastRow, c, shown, sumStyle);
        }
        sheet.setText(lastRow, 1, u"合计"_s, sumStyle);
    }

    if (n > 0) {
        sheet.autoFitColumns(1, n);
        TSpreadsheetStyle border;
        border.border = TBorderLine::Thin;
        sheet.applyStyle(TSpreadsheetRange{1, 1, lastRow, n}, border);
    }
    m_book->save(FileName);
}
