// The bonus-rule dialog against the stand-in server: amounts within 0..5000, percentages within
// 0..100 stored as fractions of 1, a box holding no number refused instead of saved as 0, and
// users without the right who see the rules but change nothing.

#include "MasterDataFixture.h"

#include "erp/masterdata/FormBonuseRule.h"
#include "platform/base/Currency.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Runs the dialog without showing it: Save types into the four line edits, calls the OK handler
// directly and turns a thrown refusal into text, while Stored reads the rules back over the server
// interface. A test can so compare what the user was told with what was kept. Edit gives null for
// a name the form lacks, and its callers use the result unchecked, so a renamed box crashes the
// test.
QLineEdit* Edit(QWidget& form, const char* name) {
    return form.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Fills the four boxes and presses 保存; the refusal, "<no error>" when saved.
QString Save(TFormBonuseRule& form, const QStringList& texts) {
    // Same order as the texts of a Case and the list from Stored: both amounts, then both
    // percentages. Fewer than four texts would index past the list.
    const char* names[] = {"EditSelfBonuse", "EditParentBonuse", "EditSelfRebate", "EditParentRebate"};
    for (int i = 0; i < 4; ++i)
        Edit(form, names[i])->setText(texts[i]);
    return ErrorOf([&] { form.ButtonOkClick(); });
}

} // namespace

class BonusRules : public TMasterDataTest {
protected:
    QStringList Stored() {
        Currency a, b, c, d;
        Global->RIOErpWeb()->GetWeiXinSubscribeBonuse(Global->LoginId(), a, b);
        Global->RIOErpWeb()->GetProfitRebate(Global->LoginId(), c, d);
        return {a.toString(4), b.toString(4), c.toString(4), d.toString(4)};
    }
};

TEST_F(BonusRules, AmountsAndPercentagesStayInTheirRanges) {
    struct Case {
        QStringList texts;
        QString error;
    };
    const Case cases[] = {
        {{u"5000"_s, u"0"_s, u"12.5"_s, u"100"_s}, u"<no error>"_s},
        {{u"5000.01"_s, u"0"_s, u"0"_s, u"0"_s}, u"发展新会员奖励金中，本人奖励金数值必须介于0和5000之间"_s},
        {{u"0"_s, u"-1"_s, u"0"_s, u"0"_s}, u"发展新会员奖励金中，上级奖励金数值必须介于0和5000之间"_s},
        {{u"0"_s, u"0"_s, u"100.01"_s, u"0"_s}, u"会员消费奖励金中，本人奖励金比例必须介于0和100之间"_s},
        {{u"0"_s, u"0"_s, u"0"_s, u"-0.01"_s}, u"会员消费奖励金中，上级奖励金比例必须介于0和100之间"_s},
        {{u"abc"_s, u"0"_s, u"0"_s, u"0"_s}, u"发展新会员奖励金中，本人奖励金数值必须是数字"_s},
        {{u"0"_s, u"0"_s, u"五"_s, u"0"_s}, u"会员消费奖励金中，本人奖励金比例数值必须是数字"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(u'|').toStdString());
        // A new dialog per case, because result() starts as Rejected and an Accepted left from an
        // earlier save would hide a refusal.
        TFormBonuseRule form(nullptr, *Global);
        EXPECT_EQ(Save(form, c.texts), c.error);
        EXPECT_EQ(form.result(), c.error == u"<no error>" ? QDialog::Accepted : QDialog::Rejected);
        // The first case stores these values (12.5 / 100 = 0.1250) and has to stay first; the
        // refused ones must leave them as they are.
        EXPECT_EQ(Stored(), (QStringList{u"5000.0000"_s, u"0.0000"_s, u"0.1250"_s, u"1.0000"_s}))
            << "a refusal stores nothing";
    }
    TFormBonuseRule form(nullptr, *Global);
    EXPECT_EQ(Edit(form, "EditSelfBonuse")->text(), u"5000"_s);
    EXPECT_EQ(Edit(form, "EditSelfRebate")->text(), u"12.5"_s) << "shown as typed";
    EXPECT_EQ(Edit(form, "EditParentRebate")->text(), u"100"_s);
    // 0.00005 percent is 0.0000005 as a fraction, which reads 0.0000 at four decimals.
    EXPECT_EQ(Save(form, {QString(), u"0"_s, u"0.00005"_s, u"0"_s}), u"<no error>"_s) << "an empty box is 0";
    EXPECT_EQ(Stored(), (QStringList{u"0.0000"_s, u"0.0000"_s, u"0.0000"_s, u"0.0000"_s}));
}

TEST_F(BonusRules, WithoutTheRightTheRulesAreOnlyShown) {
    Global->RIOErpWeb()->SetWeiXinSubscribeBonuse(Global->LoginId(), Currency::fromInt(8),
                                                  Currency::fromInt(2));
    // A second login beside the admin's Global, on the same server, so it sees the 8 and 2 just
    // written.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    TFormBonuseRule form(nullptr, *shop);
    EXPECT_EQ(Edit(form, "EditSelfBonuse")->text(), u"8"_s);
    EXPECT_FALSE(Edit(form, "EditSelfBonuse")->isEnabled());
    EXPECT_FALSE(Edit(form, "EditParentRebate")->isEnabled());
    // The handler is called although the boxes are disabled, so the refusal has to come from the
    // handler itself.
    EXPECT_EQ(ErrorOf([&] { form.ButtonOkClick(); }),
              u"没有奖励金规则的编辑权限，如果确实需要使用本功能，请向管理员申请授权。"_s);
}
