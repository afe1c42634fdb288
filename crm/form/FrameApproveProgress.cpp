/*
 * Shows the approval chain of the current record as a row of names, marks and arrows, and lets the
 * user take the next step when it is his turn. RefreshProgress does each rebuild: it clears the
 * row, takes the chain from the record's approval row or else from the flow definitions, marks
 * every entry and reloads the opinion pane. SetDataSource triggers it at once and on record
 * changes, so the module name has to be set earlier. Submitting and approving go through
 * PostRefresh instead, because the clicked button is itself part of the row to be cleared.
 */
#include "crm/form/FrameApproveProgress.h"

#include "core/DmFlows.h"
#include "core/DmGlobal.h"
#include "crm/form/FormSetApprove.h"
#include "crm/form/FrameApproveOpinion.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFrameApproveProgress::TFrameApproveProgress(QWidget* Owner) : QFrame(Owner) {
    setObjectName(UniqueComponentName(u"FrameApproveProgress"_s));
    setFixedHeight(32);
    m_panelContainer = new QWidget(this);
    m_panelContainer->setObjectName(u"PanelContainer"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->addWidget(m_panelContainer);
    m_chainRow = new QHBoxLayout(m_panelContainer);
    m_chainRow->setContentsMargins(0, 0, 12, 0);
}

TFrameApproveProgress::~TFrameApproveProgress() = default;

QPixmap TFrameApproveProgress::Mark(int Index, int Size) {
    QPixmap p(Size, Size);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor colors[] = {QColor(220, 40, 40), QColor(40, 160, 60), QColor(240, 150, 20)};
    // An Index above 2 draws the same mark as 2, since the colour is clamped and the strokes fall
    // to the last branch.
    g.setBrush(colors[std::clamp(Index, 0, 2)]);
    g.setPen(Qt::NoPen);
    g.drawEllipse(1, 1, Size - 2, Size - 2);
    // The pen scales with the mark: 2 pixels wide at 16, 2.5 at 20, and 1.5 for sizes below 12.
    // The stroke ends are fractions of Size for the same reason.
    g.setPen(QPen(Qt::white, std::max(1.5, Size / 8.0)));
    const double s = Size;
    if (Index == 0) {
        g.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.7, s * 0.7));
        g.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.3, s * 0.7));
    } else if (Index == 1) {
        g.drawLine(QPointF(s * 0.27, s * 0.52), QPointF(s * 0.45, s * 0.7));
        g.drawLine(QPointF(s * 0.45, s * 0.7), QPointF(s * 0.75, s * 0.32));
    } else {
        g.drawLine(QPointF(s * 0.5, s * 0.25), QPointF(s * 0.5, s * 0.52));
        g.drawLine(QPointF(s * 0.5, s * 0.52), QPointF(s * 0.7, s * 0.62));
    }
    return p;
}

void TFrameApproveProgress::SetDataSource(TDataSource* Value) {
    // Without this, a source that has been replaced would go on refreshing the bar.
    if (m_hook) disconnect(m_hook);
    m_dataSource = Value;
    if (!Value) return;
    m_hook = ConnectGuarded(Value, &TDataSource::currentRecordChanged, this,
                            [this](TField* Field) { DataChange(Field); });
    RefreshProgress();
}

void TFrameApproveProgress::DataChange(TField* Field) {
    // A signal that names a field is ignored, so editing within the record does not reload the
    // chain and opinions each time.
    if (!Field && !RecordId().isEmpty()) RefreshProgress();
}

// Empty when there is no source, the set is closed or has no records, or it lacks an Id column;
// callers take that as nothing to look up.
QString TFrameApproveProgress::RecordId() const {
    TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) return {};
    const TField* id = ds->FindField(u"Id"_s);
    return id ? id->AsString() : QString();
}

bool TFrameApproveProgress::RecordSaved() const {
    TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    // Both tests are needed: dsInsert is a new record still being entered, usInserted one already
    // posted locally but not yet sent to the server.
    return ds && ds->State() != dsInsert && ds->UpdateStatus() != usInserted;
}

void TFrameApproveProgress::RefreshProgress() {
    // Everything of the chain goes; the turn button too (its click is over by now).
    while (QLayoutItem* item = m_chainRow->takeAt(0)) {
        // takeAt hands over the layout item but deleting that does not delete its widget, so each
        // is disposed of separately. The stretch has no widget, hence the test.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    m_chain.clear();
    m_marks.clear();
    m_turnEntry = -1;
    m_turnButton = nullptr;
    // Stays in force when GetApproval is not called, so an unsaved record is shown as waiting for
    // its author.
    m_progress = apWaitForSubmit;
    TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) return;

    TDmGlobal& g = *OwningGlobal(this);
    const QString id = RecordId();
    // A record not saved yet has never been submitted: the server does not know it.
    QString nextUser;
    int nextLevel = 0, lastLevel = 0;
    bool hasRow = false;
    TDmApproval approval(this);
    if (RecordSaved() && !id.isEmpty()) {
        approval.GetApproval(m_moduleName, id, m_progress, nextUser);
        TClientDataSet* row = approval.CdsApproval();
        hasRow = !row->IsEmpty();
        if (hasRow) {
            nextLevel = row->FieldByName(u"NextLevel"_s)->AsInteger();
            lastLevel = row->FieldByName(u"LastLevel"_s)->AsInteger();
            m_chain << row->FieldByName(u"AppendUser"_s)->AsString();
            // The author is entry 0, which puts the approver of level n at index n: author X with
            // "A|B" gives X, A, B. The comparisons of i with nextLevel and lastLevel below rely on
            // this.
            m_chain << row->FieldByName(u"LevelDefine"_s)->AsString().split(u'|');
        }
    }
    if (!hasRow) {
        const TField* author = ds->FindField(u"AppendUser"_s);
        m_chain << (author ? author->AsString() : QString());
        TClientDataSet flows;
        // A cursor of its own, so that Locate does not move the current record of the shared flow
        // set.
        flows.CloneCursor(g.DmFlows()->CdsFlows(), true);
        if (flows.Locate(u"ModuleName"_s, m_moduleName)) {
            const int levels = flows.FieldByName(u"LevelCount"_s)->AsInteger();
            // At most the columns L1 to L8 are read, whatever LevelCount says; a count of 0 leaves
            // the author alone in the chain.
            for (int i = 1; i <= std::min(levels, 8); ++i)
                m_chain << flows.FieldByName(u"L%1"_s.arg(i))->AsString();
        }
    }

    const QString me = g.EmployeeName();
    const auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    // Collected first and added to the row after the loop, because the notice goes before them and
    // whether it is needed is known only once the whole chain has been walked.
    QList<QWidget*> parts;
    for (int i = 0; i < m_chain.size(); ++i) {
        const QString& entry = m_chain[i];
        // Without an approval row only the author can have the turn. With one, the index must
        // equal NextLevel as well as the names agree, so a user who approves at two levels still
        // gets a single button.
        const bool turn = (i == 0 && !hasRow && same(entry, me)) ||
                          (hasRow && nextLevel == i && same(entry, nextUser) && same(me, entry));
        if (i > 0) {
            auto* arrow = new QLabel(u" → "_s, m_panelContainer);
            arrow->setObjectName(u"LabelArrow%1"_s.arg(i));
            parts << arrow;
        }
        if (turn) {
            auto* button = new QPushButton(Mark(2, 20), entry, m_panelContainer);
            button->setObjectName(u"ButtonTurn"_s);
            button->setFixedWidth(82);
            button->setCursor(Qt::PointingHandCursor);
            if (i == 0)
                ConnectGuarded(button, &QPushButton::clicked, this, [this] { SubmitApproval(); });
            else
                ConnectGuarded(button, &QPushButton::clicked, this, [this] { ShowSetApprove(); });
            m_turnEntry = i;
            m_turnButton = button;
            // Keeps m_marks in step with m_chain; the waiting mark is on the button itself.
            m_marks << -1;
            parts << button;
            continue;
        }
        int mark = -1;
        switch (m_progress) {
        case apWaitForSubmit:
            if (i == 0) mark = 2;
            break;
        case apFinish:
            mark = 1;
            break;
        case apWaitForFirstApprove:
            if (i == 0) mark = 1;
            if (i == 1) mark = 2;
            break;
        case apWaitForOtherApprove:
            // With LastLevel 1 and NextLevel 2, entries 0 and 1 are done, 2 is waiting and 3 has
            // no mark.
            if (i == 0 || i <= lastLevel)
                mark = 1;
            else if (i == nextLevel)
                mark = 2;
            break;
        case apWaitForReSubmit:
            // Here LastLevel is the level that refused: with 2, entries 0 and 1 are done, 2 is
            // refused and later ones stay unmarked.
            if (i == 0 || i < lastLevel)
                mark = 1;
            else if (i == lastLevel)
                mark = 0;
            break;
        case apError:
            break;
        }
        m_marks << mark;
        auto* image = new QLabel(m_panelContainer);
        image->setObjectName(u"ImageMark%1"_s.arg(i));
        if (mark >= 0) image->setPixmap(Mark(mark, 20));
        image->setFixedWidth(mark >= 0 ? 20 : 0);
        auto* name = new QLabel(entry, m_panelContainer);
        name->setObjectName(u"LabelEntry%1"_s.arg(i));
        name->setAlignment(Qt::AlignVCenter);
        parts << image << name;
    }
    // Pushes the chain to the right; it has to be added on every rebuild, as the clearing loop
    // takes it out too.
    m_chainRow->addStretch(1);
    if (m_turnButton) {
        auto* notice = new QLabel(u"你是当前流程的操作人 >>   "_s, m_panelContainer);
        notice->setObjectName(u"LabelNotice"_s);
        notice->setStyleSheet(u"color: red;"_s);
        m_chainRow->addWidget(notice);
    }
    for (QWidget* w : std::as_const(parts))
        m_chainRow->addWidget(w);

    // Made on the first refresh that finds a record and reused afterwards. The opinion layout must
    // be known by then, since the pane is added to it only here.
    if (!m_opinions) {
        m_opinions = new TFrameApproveOpinion(parentWidget());
        if (m_opinionLayout) m_opinionLayout->addWidget(m_opinions);
        m_opinions->SetModuleName(m_moduleName);
        m_opinions->SetDataSource(m_dataSource);
    }
    m_opinions->Open();
}

void TFrameApproveProgress::PostRefresh() {
    // Queued, so the rebuild starts after the click handler has returned, and Qt drops it if the
    // bar is destroyed first. RunGuarded is inside the call because an exception there could no
    // longer reach the code that posted it.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded([this] { RefreshProgress(); }); }, Qt::QueuedConnection);
}

void TFrameApproveProgress::SubmitApproval() {
    TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!ds) return;
    // The server approves what it holds: changes not sent yet are saved first.
    if (ds->State() == dsEdit || ds->State() == dsInsert || ds->UpdateStatus() != usUnmodified)
        throw EKvoError(u"请先保存数据"_s);
    if (!MessageBoxQuestion(u"确定要提交上级审批吗?"_s)) return;
    {
        // The block ends the hourglass before the refresh is posted.
        const THourGlass hourGlass;
        TDmApproval(this).Submit(m_moduleName, RecordId(), QString());
    }
    PostRefresh();
}

void TFrameApproveProgress::ShowSetApprove() {
    TFormSetApprove dialog(this);
    dialog.SetModuleName(m_moduleName);
    dialog.SetRecordId(RecordId());
    // A cancelled dialog leaves the bar as it is.
    if (ExecModal(dialog) == QDialog::Accepted) PostRefresh();
}
