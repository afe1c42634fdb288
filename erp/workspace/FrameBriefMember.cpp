/*
 * Shows members in debt or with a birthday near, one tab for each case, and opens the mass SMS
 * dialog from a link in the footer. Open resets the tabs through SelectFirstTab, which leads to
 * TabChanged; a click on a tab ends there too. TabChanged checks the viewing right, turns the tab
 * index into a filter and loads the answer with the fields the server sent, so labels and formats
 * are put on after each load from the MemberFields table.
 */
#include "erp/workspace/FrameBriefMember.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/FormBatchSmsMember.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QLabel>
#include <QTabBar>

using namespace Qt::StringLiterals;

namespace {

// The member fields the panel names, with their labels and formats.
struct TMemberField {
    const char16_t* Name;
    const char16_t* Label;
    // Null leaves the field's display format as it came with the answer.
    const char16_t* Format = nullptr;
};
constexpr TMemberField MemberFields[] = {
    {u"NodeName", u"门店"},
    {u"MemberClassName", u"会员级别"},
    {u"Mobile", u"会员手机号"},
    {u"MemberName", u"会员姓名"},
    {u"RegisterDate", u"注册日期", u"yyyy-mm-dd"},
    {u"SubscribeTime", u"最近关注日期", u"yyyy-mm-dd"},
    {u"LastCommunicationDate", u"最近回访日期", u"yyyy-mm-dd"},
    {u"Sex", u"性别"},
    {u"BirthDay", u"生日", u"yyyy-mm-dd"},
    {u"Email", u"电子邮件"},
    {u"Tel", u"其它电话"},
    {u"Note", u"备注"},
    {u"Handler", u"经手人"},
    {u"State", u"启用状态"},
    {u"SalesTotal", u"累计消费金额", u"###,###,###,##0.00"},
    {u"Bonuse", u"奖励金", u"###,###,###,##0.00"},
    {u"Funds", u"储蓄金", u"###,###,###,##0.00"},
    {u"Rank", u"销售层级"},
    {u"City", u"城市"},
    {u"Province", u"省份"},
    {u"Nickname", u"微信昵称"},
};

// A name missing from the table is returned unchanged, so a column still gets a title.
QString LabelOf(const QString& Name) {
    for (const TMemberField& m : MemberFields)
        if (Name == QStringView(m.Name)) return QString::fromUtf16(m.Label);
    return Name;
}

} // namespace

TFrameBriefMember::TFrameBriefMember(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefMember"_s, u"会员"_s) {
    for (const char16_t* column : {u"MemberClassName", u"Mobile", u"MemberName", u"SalesTotal", u"Bonuse",
                                   u"Funds", u"NodeName", u"RegisterDate", u"Tel", u"BirthDay"}) {
        // Titled before any row comes: the panel stays empty for a user without the member right.
        const QString name = QString::fromUtf16(column);
        SumDBGrid1()->AddColumn(name)->setTitleCaption(LabelOf(name));
    }
    AddTabs({u"欠费"_s, u"今天生日"_s, u"明天生日"_s, u"后天生日"_s});
    m_labelSms = MakeNamed<QLabel>(this, u"LabelSms"_s);
    m_labelSms->setText(u"<a href=\"#\">群发短信 &gt;&gt;</a>"_s);
    m_labelSms->setAlignment(Qt::AlignRight);
    ConnectGuarded(m_labelSms, &QLabel::linkActivated, this, [this] { LabelSmsClick(); });
    AddFooter(m_labelSms);
}

void TFrameBriefMember::Open() {
    // The tabs are rebuilt even if they are the same, because this runs the query once on each
    // opening, also when the first tab was already current and no change signal would come.
    SelectFirstTab({u"欠费"_s, u"今天生日"_s, u"明天生日"_s, u"后天生日"_s});
}

void TFrameBriefMember::TabChanged(int Index) {
    // The tab bar reports -1 when it has no current tab, and there is no query for that.
    if (Index < 0) return;
    TDmGlobal& global = Global();
    // The members and their money are shown to those who may view members; the panel stays empty
    // for anyone else.
    if (!global.DmErpPermission()->CheckPermission(u"会员"_s, u"查看"_s, QString(), false)) return;
    QString filter = u"(Funds < 0)"_s;
    if (Index > 0) {
        // Tab 1 is today, so the offset is the index less one. On 30 December tab 3 gives 1
        // January, and the filter asks for month 1 and day 1, whatever the year of birth. Only the
        // birthday tabs leave out members who are not enabled; the debt tab takes them in any
        // state.
        const QDate day = global.RapidServerTime().date().addDays(Index - 1);
        filter = u"(Month(BirthDay) = %1) and (Day(BirthDay) = %2) and (State = '启用')"_s.arg(day.month())
                     .arg(day.day());
    }
    LoadResult(global.RIOErpWeb()->GetMemberOverView(global.LoginId(), filter, QString()));
    TClientDataSet* result = CdsResult();
    for (const TMemberField& m : MemberFields)
        if (TField* f = result->FindField(QString::fromUtf16(m.Name))) {
            f->setDisplayLabel(QString::fromUtf16(m.Label));
            if (m.Format) f->setDisplayFormat(QString::fromUtf16(m.Format));
        }
    ShowResult(u"NodeName Asc;MemberClassName Asc"_s);
}

void TFrameBriefMember::LabelSmsClick() {
    TDmGlobal& global = Global();
    // The last argument is true here, unlike in TabChanged: a missing right raises and the dialog
    // is not built.
    global.DmErpPermission()->CheckPermission(u"零售短信群发"_s, u"编辑"_s, QString(), true);
    TFormBatchSmsMember dialog(this, global);
    ExecModal(dialog);
}
