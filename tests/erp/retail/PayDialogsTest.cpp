// The counter's small pay dialogs on their own: the amount a pay line takes lies between 0 and
// 100000 (both refused), and the change calculator shows what to hand back, nothing while the
// cash received does not cover the amount.

#include "erp/workspace/FormCashCalc.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "platform/base/Errors.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TillPayDialogs, TheAmountOfAPayLineLiesBetween0And100000) {
    const QString refusal = u"请输入正确的金额(介于0至100000之间)"_s;
    const struct {
        const char* typed;
        const char* taken; // nullptr: refused
    } cases[] = {
        {"0", nullptr}, {"100000", nullptr},      {"-5", nullptr},     {"一百", nullptr},
        {"", nullptr},  {"99999.99", "99999.99"}, {" 12.5 ", "12.50"}, {"0.01", "0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TFormInputPayTotal dialog;
        dialog.PayType = u"现金"_s;
        dialog.PayTotal = Currency::fromInt(100);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(u"EditPayTotal"_s);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), u"100"_s);
        edit->setText(QString::fromUtf8(c.typed));
        QString error;
        try {
            dialog.ButtonOkClick();
        } catch (const EKvoError& e) {
            error = e.message();
        }
        if (c.taken) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.PayTotal.toString(2), QString::fromUtf8(c.taken));
        } else {
            EXPECT_EQ(error, refusal);
            EXPECT_TRUE(dialog.isVisible()); // open for a corrected amount
        }
    }
}

TEST(TillPayDialogs, TheChangeCalculatorShowsWhatToHandBack) {
    TFormCashCalc calc;
    calc.Total = *Currency::fromString(u"85.50"_s);
    calc.show();
    auto* received = calc.findChild<QLineEdit*>(u"EditReceived"_s);
    auto* change = calc.findChild<QLabel*>(u"LabelChange"_s);
    ASSERT_NE(received, nullptr);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(calc.findChild<QLabel*>(u"LabelTotal"_s)->text(), u"85.50"_s);
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"", ""}, {"100", "14.50"}, {"50", ""}, {"85.5", "0.00"}, {"两百", ""}, {"200", "114.50"}};
    for (const auto& c : cases) {
        received->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(change->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

} // namespace
