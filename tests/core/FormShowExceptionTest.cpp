/*
 * Runs the error dialog and the application error handler with nobody at the screen, and compares
 * what a user would have seen. The dialog's text and size are checked on a TFormShowException
 * built directly, the address search on plain strings, and the closing steps by sending exceptions
 * through HandleApplicationError. For the latter a TDialogRecorder must be alive before the
 * handler is called, because it supplies the answers to modal windows and the hooks for the
 * browser and for termination. Those hooks outlive a single call, so every case builds its own
 * recorder and lets it go before the next.
 */
#include "core/FormShowException.h"
#include "platform/base/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kvo::test::Child;

namespace {

// Answers every message box and records its text; the error dialog is closed with its button.
struct TDialogRecorder {
    QStringList Messages;
    QStringList DialogTexts;
    QStringList OpenedUrls;
    int Terminations = 0;
    // Declared after the lists because its callbacks write into them: members are destroyed in
    // reverse order, so the responder goes while the lists still exist.
    TScopedModalResponder Responder{[this](const TMessageRequest& r) {
                                        Messages.append(r.Text);
                                        return QMessageBox::Ok;
                                    },
                                    [this](QDialog& d) {
                                        // The cast to a reference throws std::bad_cast for a
                                        // dialog of another type, so an unexpected window fails
                                        // the test instead of being closed unnoticed.
                                        auto& f = dynamic_cast<TFormShowException&>(d);
                                        DialogTexts.append(Child<QPlainTextEdit>(&f, "Memo1")->toPlainText());
                                        // Clicking runs the dialog's own closing code, so the
                                        // result read afterwards is the one a user's click would
                                        // give.
                                        Child<QPushButton>(&f, "ButtonOk")->click();
                                        return d.result();
                                    }};
    TDialogRecorder() {
        // The hooks replace the browser and the end of the program, so a test only records the
        // address and counts the request.
        SetOpenUrl([this](const QString& url) { OpenedUrls.append(url); });
        SetTerminateApplication([this] { ++Terminations; });
        InstallShowExceptionHandler();
    }
    // The hooks hold this recorder's address and are emptied here, since a later call would write
    // into a destroyed object.
    ~TDialogRecorder() {
        SetOpenUrl({});
        SetTerminateApplication({});
        SetApplicationErrorHandler({});
    }
};

} // namespace

TEST(FormShowException, MsgKeepsOneLinePerBreak) {
    struct {
        // Msg keeps a break as a single CR, while the text box hands it back as LF. In
        // "a\r\nb\nc\rd" the pair, the lone LF and the lone CR each become one "\r". A break at
        // the very end stays in Msg but not in the box: "a\r\n" gives "a\r" and "a".
        QString In, Msg, Shown;
    } cases[] = {
        {u"请填写企业编号"_s, u"请填写企业编号"_s, u"请填写企业编号"_s},
        {u"a\r\nb\nc\rd"_s, u"a\rb\rc\rd"_s, u"a\nb\nc\nd"_s},
        {u"a\n\nb"_s, u"a\r\rb"_s, u"a\n\nb"_s},
        {u"a\r\n"_s, u"a\r"_s, u"a"_s},
    };
    for (const auto& c : cases) {
        TFormShowException f;
        f.SetMsg(c.In);
        EXPECT_EQ(f.Msg(), c.Msg);
        EXPECT_EQ(Child<QPlainTextEdit>(&f, "Memo1")->toPlainText(), c.Shown);
        EXPECT_EQ(f.windowTitle(), u"榕岫星笺平台"_s);
        EXPECT_TRUE(Child<QPushButton>(&f, "ButtonOk")->isDefault());
        EXPECT_TRUE(Child<QPlainTextEdit>(&f, "Memo1")->isReadOnly());
    }
}

TEST(FormShowException, TheTextBoxIsAsTallAsTheMessageNeeds) {
    // Without any break in it, this text can take more than one line only by wrapping.
    const QString longLine = QString(u"服务器返回的错误信息很长，"_s).repeated(12);
    QStringList many;
    for (int i = 1; i <= 60; ++i)
        many << u"第%1行"_s.arg(i);
    struct {
        const char* name;
        QString text;
        int lines; // the lines the box shows without scrolling; 0: it scrolls
    } cases[] = {
        {"one line", u"请填写企业编号"_s, 1},
        {"three lines", u"无法保存数据，错误：\n库存不足\n请检查"_s, 3},
        {"a long line wraps", longLine, 0},
        {"many lines scroll", many.join(u'\n'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormShowException f;
        f.SetMsg(c.text);
        f.show();
        // Showing the window leaves layout work in the event queue; heights and the scroll range
        // are measured after it has run.
        QApplication::processEvents();
        auto* memo = Child<QPlainTextEdit>(&f, "Memo1");
        // Limits are counted in line heights of the box's own font, so they hold whatever font the
        // machine has.
        const int line = memo->fontMetrics().lineSpacing();
        // A count of 0 means no exact number is checked; the case name then picks the wrapping or
        // the scrolling check. The name is compared through QByteArrayView because == on two char
        // pointers would compare addresses.
        if (c.lines > 0) {
            EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0) << "the whole message shows";
            // One spare line and 12 pixels are allowed: with a spacing of 16, three lines may take
            // up to 4 * 16 + 12 = 76 pixels.
            EXPECT_LE(memo->viewport()->height(), (c.lines + 1) * line + 12) << "no empty box below it";
        } else if (QByteArrayView(c.name) == "a long line wraps") {
            EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0) << "wrapped, it still shows whole";
            // More than two lines high shows that the box grew for the wrapped text, which has no
            // break of its own to count.
            EXPECT_GT(memo->viewport()->height(), 2 * line);
        } else {
            EXPECT_GT(memo->verticalScrollBar()->maximum(), 0) << "a long message scrolls";
            EXPECT_LE(f.height(), 600) << "the dialog stays on the screen";
        }
    }
}

// The address ends at the first character that cannot belong to it: a space, a comma or a Chinese
// character in these cases. The whole result is put in lower case, path and query included, and a
// text without an address gives an empty string.
TEST(FormShowException, FindUrlTakesTheFirstAddressInLowerCase) {
    struct {
        const char* Text;
        const char* Url;
    } cases[] = {
        {"请访问 HTTP://WWW.Example.COM/Help?A=1 后重试", "http://www.example.com/help?a=1"},
        {"see https://a.b/c_d-e#x%20 and http://later", "http://later"}, // http:// is looked for first
        {"https://a.b/c_d-e#x%20,next", "https://a.b/c_d-e#x%20"},
        {"no address here", ""},
        {"http://host/路径", "http://host/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindUrl(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Url)) << c.Text;
}

// The dialog comes up in each case. Only an ordinary address leads on to the browser question,
// which the recorder answers with Ok, and then to the opening of the lower-case address. The
// service address in the last case is shown as text and goes no further.
TEST(FormShowException, ClosingOffersTheAddressButNeverAServiceAddress) {
    struct {
        QString Text;
        QString Opened; // empty: no browser question
    } cases[] = {
        {u"请填写企业编号"_s, QString()},
        {u"余额不足，请到 HTTP://PAY.EXAMPLE.COM/Sms 充值"_s, u"http://pay.example.com/sms"_s},
        {u"无法连接 http://127.0.0.1:10001/Scripts/KvoErpWeb46/KvoErpWeb.dll/soap/IKvoErpWeb"_s, QString()},
    };
    for (const auto& c : cases) {
        TDialogRecorder rec;
        // The dialog is opened, read and closed inside this call, so the recorder is complete when
        // it returns.
        HandleApplicationError(EKvoError(c.Text));
        ASSERT_EQ(rec.DialogTexts.size(), 1);
        if (c.Opened.isEmpty()) {
            EXPECT_TRUE(rec.Messages.isEmpty()) << c.Text.toStdString();
            EXPECT_TRUE(rec.OpenedUrls.isEmpty());
        } else {
            EXPECT_EQ(rec.Messages, QStringList{u"即将打开浏览器，定位到相应的网页"_s});
            EXPECT_EQ(rec.OpenedUrls, QStringList{c.Opened});
        }
    }
}

// The type of the exception, and for EKvoError the start of its text, decides between a notice, a
// notice followed by termination, silence and the full dialog.
TEST(FormShowException, SpecialKindsOfError) {
    // A conversion error is a notice that says what could not be read, and where when it knows.
    for (const auto& [raised, shown] :
         {std::pair{u"单据日期：“2024-13-45”不是有效的日期时间"_s,
                    u"数据类型错误：单据日期：“2024-13-45”不是有效的日期时间"_s},
          std::pair{QString(), u"数据类型错误"_s}}) {
        TDialogRecorder rec;
        HandleApplicationError(EConvertError(raised));
        // The prefix gets its colon only when there is a text to follow; an empty message leaves
        // the bare prefix.
        EXPECT_EQ(rec.Messages, QStringList{shown});
        EXPECT_TRUE(rec.DialogTexts.isEmpty());
        EXPECT_EQ(rec.Terminations, 0);
    }
    // Something to know before going on: a notice, not the error dialog with its red cross.
    {
        // The braces end each recorder before the next begins. If two overlapped, the destructor
        // of the first would empty the hooks the second had just set.
        TDialogRecorder rec;
        HandleApplicationError(ENotice(u"请先切换到明细页面，获取明细数据"_s));
        EXPECT_EQ(rec.Messages, QStringList{u"请先切换到明细页面，获取明细数据"_s});
        EXPECT_TRUE(rec.DialogTexts.isEmpty());
    }
    {
        TDialogRecorder rec;
        // The text begins with the login words, so a fixed explanation replaces it, the detail
        // after the colon is dropped, and termination is requested once.
        HandleApplicationError(EKvoError(u"登录信息错误：LoginId 已失效"_s));
        EXPECT_EQ(
            rec.Messages,
            QStringList{
                u"登录信息错误，可能同名账户在别的电脑上登录，或者被管理员强制下线，请尝试重新登录。"_s});
        EXPECT_TRUE(rec.DialogTexts.isEmpty());
        EXPECT_EQ(rec.Terminations, 1);
    }
    {
        TDialogRecorder rec;
        // EAbort ends an operation without a word: neither a notice nor the dialog may appear.
        HandleApplicationError(EAbort());
        EXPECT_TRUE(rec.Messages.isEmpty());
        EXPECT_TRUE(rec.DialogTexts.isEmpty());
    }
    {
        // A text that merely contains the words is an ordinary error.
        TDialogRecorder rec;
        HandleApplicationError(EKvoError(u"服务器：登录信息错误"_s));
        EXPECT_EQ(rec.DialogTexts, QStringList{u"服务器：登录信息错误"_s});
        EXPECT_EQ(rec.Terminations, 0);
    }
}
