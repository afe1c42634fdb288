// The print dialog, the template picker and the print-style library against the stand-in server,
// answered through the modal seam. One test goes through LibreOffice (preview and print); the
// others fill natively or stop before filling.

#include "toolkit/FormPrint.h"
#include "toolkit/FormPrintStyle.h"
#include "toolkit/FormSelectPrintStyle.h"

#include "core/Global.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/office/StyleForm.h"
#include "platform/office/WordDocument.h"
#include "platform/office/WordStyle.h"
#include "platform/ui/ModalSeam.h"
#include "tests/toolkit/PrintFixture.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/PdfPreview.h"
#include "toolkit/PrintStyleCache.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the print dialog and its picker as a user would. Templates get into the server's library
// through the session m_admin, while the dialog mostly runs as m_clerk. Each test sets the style
// file, keyword, dataset and count first and then calls FormShow, which turns them into the shown
// template and the visible buttons. Modal windows are answered by TScopedModalResponder objects,
// whose callbacks take messages, dialogs and file requests in that order, so a responder must be
// alive before the click that opens the window. Results are read back from the saved file, the
// library, the configuration or the preview.
class FormPrintTest : public kvo::test::PrintServerTest {
protected:
    // A copy of the default purchase template, stored in the library under Name.
    void UploadCopy(const QString& Name) {
        // The bytes are those of the first default template whatever Name says, so only the name
        // differs between copies. A failed ASSERT_TRUE leaves just this helper, and the calling
        // test goes on.
        const QString file = kvo::test::makeTempDir() + u'/' + Name;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DefaultBillPrintStyles().first().second);
        // QFile buffers what is written, so the file is closed before Upload is given its path.
        f.close();
        TPrintStyleCache(m_admin).Upload(file, Name);
    }

    // Finds the button by its object name; the result is null when the form has no such child.
    static QRadioButton* Radio(TFormPrint& Form, const QString& Name) {
        return Form.findChild<QRadioButton*>(Name);
    }

    // Answers the picker by choosing Chosen; returns the names it offered.
    static QStringList PickIn(TFormPrint& Form, const QString& Chosen) {
        QStringList offered;
        // Runs while ButtonSelectStyleClick waits for the picker. Locate puts the list on Chosen,
        // because ButtonSelectClick takes the current row. A name that is not offered rejects the
        // picker, and the offered names are still returned. If no picker opens at all, the
        // returned list is empty.
        TScopedModalResponder picker({}, [&](QDialog& d) {
            auto& p = dynamic_cast<TFormSelectPrintStyle&>(d);
            offered = p.FileNames();
            if (!p.CdsResult()->Locate(u"FileName"_s, Chosen)) return int(QDialog::Rejected);
            p.ButtonSelectClick();
            return p.result();
        });
        Form.ButtonSelectStyleClick();
        return offered;
    }
};

TEST_F(FormPrintTest, PickerListsTheCompanysTemplatesNumberedAndTakesAChoiceOnce) {
    TPrintStyleCache(m_admin).SeedDefaultStyles({});
    TFormSelectPrintStyle picker(nullptr, &m_clerk);
    // Open takes a filter expression over the library's fields; of the seeded templates three
    // names contain this text.
    picker.Open(u"(FileName Like '%入库单%')"_s);
    // In the order of their pronunciation, as lists of Chinese names are read.
    EXPECT_EQ(picker.FileNames(),
              (QStringList{u"采购入库单.xlt"_s, u"零售退货入库单.xlt"_s, u"批发退货入库单.xlt"_s}));
    TClientDataSet* list = picker.CdsResult();
    EXPECT_EQ(list->FieldByName(u"Sequence"_s)->AsInteger(), 1);
    EXPECT_EQ(list->FieldByName(u"AppendTime"_s)->AsDateTime(), Stamp(u"采购入库单.xlt"_s));
    picker.HideItem(u"采购入库单.xlt"_s);
    // Hiding a name that is not in the list changes nothing: three names less the one hidden above
    // leaves two.
    picker.HideItem(u"不在列表中.xlt"_s);
    EXPECT_EQ(picker.FileNames(), (QStringList{u"零售退货入库单.xlt"_s, u"批发退货入库单.xlt"_s}));
    // What is offered is numbered from 1, under the picker's title.
    QStringList numbers;
    for (list->First(); !list->Eof(); list->Next())
        numbers << list->FieldByName(u"Sequence"_s)->AsString();
    // The loop left the list at its end. Back on the first row, the Down key below has a second
    // row to move to.
    list->First();
    EXPECT_EQ(numbers, (QStringList{u"1"_s, u"2"_s}));
    auto* title = picker.findChild<QLabel*>(u"LabelTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"选择打印样式"_s);

    // The arrow keys move the row; a choice reaches OnSelect on that row and leaves the list.
    QStringList chosen;
    picker.OnSelect = [&](TClientDataSet* Ds) { chosen << Ds->FieldByName(u"FileName"_s)->AsString(); };
    picker.OnlyOnce = false;
    // From the first of the two remaining rows Down leads to 批发退货入库单.xlt, which the click then
    // takes, leaving 零售退货入库单.xlt for the next choice.
    EXPECT_TRUE(picker.PreviewKey(Qt::Key_Down));
    picker.ButtonSelectClick();
    EXPECT_EQ(chosen, QStringList{u"批发退货入库单.xlt"_s});
    EXPECT_EQ(picker.FileNames(), QStringList{u"零售退货入库单.xlt"_s});
    EXPECT_EQ(picker.result(), 0) << "stays open without OnlyOnce";
    // With OnlyOnce set the same click also accepts the picker. It takes the last row, so the list
    // is empty afterwards.
    picker.OnlyOnce = true;
    picker.ButtonSelectClick();
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));
    EXPECT_TRUE(picker.FileNames().isEmpty());
    picker.ButtonSelectClick(); // nothing left: nothing happens
    // Three clicks, but only the first two had a row to choose, so OnSelect ran twice.
    EXPECT_EQ(chosen.size(), 2);

    // An empty list still closes on its "关闭 Esc" with the focus in the list.
    TFormSelectPrintStyle empty(nullptr, &m_clerk);
    empty.Open(u"(FileName Like '%零售价标签%')"_s);
    ASSERT_TRUE(empty.CdsResult()->IsEmpty());
    empty.show();
    QWidget* grid = empty.findChild<QWidget*>(u"DBGrid1"_s);
    grid->setFocus();
    QSignalSpy rejected(&empty, &QDialog::rejected);
    // The key goes to the grid and not to the dialog, so this shows that Escape gets past the
    // focused list. The spy is created beforehand, since it records only signals sent after its
    // construction.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

// A label printed with no template of its kind: the print dialog says where templates come from
// rather than showing an empty list.
TEST_F(FormPrintTest, NoTemplateToChooseSaysWhereToUploadOne) {
    TFormPrint print(nullptr, &m_clerk);
    print.setStyleFileName(u"零售价标签.xlt"_s);
    print.setStyleFilterKeyword(u"零售价标签"_s);
    print.setExcelOnly(true);
    print.FormShow();
    bool shown = false;
    // This answer should never be asked for; it only sets the flag if the picker opens after all,
    // and rejects it so that the test doesn't hang.
    TScopedModalResponder picker({}, [&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(Refusal([&] { print.ButtonSelectStyleClick(); }),
              u"样式库中没有名称含“零售价标签”的其他样式可选。\n"_s +
                  TPrintStyleCache::UploadHint(u"零售价标签.xlt"_s));
    EXPECT_FALSE(shown);
    // Exporting without a template ends in the same upload hint, so the user learns the way out
    // from either button.
    EXPECT_TRUE(Refusal([&] {
                    print.BitBtnExportClick();
                }).endsWith(TPrintStyleCache::UploadHint(u"零售价标签.xlt"_s)));
}

TEST_F(FormPrintTest, ShownTemplateFollowsTheRememberedChoiceWithTheDefaultsKind) {
    // A remembered name is kept when it is of the default's kind: .xltx stands in for .xlt.
    // Otherwise its base name is joined to the default's extension, so 自定义OA合同-正式.dotx remembered
    // for an .xlt default is shown as 自定义OA合同-正式.xlt. The first row must stay ahead of the second,
    // because both use 采购入库单.xlt and a remembered choice is not cleared between rows.
    const struct {
        const char* styleFile;
        const char* remembered;
        bool excelOnly;
        const char* shown;
        bool word;
    } cases[] = {
        {"采购入库单.xlt", nullptr, true, "采购入库单.xlt", false},
        {"采购入库单.xlt", "采购入库单-窄.xltx", true, "采购入库单-窄.xltx", false},
        {"自定义OA合同.xlt", "自定义OA合同-正式.dotx", false, "自定义OA合同-正式.xlt", false},
        {"自定义OA合同.dot", "自定义OA合同-正式.xltm", false, "自定义OA合同-正式.dot", true},
        {"自定义OA合同.DOTX", nullptr, false, "自定义OA合同.DOTX", true},
        {"", nullptr, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styleFile);
        const QString styleFile = QString::fromUtf8(c.styleFile);
        // Stored before FormShow, which is where the dialog settles the name it shows. A null
        // entry means that this row stores no choice.
        if (c.remembered) TPrintStyleCache::RememberChoice(styleFile, QString::fromUtf8(c.remembered));
        TFormPrint print(nullptr, &m_admin);
        print.setStyleFileName(styleFile);
        print.setExcelOnly(c.excelOnly);
        print.setCount(3);
        print.FormShow();
        EXPECT_EQ(print.ShownStyleName(), QString::fromUtf8(c.shown));
        EXPECT_EQ(Radio(print, u"RadioButtonWord"_s)->isChecked(), c.word);
        EXPECT_EQ(Radio(print, u"RadioButtonExcel"_s)->isChecked(), !c.word);
        // The dialog is never put on screen, so isVisible would be false for every child; isHidden
        // tells whether the button itself was hidden.
        EXPECT_EQ(Radio(print, u"RadioButtonWord"_s)->isHidden(), c.excelOnly);
        EXPECT_EQ(print.findChild<QSpinBox*>(u"EditCount"_s)->value(), 3);
        EXPECT_TRUE(print.findChild<QWidget*>(u"ButtonCreate"_s)->isHidden());
    }
    // An .xls file is a workbook but not one of the template extensions, and FormShow already
    // refuses it.
    TFormPrint wrong(nullptr, &m_admin);
    wrong.setStyleFileName(u"采购入库单.xls"_s);
    EXPECT_EQ(Refusal([&] { wrong.FormShow(); }), u"错误的文件类型"_s);
}

TEST_F(FormPrintTest, RefusalsBeforeFillingAndTheFilledBillSavedAsAWorkbook) {
    TPrintStyleCache(m_admin).SeedDefaultStyles({});
    // The dialog is given pointers to these datasets. Declared before it, the bill is destroyed
    // after it.
    kvo::test::PrintBill bill;
    TFormPrint print(nullptr, &m_clerk);
    print.setStyleFileName(u"采购入库单.xlt"_s);
    print.setStyleFilterKeyword(u"采购入库单"_s);
    print.setMasterDataset(&bill.master);
    print.setExcelOnly(true);
    print.AddDetailDataset(u"明细"_s, &bill.lines);
    print.FormShow();
    EXPECT_TRUE(Refusal([&] { print.ButtonCreateClick(); }).startsWith(u"没有单据打印样式的编辑权限"_s));

    // Only names with the keyword are offered, never the template shown.
    UploadCopy(u"采购入库单-窄.xltx"_s);
    // Lacks the keyword 采购入库单, so it must be missing from both lists below. With two matching
    // templates, each pick offers just the one that is not shown at that moment.
    UploadCopy(u"付款单-窄.xltx"_s);
    EXPECT_EQ(PickIn(print, u"采购入库单-窄.xltx"_s), QStringList{u"采购入库单-窄.xltx"_s});
    EXPECT_EQ(print.ShownStyleName(), u"采购入库单-窄.xltx"_s);
    EXPECT_EQ(PickIn(print, u"采购入库单.xlt"_s), QStringList{u"采购入库单.xlt"_s});

    // The filled template saved as a workbook: without an extension it becomes .xlsx.
    const QString dir = kvo::test::makeTempDir();
    {
        // The inner scope ends this responder before the next save is answered differently.
        TScopedModalResponder saveAs({}, {}, [&](const TFileRequest& r) {
            EXPECT_EQ(r.Kind, TFileRequestKind::SaveFile);
            EXPECT_TRUE(r.Folder.endsWith(u"/采购入库单.xlsx"_s)) << r.Folder.toStdString();
            return dir + u"/入库单"_s;
        });
        print.ButtonSaveAsClick();
    }
    const auto saved = TSpreadsheetWorkbook::open(dir + u"/入库单.xlsx"_s);
    QStringList texts;
    // Each cell becomes one list entry, so the check below needs a cell that equals the text
    // exactly, not one that merely contains it.
    for (int r = 1; r <= 20; ++r)
        for (int c = 1; c <= 6; ++c)
            texts << saved->sheet(0).text(r, c);
    for (const char* s : {"CG20240501-0003", "总部主仓", "张敏", "小米 14 16+1T 白色", "863071204510247"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s;
    {
        TScopedModalResponder saveAs({}, {}, [&](const TFileRequest&) { return dir + u"/入库单.txt"_s; });
        EXPECT_EQ(Refusal([&] { print.ButtonSaveAsClick(); }), u"错误的文件类型"_s);
    }
    EXPECT_FALSE(QFile::exists(dir + u"/入库单.txt"_s));

    // A keyword holding a quote stays one literal in the filter the server reads.
    UploadCopy(u"客户'标签.xltx"_s);
    // The keyword is changed after FormShow and still counts for the next pick. Unescaped, its
    // quote would end the Like literal early and break the filter.
    print.setStyleFilterKeyword(u"客户'标签"_s);
    EXPECT_EQ(PickIn(print, u"客户'标签.xltx"_s), QStringList{u"客户'标签.xltx"_s});
    EXPECT_EQ(print.ShownStyleName(), u"客户'标签.xltx"_s);

    // Refusals the user reads, the dialog staying open.
    const struct {
        const char* styleFile;
        bool canCreate;
        const char* refusal;
    } cases[] = {
        {"", false, "请先选择一个样式文件"},
        {"没有的单据.xlt", false,
         "样式文件不存在，请先设置单据打印样式。\n（在“进销存”的“基础数据 - "
         "单据打印样式”中上传样式文件“没有的单据.xlt”）"},
        {"自定义OA没有.xlt", true, "样式文件不存在，请先创建默认样式。"},
    };
    for (const auto& c : cases) {
        TFormPrint other(nullptr, &m_clerk);
        other.setStyleFileName(QString::fromUtf8(c.styleFile));
        // An empty callback is enough: that a creator is set at all turns the refusal from
        // uploading a template to creating the default one.
        if (c.canCreate) other.setOnCreateExcelStyle([] {});
        other.FormShow();
        EXPECT_EQ(Refusal([&] { other.BitBtnExportClick(); }), QString::fromUtf8(c.refusal)) << c.styleFile;
        EXPECT_EQ(other.result(), 0);
        EXPECT_TRUE(other.PreviewPdf().isEmpty());
    }
}

TEST_F(FormPrintTest, DefaultTemplateOfEitherKindIsCreatedUploadedAndFilled) {
    kvo::test::PrintBill bill;
    using Kind = TStyleControl::Kind;
    auto input = [](int Col, const char* Caption) {
        return TStyleControl{Kind::Input, Col, 1, QString::fromUtf8(Caption)};
    };
    // One description serves both kinds: three captioned inputs in columns 0 to 2 and the related
    // detail lines. It holds a pointer to bill.lines, so the bill must outlive it.
    const QList<TStylePage> pages{TStylePage{{input(0, "单据编号"), input(1, "仓库"), input(2, "经手人"),
                                              TStyleControl{Kind::Related, 0, 3, u"明细"_s, &bill.lines}}}};
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word);
        const QString name = word ? u"自定义OA维修登记.dot"_s : u"自定义OA维修登记.xlt"_s;
        int created = 0;
        TFormPrint print(nullptr, &m_admin);
        print.setStyleFileName(name);
        print.setMasterDataset(&bill.master);
        print.AddDetailDataset(u"明细"_s, &bill.lines);
        // Writes the template into the cache folder under the very name the dialog shows, and the
        // dialog then uploads it. Both creators raise the same counter, so a count of 1 means that
        // only one of them ran.
        print.setOnCreateExcelStyle([&] {
            ++created;
            TExcelStyle style;
            style.setModuleName(u"维修登记"_s);
            style.setFileName(TPrintStyleCache(m_admin).CacheFolder() + u"自定义OA维修登记.xlt"_s);
            style.setPages(pages);
            style.CreateModule();
        });
        print.setOnCreateWordStyle([&] {
            ++created;
            TWordStyle style;
            style.setModuleName(u"维修登记"_s);
            style.setFileName(TPrintStyleCache(m_admin).CacheFolder() + u"自定义OA维修登记.dot"_s);
            style.setPages(pages);
            style.CreateModule();
        });
        print.FormShow();
        EXPECT_FALSE(print.findChild<QWidget*>(u"ButtonCreate"_s)->isHidden());
        EXPECT_EQ(Radio(print, u"RadioButtonWord"_s)->isChecked(), word);
        // Checked before the click, so that finding the name in the library afterwards proves the
        // upload.
        EXPECT_FALSE(Library(m_admin).contains(name));
        QStringList told;
        {
            TScopedModalResponder answer(
                [&](const TMessageRequest& r) {
                    told << r.Text;
                    return QMessageBox::Ok;
                },
                {}, {});
            print.ButtonCreateClick();
        }
        EXPECT_EQ(told, QStringList{u"已创建默认样式“%1”，并保存到单据打印样式中。"_s.arg(name)});
        EXPECT_EQ(created, 1);
        EXPECT_EQ(print.ShownStyleName(), name);
        EXPECT_TRUE(Library(m_admin).contains(name));

        // Filled natively and saved as the kind's document.
        const QString saved = kvo::test::makeTempDir() + (word ? u"/维修登记.docx"_s : u"/维修登记.xlsx"_s);
        {
            TScopedModalResponder saveAs({}, {}, [&](const TFileRequest&) { return saved; });
            print.ButtonSaveAsClick();
        }
        QString text;
        // The text of a Word document and the cells of its tables are read separately, and both
        // are joined into one string. Unlike the cell list in the test above, this string is
        // searched for parts, so a value may stand beside other text.
        if (word) {
            const auto doc = TWordDocument::open(saved);
            text = doc->text();
            for (const auto& table : doc->tables())
                for (const QStringList& row : table)
                    text += row.join(u'\t') + u'\n';
        } else {
            const auto book = TSpreadsheetWorkbook::open(saved);
            for (int r = 1; r <= 20; ++r)
                for (int c = 1; c <= 8; ++c)
                    text += book->sheet(0).text(r, c) + u'\t';
        }
        for (const char* s :
             {"CG20240501-0003", "总部主仓", "张敏", "小米 14 16+1T 白色", "荣耀 Magic6 12+256G 绒黑色"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << " in " << text.toStdString();
        EXPECT_FALSE(text.contains(u"定义错误"_s)) << text.toStdString();
    }
}

TEST_F(FormPrintTest, TemplateThatCannotBeReadIsSaidWithTheHelpDocumentAndTheDialogCloses) {
    const QString name = u"采购入库单-坏.xltx"_s;
    UploadCopy(name);
    // A damaged copy in the cache that carries the server's time stamp, so it is the one filled.
    const QString local = TPrintStyleCache(m_admin).CacheFile(name);
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins with the signature of a ZIP package, as an .xltx file does, but nothing readable
    // follows.
    f.write("PK\x03\x04 not a workbook");
    f.close();
    // Writing and closing gave the file the current time, so the stamp is set in a second opening
    // that writes nothing. ReadWrite keeps the content, where WriteOnly would empty the file, and
    // setFileTime needs an open file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(Stamp(name), QFileDevice::FileModificationTime));
    f.close();
    QStringList helps, said;
    m_clerk.Hooks.ShowHelpDoc = [&](TDmGlobal&, const QString& Title) { helps << Title; };
    kvo::test::PrintBill bill;
    TFormPrint print(nullptr, &m_clerk);
    print.setStyleFileName(name);
    print.setMasterDataset(&bill.master);
    print.FormShow();
    QSignalSpy rejected(&print, &QDialog::rejected);
    TScopedModalResponder answer([&](const TMessageRequest& r) {
        said << r.Text;
        return QMessageBox::Ok;
    });
    // EAbort ends the export after the user has been told, so there is exactly one message, then
    // the help document, and the dialog is rejected.
    EXPECT_THROW(print.BitBtnExportClick(), EAbort);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].endsWith(u"请根据后面的帮助文档，修复 Office 环境。"_s)) << said[0].toStdString();
    EXPECT_EQ(helps, QStringList{u"Office报错解决方法"_s});
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_TRUE(print.PreviewPdf().isEmpty());
}

TEST_F(FormPrintTest, PreviewInTheDialogAndPrintPerCopyRememberTheTemplate) {
    // Asserted rather than skipped, so a machine without the converter fails the test instead of
    // passing it unnoticed.
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    TPrintStyleCache(m_admin).SeedDefaultStyles({});
    UploadCopy(u"采购入库单-窄.xltx"_s);
    kvo::test::PrintBill bill;
    TFormPrint print(nullptr, &m_clerk);
    print.setStyleFileName(u"采购入库单.xlt"_s);
    print.setStyleFilterKeyword(u"采购入库单"_s);
    print.setMasterDataset(&bill.master);
    print.setExcelOnly(true);
    print.setCount(2);
    print.AddDetailDataset(u"明细"_s, &bill.lines);
    print.FormShow();
    PickIn(print, u"采购入库单-窄.xltx"_s);

    print.BitBtnExportClick();
    ASSERT_EQ(print.Preview()->PageCount(), 1);
    const QString text = print.Preview()->Document()->getAllText(0).text();
    for (const char* s : {"CG20240501-0003", "总部主仓", "华为 Mate 60 Pro", "14997"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << " in " << text.toStdString();

    // The printer dialog: cancelled prints and remembers nothing; accepted prints each copy.
    const QString out = kvo::test::makeTempDir() + u"/printed.pdf"_s;
    int presetCopies = 0;
    // The cancelled pass must come first: it expects no file and no remembered choice, and the
    // accepted pass leaves both behind and closes the dialog.
    for (bool accept : {false, true}) {
        TScopedModalResponder printer({}, [&](QDialog& d) {
            // The copy count is read as the dialog preset it, before anything is changed. Output
            // then goes to a PDF file, so no real printer is needed and the pages can be counted.
            QPrinter* p = dynamic_cast<QPrintDialog&>(d).printer();
            presetCopies = p->copyCount();
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(out);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        });
        print.BitBtnPrintClick();
        EXPECT_EQ(QFile::exists(out), accept);
        // The choice is stored under the default template's name, with the picked template as its
        // value.
        EXPECT_EQ(ReadConfig(u"PrintStyle"_s, u"采购入库单.xlt"_s),
                  accept ? u"采购入库单-窄.xltx"_s : QString());
        EXPECT_EQ(print.result(), accept ? int(QDialog::Accepted) : 0);
    }
    EXPECT_EQ(presetCopies, 2);
    // One page per copy, as the preview showed, times two copies makes two pages.
    EXPECT_EQ(TPdfPreview::PdfPageCount(out), 2);

    // Optional: when the variable holds a path, a filled dialog is shown and its picture saved
    // there. Without it the test ends here.
    const QString shot = qEnvironmentVariable("KVO_PRINT_SCREENSHOT");
    if (!shot.isEmpty()) {
        TFormPrint shown(nullptr, &m_clerk);
        shown.setStyleFileName(u"采购入库单.xlt"_s);
        shown.setMasterDataset(&bill.master);
        shown.setExcelOnly(true);
        shown.AddDetailDataset(u"明细"_s, &bill.lines);
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        shown.BitBtnExportClick();
        // qWait keeps the event loop running, so the preview can be painted before the window is
        // grabbed.
        QTest::qWait(800);
        EXPECT_TRUE(shown.grab().save(shot));
    }
}

} // namespace
