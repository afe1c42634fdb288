// Conversions through LibreOffice: few, because each costs seconds. LibreOffice is installed by
// scripts/setup.sh; these tests fail (not skip) without it so a missing install is seen.
#include "ExportSheet.h"

#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A macro, not a function: a failed ASSERT_TRUE returns from the function it stands in, so it has
// to expand in the test body itself to end the test.
#define REQUIRE_LIBREOFFICE()                                                                                \
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh"

// One CSV line into fields (quotes doubled inside quoted fields).
QStringList csvFields(const QString& line) {
    // Walks the line once, with quoted telling whether a comma separates fields or belongs to the
    // text. The line "a""b",c gives the two fields a"b and c.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote is looked for before a single one, otherwise its first half would
            // end the field. The extra step of i skips the second half.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
                cur += u'"', ++i;
            else if (c == u'"')
                quoted = false;
            else
                cur += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // No comma follows the last field, so it is added here. An empty line therefore gives one
    // empty field, and "a," gives two.
    out.append(cur);
    return out;
}

// A private temporary folder for the code under test, to prove it leaves nothing there.
class TempFolderGuard {
public:
    // Members are initialised in the order they are declared, so the old TMPDIR is read and the
    // new folder made before the variable changes. Programs started while the guard lives inherit
    // the new value.
    TempFolderGuard() : m_old(qEnvironmentVariable("TMPDIR")), m_dir(kvo::test::makeTempDir() + u"/tmp"_s) {
        QDir().mkpath(m_dir);
        qputenv("TMPDIR", m_dir.toUtf8());
    }
    ~TempFolderGuard() {
        // An empty old value is taken as "was not set", and the variable is removed instead of
        // being left empty.
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old.toUtf8());
    }
    QStringList leftovers() const {
        // Hidden entries are listed too, so a forgotten dot file or dot folder also counts as left
        // behind.
        return QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QString m_old;
    QString m_dir;
};

// Writes a shell script that stands in for the office program and returns its path, ready for
// setProgram. The body becomes the whole script after the #! line, whatever arguments the caller
// passes to it.
QString fakeOffice(const QString& body) {
    const QString path = kvo::test::makeTempDir() + u"/soffice"_s;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    // Closing writes out what is still buffered, so the script is complete before anything runs
    // it.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// One saved file is read twice, by LibreOffice through CSV and by our own reader, and the shown
// texts are compared cell by cell. Formats are thus checked along with values.
TEST(OfficeConvert, LibreOfficeReadsOurExportAsWeDo) {
    REQUIRE_LIBREOFFICE();
    const QString dir = kvo::test::makeTempDir();
    {
        TSpreadsheetWorkbook book;
        BuildExportSheet(book);
        book.save(dir + u"/export.xlsx"_s);
    }
    // LibreOffice's own reading, as the texts it shows (UTF-8, comma-separated).
    TOfficeConvert::convert(dir + u"/export.xlsx"_s, dir + u"/export.csv"_s,
                            u"csv:Text - txt - csv (StarCalc):44,34,76,1"_s);
    QFile csv(dir + u"/export.csv"_s);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The newline after the last row would give an empty sixth piece, which SkipEmptyParts drops.
    // Splitting at newlines is enough because no text in the export sheet contains one.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u"\n"_s, Qt::SkipEmptyParts);
    auto ours = TSpreadsheetWorkbook::open(dir + u"/export.xlsx"_s);
    TSpreadsheetSheet& s = ours->sheet(0);
    // ASSERT, not EXPECT: the checks at the end index lines[4] and must not be reached with fewer
    // rows. The field count below guards fields[c] the same way.
    ASSERT_EQ(lines.size(), 5);
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList fields = csvFields(lines[r]);
        ASSERT_EQ(fields.size(), 7) << lines[r].toStdString();
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(fields[c], s.text(r + 1, c + 1)) << SpreadsheetCellName(r + 1, c + 1).toStdString();
    }
    // The sum LibreOffice computes is the one we stored.
    EXPECT_EQ(csvFields(lines[4])[2], u"1,247,567.14"_s);
    // lines[2] is sheet row 3. Had the text been taken for a formula, 2 would stand here.
    EXPECT_EQ(csvFields(lines[2])[0], u"=1+1"_s);
}

TEST(OfficeConvert, XlsWrittenThroughLibreOfficeReadsBack) {
    REQUIRE_LIBREOFFICE();
    // With an office of its own for each conversion, and in the client's resident mode, where the
    // office kept running converts both ways (an export takes no office start).
    for (const bool resident : {false, true}) {
        SCOPED_TRACE(resident ? "resident office" : "an office of its own");
        // Taken before the guard changes TMPDIR, so that this folder cannot turn up among the
        // leftovers. The name has Chinese letters and a space to take both through the conversion.
        const QString path = kvo::test::makeTempDir() + u"/导出 数据.xls"_s;
        TempFolderGuard temp;
        TOfficeConvert::setResident(resident);
        // Runs at the end of each pass, also when an ASSERT returns early. Being declared after
        // temp it is destroyed first, so the office is stopped while TMPDIR still names the
        // guarded folder.
        struct TStop {
            ~TStop() {
                TOfficeConvert::stopResident();
                TOfficeConvert::setResident(false);
            }
        } stop;
        {
            TSpreadsheetWorkbook book;
            BuildExportSheet(book);
            book.save(path);
        }
        const qint64 office = TOfficeConvert::residentProcessId();
        // A resident process must exist after the save in resident mode, and must not in the
        // other.
        EXPECT_EQ(office > 0, resident);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1")); // a real legacy workbook
        f.close();
        auto book = TSpreadsheetWorkbook::open(path);
        // An unchanged id means that opening neither restarted the resident office nor, in the
        // first pass, started one.
        EXPECT_EQ(TOfficeConvert::residentProcessId(), office) << "read by the same office";
        TSpreadsheetSheet& s = book->sheet(0);
        EXPECT_EQ(s.value(1, 1), QVariant(u"商品名称"_s));
        EXPECT_EQ(s.value(2, 1), QVariant(u"华为 Mate 60"_s));
        EXPECT_EQ(s.value(3, 1), QVariant(u"=1+1"_s));
        EXPECT_EQ(s.value(2, 3), QVariant(12999.5));
        EXPECT_EQ(s.text(2, 3), u"12,999.50"_s);
        EXPECT_EQ(s.value(2, 4), QVariant(QDate(2024, 2, 29)));
        EXPECT_EQ(s.value(2, 5), QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15))));
        EXPECT_EQ(s.value(2, 6), QVariant(true));
        EXPECT_EQ(s.value(3, 7), QVariant(u"0012"_s));
        // The stored sum keeps its third decimal, which the two-decimal format hides when the cell
        // is shown as text.
        EXPECT_EQ(s.value(5, 3), QVariant(1247567.141));
        EXPECT_EQ(s.formula(5, 3), u"SUM(C2:C4)"_s);
        // Stopped before the folder is looked at, because a running office keeps its own files
        // there. The second stop, from TStop, then comes with no resident office left.
        TOfficeConvert::stopResident();
        EXPECT_EQ(temp.leftovers(), QStringList());
    }
}

// Saving and opening .xls are tried separately, since both depend on the program, and both must
// report its absence with the same message.
TEST(OfficeConvert, MissingLibreOfficeIsNamed) {
    TOfficeConvert::setProgram(u"/nonexistent/soffice"_s);
    const QString dir = kvo::test::makeTempDir();
    TSpreadsheetWorkbook book;
    book.sheet(0).setText(1, 1, u"x"_s);
    try {
        book.save(dir + u"/a.xls"_s);
        // Reached only when save did not throw. It records a failure without leaving the test, so
        // the program setting is still put back below.
        ADD_FAILURE();
    } catch (const EOfficeError& e) {
        EXPECT_EQ(e.message(), u"没有找到 LibreOffice，无法打开或保存 .xls 文件"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(dir + u"/a.xls"_s));
    QFile legacy(dir + u"/b.xls"_s);
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    // 8 signature bytes and 504 zeros make 512 bytes: the start of a legacy workbook with no sheet
    // in it. The message expected below is about the missing program, not about this content.
    legacy.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    legacy.close();
    try {
        TSpreadsheetWorkbook::open(dir + u"/b.xls"_s);
        ADD_FAILURE();
    } catch (const EOfficeError& e) {
        EXPECT_EQ(e.message(), u"没有找到 LibreOffice，无法打开或保存 .xls 文件"_s);
    }
    // The program is set on the class, not on a workbook, so this path would otherwise stay in
    // force for later tests in the same process.
    TOfficeConvert::setProgram(QString());
}

// The script starts a sleep in the background, writes the sleep's process id to pidFile and waits.
// The test needs that id to see that the child is stopped too, not just the shell.
TEST(OfficeConvert, HangingConversionIsStoppedAndLeavesNothing) {
    const QString pidFile = kvo::test::makeTempDir() + u"/pid"_s;
    // Like the real program, the script leaves the work to a child of its own.
    TOfficeConvert::setProgram(fakeOffice(u"sleep 60 &\necho $! > '%1'\nwait"_s.arg(pidFile)));
    const QString dir = kvo::test::makeTempDir();
    {
        TempFolderGuard temp;
        TSpreadsheetWorkbook book;
        try {
            // The limit runs out long before the 60-second sleep, so the save can end in time only
            // by giving up on the script.
            book.save(dir + u"/slow.xls"_s, 1500);
            ADD_FAILURE();
        } catch (const EOfficeError& e) {
            EXPECT_TRUE(e.message().startsWith(u"LibreOffice 转换文件“"_s)) << e.what();
            EXPECT_TRUE(e.message().contains(u"超时")) << e.what();
        }
        EXPECT_EQ(temp.leftovers(), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(dir + u"/slow.xls"_s));
    QFile pid(pidFile);
    // The file exists only if the script got as far as starting its child, without which the check
    // below would prove nothing.
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QString proc = u"/proc/"_s + QString::fromLatin1(pid.readAll().trimmed());
    // The child went down with the group (a zombie awaiting its reaper counts as gone).
    QElapsedTimer waited;
    waited.start();
    // No stat file means the process is gone. Otherwise the state letter follows the name in
    // brackets, as in "123 (sleep) Z 1", so ") Z " marks a zombie.
    auto alive = [&] {
        QFile stat(proc + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly)) return false;
        return !stat.readAll().contains(") Z ");
    };
    // A killed process may take a moment to vanish, hence the polling. The 10 seconds stay well
    // under the sleep's 60, so a child that ended by itself is not mistaken for a stopped one.
    while (alive() && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_FALSE(alive());
    TOfficeConvert::setProgram(QString());
}

TEST(OfficeConvert, ConversionWithoutResultFails) {
    // The script reports success by its exit code yet writes no file, so the code alone must not
    // be believed. Its error output has to reach the user's message, after the file name without
    // its folder.
    TOfficeConvert::setProgram(fakeOffice(u"echo 'Error: source file could not be loaded' >&2\nexit 0"_s));
    const QString dir = kvo::test::makeTempDir();
    {
        TempFolderGuard temp;
        TSpreadsheetWorkbook book;
        try {
            book.save(dir + u"/x.xls"_s);
            ADD_FAILURE();
        } catch (const EOfficeError& e) {
            EXPECT_EQ(e.message(),
                      u"LibreOffice 无法转换文件“x.xls”：Error: source file could not be loaded"_s);
        }
        EXPECT_EQ(temp.leftovers(), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(dir + u"/x.xls"_s));
    TOfficeConvert::setProgram(QString());
}

// What this reader does not know goes to LibreOffice before it is refused: an Excel 2 sheet (no
// compound container) and tab-separated text saved as .xls. The sheet keeps its file's name.
TEST(OfficeConvert, UnknownContentIsHandedToLibreOffice) {
    REQUIRE_LIBREOFFICE();
    const QString dir = kvo::test::makeTempDir();
    // Excel 2: BOF, LABEL and NUMBER records, EOF.
    const auto record = [](quint16 id, const QByteArray& body) {
        // Id and body length go first, two bytes each with the low byte leading: record(0x000A,
        // {}) gives 0A 00 00 00.
        QByteArray r;
        r.append(char(id & 0xFF)).append(char(id >> 8));
        r.append(char(body.size() & 0xFF)).append(char(body.size() >> 8));
        return r + body;
    };
    const auto cellHead = [](int row, int column) {
        // Row and column, counted from 0, take two bytes each with the high one fixed at zero, so
        // neither may exceed 255. Three zero bytes follow, seven in all.
        return QByteArray(1, char(row)) + '\0' + char(column) + '\0' + QByteArray(3, '\0');
    };
    const auto label = [&](int row, int column, const QByteArray& text) {
        // The text's length stands in one byte before it, which limits a label to 255 bytes.
        // label(1, 0, "abc") has a body of 7 + 1 + 3 = 11 bytes.
        return record(0x0004, cellHead(row, column) + char(text.size()) + text);
    };
    const double qty = 42;
    // The length 4 is passed because the literal holds zero bytes, at the first of which a plain C
    // string would end. The number's 8 bytes are copied as they lie in memory, which fits the
    // format on a little-endian machine.
    const QByteArray biff2 =
        record(0x0009, QByteArray("\x02\x00\x10\x00", 4)) + label(0, 0, "Name") + label(0, 1, "Qty") +
        label(1, 0, "abc") +
        record(0x0003, cellHead(1, 1) + QByteArray(reinterpret_cast<const char*>(&qty), 8)) +
        record(0x000A, {});
    const QString old = dir + u"/旧表.xls"_s;
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(biff2);
    f.close();
    auto book = TSpreadsheetWorkbook::open(old);
    EXPECT_EQ(book->sheetNames(), QStringList{u"旧表"_s});
    // Records count from 0 and the sheet from 1, so label(1, 0, ...) is read at row 2, column 1.
    EXPECT_EQ(book->sheet(0).plainText(2, 1), u"abc"_s);
    EXPECT_EQ(book->sheet(0).plainText(2, 2), u"42"_s);

    const QString text = dir + u"/清单.xls"_s;
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(u"名称\t数量\n甲\t1\n乙\t2\n"_s.toUtf8());
    t.close();
    book = TSpreadsheetWorkbook::open(text);
    EXPECT_EQ(book->sheetNames(), QStringList{u"清单"_s});
    EXPECT_EQ(book->sheet(0).plainText(1, 2), u"数量"_s);
    EXPECT_EQ(book->sheet(0).plainText(3, 1), u"乙"_s);

    // A file LibreOffice cannot read either is refused in our words.
    const QString noise = dir + u"/噪声.xls"_s;
    QFile n(noise);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    // Six bytes repeated 50 times make 300. The length is given since the fourth byte is zero.
    n.write(QByteArray("\x01\x02\x03\x00\xFF\xFE", 6).repeated(50));
    n.close();
    try {
        (void)TSpreadsheetWorkbook::open(noise)->sheet(0);
    } catch (const EOfficeError& e) {
        EXPECT_EQ(e.message(), u"文件“噪声.xls”不是有效的 Excel 表格"_s);
    }
}

// An OpenDocument sheet: Booleans arrive as the sheet shows them, durations too.
TEST(OfficeConvert, OpenDocumentBooleansAndDurationsReadAsShown) {
    REQUIRE_LIBREOFFICE();
    const QString path = kvo::test::makeTempDir() + u"/标志.fods"_s;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The raw string opens directly with the XML declaration, which must be the very first thing
    // in a document. The time style turns truncate-on-overflow off, so 255 hours stay 255; wrapped
    // at whole days they would show as 15.
    f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<number:boolean-style style:name="N99"><number:boolean/></number:boolean-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N99"/>
<number:time-style style:name="N46" number:truncate-on-overflow="false"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N46"/>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="T">
<table:table-row><table:table-cell office:value-type="string"><text:p>名称</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>标志</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>时长</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell><table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell><table:table-cell table:style-name="ce2" office:value-type="time" office:time-value="PT255H10M10S"><text:p>255:10:10</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>b</text:p></table:table-cell><table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)");
    f.close();
    const TSpreadsheetTable table = ReadSpreadsheetTableFromFile(path);
    // The file has three rows and two are expected: the first supplies the headings and is not
    // counted among the rows.
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0], (QStringList{u"a"_s, u"TRUE"_s, u"255:10:10"_s}));
    // The last row has no third cell in the file, yet comes back with three fields, the missing
    // one empty.
    EXPECT_EQ(table.rows[1], (QStringList{u"b"_s, u"FALSE"_s, QString()}));
}

} // namespace
