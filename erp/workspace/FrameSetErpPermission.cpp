/*
 * Edits an employee's rights per module in a grid of check boxes. Open reads the stored rights and
 * the mask that says which operations can be granted, builds a working set from the tab's text
 * lines and copies the stored flags into it. The grid changes only this working set; a save
 * carries it back into the stored set and sends that whole. Both the rights and the list of other
 * shops are sent with a version of what was read, renewed after each success. m_dataChanged marks
 * unsaved changes and controls the buttons.
 */
#include "erp/workspace/FrameSetErpPermission.h"

#include "core/DmEmployee.h"
#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/workspace/FormCopyErpPermission.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormPickNames.h"
#include "toolkit/SumDBGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The order is significant: the position of a field here is also the position of its word in the
// lists kept in m_mask.
const QStringList& flagFields() {
    static const QStringList f{u"CanBrowse"_s, u"CanModify"_s,  u"CanDelete"_s,   u"CanPrint"_s,
                               u"CanExport"_s, u"CanApprove"_s, u"CanUnApprove"_s};
    return f;
}

// A stored right as a save replaces it: the module and its flags.
QString rightsVersion(TClientDataSet& stored) {
    return kvo::DataSetVersion(stored, QStringList{u"ModuleName"_s} + flagFields());
}

} // namespace

// The frame makes its own TDmErpPermission, so pending changes and their cancellation concern this
// instance alone.
TFrameSetErpPermission::TFrameSetErpPermission(QWidget* Owner, TDmGlobal& Global)
    : QWidget(Owner), m_global(Global), m_dm(std::make_unique<TDmErpPermission>(&Global)) {
    AssignUniqueComponentName(this);
    m_rows = DeclareDataSet(this, u"CdsTempPermission"_s,
                            {
                                {u"GroupName", u" ", ftWideString, 20},
                                {u"ModuleName", u"功能模块", ftWideString, 50},
                                {u"CanBrowse", u"查看", ftBoolean},
                                {u"CanModify", u"编辑", ftBoolean},
                                {u"CanDelete", u"删除", ftBoolean},
                                {u"CanPrint", u"打印", ftBoolean},
                                {u"CanExport", u"导出", ftBoolean},
                                {u"CanApprove", u"审核", ftBoolean},
                                {u"CanUnApprove", u"反审核", ftBoolean},
                                {u"Discribe", u"", ftWideString, 1000, fsHidden},
                            });
    m_source = new TDataSource(this);
    m_source->setObjectName(u"DsTempPermission"_s);
    m_source->setDataSet(m_rows);
    // Entering the edit state is what marks the data as changed. Loading also puts rows into that
    // state, hence the test of m_loading; once the mark is set there is nothing more to do.
    connect(m_source, &TDataSource::stateChanged, this, [this] {
        if (!m_loading && m_rows->State() == dsEdit && !m_dataChanged) {
            m_dataChanged = true;
            UpdateButtons();
        }
    });
    connect(m_source, &TDataSource::scrolled, this, [this] { ShowCurrentNote(); });

    auto* toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    m_toolButtonSave =
        MakeToolButton(toolBar, u"ToolButtonSave"_s, u"保存"_s, this, [this] { ToolButtonSaveClick(); });
    m_toolButtonCancel =
        MakeToolButton(toolBar, u"ToolButtonCancel"_s, u"取消"_s, this, [this] { ToolButtonCancelClick(); });
    auto* selectAll = MakeToolButton(toolBar, u"ToolButtonSelectAll"_s, u"全选"_s, this,
                                     [this] { ToolButtonSelectAllClick(); });
    auto* clear =
        MakeToolButton(toolBar, u"ToolButtonClear"_s, u"清除"_s, this, [this] { ToolButtonClearClick(); });
    m_toolButtonCopy =
        MakeToolButton(toolBar, u"ToolButtonCopy"_s, u"复制权限"_s, this, [this] { ToolButtonCopyClick(); });
    for (QToolButton* b : {m_toolButtonSave, m_toolButtonCancel, selectAll, clear, m_toolButtonCopy})
        toolBar->addWidget(b);

    m_grid = MakeNamed<TSumDBGrid>(this, u"SumDBGrid1"_s);
    // A click on a title toggles a whole column here, so it must not sort as well.
    m_grid->AutoSort = false;
    m_grid->setDataSource(m_source);
    for (const char16_t* f : {u"GroupName", u"ModuleName"})
        m_grid->AddColumn(QString::fromUtf16(f))->setReadOnly(true);
    for (const QString& f : flagFields())
        m_grid->AddColumn(f);
    m_grid->setToolTip(u"点击操作列的标题：全选或者全部取消该列"_s);
    // The title of an operation column toggles the column (the link "全选" above it).
    m_grid->OnTitleClick = [this](TSumDBGrid*, TColumn* column) {
        if (column && flagFields().contains(column->FieldName())) SelectColumn(column->FieldName());
    };
    // Suppresses the check box where the mask leaves the user nothing to decide. The module name
    // is read from the current row of m_rows, which during drawing is the row being drawn.
    m_grid->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn* column, int) {
        if (!column || !flagFields().contains(column->FieldName())) return;
        if (!HasCheckBox(m_rows->FieldByName(u"ModuleName"_s)->AsString(), column->FieldName()))
            grid->IgnoreDrawingCurrentCell = true;
    };
    // Rows are never added or deleted by hand.
    m_grid->OnKeyDown = [this](TSumDBGrid*, int& Key, Qt::KeyboardModifiers Shift) {
        // Setting Key to 0 swallows the key. Down is stopped only on the last row, where going
        // further would start a new one: with 12 rows it still works on rows 1 to 11.
        if ((Key == Qt::Key_Delete && (Shift & Qt::ControlModifier)) || Key == Qt::Key_Insert ||
            (Key == Qt::Key_Down && m_rows->RecNo() == m_rows->RecordCount()))
            Key = 0;
    };

    m_labelModuleName = MakeNamed<QLabel>(this, u"LabelModuleName"_s);
    m_labelModuleName->setStyleSheet(u"color: red; font-weight: bold;"_s);
    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setStyleSheet(u"color: red;"_s);
    m_labelDiscribe->setWordWrap(true);
    m_groupBoxOtherNode = MakeNamed<QGroupBox>(this, u"GroupBoxOtherNode"_s);
    m_groupBoxOtherNode->setTitle(u"查看其它门店的单据及报表。"_s);
    m_labelOtherNodes = MakeNamed<QLabel>(m_groupBoxOtherNode, u"LabelOtherNodes"_s);
    m_labelOtherNodes->setWordWrap(true);
    auto* setOther = MakeButton(m_groupBoxOtherNode, u"ButtonSetOtherNode"_s, u"设置"_s, this,
                                [this] { ButtonSetOtherNodeClick(); });
    auto* otherLayout = new QVBoxLayout(m_groupBoxOtherNode);
    otherLayout->addWidget(m_labelOtherNodes);
    otherLayout->addLayout(ButtonRow({setOther}, Qt::AlignLeft));

    auto* side = new QVBoxLayout;
    side->addWidget(m_labelModuleName);
    side->addWidget(m_labelDiscribe);
    side->addWidget(m_groupBoxOtherNode);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(m_grid, 3);
    body->addLayout(side, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(body);
    UpdateButtons();
}

// Defined here, where TDmErpPermission is a complete type, as its deletion through the unique_ptr
// requires.
TFrameSetErpPermission::~TFrameSetErpPermission() = default;

// The order is fixed: the head-office flag and the mask must be ready before BuildRows, which uses
// both to choose the rows, and the rows must exist before LoadRights can fill them.
void TFrameSetErpPermission::Open(const QString& UserName, const QString& ItemData) {
    m_grid->hide();
    // Brings the grid back on every way out, including an exception from the server or from
    // BuildRows.
    struct Show {
        QWidget* w;
        ~Show() { w->show(); }
    } show{m_grid};
    m_userName = UserName;
    m_dm->Open(UserName);
    // Taken straight after reading, before anything can change the stored set, as the state a
    // later save claims to replace.
    m_rightsVersion = rightsVersion(*m_dm->CdsErpPermission());
    const QString nodeId = m_global.DmEmployee()->GetNodeId(UserName);
    m_headOffice = nodeId.compare(RootNodeId, Qt::CaseInsensitive) == 0;
    // Keys are in lower case, and each lookup lowers the module name too, so the tab's text and
    // the mask may differ in case.
    m_mask.clear();
    TClientDataSet* mask = m_dm->CdsErpPermissionMask();
    for (mask->First(); !mask->Eof(); mask->Next()) {
        QStringList words;
        for (const QString& f : flagFields())
            words << mask->FieldByName(f)->AsString();
        m_mask.insert(mask->FieldByName(u"ModuleName"_s)->AsString().toLower(), words);
    }
    const QString otherNodes = m_global.RIOErpWeb()->GetMoreNodePermission(m_global.LoginId(), UserName);
    // The version is made from the text exactly as the server gave it, not from the shop names
    // shown.
    m_otherNodesVersion = kvo::RowVersion({otherNodes});
    ShowOtherNodes(otherNodes);
    m_loading = true;
    // Resets m_loading even when BuildRows throws; otherwise later changes by the user would never
    // enable the save button.
    struct Loaded {
        bool& f;
        ~Loaded() { f = false; }
    } loaded{m_loading};
    BuildRows(ItemData);
    LoadRights();
    // Makes the loaded state the one that Cancel returns to. Without it CancelUpdates would treat
    // the rows just added as changes and remove them.
    m_rows->MergeChangeLog();
    m_rows->First();
    m_dataChanged = false;
    UpdateButtons();
    ShowCurrentNote();
}

void TFrameSetErpPermission::HideOtherNode() {
    m_groupBoxOtherNode->hide();
}

bool TFrameSetErpPermission::SaveEnabled() const {
    return m_toolButtonSave->isEnabled();
}

// "Custom", "Owner" and "OwnerOrRoot" are the user's; "Root" only for a head-office user.
// ForRow: whether the word gives the module a row; else whether its cell shows a check box
// (an unknown word shows one, but gives no row).
bool TFrameSetErpPermission::UserDecides(const QString& Word, bool ForRow) const {
    // For a shop employee "Root" gives false both ways, for a head-office user true both ways.
    // "Sa" is false for everyone. Only an unlisted word depends on ForRow: false when choosing
    // rows, true when drawing a cell.
    const QString w = Word.toLower();
    if (w == u"custom" || w == u"owner" || w == u"ownerorroot") return true;
    if (w == u"root") return m_headOffice;
    if (w == u"unused" || w == u"pass" || w == u"sa") return false;
    return !ForRow;
}

bool TFrameSetErpPermission::HasCheckBox(const QString& ModuleName, const QString& Field) const {
    // The field's index picks the word: CanDelete is at index 2 and so uses the third one. An
    // unknown field or module counts as having a check box.
    const int i = flagFields().indexOf(Field);
    const auto it = m_mask.constFind(ModuleName.toLower());
    if (i < 0 || it == m_mask.constEnd()) return true;
    return UserDecides(it->at(i), false);
}

// Each line reads group|module|note. "A | B | C" gives group A, module B and note C. Only the
// first two bars divide the line, so a note may contain further ones, and a missing note is stored
// empty.
void TFrameSetErpPermission::BuildRows(const QString& ItemData) {
    const TQuietScope quiet(m_rows, m_source);
    if (!m_rows->Active()) m_rows->CreateDataSet();
    m_rows->EmptyDataSet();
    m_rows->MergeChangeLog();
    for (const QString& line : ItemData.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype bar = line.indexOf(u'|');
        const QString group = bar < 0 ? line.trimmed() : line.left(bar).trimmed();
        const QString rest = bar < 0 ? QString() : line.mid(bar + 1).trimmed();
        const qsizetype bar2 = rest.indexOf(u'|');
        const QString module = (bar2 < 0 ? rest : rest.left(bar2)).trimmed();
        const QString note = bar2 < 0 ? QString() : rest.mid(bar2 + 1).trimmed();
        const auto it = m_mask.constFind(module.toLower());
        // Every module named in the tab's text must have a mask row. A missing one stops Open
        // altogether instead of leaving out the row unnoticed. A line without a bar has an empty
        // module name and is held to the same rule.
        if (it == m_mask.constEnd()) throw EKvoError(u"权限掩码没有找到对应的功能模块："_s + module);
        bool anyOwn = false;
        for (const QString& w : *it)
            anyOwn = anyOwn || UserDecides(w, true);
        // A module is listed if the user may decide at least one of its seven operations; the
        // others get no row and a save leaves their stored rights untouched.
        if (!anyOwn) continue;
        m_rows->Append();
        m_rows->FieldByName(u"GroupName"_s)->setAsString(group);
        m_rows->FieldByName(u"ModuleName"_s)->setAsString(module);
        m_rows->FieldByName(u"Discribe"_s)->setAsString(note);
        m_rows->Post();
    }
}

// Locate moves the cursor of the stored set, while the loop runs over the working rows. A module
// with no stored right keeps its flags unset and gets a stored row only at the first save.
void TFrameSetErpPermission::LoadRights() {
    const TQuietScope quiet(m_rows, m_source);
    TClientDataSet* stored = m_dm->CdsErpPermission();
    for (m_rows->First(); !m_rows->Eof(); m_rows->Next()) {
        if (!stored->Locate(u"ModuleName"_s, m_rows->FieldByName(u"ModuleName"_s)->AsString(), {})) continue;
        m_rows->Edit();
        for (const QString& f : flagFields())
            m_rows->FieldByName(f)->setAsBoolean(stored->FieldByName(f)->AsBoolean());
        m_rows->Post();
    }
}

// The names are kept as well as shown, because the picker uses them to preselect the present
// choice.
void TFrameSetErpPermission::ShowOtherNodes(const QString& NodeIds) {
    m_otherNodeNames.clear();
    for (const QString& id : NodeIds.split(u';', Qt::SkipEmptyParts))
        m_otherNodeNames << m_global.NodeName(id.trimmed());
    m_labelOtherNodes->setText(m_otherNodeNames.join(u"，"_s));
}

// Copying is the reverse of the other two: it is open only while nothing is unsaved.
void TFrameSetErpPermission::UpdateButtons() {
    m_toolButtonSave->setEnabled(m_dataChanged);
    m_toolButtonCancel->setEnabled(m_dataChanged);
    m_toolButtonCopy->setEnabled(!m_dataChanged);
}

void TFrameSetErpPermission::ShowCurrentNote() {
    const bool row = m_rows->Active() && !m_rows->IsEmpty();
    m_labelModuleName->setText(row ? m_rows->FieldByName(u"ModuleName"_s)->AsString() : QString());
    m_labelDiscribe->setText(row ? m_rows->FieldByName(u"Discribe"_s)->AsString() : QString());
}

// The first row decides for the whole column: its value is inverted and written to all rows. If
// the first is ticked and the rest are not, the column is cleared; a second click then ticks all
// of them.
void TFrameSetErpPermission::SelectColumn(const QString& Field) {
    if (!m_rows->Active() || m_rows->IsEmpty()) return;
    // Posts a pending edit first, so that a box just ticked in the first row counts when its value
    // is inverted below.
    if (m_rows->State() == dsEdit) m_rows->Post();
    const TQuietScope quiet(m_rows, m_source, qsKeepPosition);
    m_rows->First();
    const bool value = !m_rows->FieldByName(Field)->AsBoolean();
    for (; !m_rows->Eof(); m_rows->Next()) {
        m_rows->Edit();
        m_rows->FieldByName(Field)->setAsBoolean(value);
        m_rows->Post();
    }
    // Set directly, since the notifications that otherwise mark a change are held back by the
    // quiet scope.
    m_dataChanged = true;
    UpdateButtons();
}

// Serves both the select-all and the clear button. Like a click in the grid it changes only the
// working rows; the server hears of it at the next save.
void TFrameSetErpPermission::SetAll(bool Value) {
    if (!m_rows->Active()) return;
    if (m_rows->State() == dsEdit) m_rows->Post();
    const TQuietScope quiet(m_rows, m_source, qsKeepPosition);
    for (m_rows->First(); !m_rows->Eof(); m_rows->Next()) {
        m_rows->Edit();
        for (const QString& f : flagFields())
            m_rows->FieldByName(f)->setAsBoolean(Value);
        m_rows->Post();
    }
    m_dataChanged = true;
    UpdateButtons();
}

void TFrameSetErpPermission::ToolButtonSelectAllClick() {
    SetAll(true);
}

void TFrameSetErpPermission::ToolButtonClearClick() {
    SetAll(false);
}

// Merges the working rows into the stored set, then sends that set in one call. Rows of modules
// this tab does not show are passed through unchanged, which is why the stored set is edited in
// place and not rebuilt.
void TFrameSetErpPermission::ToolButtonSaveClick() {
    m_grid->setFocus(); // the cell being edited hands over its value
    if (m_rows->State() == dsEdit) m_rows->Post();
    TClientDataSet* stored = m_dm->CdsErpPermission();
    {
        const TQuietScope quiet(m_rows, m_source, qsKeepPosition);
        for (m_rows->First(); !m_rows->Eof(); m_rows->Next()) {
            const QString module = m_rows->FieldByName(u"ModuleName"_s)->AsString();
            // A module without a stored right gets a new row, which needs the employee and module
            // names; an existing row needs only its flags replaced.
            if (stored->Locate(u"ModuleName"_s, module, {})) {
                stored->Edit();
            } else {
                stored->Append();
                stored->FieldByName(u"EmployeeName"_s)->setAsString(m_userName);
                stored->FieldByName(u"ModuleName"_s)->setAsString(module);
            }
            for (const QString& f : flagFields())
                stored->FieldByName(f)->setAsBoolean(m_rows->FieldByName(f)->AsBoolean());
            stored->Post();
        }
    }
    try {
        // The whole stored set, rows of the other tabs included, over the set as it was read.
        const kvo::soap::ReadVersionScope read(m_rightsVersion);
        m_global.RIOErpWeb()->SetPermission(m_global.LoginId(), m_userName,
                                            PackVariant(stored->CursorPacket(true)));
    } catch (...) {
        // Undoes the merge in the stored set only. The grid keeps the user's ticks and
        // m_dataChanged stays set, so the save can be tried again.
        stored->CancelUpdates();
        throw;
    }
    // From here the sent state is the basis: a later failure rolls back to it, and the new version
    // lets a second save follow without reopening. The working rows are merged likewise, so Cancel
    // no longer returns to the state before this save.
    stored->MergeChangeLog();
    m_rightsVersion = rightsVersion(*stored);
    m_rows->MergeChangeLog();
    m_dataChanged = false;
    UpdateButtons();
}

void TFrameSetErpPermission::ToolButtonCancelClick() {
    // An open edit is dropped first, then the posted changes since the last load or save are taken
    // back.
    if (m_rows->State() == dsEdit || m_rows->State() == dsInsert) m_rows->Cancel();
    m_rows->CancelUpdates();
    m_dataChanged = false;
    UpdateButtons();
    ShowCurrentNote();
}

// Unlike the check boxes, this choice is sent as soon as the picker is accepted and does not wait
// for the save button.
void TFrameSetErpPermission::ButtonSetOtherNodeClick() {
    const QString ownNode = m_global.DmEmployee()->GetNodeId(m_userName);
    TClientDataSet shops;
    shops.setData(UnpackVariant(m_global.RIOErpWeb()->GetAddressBook(m_global.LoginId(), u"下属门店"_s,
                                                                     QString(), QString()))
                      .toByteArray());
    QStringList names, ids;
    for (shops.First(); !shops.Eof(); shops.Next()) {
        const QString id = shops.FieldByName(u"AddressBookId"_s)->AsString();
        // The employee's own shop and the head office are not offered as other shops.
        if (id.compare(ownNode, Qt::CaseInsensitive) == 0 || id.compare(RootNodeId, Qt::CaseInsensitive) == 0)
            continue;
        // Names and ids are filled in step, so that an index in one list is valid in the other;
        // the picker returns names only, and the ids are found through that index.
        names << shops.FieldByName(u"AddressBookName"_s)->AsString();
        ids << id;
    }
    TFormPickNames pick(this, u"下属门店"_s, names, true);
    pick.SetPicked(m_otherNodeNames);
    if (ExecModal(pick) != QDialog::Accepted) return;
    QStringList chosen;
    for (const QString& name : pick.Picked())
        chosen << ids.at(names.indexOf(name));
    // Ids are joined with semicolons, the form ShowOtherNodes splits again: ids 7 and 9 become
    // "7;9". Accepting with nothing picked sends an empty text.
    const QString joined = chosen.join(u';');
    {
        const kvo::soap::ReadVersionScope read(m_otherNodesVersion);
        m_global.RIOErpWeb()->SetMoreNodePermission(m_global.LoginId(), m_userName, joined);
    }
    // Reached only when the call did not throw. The text just sent becomes the basis for the next
    // change.
    m_otherNodesVersion = kvo::RowVersion({joined});
    ShowOtherNodes(joined);
}

void TFrameSetErpPermission::ToolButtonCopyClick() {
    // Repeats the rule of the disabled button for callers that come here another way, so that what
    // is copied is the saved state.
    if (m_dataChanged) return;
    TFormCopyErpPermission copy(this, m_global);
    copy.SetUserName(m_userName);
    // Hands over the rows of this tab, not the whole stored set.
    copy.SetData(m_rows->CursorPacket(true));
    ExecModal(copy);
}
