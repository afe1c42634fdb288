/*
 * Checks the seam through which message boxes, dialogs and file choosers are shown, so that tests
 * can answer them without a user. A TScopedModalResponder takes up to four callbacks, in this
 * order: messages, dialogs, a single file or folder, several files. The innermost responder
 * answers while it lives, and a kind it has no callback for throws instead of opening a window.
 * The tests record the requests that reach the callbacks and compare them, along with the returned
 * answers, with what the caller should see. The cursor shown during a modal call and the rewriting
 * of file filters are checked the same way.
 */
#include "platform/ui/ModalSeam.h"
#include "platform/base/Errors.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A small dialog as forms build it: a named edit and OK/Cancel buttons.
class TDialogName : public QDialog {
public:
    TDialogName() {
        setWindowTitle(u"企业名称"_s);
        auto* form = new QFormLayout;
        // The object name is what findChild() in a responder looks for, so the names here and in
        // the tests must match.
        EditName = MakeNamed<QLineEdit>(this, u"EditName"_s);
        AddRow(form, u"企业全称:"_s, EditName);
        ButtonOk = MakeButton(this, u"确定"_s, u"ButtonOk"_s);
        auto* cancel = MakeButton(this, u"取消"_s, u"ButtonCancel"_s);
        auto* v = new QVBoxLayout(this);
        v->addLayout(form);
        v->addLayout(ButtonRow({ButtonOk, cancel}));
        // With an empty name the click does nothing and the dialog stays open; a responder must
        // fill in the edit before it clicks.
        connect(ButtonOk, &QPushButton::clicked, this, [this] {
            if (!EditName->text().isEmpty()) accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    QLineEdit* EditName;
    QPushButton* ButtonOk;
};

} // namespace

TEST(ModalSeam, MessageBoxesAnsweredByResponder) {
    struct TCase {
        const char* Name;
        std::function<bool()> Ask;
        QMessageBox::StandardButton Answer;
        QMessageBox::StandardButtons ExpectedButtons;
        bool Expected;
    };
    // Yes and OK give true, No and Cancel false. ExpectedButtons shows which pair of buttons each
    // function offers.
    const std::vector<TCase> cases = {
        {"question yes", [] { return MessageBoxQuestion(u"确定要强制 张三 下线吗?"_s); }, QMessageBox::Yes,
         QMessageBox::Yes | QMessageBox::No, true},
        {"question no", [] { return MessageBoxQuestion(u"确定要强制 张三 下线吗?"_s); }, QMessageBox::No,
         QMessageBox::Yes | QMessageBox::No, false},
        {"confirm ok", [] { return MessageBoxConfirm(u"确定要强制 张三 下线吗?"_s); }, QMessageBox::Ok,
         QMessageBox::Ok | QMessageBox::Cancel, true},
        {"confirm cancel", [] { return MessageBoxConfirm(u"确定要强制 张三 下线吗?"_s); },
         QMessageBox::Cancel, QMessageBox::Ok | QMessageBox::Cancel, false},
    };
    for (const TCase& c : cases) {
        QList<TMessageRequest> seen;
        TScopedModalResponder responder([&](const TMessageRequest& r) {
            seen.append(r);
            return c.Answer;
        });
        EXPECT_EQ(c.Ask(), c.Expected) << c.Name;
        // Exactly one request per call; ASSERT, because the next lines read the first entry.
        ASSERT_EQ(seen.size(), 1) << c.Name;
        EXPECT_EQ(seen[0].Caption, u"榕岫星笺平台"_s);
        EXPECT_EQ(seen[0].Text, u"确定要强制 张三 下线吗?"_s);
        EXPECT_EQ(seen[0].Buttons, c.ExpectedButtons) << c.Name;
    }
}

TEST(ModalSeam, NoticeShowsTextWithOkOnly) {
    QList<TMessageRequest> seen;
    TScopedModalResponder responder([&](const TMessageRequest& r) {
        seen.append(r);
        return QMessageBox::Ok;
    });
    ShowMessage(u"密码更改成功"_s);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].Icon, QMessageBox::Information);
    EXPECT_EQ(seen[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ModalSeam, DialogFilledAndConfirmedByResponder) {
    TDialogName dialog;
    // The empty first argument leaves messages unanswered; only dialogs are handled here.
    TScopedModalResponder responder({}, [](QDialog& d) {
        d.findChild<QLineEdit*>(u"EditName"_s)->setText(u"榕岫通讯"_s);
        d.findChild<QPushButton*>(u"ButtonOk"_s)->click();
        // The click has already run accept(), so result() is Accepted, and this value becomes the
        // return value of ExecModal.
        return d.result();
    });
    EXPECT_EQ(ExecModal(dialog), int(QDialog::Accepted));
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.EditName->text(), u"榕岫通讯"_s);
    // The caption label belongs to its control.
    auto* label = qobject_cast<QLabel*>(
        qobject_cast<QFormLayout*>(dialog.layout()->itemAt(0)->layout())->labelForField(dialog.EditName));
    // Both casts give null if the layout is built differently, so the label is checked before its
    // buddy is read.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), dialog.EditName);
}

TEST(ModalSeam, UnansweredKindFailsInsteadOfBlockingAndScopesNest) {
    TScopedModalResponder outer([](const TMessageRequest&) { return QMessageBox::Yes; });
    {
        TScopedModalResponder inner([](const TMessageRequest&) { return QMessageBox::No; });
        // The inner responder says No although the outer one would say Yes.
        EXPECT_FALSE(MessageBoxQuestion(u"?"_s));
        QDialog d;
        d.setWindowTitle(u"微信支付"_s);
        try {
            ExecModal(d);
            // Reached only if ExecModal returns. FAIL records the failure and leaves the test
            // without throwing, so the catch below does not swallow it.
            FAIL() << "an unanswered dialog must fail";
        } catch (const EKvoError& e) {
            // The error names the window title, so a failing test shows which dialog had no
            // answer.
            EXPECT_TRUE(e.message().contains(u"微信支付"_s));
        }
        EXPECT_THROW(ChooseExistingFolder(u"请选择文件夹："_s), EKvoError);
    }
    // With the inner scope gone, the outer responder answers again.
    EXPECT_TRUE(MessageBoxQuestion(u"?"_s));
}

TEST(ModalSeam, SeveralFilesAnsweredByTheirResponderOrByTheSingleFileOne) {
    const QStringList two{u"/tmp/采购入库单.xlt"_s, u"/tmp/付款单.xltx"_s};
    QList<TFileRequest> seen;
    {
        TScopedModalResponder outer({}, {}, {}, [&](const TFileRequest& r) {
            seen.append(r);
            return two;
        });
        EXPECT_EQ(ChooseOpenFiles(u"上传样式"_s, u"/tmp"_s, u"样式文件 (*.xlt)"_s), two);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].Kind, TFileRequestKind::OpenFiles);
        EXPECT_EQ(seen[0].Caption, u"上传样式"_s);
        EXPECT_EQ(seen[0].Folder, u"/tmp"_s);
        EXPECT_EQ(seen[0].Filter, u"样式文件 (*.xlt)"_s);
        {
            // An inner scope without an answer for several files never reaches the outer one.
            TScopedModalResponder inner;
            EXPECT_THROW(ChooseOpenFiles(u"上传样式"_s, QString(), QString()), EKvoError);
        }
        // Without a callback for several files, the single-file one is asked, still with the kind
        // OpenFiles. Its path becomes a list of one; an empty path, meaning cancelled, becomes an
        // empty list and not a list holding an empty string.
        for (const QString& answer : {u"/tmp/a.xlt"_s, QString()}) {
            TScopedModalResponder single({}, {}, [&](const TFileRequest& r) {
                EXPECT_EQ(r.Kind, TFileRequestKind::OpenFiles);
                return answer;
            });
            EXPECT_EQ(ChooseOpenFiles(u"上传样式"_s, QString(), QString()),
                      answer.isEmpty() ? QStringList() : QStringList{answer});
        }
        EXPECT_EQ(ChooseOpenFiles(u"上传样式"_s, QString(), QString()), two);
    }
}

TEST(ModalSeam, AModalDialogShowsTheArrowOverTheHourGlass) {
    // Gives -1 when no override cursor is set, a value that no cursor shape has.
    const auto shape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    // shape() does not return -2, so this value would remain only if no responder had run.
    int shown = -2;
    TScopedModalResponder responder(
        [&](const TMessageRequest&) {
            shown = shape();
            return QMessageBox::Ok;
        },
        [&](QDialog&) {
            shown = shape();
            return int(QDialog::Rejected);
        },
        [&](const TFileRequest&) {
            shown = shape();
            return QString();
        });
    // One entry for each of the three callbacks above, so every kind of modal call is tried both
    // busy and idle.
    const std::pair<const char*, std::function<void()>> kinds[] = {
        {"dialog",
         [] {
             QDialog d;
             ExecModal(d);
         }},
        {"message", [] { ShowMessage(u"保存成功"_s); }},
        {"file", [] { ChooseOpenFile(u"选择文件"_s, QString(), QString()); }},
    };
    for (const auto& [name, show] : kinds) {
        SCOPED_TRACE(name);
        {
            // No widgets are given: only the wait cursor matters here.
            THourGlass busy;
            show();
            EXPECT_EQ(shown, int(Qt::ArrowCursor)) << "the user answers with the arrow";
            EXPECT_EQ(shape(), int(Qt::WaitCursor)) << "the action goes on busy";
        }
        // The arrow has to be taken off again along with the wait cursor; one left behind would
        // show up here.
        EXPECT_EQ(shape(), -1);
        // Nothing busy: the seam sets no cursor of its own.
        show();
        EXPECT_EQ(shown, -1);
    }
}

// Filters in the old form ("描述|*.a;*.b") or with patterns separated by ";" list no file in Qt's
// dialog: the seam hands the dialog (and a responder) Qt's form, and leaves Qt's own as it is.
TEST(ModalSeam, FileFiltersReachTheDialogInQtsForm) {
    // One file for each extension of interest; listed names those that the first filter of a case
    // should show.
    const QDir dir(kvo::test::makeTempDir());
    for (const char* name : {"a.xls", "b.xlsx", "c.mdl", "d.txt", "e.jpg"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // In the old form the patterns after the bar count, not those in the description:
    // "图片文件(*.Jpeg)|*.Jpg" becomes "图片文件 (*.Jpg)". It lists e.jpg, so case does not matter in
    // matching. Several description and pattern pairs are joined with ";;".
    const struct {
        QString filter, qt;
        QStringList listed;
    } cases[] = {
        {u"Excel文件 或 模板文件 (*.xls;*.xlsx;*.mdl)|*.xls;*.xlsx;*.mdl"_s,
         u"Excel文件 或 模板文件 (*.xls *.xlsx *.mdl)"_s,
         {u"a.xls"_s, u"b.xlsx"_s, u"c.mdl"_s}},
        {u"图片文件(*.Jpeg)|*.Jpg"_s, u"图片文件 (*.Jpg)"_s, {u"e.jpg"_s}},
        {u"Excel 文件 (*.xls)|*.xls|所有文件(*.*)|*.*"_s,
         u"Excel 文件 (*.xls);;所有文件 (*.*)"_s,
         {u"a.xls"_s}},
        {u"Excel 文件 (*.xls;*.xlsx)"_s, u"Excel 文件 (*.xls *.xlsx)"_s, {u"a.xls"_s, u"b.xlsx"_s}},
        {u"PNG 图片 (*.png);;Bitmaps (*.bmp)"_s, u"PNG 图片 (*.png);;Bitmaps (*.bmp)"_s, {}},
        {u"所有文件 (*)"_s, u"所有文件 (*)"_s, {u"a.xls"_s, u"b.xlsx"_s, u"c.mdl"_s, u"d.txt"_s, u"e.jpg"_s}},
        {QString(), QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        QStringList seen;
        // Both file callbacks record the filter and then answer as if the user had cancelled, so
        // no file is opened or written.
        TScopedModalResponder answer(
            {}, {},
            [&](const TFileRequest& r) {
                seen << r.Filter;
                return QString();
            },
            [&](const TFileRequest& r) {
                seen << r.Filter;
                return QStringList();
            });
        ChooseOpenFile(u"导入"_s, QString(), c.filter);
        ChooseSaveFile(u"导出"_s, QString(), c.filter);
        ChooseOpenFiles(u"上传"_s, QString(), c.filter);
        // Open, save and open-several each add one entry, so the list must hold the converted
        // filter three times.
        EXPECT_EQ(seen, QStringList(3, c.qt));
        if (!c.filter.isEmpty()) {
            // value(0) gives an empty string if nothing was recorded, so a failure above does not
            // turn into an out-of-range access.
            EXPECT_EQ(kvo::test::FilesListedBy(seen.value(0), dir.path()), c.listed);
        }
    }
}
