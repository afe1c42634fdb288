/*
 * Fills a pick list with the enabled members and narrows it on the spot. Open fetches the rows
 * once from the server into m_cdsResult; after that the birthday buttons and the filter dialog
 * work only through the tree's dataset filter, with no new load. The shared state is therefore
 * that one dataset and the one filter on the tree, which every quick filter replaces. Open has to
 * run before HideItem, since hiding works on rows already loaded.
 */
#include "erp/masterdata/FormMultiSelectMember.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

// Builds the columns and the query bar but loads nothing, so the dialog has no rows until Open is
// called.
TFormMultiSelectMember::TFormMultiSelectMember(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false}) {
    setObjectName(u"FormMultiSelectMember"_s);
    SetCaption(u"选择会员"_s);
    m_cdsResult = DeclareMemberOverView(this, u"CdsResult"_s);
    SetResultDataSet(m_cdsResult);
    for (const char16_t* f :
         {u"NodeName", u"MemberClassName", u"Mobile", u"MemberName", u"SalesTotal", u"Bonuse", u"Funds",
          u"RegisterDate", u"Sex", u"BirthDay", u"Tel", u"State", u"Note"})
        Grid()->AddColumn(QString::fromUtf16(f));
    // The handler reads the dataset's current row, and the Active test keeps it from asking for
    // State before the rows are loaded.
    Grid()->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        if (m_cdsResult->Active() && RowDisabled()) grid->Canvas().FontColor = Qt::red;
    };
    // The quick filters sit in the query bar after the search box.
    if (auto* bar = findChild<QFrame*>(u"Panel4"_s)) {
        // The bar's layout may not be a box layout; the cast then gives null and the buttons are
        // still made as children of the bar, only not placed in a row.
        auto* row = qobject_cast<QBoxLayout*>(bar->layout());
        const auto add = [this, bar, row](const QString& name, const QString& caption,
                                          std::function<void()> click) {
            QPushButton* b = MakeButton(name, caption, std::move(click), bar);
            b->setFlat(true);
            // In a QDialog an auto-default button can be pressed by Enter, which would change the
            // filter while the user types a search.
            b->setAutoDefault(false);
            if (row) row->addWidget(b);
        };
        add(u"LabelAllData"_s, u"所有数据"_s, [this] { LabelAllDataClick(); });
        add(u"LabelAdvanced"_s, u"高级查询"_s, [this] { LabelAdvancedClick(); });
        add(u"LabelToday"_s, u"今天生日"_s, [this] { BirthDayClick(0); });
        add(u"LabelTomorrow"_s, u"明天生日"_s, [this] { BirthDayClick(1); });
        add(u"LabelAfterTomorrow"_s, u"后天生日"_s, [this] { BirthDayClick(2); });
    }
    resize(960, 600);
}

bool TFormMultiSelectMember::Choose(QWidget* Parent, TSelectEvent OnSelect,
                                    const TMultiSelectMemberOptions& Options) {
    TFormMultiSelectMember dialog(Parent);
    dialog.OnSelect = std::move(OnSelect);
    dialog.Open(Options.Filter);
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormMultiSelectMember::Open(const QString& Filter) {
    TDmGlobal& global = SignedIn();
    QString condition = u"(State = '启用')"_s;
    // The brackets keep an "or" in the caller's text from escaping the state test: "Sex = '男' or
    // Bonuse > 100" becomes (State = '启用') and (Sex = '男' or Bonuse > 100), so a disabled member
    // with 200 points stays out.
    if (!Filter.trimmed().isEmpty()) condition += u" and ("_s + Filter.trimmed() + u")"_s;
    {
        const TQuietScope quiet(m_cdsResult);
        LoadMemberOverView(global, m_cdsResult, condition);
        m_cdsResult->setLogChanges(false);
    }
    QString group =
        personal_settings::ErpStore(global).GetPersonal(personal_settings::GroupFieldsApp, u"选择会员"_s);
    // A stored grouping that is empty or only blanks counts as none.
    if (group.trimmed().isEmpty()) group = u"MemberClassName"_s;
    ShowRows(group, u"Mobile"_s);
    Grid()->setReadOnly(true);
}

void TFormMultiSelectMember::HideItem(const QString& MemberId) {
    HideRow(u"MemberId"_s, MemberId);
}

QString TFormMultiSelectMember::SearchCondition(const QString& Literal) const {
    // One arg call fills both %1 places. No quotes are added here, so Literal has to arrive as a
    // complete quoted literal.
    return u"(Mobile Like %1) or (MemberName Like %1) "_s.arg(Literal);
}

bool TFormMultiSelectMember::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormMultiSelectMember::Help() {
    SignedIn().ShowHelpDoc(u"选择会员"_s);
}

QDate TFormMultiSelectMember::Today() const {
    // The date comes from the server's time, so a wrong clock on the workstation does not shift
    // the birthday lists.
    return SignedIn().RapidServerTime().date();
}

void TFormMultiSelectMember::SetLocalFilter(const QString& Filter) {
    // The new text replaces the previous filter instead of being joined to it; an empty text shows
    // all loaded rows again.
    Tree()->setDatasetFilter(Filter);
    Grid()->Refresh();
}

void TFormMultiSelectMember::LabelAllDataClick() {
    SetLocalFilter(QString());
}

void TFormMultiSelectMember::BirthDayClick(int DaysFromToday) {
    // addDays carries over month and year ends: on 31 December, 1 gives 1 January.
    SetLocalFilter(BirthDayFilter(Today().addDays(DaysFromToday)));
}

void TFormMultiSelectMember::LabelAdvancedClick() {
    TFormSetFilter dialog(this);
    dialog.SetDataset(m_cdsResult);
    // The dialog starts from the filter in force, so a birthday filter can be refined there.
    // Cancelling leaves that filter as it was.
    dialog.SetFilter(Tree()->DatasetFilter());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    SetLocalFilter(dialog.Filter());
}
