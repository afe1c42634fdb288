/*
 * Builds the text of a summing grid whole in memory, then encodes and saves it in one go. Execute
 * writes the title line and hands WalkRecords a callback that appends one line for each record it
 * stops on. The encoding is chosen after the walk, because a single character can change it for
 * the whole file.
 */
#include "toolkit/DataSetToText.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/SumDBGrid.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// Repainting after every record would dominate large exports.
constexpr int KRepaintEvery = 500;

TClientDataSet* GridDataSet(TSumDBGrid* Grid) {
    if (!Grid) throw EKvoError(u"没有指定要导出的表格"_s);
    TClientDataSet* ds = Grid->DataSet();
    if (!ds) throw EKvoError(u"表格没有打开的数据，无法导出"_s);
    return ds;
}

} // namespace

QString TDataSetToText::OneLine(const QString& Text) {
    QString s = Text;
    // The pair has to go first: "a\r\nb" becomes "a b", while replacing the single characters
    // first would leave two blanks.
    s.replace(u"\r\n"_s, u" "_s);
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    s.replace(u'\t', u' ');
    return s;
}

int TDataSetToText::WalkRecords(TSumDBGrid* Grid, const std::function<void()>& PerRecord) {
    TClientDataSet* ds = GridDataSet(Grid);
    const TQuietScope quiet(ds);
    int count = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        PerRecord();
        // Runs at records 500, 1000 and so on. User input stays queued, so a click or key cannot
        // move the data set or start another export in mid-walk.
        if (++count % KRepaintEvery == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return count;
}

void TDataSetToText::Execute() {
    if (FileName.trimmed().isEmpty()) throw EKvoError(u"请指定文件名"_s);
    // Fetched only for its checks, so a missing grid or data set throws before the grid is used
    // below.
    TClientDataSet* ds = GridDataSet(SumDBGrid);
    Q_UNUSED(ds);
    m_recordCount = 0;
    const int n = SumDBGrid->ColumnCount();
    QString text;
    QStringList cells;
    cells.reserve(n);
    for (int c = 0; c < n; ++c)
        cells.append(OneLine(SumDBGrid->Columns(c)->TitleCaption()));
    text += cells.join(u'\t');
    text += u"\r\n"_s;
    m_recordCount = WalkRecords(SumDBGrid, [&] {
        cells.clear();
        for (int c = 0; c < n; ++c) {
            const TField* f = SumDBGrid->Columns(c)->Field();
            // A column without a field still adds an empty cell, which keeps the cells after it
            // under their own titles.
            cells.append(f ? OneLine(f->DisplayText()) : QString());
        }
        text += cells.join(u'\t');
        text += u"\r\n"_s;
    });

    QByteArray bytes = ToGbk(text);
    // A character GBK cannot hold does not survive the round trip, so any difference means the
    // text needs UTF-8.
    m_utf8 = FromGbk(bytes) != text;
    if (m_utf8) bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();

    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EKvoError(u"无法写入文件 "_s + FileName + u"："_s + file.errorString());
}
