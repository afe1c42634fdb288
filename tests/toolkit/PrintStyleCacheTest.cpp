// Print templates through real SOAP against the stand-in server: the library (list, time stamp,
// document, upload, delete with the server's own checks), the catalogue's defaults, the local
// cache rule and the remembered choice.

#include "toolkit/PrintStyleCache.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/PrintStyles.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/toolkit/PrintFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using PrintStyleTest = kvo::test::PrintServerTest;

TEST_F(PrintStyleTest, LibrarySeedsFromTheCatalogueAndTheServerGuardsWrites) {
    // Both sessions belong to the same company, so what the administrator's cache uploads is what
    // the clerk's session lists.
    TPrintStyleCache admin(m_admin), clerk(m_clerk);
    EXPECT_TRUE(Library(m_admin).isEmpty());
    // The argument names the templates the library already has. Letter case is ignored in the
    // match, so "付款单.XLT" keeps the catalogue's "付款单.xlt" out and the result is one name short of
    // the catalogue.
    const QStringList seeded = admin.SeedDefaultStyles({u"付款单.XLT"_s});
    EXPECT_EQ(seeded.size(), DefaultBillPrintStyles().size() - 1);
    EXPECT_FALSE(seeded.contains(u"付款单.xlt"_s));
    EXPECT_TRUE(seeded.contains(u"采购入库单.xlt"_s));
    EXPECT_EQ(Library(m_clerk).size(), seeded.size()); // one library per company, read by all

    // A deleted default comes back at the next seeding.
    admin.Delete(u"采购入库单.xlt"_s);
    EXPECT_FALSE(Library(m_admin).contains(u"采购入库单.xlt"_s));
    // Two defaults are missing at this point: the one held back at the first seeding and the one
    // just deleted. Only these are uploaded and returned.
    EXPECT_EQ(admin.SeedDefaultStyles(Library(m_admin)), (QStringList{u"付款单.xlt"_s, u"采购入库单.xlt"_s}));

    // The server checks rights, names and content itself, whatever the client asked before.
    const QString local = kvo::test::makeTempDir() + u"/x.xltx"_s;
    // A real workbook rules out its content as the cause of a refusal in the table; the same file
    // is accepted further down.
    TSpreadsheetWorkbook().save(local);
    // The flag picks Delete or Upload, and the whole message is compared. The clerk's two rows
    // differ because deleting asks for the administrator while uploading asks for the print
    // template right. The administrator's rows fail on the name alone: a path, a leading dot, and
    // ".xls", which is not a template type.
    const struct {
        TDmGlobal* who;
        const char* name;
        bool remove;
        const char* refusal;
    } cases[] = {
        {&m_clerk, "采购入库单.xlt", true, "没有管理员的权限"},
        {&m_clerk, "新样式.xltx", false, "没有单据打印样式的权限"},
        {&m_admin, "../evil.xlt", false, "文件名不正确：../evil.xlt"},
        {&m_admin, ".hidden.xlt", false, "文件名不正确：.hidden.xlt"},
        {&m_admin, "样式.xls", false, "错误的样式文件类型"},
    };
    for (const auto& c : cases) {
        TPrintStyleCache cache(*c.who);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(Refusal([&] { c.remove ? cache.Delete(name) : cache.Upload(local, name); }),
                  QString::fromUtf8(c.refusal))
            << c.name;
    }
    // The name has an accepted extension, so this refusal can only come from looking at the bytes.
    QFile text(kvo::test::makeTempDir() + u"/t.xlt"_s);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("=cmd|' /C calc'!A0");
    // Closing flushes the text to disk, since Upload is given just a path.
    text.close();
    EXPECT_EQ(Refusal([&] { admin.Upload(text.fileName(), u"t.xlt"_s); }),
              u"样式文件“t.xlt”不是 Excel 或 Word 文件"_s);
    // The clerk's refused deletion in the first table row must have left the template in place.
    EXPECT_TRUE(Library(m_admin).contains(u"采购入库单.xlt"_s));

    // An upload under the name of another letter case replaces the stored template.
    admin.Upload(local, u"采购入库单.XLT"_s);
    // The library keeps the spelling it stored first, so no second entry appears beside it.
    EXPECT_TRUE(Library(m_admin).contains(u"采购入库单.xlt"_s));
    EXPECT_FALSE(Library(m_admin).contains(u"采购入库单.XLT"_s));
}

TEST_F(PrintStyleTest, CacheOfTheCompanyFollowsTheServersExactTimeStamp) {
    TPrintStyleCache cache(m_admin);
    // With no names given as present, the whole catalogue is uploaded.
    cache.SeedDefaultStyles({});
    const QString name = u"批发出库单.xlt"_s;
    // The second argument decides the advice in the refusal: true tells the user to create the
    // default templates, false to set up the print templates, followed by the upload hint for that
    // name.
    EXPECT_EQ(Refusal([&] { cache.Fetch(u"没有.xlt"_s, true); }), u"样式文件不存在，请先创建默认样式。"_s);
    EXPECT_EQ(Refusal([&] { cache.Fetch(u"没有.xlt"_s, false); }),
              u"样式文件不存在，请先设置单据打印样式。\n"_s + TPrintStyleCache::UploadHint(u"没有.xlt"_s));
    EXPECT_EQ(Refusal([&] { cache.Fetch(QString(), false); }), u"请先选择一个样式文件"_s);

    // The server's own time stamp is the reference for the comparisons below; the client's clock
    // plays no part.
    const QDateTime stamp = m_admin.RIOErpWeb()->GetPrintStyleAppendTime(m_admin.LoginId(), name);
    const QString local = cache.Fetch(name, false);
    // Fetch sets the file's modification time to the server's stamp, which is what lets a later
    // call recognise the copy as current.
    EXPECT_EQ(QFileInfo(local).lastModified(), stamp);
    // One folder per company: another company's library may hold another template of this name.
    EXPECT_EQ(QFileInfo(local).dir().dirName(), dc::CompanyCode);
    EXPECT_EQ(QFileInfo(QFileInfo(local).path()).dir().dirName(), u"打印样式"_s);
    // The downloaded template fills.
    TExcelPrint print;
    print.setStyleFileName(local);
    print.Generate();
    EXPECT_EQ(print.Workbook()->sheet(0).text(1, 1), u"批发出库单"_s);

    // Only an exact match is reused. A copy 30 or 120 seconds newer is downloaded again just like
    // an older one, so a test for "not older than the server" would fail here, and one second is
    // enough to count as different.
    const struct {
        int offsetSecs;
        bool reused;
    } cases[] = {{0, true}, {-1, false}, {30, false}, {-60, false}, {120, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offsetSecs);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cached copy");
        f.close();
        // The time is set in a second session because the write itself moves the modification
        // time. ReadWrite is needed: opening with WriteOnly alone would empty the file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(stamp.addSecs(c.offsetSecs), QFileDevice::FileModificationTime);
        f.close();
        EXPECT_EQ(cache.Fetch(name, false), local);
        QFile again(local);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        // The marker text survives only if Fetch left the file alone; a download replaces it with
        // the real template.
        EXPECT_EQ(again.readAll() == "cached copy", c.reused);
        if (!c.reused) {
            EXPECT_EQ(QFileInfo(local).lastModified(), stamp);
        }
    }

    // The sentinel: on or before 2010-01-01 00:00 is no template, a second later is one.
    auto setStamp = [&](const QDateTime& t) {
        (*m_server)->db().exec(u"UPDATE PrintStyle SET AppendTime = ? WHERE FileName = ?"_s, {t, name});
    };
    setStamp(QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
    // A local copy is still on disk from the loop, yet it is not handed out once the server has no
    // template.
    EXPECT_EQ(Refusal([&] { cache.Fetch(name, false); }),
              u"样式文件不存在，请先设置单据打印样式。\n"_s + TPrintStyleCache::UploadHint(name));
    setStamp(QDateTime(QDate(2010, 1, 1), QTime(0, 0, 1)));
    EXPECT_EQ(cache.Fetch(name, false), local);
    // The local file follows the server's stamp backwards in time too, as the rule is equality.
    EXPECT_EQ(QFileInfo(local).lastModified(), QDateTime(QDate(2010, 1, 1), QTime(0, 0, 1)));
}

// A company starts with the catalogue's templates in its library: the demo company when the
// server starts (once: a template it deleted stays deleted), a registered company when it is
// created. A shop assistant, who may not create templates, prints his first receipt with them.
TEST(CompanyPrintStyles, TheDemoCompanyAndANewCompanyStartWithTheDefaultTemplates) {
    // A fresh configuration directory keeps settings of the user or of another test out of this
    // one.
    qputenv("XDG_CONFIG_HOME", kvo::test::makeTempDir().toLocal8Bit());
    kvo::server::ServerOptions o = kvo::test::demoServerOptions();
    // Both servers below are built from these options, so the second one starts on the data the
    // first one left.
    o.dataDir = kvo::test::makeTempDir();
    WriteDefaultBillPrintStyles(o.dataDir + u"/download"_s);
    QStringList defaults;
    for (const auto& [name, data] : DefaultBillPrintStyles())
        defaults << name;
    // Both sides are sorted by the same rule, so the comparisons don't depend on the order of the
    // catalogue or of the server's rows.
    defaults.sort(Qt::CaseInsensitive);
    auto library = [](TDmGlobal& g) {
        TClientDataSet ds;
        // The reply is a packed data set; it has to be unpacked to bytes before the client data
        // set can load it.
        ds.setData(UnpackVariant(g.RIOErpWeb()->GetPrintStyle(g.LoginId(), QString())).toByteArray());
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names << ds.FieldByName(u"FileName"_s)->AsString();
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    {
        // The inner block ends the first server before the second opens the same data directory.
        // The sessions are declared after the server and so are destroyed before it.
        kvo::test::DemoServer server(o);
        TDmGlobal clerk;
        ASSERT_TRUE(clerk.Connect(server->serverIp()));
        clerk.Login(dc::CompanyCode, dc::ShopAssistant, kvo::test::ShopPassword);
        EXPECT_EQ(library(clerk), defaults);
        TExcelPrint print;
        print.setStyleFileName(TPrintStyleCache(clerk).Fetch(u"零售出库单.xlt"_s, false));
        print.Generate();
        EXPECT_EQ(print.Workbook()->sheet(0).text(1, 1), u"零售出库单"_s);

        TDmGlobal admin;
        ASSERT_TRUE(admin.Connect(server->serverIp()));
        admin.Login(dc::CompanyCode, dc::Admin, kvo::test::AdminPassword);
        // Checked only after the restart, where a repeated seeding would bring the template back.
        TPrintStyleCache(admin).Delete(u"付款单.xlt"_s);
        const QString code =
            admin.RIOSystemWeb()->RegisterCompany(u"广东"_s, u"深圳"_s, u"新星通讯"_s, u"王总"_s, u"管理部"_s,
                                                  u"wang-pw-1"_s, u"13900000009"_s, QString(), QString());
        TDmGlobal other;
        ASSERT_TRUE(other.Connect(server->serverIp()));
        other.Login(code, u"王总"_s, u"wang-pw-1"_s);
        // The new company has the full set although the demo company has just lost one template,
        // so the libraries are separate.
        EXPECT_EQ(library(other), defaults);
    }
    kvo::test::DemoServer again(o);
    TDmGlobal admin;
    ASSERT_TRUE(admin.Connect(again->serverIp()));
    admin.Login(dc::CompanyCode, dc::Admin, kvo::test::AdminPassword);
    QStringList kept = defaults;
    kept.removeAll(u"付款单.xlt"_s);
    EXPECT_EQ(library(admin), kept);
}

TEST(PrintStyleChoice, RememberedPerDefaultTemplateAndKindFollowsTheDefault) {
    qputenv("XDG_CONFIG_HOME", kvo::test::makeTempDir().toLocal8Bit());
    // Without a remembered choice the default template's own name is shown.
    EXPECT_EQ(TPrintStyleCache::ShownStyleName(u"采购入库单.xlt"_s), u"采购入库单.xlt"_s);
    TPrintStyleCache::RememberChoice(u"采购入库单.xlt"_s, u"采购入库单-窄.xltx"_s);
    EXPECT_EQ(TPrintStyleCache::ShownStyleName(u"采购入库单.xlt"_s), u"采购入库单-窄.xltx"_s);
    EXPECT_EQ(ReadConfig(u"PrintStyle"_s, u"采购入库单.xlt"_s), u"采购入库单-窄.xltx"_s);
    // Choosing the default again, in any letter case, clears the stored entry instead of storing
    // the default's name.
    TPrintStyleCache::RememberChoice(u"采购入库单.xlt"_s, u"采购入库单.XLT"_s);
    EXPECT_EQ(ReadConfig(u"PrintStyle"_s, u"采购入库单.xlt"_s), QString());
    // An extension that fits the wanted kind is kept as spelled, even ".DOTX" in capitals. One of
    // the other kind is replaced by ".xlt" or ".dot", so "自定义OA合同.dotx" wanted for Excel becomes
    // "自定义OA合同.xlt", and a name without an extension gets one appended.
    const struct {
        const char* name;
        TOfficeTemplateKind kind;
        const char* shown;
    } kinds[] = {{"自定义OA合同.dotx", TOfficeTemplateKind::Excel, "自定义OA合同.xlt"},
                 {"自定义OA合同.xltm", TOfficeTemplateKind::Excel, "自定义OA合同.xltm"},
                 {"自定义OA合同.XLT", TOfficeTemplateKind::Word, "自定义OA合同.dot"},
                 {"自定义OA合同.DOTX", TOfficeTemplateKind::Word, "自定义OA合同.DOTX"},
                 {"无扩展名", TOfficeTemplateKind::Excel, "无扩展名.xlt"}};
    for (const auto& k : kinds)
        EXPECT_EQ(TPrintStyleCache::WithKind(QString::fromUtf8(k.name), k.kind), QString::fromUtf8(k.shown))
            << k.name;
}

} // namespace
