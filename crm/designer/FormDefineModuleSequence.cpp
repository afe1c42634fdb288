/*
 * Reorders modules and renames their groups in a local data set, then sends the whole list as one
 * text. The constructor copies the modules into m_cdsSequence and numbers them from 1. Every later
 * post, from the grid or from the move buttons, reaches Renumber through AfterPost, which closes
 * gaps and resolves duplicate numbers. ToolButtonSaveClick checks the group names and hands
 * SequenceText() to DmModules; until then the changes stay in this dialog.
 */
#include "crm/designer/FormDefineModuleSequence.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineModuleSequence::TFormDefineModuleSequence(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"更改次序及组名"_s);
    resize(520, 560);
    m_cdsSequence = new TClientDataSet(this);
    m_cdsSequence->setObjectName(u"CdsSequence"_s);
    m_cdsSequence->FieldDefs()->Add(u"Sequence"_s, ftInteger);
    m_cdsSequence->FieldDefs()->Add(u"GroupName"_s, ftWideString, 50);
    m_cdsSequence->FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    m_cdsSequence->CreateDataSet();
    m_cdsSequence->FieldByName(u"Sequence"_s)->setDisplayLabel(u"次序"_s);
    m_cdsSequence->FieldByName(u"GroupName"_s)->setDisplayLabel(u"所属组"_s);
    m_cdsSequence->FieldByName(u"ModuleName"_s)->setDisplayLabel(u"模板名称"_s);
    TClientDataSet rows;
    // A cloned cursor has its own position, so this walk does not move the record pointer of
    // CdsModules.
    rows.CloneCursor(OwningGlobal(this)->DmModules()->CdsModules(), false);
    int n = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        m_cdsSequence->Append();
        m_cdsSequence->FieldByName(u"Sequence"_s)->setAsInteger(++n);
        m_cdsSequence->FieldByName(u"GroupName"_s)->setAsString(rows.FieldByName(u"GroupName"_s)->AsString());
        m_cdsSequence->FieldByName(u"ModuleName"_s)
            ->setAsString(rows.FieldByName(u"ModuleName"_s)->AsString());
        m_cdsSequence->Post();
    }
    // Makes the loaded rows the unchanged baseline. Otherwise the appends would count in
    // ChangeCount() and Save would be enabled at once.
    m_cdsSequence->MergeChangeLog();
    // Set only after the rows are filled, as the loop assigns this field. Renumber finds rows by
    // name, so the name must not change while editing.
    m_cdsSequence->FieldByName(u"ModuleName"_s)->setReadOnly(true);
    m_cdsSequence->setIndexFieldNames(u"Sequence"_s);
    m_cdsSequence->First();
    // Hooked up after loading, so that the appends above do not each start a renumbering.
    m_cdsSequence->AfterPost = [this](TDataSet*) { Renumber(); };

    m_dsSequence = new TDataSource(this);
    m_dsSequence->setDataSet(m_cdsSequence);
    m_dbGrid1 = Make<TSumDBGrid>(u"DBGrid1"_s);
    m_dbGrid1->setDataSource(m_dsSequence);
    m_dbGrid1->OnKeyDown = [this](TSumDBGrid*, int& Key, Qt::KeyboardModifiers) {
        // Enter posts an open edit, which in turn triggers Renumber.
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) m_cdsSequence->CheckBrowseMode();
    };
    auto* tools = new QHBoxLayout;
    m_toolButtonMoveUp =
        MakeToolButton(u"ToolButtonMoveUp"_s, u"上移"_s, [this] { ToolButtonMoveUpClick(); });
    m_toolButtonMoveDown =
        MakeToolButton(u"ToolButtonMoveDown"_s, u"下移"_s, [this] { ToolButtonMoveDownClick(); });
    m_toolButtonSave = MakeToolButton(u"ToolButtonSave"_s, u"保存"_s, [this] { ToolButtonSaveClick(); });
    m_toolButtonCancel = MakeToolButton(u"ToolButtonCancel"_s, u"取消"_s, [this] { reject(); });
    for (QToolButton* b : {m_toolButtonMoveUp, m_toolButtonMoveDown, m_toolButtonSave, m_toolButtonCancel})
        tools->addWidget(b);
    tools->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(
        new QLabel(u"更改次序，可以调整模板的先后顺序。更改所属组，可以调整模板的归类。"_s, this));
    layout->addWidget(m_dbGrid1, 1);
    connect(m_dsSequence, &TDataSource::stateChanged, this, [this] { UpdateButtons(); });
    connect(m_dsSequence, &TDataSource::scrolled, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

void TFormDefineModuleSequence::SetModuleName(const QString& Value) {
    if (!Value.isEmpty()) m_cdsSequence->Locate(u"ModuleName"_s, Value);
    UpdateButtons();
}

void TFormDefineModuleSequence::UpdateButtons() {
    // Pending means either posted changes or a row still being edited.
    const bool pending = m_cdsSequence->ChangeCount() > 0 || m_cdsSequence->State() != dsBrowse;
    // An empty list counts as 0, which disables both move buttons below.
    const int sequence =
        m_cdsSequence->IsEmpty() ? 0 : m_cdsSequence->FieldByName(u"Sequence"_s)->AsInteger();
    m_toolButtonSave->setEnabled(pending);
    m_toolButtonCancel->setEnabled(pending);
    m_toolButtonMoveUp->setEnabled(sequence > 1);
    // With three rows, row 1 can only go down, row 3 only up, and row 2 both ways.
    m_toolButtonMoveDown->setEnabled(sequence > 0 && sequence < m_cdsSequence->RecordCount());
}

void TFormDefineModuleSequence::Renumber() {
    // The Post calls below fire AfterPost again; the flag turns those nested calls away.
    if (m_renumbering) return;
    m_renumbering = true;
    struct Reset {
        bool& flag;
        // Runs on an exception too; a flag left set would switch renumbering off for good.
        ~Reset() { flag = false; }
    } reset{m_renumbering};
    const QString moved = m_cdsSequence->FieldByName(u"ModuleName"_s)->AsString();
    const int count = m_cdsSequence->RecordCount();
    // In a list of five, a typed 0 becomes 1 and a typed 9 becomes 5.
    const int place = std::clamp(m_cdsSequence->FieldByName(u"Sequence"_s)->AsInteger(), 1, count);
    QStringList order;
    TClientDataSet rows;
    rows.CloneCursor(m_cdsSequence, false);
    for (rows.First(); !rows.Eof(); rows.Next())
        if (rows.FieldByName(u"ModuleName"_s)->AsString() != moved)
            order << rows.FieldByName(u"ModuleName"_s)->AsString();
    // The other rows keep their relative order and the posted row wins its place. With A1 B2 C3 D4
    // and D set to 2, the order becomes A, D, B, C, so B gets 3 and C gets 4.
    order.insert(place - 1, moved);
    for (int k = 0; k < order.size(); ++k) {
        if (!m_cdsSequence->Locate(u"ModuleName"_s, order[k])) continue;
        // Rows already numbered correctly are not posted, which keeps them out of the change log.
        if (m_cdsSequence->FieldByName(u"Sequence"_s)->AsInteger() == k + 1) continue;
        m_cdsSequence->Edit();
        m_cdsSequence->FieldByName(u"Sequence"_s)->setAsInteger(k + 1);
        m_cdsSequence->Post();
    }
    // The loop leaves the cursor on some other row. Returning to the moved one lets the user press
    // a move button repeatedly.
    m_cdsSequence->Locate(u"ModuleName"_s, moved);
}

// Changes only this row's number; Renumber does the swap. In A1 B2 C3, moving C up gives it 2
// beside B, and B is then pushed to 3.
void TFormDefineModuleSequence::ToolButtonMoveUpClick() {
    m_cdsSequence->Edit();
    m_cdsSequence->FieldByName(u"Sequence"_s)
        ->setAsInteger(m_cdsSequence->FieldByName(u"Sequence"_s)->AsInteger() - 1);
    m_cdsSequence->Post();
    UpdateButtons();
}

// The mirror of moving up: in A1 B2 C3, B takes 3, and Renumber then gives C the 2.
void TFormDefineModuleSequence::ToolButtonMoveDownClick() {
    m_cdsSequence->Edit();
    m_cdsSequence->FieldByName(u"Sequence"_s)
        ->setAsInteger(m_cdsSequence->FieldByName(u"Sequence"_s)->AsInteger() + 1);
    m_cdsSequence->Post();
    UpdateButtons();
}

// Two rows with groups G1, G2 and modules M1, M2 give "G1,M1|G2,M2". The numbers are not sent, so
// the position in the text carries the order.
QString TFormDefineModuleSequence::SequenceText() const {
    QStringList entries;
    TClientDataSet rows;
    rows.CloneCursor(m_cdsSequence, false);
    for (rows.First(); !rows.Eof(); rows.Next())
        entries << rows.FieldByName(u"GroupName"_s)->AsString() + u',' +
                       rows.FieldByName(u"ModuleName"_s)->AsString();
    return entries.join(u'|');
}

void TFormDefineModuleSequence::ToolButtonSaveClick() {
    // Posts an edit still open in the grid, so that the clone below sees it in its final place.
    m_cdsSequence->CheckBrowseMode();
    TClientDataSet rows;
    rows.CloneCursor(m_cdsSequence, false);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QString found;
        // The assignment inside the condition puts the backslash into found for the message; its
        // result is not empty, so the backslash test alone decides. The first bad group stops the
        // save before anything is sent.
        if (FindSpecialChar(rows.FieldByName(u"GroupName"_s)->AsString(), found) ||
            (rows.FieldByName(u"GroupName"_s)->AsString().contains(u'\\') && !(found = u"\\"_s).isEmpty()))
            throw EKvoError(u"所属组不能包含字符 "_s + found);
    }
    OwningGlobal(this)->DmModules()->SetModuleSequence(SequenceText());
    accept();
}
