/*
 * Keeps a list of conversations and opens one at a time in a modal view. Subclasses supply the
 * rows, the view and its opening, while Open sorts the rows and rebuilds the data set from them.
 * SetDataSet must run before Open, which uses the data set unchecked. While a view is shown,
 * m_view points to it, and ReceivePushed uses that to choose between handing the message to the
 * view and reloading the list.
 */
#include "crm/FrameConversationList.h"

#include "crm/FormViewMessageBase.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TFrameConversationList::TFrameConversationList(QWidget* Owner, const QString& KeyField,
                                               const QString& ShownField)
    : TMessageListFrame(Owner), m_keyField(KeyField), m_shownField(ShownField) {
    AssignUniqueComponentName(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](const QString& name, const QString& caption,
                                    std::function<void()> click) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setAutoRaise(true);
        ConnectGuarded(b, &QToolButton::clicked, this, std::move(click));
        bar->addWidget(b);
        return b;
    };
    ToolButtonNew = button(u"ToolButtonNew"_s, u"新建"_s, [this] { ToolButtonNewClick(); });
    ToolButtonOpen = button(u"ToolButtonOpen"_s, u"打开"_s, [this] { ToolButtonOpenClick(); });
    ToolButtonRefresh = button(u"ToolButtonRefresh"_s, u"刷新"_s, [this] { Open(); });
    bar->addStretch(1);
    layout->addLayout(bar);
    m_dsResult = new TDataSource(this);
    m_grid = new TSumDBGrid(this);
    m_grid->setObjectName(u"DBGridResult"_s);
    m_grid->setReadOnly(true);
    // Open determines the order, unread first, so the grid must not sort by itself.
    m_grid->AutoSort = false;
    m_grid->OnDblClick = [this](TSumDBGrid*) { ToolButtonOpenClick(); };
    m_grid->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        // The grid exists before SetDataSet supplies the data set, hence the null check.
        if (m_cdsResult && m_cdsResult->FieldByName(u"UnReadCount"_s)->AsInteger() > 0)
            grid->Canvas().FontColor = Qt::red;
    };
    layout->addWidget(m_grid, 1);
}

void TFrameConversationList::SetDataSet(TClientDataSet* Cds) {
    m_cdsResult = Cds;
    m_dsResult->setDataSet(Cds);
    m_grid->setDataSource(m_dsResult);
}

void TFrameConversationList::Open() {
    // Loaded before the old rows are emptied: if LoadRows throws, the list stays intact, which
    // ReceivePushed counts on.
    QList<TRow> rows = LoadRows();
    // Unread counts 0, 3, 1 become 3, 1, 0. Equal counts are ordered by the first value in the
    // user's locale, and full ties keep the order of LoadRows.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        if (a.UnReadCount != b.UnReadCount) return a.UnReadCount > b.UnReadCount;
        return a.Values.value(0).localeAwareCompare(b.Values.value(0)) < 0;
    });
    {
        // The block ends the quiet scope before the columns are fitted to the new rows.
        TQuietScope quiet(m_cdsResult, m_dsResult, qsControlsOnly);
        if (m_cdsResult->Active())
            m_cdsResult->EmptyDataSet();
        else
            m_cdsResult->CreateDataSet();
        for (const TRow& r : rows) {
            m_cdsResult->Append();
            m_cdsResult->FieldByName(m_keyField)->setValue(r.Key);
            // Field 0 is the key, so Values[0] goes to field 1, Values[1] to field 2; the order of
            // the fields must match that of Values.
            for (int i = 0; i < r.Values.size(); ++i)
                m_cdsResult->Fields()->Fields(i + 1)->setValue(r.Values[i]);
            m_cdsResult->FieldByName(u"UnReadCount"_s)->setValue(r.UnReadCount);
            m_cdsResult->Post();
        }
        m_cdsResult->MergeChangeLog();
        m_cdsResult->First();
    }
    m_grid->AutoColWidth();
    m_grid->MaxExpandColWidth(m_shownField);
    m_grid->Refresh();
}

void TFrameConversationList::ToolButtonOpenClick() {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    OpenConversation(m_cdsResult->FieldByName(m_keyField)->AsString());
}

void TFrameConversationList::OpenConversation(const QString& Key) {
    std::unique_ptr<TFormViewMessageBase> view(CreateView());
    m_view = view.get();
    // Resets m_view even when OpenView or ExecModal throws. Declared after view, it is destroyed
    // before it.
    struct TClear {
        QPointer<TFormViewMessageBase>& View;
        ~TClear() { View = nullptr; }
    } clear{m_view};
    OpenView(view.get(), Key);
    ExecModal(*view);
    // Read before the view is destroyed; the reload then runs with no view left, so pushes are no
    // longer directed to it.
    const bool changed = view->DataChanged();
    m_view = nullptr;
    view.reset();
    if (changed) Open();
}

void TFrameConversationList::OpenUnreadConversations() {
    // The first conversation while it has unread messages, and once more the new first one.
    for (int round = 0; round < 2; ++round) {
        if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
        m_cdsResult->First();
        if (m_cdsResult->FieldByName(u"UnReadCount"_s)->AsInteger() <= 0) return;
        // With A at 3 unread and B at 1, reading A reloads the list and B moves to the top for the
        // second round; a third conversation waits.
        ToolButtonOpenClick();
    }
}

bool TFrameConversationList::ReceivePushed(const QString& Sender, int Id) {
    // True means the open view took the message; a mere reload of the list still returns false.
    if (m_view && m_view->Key() == Sender) {
        m_view->ReceiveNew(Id);
        return true;
    }
    // Not shown: the list takes the message in at once (a new conversation, or one more unread),
    // keeping the row the user is on. A list that cannot be read now stays as it was: the
    // balloon still tells of the message.
    if (m_cdsResult && m_cdsResult->Active()) {
        // Copied before Open, which rebuilds the rows and ends on the first one.
        const QString current =
            m_cdsResult->IsEmpty() ? QString() : m_cdsResult->FieldByName(m_keyField)->AsString();
        try {
            Open();
        } catch (const EKvoError&) {
        }
        if (!current.isEmpty()) m_cdsResult->Locate(m_keyField, current);
    }
    return false;
}
