/*
 * Shows and saves two separate rules, the amounts for a new member and the rates for a purchase,
 * which have their own server calls and their own version texts. The constructor builds the boxes
 * and ends with FormShow, which reads both rules, remembers a version of each and fills the boxes.
 * ButtonOkClick turns the texts back into numbers, checks all four, and then writes the amounts
 * first and the rates second, each under its remembered version. A check that fails throws with
 * the focus in the box concerned, and the dialog stays open.
 */
#include "erp/masterdata/FormBonuseRule.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"
#include "platform/ui/HourGlass.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString ModuleName = u"奖励金规则"_s;

QLabel* Hint(QWidget* Parent, const QString& Text) {
    auto* l = new QLabel(Text, Parent);
    l->setWordWrap(true);
    l->setStyleSheet(u"color: purple;"_s);
    return l;
}

// A plain decimal text: the locale's separator, no thousands separators, no trailing zeros.
QString PlainText(const Currency& Value) {
    // With four decimals, 12.5000 becomes 12.5, while 100.0000 is cut to "100." and then loses the
    // point as well. Zeros are cut only when there is a point, otherwise 100 would end up as 1.
    QString text = Value.toString(4);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text.replace(u'.', QLocale().decimalPoint());
}

// What a box holds as a number: empty is 0; a text that is no number is refused with its name
// (saving it as 0 would wipe a rule by a typing slip).
Currency NumberOf(QLineEdit* Edit, const QString& Name) {
    QString text = Edit->text().trimmed();
    // Blank counts as zero, so clearing a box sets that amount or rate to 0.
    if (text.isEmpty()) return Currency();
    // Reverses the last step of PlainText, because fromString is given a point: where the locale
    // writes 1,5 it gets 1.5.
    text.replace(QLocale().decimalPoint(), u"."_s);
    const std::optional<Currency> v = Currency::fromString(text);
    if (!v) {
        Edit->setFocus();
        throw EKvoError(Name + u"数值必须是数字"_s);
    }
    return *v;
}

// Both ends are allowed: 0 and High pass. The focus moves before the throw, so the user is in the
// wrong box once the message is closed.
void RequireBetween(QLineEdit* Edit, const Currency& Value, const Currency& High, const QString& Message) {
    if (Value < Currency() || Value > High) {
        Edit->setFocus();
        throw EKvoError(Message);
    }
}

} // namespace

TFormBonuseRule::TFormBonuseRule(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormBonuseRule"_s);
    setWindowTitle(ModuleName);
    SetEnterAsTab(true);
    m_editSelfBonuse = Make<QLineEdit>(u"EditSelfBonuse"_s);
    m_editParentBonuse = Make<QLineEdit>(u"EditParentBonuse"_s);
    m_editSelfRebate = Make<QLineEdit>(u"EditSelfRebate"_s);
    m_editParentRebate = Make<QLineEdit>(u"EditParentRebate"_s);

    // Builds one titled group: the hints across all three columns first, then a line of caption,
    // box and unit per rule. The row counter moves on only with the unit, the last cell of a line.
    auto group = [this](const QString& Name, const QString& Title,
                        std::initializer_list<std::tuple<QString, QLineEdit*, QString>> Rows,
                        std::initializer_list<QString> Hints) {
        auto* box = Make<QGroupBox>(Name);
        box->setTitle(Title);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const QString& h : Hints)
            grid->addWidget(Hint(box, h), row++, 0, 1, 3);
        for (const auto& [caption, edit, unit] : Rows) {
            auto* label = new QLabel(caption, box);
            label->setBuddy(edit);
            // The boxes were made before their group existed, so they are handed over to it here.
            edit->setParent(box);
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
            grid->addWidget(new QLabel(unit, box), row++, 2);
        }
        return box;
    };
    QGroupBox* newMember = group(u"GroupBoxWeiXinSubscribe"_s, u"发展新会员奖励金"_s,
                                 {{u"新会员奖励金"_s, m_editSelfBonuse, u"元"_s},
                                  {u"上级推荐人奖励金"_s, m_editParentBonuse, u"元"_s}},
                                 {u"在微商城中分享二维码，可以帮助您快速的发展会员。"_s,
                                  u"新会员注册后，其本人以及上级推荐人都将获得奖励金。"_s});
    QGroupBox* rebate = group(
        u"GroupBoxProfitRebate"_s, u"会员消费奖励金"_s,
        {{u"购买者奖励金"_s, m_editSelfRebate, u"%"_s}, {u"上级推荐人奖励金"_s, m_editParentRebate, u"%"_s}},
        {u"通过奖励金机制，可以提高会员的忠诚度，并形成二次消费。"_s,
         u"会员购买商品后，根据该笔零售出库单的考核毛利，返回考核毛利的百分比作为会员的奖励金。"_s});

    auto* ok = MakeButton(u"ButtonOk"_s, u"保存"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeTitlePanel(this, ModuleName, this, [this] { m_global.ShowHelpDoc(ModuleName); }));
    layout->addWidget(newMember);
    layout->addWidget(rebate);
    layout->addWidget(Hint(this, u"在会员奖励金报表中，可以查看到该笔奖励金。"_s));
    layout->addWidget(Hint(this, u"奖励金可以兑换礼品，也可以在零售单中的支付方式抵扣现金。"_s));
    layout->addLayout(ButtonRow({ok, cancel}));
    resize(520, 460);
    // Runs last because it fills the boxes and may disable them, so they must exist by now.
    FormShow();
}

void TFormBonuseRule::FormShow() {
    const THourGlass hourGlass;
    Currency self, parent;
    m_global.RIOErpWeb()->GetWeiXinSubscribeBonuse(m_global.LoginId(), self, parent);
    // The version is made from the numbers as they were read, not from the texts in the boxes, so
    // formatting has no influence on it.
    m_bonuseVersion = kvo::RowVersion(
        {kvo::VersionText(QVariant::fromValue(self)), kvo::VersionText(QVariant::fromValue(parent))});
    m_editSelfBonuse->setText(PlainText(self));
    m_editParentBonuse->setText(PlainText(parent));
    m_global.RIOErpWeb()->GetProfitRebate(m_global.LoginId(), self, parent);
    m_rebateVersion = kvo::RowVersion(
        {kvo::VersionText(QVariant::fromValue(self)), kvo::VersionText(QVariant::fromValue(parent))});
    // The rate is a fraction on the server and a percentage on screen: 0.05 shows as 5, and
    // ButtonOkClick divides by 100 again.
    m_editSelfRebate->setText(PlainText(self * 100));
    m_editParentRebate->setText(PlainText(parent * 100));
    // The answer is used here to grey out the boxes. ButtonOkClick asks for the same right again
    // just before it writes, with true as the last argument, and ignores the result.
    const bool canEdit = m_global.DmErpPermission()->CheckPermission(ModuleName, u"编辑"_s, QString(), false);
    for (QLineEdit* e : {m_editSelfBonuse, m_editParentBonuse, m_editSelfRebate, m_editParentRebate})
        e->setEnabled(canEdit);
}

void TFormBonuseRule::ButtonOkClick() {
    PostTabAndProcess();
    const Currency maxBonuse = Currency::fromInt(5000);
    const Currency selfBonuse = NumberOf(m_editSelfBonuse, u"发展新会员奖励金中，本人奖励金"_s);
    RequireBetween(m_editSelfBonuse, selfBonuse, maxBonuse,
                   u"发展新会员奖励金中，本人奖励金数值必须介于0和5000之间"_s);
    const Currency parentBonuse = NumberOf(m_editParentBonuse, u"发展新会员奖励金中，上级奖励金"_s);
    RequireBetween(m_editParentBonuse, parentBonuse, maxBonuse,
                   u"发展新会员奖励金中，上级奖励金数值必须介于0和5000之间"_s);
    // Percent typed, a fraction of 1 stored (four decimals, half to even).
    const Currency selfRebate = NumberOf(m_editSelfRebate, u"会员消费奖励金中，本人奖励金比例"_s) / 100;
    // The limit applies after the division: 100 typed gives 1 and passes, 101 gives 1.01 and is
    // refused.
    RequireBetween(m_editSelfRebate, selfRebate, Currency::fromInt(1),
                   u"会员消费奖励金中，本人奖励金比例必须介于0和100之间"_s);
    const Currency parentRebate = NumberOf(m_editParentRebate, u"会员消费奖励金中，上级奖励金比例"_s) / 100;
    RequireBetween(m_editParentRebate, parentRebate, Currency::fromInt(1),
                   u"会员消费奖励金中，上级奖励金比例必须介于0和100之间"_s);
    // Nothing has been sent up to this point, so a bad entry in the fourth box leaves both rules
    // unwritten.
    m_global.DmErpPermission()->CheckPermission(ModuleName, u"编辑"_s, QString(), true);
    const THourGlass hourGlass;
    {
        // The block ends the scope object right after this call, so the version of the amounts
        // does not cover the saving of the rates.
        const kvo::soap::ReadVersionScope read(m_bonuseVersion);
        m_global.RIOErpWeb()->SetWeiXinSubscribeBonuse(m_global.LoginId(), selfBonuse, parentBonuse);
    }
    // Saved: the rates compare with what this dialog read, the bonuses now hold what it wrote.
    m_bonuseVersion = kvo::RowVersion({kvo::VersionText(QVariant::fromValue(selfBonuse)),
                                       kvo::VersionText(QVariant::fromValue(parentBonuse))});
    {
        // If this call throws, the dialog stays open with the amounts already saved. Pressing save
        // again works from the refreshed m_bonuseVersion and the unchanged m_rebateVersion.
        const kvo::soap::ReadVersionScope read(m_rebateVersion);
        m_global.RIOErpWeb()->SetProfitRebate(m_global.LoginId(), selfRebate, parentRebate);
    }
    accept();
}
