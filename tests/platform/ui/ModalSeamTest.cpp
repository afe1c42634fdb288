#include "platform/ui/ModalSeam.h"
#include "platform/base/Errors.h"
#include "platform/ui/FormLayout.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A small dialog as forms build it: a named edit and OK/Cancel buttons.
class TDialogName : public QDialog {
public:
    TDialogName() {
        setWindowTitle(QStringLiteral("企业名称"));
        auto* form = new QFormLayout;
        EditName = MakeNamed<QLineEdit>(this, QStringLiteral("EditName"));
        AddRow(form, QStringLiteral("企业全称:"), EditName);
        ButtonOk = MakeButton(this, QStringLiteral("确定"), QStringLiteral("ButtonOk"));
        auto* cancel = MakeButton(this, QStringLiteral("取消"), QStringLiteral("ButtonCancel"));
        auto* v = new QVBoxLayout(this);
        v->addLayout(form);
        v->addLayout(ButtonRow({ButtonOk, cancel}));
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
    const std::vector<TCase> cases = {
        {"question yes", [] { return MessageBoxQuestion(QStringLiteral("确定要强制 张三 下线吗?")); },
         QMessageBox::Yes, QMessageBox::Yes | QMessageBox::No, true},
        {"question no", [] { return MessageBoxQuestion(QStringLiteral("确定要强制 张三 下线吗?")); },
         QMessageBox::No, QMessageBox::Yes | QMessageBox::No, false},
        {"confirm ok", [] { return MessageBoxConfirm(QStringLiteral("确定要强制 张三 下线吗?")); },
         QMessageBox::Ok, QMessageBox::Ok | QMessageBox::Cancel, true},
        {"confirm cancel", [] { return MessageBoxConfirm(QStringLiteral("确定要强制 张三 下线吗?")); },
         QMessageBox::Cancel, QMessageBox::Ok | QMessageBox::Cancel, false},
    };
    for (const TCase& c : cases) {
        QList<TMessageRequest> seen;
        TScopedModalResponder responder([&](const TMessageRequest& r) {
            seen.append(r);
            return c.Answer;
        });
        EXPECT_EQ(c.Ask(), c.Expected) << c.Name;
        ASSERT_EQ(seen.size(), 1) << c.Name;
        EXPECT_EQ(seen[0].Caption, QStringLiteral("榕岫星笺平台"));
        EXPECT_EQ(seen[0].Text, QStringLiteral("确定要强制 张三 下线吗?"));
        EXPECT_EQ(seen[0].Buttons, c.ExpectedButtons) << c.Name;
    }
}

TEST(ModalSeam, NoticeShowsTextWithOkOnly) {
    QList<TMessageRequest> seen;
    TScopedModalResponder responder([&](const TMessageRequest& r) {
        seen.append(r);
        return QMessageBox::Ok;
    });
    ShowMessage(QStringLiteral("密码更改成功"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].Icon, QMessageBox::Information);
    EXPECT_EQ(seen[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ModalSeam, DialogFilledAndConfirmedByResponder) {
    TDialogName dialog;
    TScopedModalResponder responder({}, [](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("EditName"))->setText(QStringLiteral("榕岫通讯"));
        d.findChild<QPushButton*>(QStringLiteral("ButtonOk"))->click();
        return d.result();
    });
    EXPECT_EQ(ExecModal(dialog), int(QDialog::Accepted));
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.EditName->text(), QStringLiteral("榕岫通讯"));
    // The caption label belongs to its control.
    auto* label = qobject_cast<QLabel*>(
        qobject_cast<QFormLayout*>(dialog.layout()->itemAt(0)->layout())->labelForField(dialog.EditName));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), dialog.EditName);
}

TEST(ModalSeam, UnansweredKindFailsInsteadOfBlockingAndScopesNest) {
    TScopedModalResponder outer([](const TMessageRequest&) { return QMessageBox::Yes; });
    {
        TScopedModalResponder inner([](const TMessageRequest&) { return QMessageBox::No; });
        EXPECT_FALSE(MessageBoxQuestion(QStringLiteral("?")));
        QDialog d;
        d.setWindowTitle(QStringLiteral("微信支付"));
        try {
            ExecModal(d);
            FAIL() << "an unanswered dialog must fail";
        } catch (const EKvoError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("微信支付")));
        }
        EXPECT_THROW(ChooseExistingFolder(QStringLiteral("请选择文件夹：")), EKvoError);
    }
    EXPECT_TRUE(MessageBoxQuestion(QStringLiteral("?")));
}
