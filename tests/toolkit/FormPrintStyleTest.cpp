// The print-style library dialog against the stand-in server: seeding from the catalogue's
// defaults, delete (administrators only), upload of several files, and editing with upload on
// close through a stand-in for the office program that keeps LibreOffice's lock file.

#include "toolkit/FormPrintStyle.h"

#include "core/Global.h"
#include "platform/ui/ModalSeam.h"
#include "tests/toolkit/PrintFixture.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/PrintStyleCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FormPrintStyleTest : public kvo::test::PrintServerTest {
protected:
    // Fetches the stored document from the server, past the dialog, so the tests compare what the
    // library holds and not what the form shows.
    QByteArray Doc(const QString& Name) {
        return UnpackVariant(m_admin.RIOErpWeb()->GetPrintStyleDoc(m_admin.LoginId(), Name)).toByteArray();
    }

    static QString CountText(TFormPrintStyle& Form) {
        return Form.findChild<QLabel*>(u"LabelCount"_s)->text();
    }

    static void WriteFile(const QString& File, const QByteArray& Data) {
        QFile f(File);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }

    // Taken from the catalogue, so the counts below stay right when a default is added or removed.
    const int m_defaults = DefaultBillPrintStyles().size();
};

TEST_F(FormPrintStyleTest, SeedsMissingDefaultsAtFirstActivationAndAdministratorsDelete) {
    TFormPrintStyle form(nullptr, &m_admin);
    EXPECT_EQ(CountText(form), u"共 0 个文件"_s);
    // The constructor loads nothing, hence the count of 0 above. The first activation stores the
    // missing defaults and fills the list.
    form.FormActivate();
    EXPECT_EQ(form.FileNames().size(), m_defaults);
    EXPECT_EQ(Library(m_admin).size(), m_defaults);
    EXPECT_EQ(CountText(form), u"共 %1 个文件"_s.arg(m_defaults));
    EXPECT_TRUE(form.findChild<QWidget*>(u"PanelWait"_s)->isHidden());

    const QString name = u"采购入库单.xlt"_s;
    // Delete works on the current record, so the cursor has to be on the file first.
    ASSERT_TRUE(form.CdsPrintStyle()->Locate(u"FileName"_s, name));
    QStringList asked;
    // No comes first: the file must survive that pass, or there would be nothing left to delete
    // with Yes.
    for (bool yes : {false, true}) {
        TScopedModalResponder answer([&](const TMessageRequest& r) {
            asked << r.Text;
            return yes ? QMessageBox::Yes : QMessageBox::No;
        });
        form.ButtonDeleteClick();
        EXPECT_EQ(Library(m_admin).contains(name), !yes);
    }
    EXPECT_EQ(asked, QStringList(2, u"确定要删除打印样式 采购入库单.xlt 吗 ?"_s));
    EXPECT_FALSE(form.FileNames().contains(name));
    EXPECT_EQ(CountText(form), u"共 %1 个文件"_s.arg(m_defaults - 1));

    // A shop assistant with the right to edit templates may store them but not delete.
    namespace dc = kvo::server::demo_company;
    (*m_server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                           "CanModify) VALUES (?, ?, '单据打印样式', 1, 1)"_s,
                           {dc::CompanyCode, dc::ShopAssistant});
    TFormPrintStyle clerk(nullptr, &m_clerk);
    clerk.FormActivate(); // brings the deleted default back
    EXPECT_EQ(clerk.FileNames().size(), m_defaults);
    EXPECT_EQ(Refusal([&] { clerk.ButtonDeleteClick(); }), u"没有管理员的权限"_s);
    // Full again: the clerk's activation restored the deleted default and the refused delete took
    // nothing away.
    EXPECT_EQ(Library(m_admin).size(), m_defaults);
    form.FormActivate(); // later activations do nothing
    // The administrator's form keeps its shorter list although the library is complete again, as
    // it is not read a second time.
    EXPECT_EQ(form.FileNames().size(), m_defaults - 1);
}

TEST_F(FormPrintStyleTest, UploadsSeveralFilesAskingOnceAboutTheOneInTheLibrary) {
    TFormPrintStyle form(nullptr, &m_admin);
    form.FormActivate();
    const QString dir = kvo::test::makeTempDir();
    const QByteArray other = DefaultBillPrintStyles().last().second;
    WriteFile(dir + u"/采购入库单.xlt"_s, other);
    WriteFile(dir + u"/新样式.xltx"_s, other);
    const QStringList files{dir + u"/采购入库单.xlt"_s, dir + u"/新样式.xltx"_s};
    // If the two documents were equal from the start, the comparison after the upload would prove
    // nothing.
    EXPECT_NE(Doc(u"采购入库单.xlt"_s), other);
    TFileRequest seen;
    QStringList asked;
    // No gives up the whole selection, the new file included, though the question concerns only
    // the other one.
    for (bool yes : {false, true}) {
        TScopedModalResponder answer(
            [&](const TMessageRequest& r) {
                asked << r.Text;
                return yes ? QMessageBox::Yes : QMessageBox::No;
            },
            {}, {},
            [&](const TFileRequest& r) {
                seen = r;
                return files;
            });
        form.Button1Click();
        EXPECT_EQ(form.FileNames().contains(u"新样式.xltx"_s), yes);
    }
    // One question for each click, not one for each file.
    EXPECT_EQ(asked, QStringList(2, u"样式库中已经存在同名文件，确定要用本地的文件覆盖样式库的文件吗 ?"_s));
    EXPECT_EQ(seen.Kind, TFileRequestKind::OpenFiles);
    EXPECT_EQ(seen.Folder, TPrintStyleCache(m_admin).CacheFolder());
    EXPECT_EQ(Doc(u"采购入库单.xlt"_s), other);
    EXPECT_EQ(Doc(u"新样式.xltx"_s), other);
    // Only the new file adds to the count; the overwritten one was already in it.
    EXPECT_EQ(CountText(form), u"共 %1 个文件"_s.arg(m_defaults + 1));

    // A file of another kind among them: nothing is stored.
    WriteFile(dir + u"/旧表.xls"_s, other);
    TScopedModalResponder wrong({}, {}, {}, [&](const TFileRequest&) {
        // The valid file comes first, so the kinds must all be checked before anything is
        // uploaded, or 另一个.xltx would already be stored.
        return QStringList{dir + u"/另一个.xltx"_s, dir + u"/旧表.xls"_s};
    });
    EXPECT_EQ(Refusal([&] { form.Button1Click(); }), u"错误的样式文件类型"_s);
    EXPECT_FALSE(Library(m_admin).contains(u"另一个.xltx"_s));
}

TEST_F(FormPrintStyleTest, EditedTemplateIsUploadedOnceTheEditorClosesItSaved) {
    TFormPrintStyle form(nullptr, &m_admin);
    form.FormActivate();
    const QString name = u"付款单.xlt"_s;
    ASSERT_TRUE(form.CdsPrintStyle()->Locate(u"FileName"_s, name));
    const QDateTime listed = form.CdsPrintStyle()->FieldByName(u"AppendTime"_s)->AsDateTime();
    // Opens the document as LibreOffice does: its lock file beside it, the starter ending at once.
    form.SetEditor(u"/bin/sh"_s, {u"-c"_s, u"touch \"$(dirname \"$0\")/.~lock.$(basename \"$0\")#\""_s});
    form.SetEditPollInterval(10);
    QSignalSpy uploaded(&form, &TFormPrintStyle::StyleUploaded);
    const QString local = TPrintStyleCache(m_admin).CacheFile(name);
    const QString lock = QFileInfo(local).dir().filePath(u".~lock."_s + name + u'#');
    const QByteArray edited = DefaultBillPrintStyles().first().second;

    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        WriteFile(local, "an old copy");
        form.ButtonEditClick();
        // The library's copy, stamped with the list's time for the print dialog's cache.
        EXPECT_EQ(QFileInfo(local).lastModified(), listed);
        // "an old copy" is 11 bytes long, so another size shows that the stale local file was
        // replaced before editing.
        EXPECT_NE(QFileInfo(local).size(), qint64(11));
        // The editor runs as a process of its own, so the lock appears some time after the click
        // and has to be waited for.
        QTRY_VERIFY(QFile::exists(lock));
        EXPECT_EQ(form.OpenEdits(), 1);
        EXPECT_EQ(Refusal([&] { form.ButtonEditClick(); }),
                  u"样式文件 付款单.xlt 正在编辑中，请在编辑程序中保存并关闭后再编辑。"_s);
        // Saving must come before the lock goes, because the form takes its disappearance as the
        // end of the edit and looks at the file then.
        if (save) WriteFile(local, edited);
        QFile::remove(lock);
        QTRY_COMPARE(form.OpenEdits(), 0);
        // A document closed unchanged is not uploaded; the count rises only in the pass that
        // saves.
        EXPECT_EQ(uploaded.count(), save ? 1 : 0);
        EXPECT_EQ(Doc(name) == edited, save);
    }
    EXPECT_EQ(uploaded.at(0).at(0).toString(), name);
    // The upload must leave the list on the edited file.
    EXPECT_EQ(form.CdsPrintStyle()->FieldByName(u"FileName"_s)->AsString(), name);
}

} // namespace
