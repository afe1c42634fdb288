// Watching a template being edited: a stand-in for the office program opens the document the way
// LibreOffice does (its lock file beside it, the starting process ending at once); the test then
// saves and closes as the user would.

#include "toolkit/TemplateEditor.h"

#include "platform/base/Errors.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TemplateEditSession, ReportsClosingAndWhetherTheFileWasSaved) {
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        const QString file = kvo::test::makeTempDir() + u"/采购 入库单's.xlt"_s;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("template");
        f.close();
        TTemplateEditSession session(file);
        session.setPollInterval(10);
        QSignalSpy finished(&session, &TTemplateEditSession::Finished);
        session.Start(u"/bin/sh"_s, {u"-c"_s, u"touch \"$(dirname \"$0\")/.~lock.$(basename \"$0\")#\""_s});
        QTRY_VERIFY(QFile::exists(session.LockFileName()));
        QTest::qWait(100);
        EXPECT_EQ(finished.count(), 0) << "the document is still open";
        if (save) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("edited template");
            f.close();
        }
        QFile::remove(session.LockFileName());
        QTRY_COMPARE(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toString(), file);
        EXPECT_EQ(finished.at(0).at(1).toBool(), save);
    }
}

TEST(TemplateEditSession, MissingEditorIsRefused) {
    TTemplateEditSession session(kvo::test::makeTempDir() + u"/a.xlt"_s);
    EXPECT_THROW(session.Start(u"/nonexistent/soffice"_s), EKvoError);
}

} // namespace
