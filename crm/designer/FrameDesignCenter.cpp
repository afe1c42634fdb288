/*
 * Hosts the module designer: a tree picks a module, TreeViewClick builds the designer for its
 * type, and a second tab shows a preview built from the designer's current rows. At most one
 * designer lives at a time, and OpenModuleName derives the open module from it. Commands that
 * change the module list therefore read that name first, then free the designers, refill the tree
 * and reopen a module. Imports of Excel and mdl files meet in PreviewAndInstall, which shows the
 * data and then creates and fills the module. Tab changes pass through a guard that can refuse
 * them.
 */
#include "crm/designer/FrameDesignCenter.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/Global.h"
#include "crm/ModuleTree.h"
#include "crm/data/DmFields.h"
#include "crm/designer/ExtractModule.h"
#include "crm/designer/FormDefineModuleDiscribe.h"
#include "crm/designer/FormDefineModuleSequence.h"
#include "crm/designer/FormDeleteModule.h"
#include "crm/designer/FormNewModule.h"
#include "crm/designer/FormPreviewModule.h"
#include "crm/designer/FormRenameModule.h"
#include "crm/designer/FormSetPublishModules.h"
#include "crm/designer/FrameDesignModuleR.h"
#include "crm/designer/FrameDesignModuleT.h"
#include "crm/form/FrameCrmManager.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DarkTreePanel.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameDesignCenter::TFrameDesignCenter(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_panelLeft = MakeDarkPanel(this, u"PanelLeft"_s);
    auto* leftLayout = new QVBoxLayout(m_panelLeft);
    // Captures the member pointer by value in the click handler, which outlives this constructor;
    // leftLayout is used only while the buttons are being made.
    auto button = [this, leftLayout](const QString& name, const QString& caption,
                                     void (TFrameDesignCenter::*click)()) {
        leftLayout->addWidget(
            MakePanelButton(m_panelLeft, name, caption, [this, click] { (this->*click)(); }));
    };
    button(u"SpeedButtonNewEmptyModule"_s, u"新建模板"_s,
           &TFrameDesignCenter::SpeedButtonNewEmptyModuleClick);
    button(u"SpeedButtonModuleSequence"_s, u"更改组名及次序"_s,
           &TFrameDesignCenter::SpeedButtonModuleSequenceClick);
    button(u"SpeedButtonImport"_s, u"导入模板"_s, &TFrameDesignCenter::SpeedButtonImportClick);
    button(u"SpeedButtonDeleteModule"_s, u"删除模板"_s, &TFrameDesignCenter::SpeedButtonDeleteModuleClick);
    button(u"SpeedButtonPublishModule"_s, u"发布模板"_s, &TFrameDesignCenter::SpeedButtonPublishModuleClick);
    button(u"SpeedButtonRename"_s, u"重命名模板"_s, &TFrameDesignCenter::SpeedButtonRenameClick);
    m_treeView = MakeDarkTree(m_panelLeft, u"TreeView"_s);
    leftLayout->addWidget(m_treeView, 1);
    ConnectGuarded(m_treeView, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewClick(item); });
    OpenEntriesOnKeys(m_treeView);

    QHBoxLayout* title = MakeTitleBar(this, &m_panelTitle, [this] { SpeedButtonShowHelpClick(); });
    m_memoDiscribe = new QPlainTextEdit(this);
    m_memoDiscribe->setObjectName(u"MemoDiscribe"_s);
    m_memoDiscribe->setReadOnly(true);
    m_memoDiscribe->setMaximumHeight(60);
    auto* setDiscribe = new QToolButton(this);
    setDiscribe->setObjectName(u"SpeedButtonSetDiscribe"_s);
    setDiscribe->setText(u"更改说明"_s);
    ConnectGuarded(setDiscribe, &QToolButton::clicked, this, [this] { SpeedButtonSetDiscribeClick(); });
    auto* discribe = new QHBoxLayout;
    discribe->addWidget(m_memoDiscribe, 1);
    discribe->addWidget(setDiscribe);

    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(u"PageControl"_s);
    m_tabSheetDesign = new QWidget(m_pageControl);
    m_tabSheetDesign->setObjectName(u"TabSheetDesign"_s);
    new QVBoxLayout(m_tabSheetDesign);
    m_tabSheetPreview = new QWidget(m_pageControl);
    m_tabSheetPreview->setObjectName(u"TabSheetPreview"_s);
    new QVBoxLayout(m_tabSheetPreview);
    m_pageControl->addTab(m_tabSheetDesign, u"设计"_s);
    m_pageControl->addTab(m_tabSheetPreview, u"预览"_s);
    // Connected after both tabs are added, because adding the first tab also emits currentChanged.
    // The signal arrives after the tab has already changed, so a refusal has to be undone, and
    // m_shownTab remembers the last accepted index.
    ConnectGuarded(m_pageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_switching || index == m_shownTab) return;
        // A refused switch goes back to the tab that was shown.
        bool allowed = false;
        // The destructor also runs when PageControlChanging throws, so a failed check restores the
        // tab just like a plain false. For a refused move from 0 to 1 it sets index 0 again, and
        // m_switching makes the handler ignore the signal this causes.
        struct Back {
            TFrameDesignCenter* self;
            bool& allowed;
            ~Back() {
                if (allowed) return;
                self->m_switching = true;
                self->m_pageControl->setCurrentIndex(self->m_shownTab);
                self->m_switching = false;
            }
        } back{this, allowed};
        allowed = PageControlChanging();
        if (!allowed) return;
        // Recorded before PageControlChange, so from here on the new tab counts as shown.
        m_shownTab = index;
        PageControlChange();
    });

    auto* right = new QVBoxLayout;
    right->addLayout(title);
    right->addLayout(discribe);
    right->addWidget(m_pageControl, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelLeft);
    layout->addLayout(right, 1);
    FillModuleTree();
}

// Frees the designers while this frame's own members still exist. Left to the QWidget destructor,
// they would be deleted as children after those members are gone.
TFrameDesignCenter::~TFrameDesignCenter() {
    FreeDesigners();
}

QString TFrameDesignCenter::Title() const {
    return m_panelTitle->text();
}

QString TFrameDesignCenter::Discribe() const {
    return m_memoDiscribe->toPlainText();
}

// The order of the two tests does not matter, since TreeViewClick frees both designers before it
// creates one. The result is empty when neither exists.
QString TFrameDesignCenter::OpenModuleName() const {
    if (m_frameDesignModuleT) return m_frameDesignModuleT->ModuleName();
    if (m_frameDesignModuleR) return m_frameDesignModuleR->ModuleName();
    return QString();
}

// The leading :: is needed to reach the free function, because the member of the same name hides
// it.
void TFrameDesignCenter::FillModuleTree() {
    ::FillModuleTree(m_treeView, OwningGlobal(this)->DmModules()->CdsModules());
}

// The members are guarded pointers, which become null when their widget is deleted. Calling this
// twice is therefore harmless, and OpenModuleName returns an empty string afterwards.
void TFrameDesignCenter::FreeDesigners() {
    delete m_frameDesignModuleT.data();
    delete m_frameDesignModuleR.data();
    delete m_formPreviewModule.data();
}

// Needs an up-to-date tree: a module created or renamed since the last FillModuleTree has no node
// yet, and an unknown name leaves everything as it is.
void TFrameDesignCenter::Open(const QString& ModuleName) {
    QTreeWidgetItem* node = FindModuleNode(m_treeView, ModuleName);
    if (!node) return;
    m_treeView->setCurrentItem(node);
    TreeViewClick(node);
}

void TFrameDesignCenter::TreeViewClick(QTreeWidgetItem* Item) {
    // A module at any level opens, one without a group too (a new or installed one has none).
    if (!IsModuleNode(Item)) return;
    const THourGlass wait;
    // Blocks further clicks on the tree and the command buttons while a module loads. The local
    // object enables the panel again on every way out, including an exception from a designer's
    // Open.
    m_panelLeft->setEnabled(false);
    struct Enable {
        QWidget* panel;
        ~Enable() { panel->setEnabled(true); }
    } enable{m_panelLeft};
    FreeDesigners();
    const QString name = Item->text(0);
    TDmModules* modules = OwningGlobal(this)->DmModules();
    m_panelTitle->setText(name);
    m_memoDiscribe->setPlainText(modules->GetModuleDiscribe(name));
    // The designers are already gone here, so the tab handler would refuse the change and go back
    // to the preview. m_switching keeps it out while the design tab is selected.
    m_switching = true;
    m_pageControl->setCurrentIndex(0);
    m_shownTab = 0;
    m_switching = false;
    const QString type = modules->GetModuleType(name);
    // Only "T" modules have a preview tab. A type other than "T" or "R" creates no designer, so
    // the design page stays empty.
    m_pageControl->setTabVisible(1, type == u"T");
    if (type == u"R") {
        auto* designer = new TFrameDesignModuleR(m_tabSheetDesign);
        m_tabSheetDesign->layout()->addWidget(designer);
        // Stored before Open, so that a designer whose Open throws can still be found and deleted
        // by the next FreeDesigners.
        m_frameDesignModuleR = designer;
        designer->Open(name);
    } else if (type == u"T") {
        auto* designer = new TFrameDesignModuleT(m_tabSheetDesign);
        m_tabSheetDesign->layout()->addWidget(designer);
        m_frameDesignModuleT = designer;
        designer->Open(name);
    }
    // The home page keeps the module last opened for the user.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* manager = qobject_cast<TFrameCrmManager*>(w)) {
            manager->SetLastActiveNodeText(name);
            break;
        }
}

// Decides whether the shown tab may be left; m_shownTab still holds the old index here. Without a
// "T" designer, or with no field rows, the answer is no.
bool TFrameDesignCenter::PageControlChanging() {
    if (!m_frameDesignModuleT || m_frameDesignModuleT->DmFields()->CdsFields()->IsEmpty()) return false;
    // Checks run only when leaving the design tab, after AutoFix has had its turn at the rows. An
    // exception passes to the tab handler, whose guard returns to the design tab. Going back from
    // the preview needs no check.
    if (m_shownTab == 0) {
        m_frameDesignModuleT->DmFields()->AutoFix();
        m_frameDesignModuleT->DmFields()->CheckSyntax();
    }
    return true;
}

void TFrameDesignCenter::PageControlChange() {
    if (m_pageControl->currentIndex() == 0) {
        if (m_frameDesignModuleT) m_frameDesignModuleT->DBGrid1()->setFocus();
        return;
    }
    // The preview is a snapshot, so it is rebuilt on each visit to show the rows as they are now.
    delete m_formPreviewModule.data();
    if (!m_frameDesignModuleT) return;
    auto* preview = new TFormPreviewModule(m_tabSheetPreview);
    TClientDataSet* rows = m_frameDesignModuleT->DmFields()->CdsFields();
    // Posts an edit still in progress, so the packet taken next includes it.
    rows->CheckBrowseMode();
    preview->SetData(rows->Data());
    preview->SetModuleName(m_frameDesignModuleT->ModuleName());
    preview->SetFullSize(true);
    // The data, name and full-size flag have to be in place by now. Building before show() also
    // means the show event finds the work done.
    preview->FormShow();
    m_tabSheetPreview->layout()->addWidget(preview);
    preview->show();
    m_formPreviewModule = preview;
}

// ModuleName goes in as the proposal and comes out as the accepted name; it is untouched on
// cancel. When this returns true, the dialog has already created the module and the old designers
// are freed, so the caller must refill the tree and open something.
bool TFrameDesignCenter::AskModuleName(const QString& ModuleType, QString& ModuleName) {
    TFormNewModule dialog(this);
    dialog.SetModuleType(ModuleType);
    dialog.SetModuleName(ModuleName);
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    ModuleName = dialog.ModuleName();
    FreeDesigners();
    return true;
}

void TFrameDesignCenter::SpeedButtonNewEmptyModuleClick() {
    QString name;
    if (!AskModuleName(QString(), name)) return;
    FillModuleTree();
    Open(name);
}

void TFrameDesignCenter::SpeedButtonModuleSequenceClick() {
    // Read first, because FreeDesigners below would make OpenModuleName return an empty string.
    const QString open = OpenModuleName();
    TFormDefineModuleSequence dialog(this);
    dialog.SetModuleName(open);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    FreeDesigners();
    FillModuleTree();
    Open(open);
}

void TFrameDesignCenter::SpeedButtonRenameClick() {
    TFormRenameModule dialog(this);
    dialog.SetOldModuleName(OpenModuleName());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    FreeDesigners();
    FillModuleTree();
    // Opens the renamed module even if another one was open: with A open, renaming B to C ends
    // with C in the designer.
    Open(dialog.NewModuleName());
}

void TFrameDesignCenter::SpeedButtonDeleteModuleClick() {
    const QString open = OpenModuleName();
    TFormDeleteModule dialog(this);
    dialog.SetModuleName(open);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    FreeDesigners();
    FillModuleTree();
    // Refilling rebuilt the tree, so the group of the last deleted module is expanded again to
    // keep the user's place. No module is reopened, hence the cleared title and description.
    for (int i = 0; i < m_treeView->topLevelItemCount(); ++i)
        if (m_treeView->topLevelItem(i)->text(0) == dialog.GroupName())
            m_treeView->topLevelItem(i)->setExpanded(true);
    m_panelTitle->clear();
    m_memoDiscribe->clear();
    m_pageControl->setCurrentIndex(0);
    // The grid layouts kept for the open module's record pages go with it (none when no module
    // was open: there is no key to clear).
    if (open.isEmpty()) return;
    TPersonalStore store = personal_settings::ErpStore(*OwningGlobal(this));
    for (const QString& kind : {u"FieldsOrder"_s, u"HideFields"_s, u"GroupFields"_s, u"SortFields"_s})
        store.SetPersonal(kind, open, QString());
}

void TFrameDesignCenter::SpeedButtonPublishModuleClick() {
    TFormSetPublishModules dialog(this);
    dialog.SetModuleName(OpenModuleName());
    ExecModal(dialog);
}

// The designer stays open; only the description box is updated, and only after acceptance.
void TFrameDesignCenter::SpeedButtonSetDiscribeClick() {
    const QString open = OpenModuleName();
    if (open.isEmpty()) return;
    TFormDefineModuleDiscribe dialog(this);
    dialog.SetModuleName(open);
    dialog.SetDiscribe(m_memoDiscribe->toPlainText());
    if (ExecModal(dialog) == QDialog::Accepted) m_memoDiscribe->setPlainText(dialog.Discribe());
}

void TFrameDesignCenter::SpeedButtonShowHelpClick() {
    OwningGlobal(this)->ShowHelpDoc(u"模板设计"_s);
}

QString TFrameDesignCenter::DetectModuleType(const QByteArray& Data) {
    return TFormPreviewModule::DetectModuleType(Data);
}

// Turns "Orders.xls" into "Orders". The empty case is separate because the text to remove would
// otherwise be a lone dot: "Orders." has no suffix and is kept as it is.
QString TFrameDesignCenter::ProposedName(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? info.fileName() : RemoveAll(u"."_s + suffix, info.fileName());
}

// Returns false only when the name dialog is cancelled; a failed installation throws instead. The
// module already exists once AskModuleName succeeds, so every later step works on the accepted
// name, which the caller also receives through ModuleName.
bool TFrameDesignCenter::InstallModule(const QString& ModuleType, QString& ModuleName,
                                       const QString& Discribe, const QByteArray& Data) {
    if (!AskModuleName(ModuleType, ModuleName)) return false;
    TDmModules* modules = OwningGlobal(this)->DmModules();
    try {
        modules->SetModuleDiscribe(ModuleName, Discribe);
        // The rows go in through a module of their own, before any designer shows the module.
        TDmFields fields(this);
        fields.Open(ModuleName);
        // Fields must be opened on the new module before the imported rows are loaded, and
        // SetFields comes last to work on the loaded rows. The local object is destroyed before
        // the handler below runs, so it no longer exists when the module is deleted.
        fields.LoadFields(ModuleType, Data);
        fields.SetFields();
    } catch (const EKvoError& e) {
        // Nothing half-installed stays behind.
        try {
            // A failure of this deletion is swallowed, so that the user sees the error that
            // stopped the installation and not a secondary one.
            modules->DeleteModule(ModuleName);
        } catch (const EKvoError&) {
        }
        FillModuleTree();
        throw EKvoError(u"模板安装失败："_s + e.message());
    }
    // The tree must be refilled before Open, which finds the new module by its node.
    FillModuleTree();
    Open(ModuleName);
    ShowMessage(u"模板安装成功: "_s + ModuleName);
    return true;
}

void TFrameDesignCenter::SpeedButtonImportClick() {
    const QString file = ChooseOpenFile(u"导入模板"_s, QString(),
                                        u"Excel文件 或 模板文件 (*.xls;*.xlsx;*.mdl)|*.xls;*.xlsx;*.mdl"_s);
    // An empty file name means nothing was chosen.
    if (!file.isEmpty()) ImportFile(file);
}

void TFrameDesignCenter::ImportFile(const QString& FileName) {
    // Lower-cased so that "Orders.XLS" is accepted like "Orders.xls".
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == u"xls" || suffix == u"xlsx")
        ImportExcelModule(FileName);
    else if (suffix == u"mdl")
        ImportMdlModule(FileName);
    else
        throw EKvoError(u"文件类型不支持"_s);
}

// Common end of both imports. The preview is modal and not full size, so its title and install
// button are visible, and anything but acceptance leaves the module list untouched.
void TFrameDesignCenter::PreviewAndInstall(const QString& Name, const QByteArray& Data) {
    TFormPreviewModule preview(this);
    preview.SetData(Data);
    preview.SetModuleName(Name);
    if (ExecModal(preview) != QDialog::Accepted) return;
    // A copy, because InstallModule replaces it with the name the user settles on. The type
    // detected from the data fixes the kind: a FieldsA row gives "R", and the name dialog then
    // disables 普通模板.
    QString name = Name;
    InstallModule(preview.ModuleType(), name, QString(), Data);
}

void TFrameDesignCenter::ImportExcelModule(const QString& FileName) {
    TExtractModule extract;
    {
        // The block ends the wait object before the modal preview opens.
        const THourGlass wait;
        extract.FileName = FileName;
        extract.Execute();
    }
    PreviewAndInstall(ProposedName(FileName), extract.Data());
}

void TFrameDesignCenter::ImportMdlModule(const QString& FileName) {
    QByteArray data;
    try {
        TClientDataSet file;
        file.LoadFromFile(FileName);
        // Confirms that the file holds field definitions and not some other data set. The
        // exception is caught below and its text added in brackets, so x.mdl without DataType
        // reports "模板文件已损坏，无法导入：x.mdl（缺少列 DataType）".
        for (const char16_t* name : {u"FieldName", u"DisplayLabel", u"DataType"})
            if (!file.FindField(QString::fromUtf16(name)))
                throw EKvoError(u"缺少列 "_s + QString::fromUtf16(name));
        // Folds logged changes into the rows, so the packet carries plain data with no change log.
        file.MergeChangeLog();
        data = file.Data();
    } catch (const std::exception& e) {
        // Only an EKvoError adds its message; other exceptions leave just the file name in the
        // text.
        const auto* k = dynamic_cast<const EKvoError*>(&e);
        throw EKvoError(u"模板文件已损坏，无法导入："_s + QFileInfo(FileName).fileName() +
                        (k ? u"（"_s + k->message() + u"）"_s : QString()));
    }
    // Outside the try block, so that an error during preview or installation is not reported as a
    // damaged file.
    PreviewAndInstall(ProposedName(FileName), data);
}

// Null unless a "T" module is open. The pointer is valid only until the next FreeDesigners, so
// callers should fetch it again and not keep it.
TFrameDesignModuleT* TFrameDesignCenter::FrameDesignModuleT() const {
    return m_frameDesignModuleT;
}

TFrameDesignModuleR* TFrameDesignCenter::FrameDesignModuleR() const {
    return m_frameDesignModuleR;
}

// Null until the preview tab is first shown for the open module, and replaced on each later visit.
TFormPreviewModule* TFrameDesignCenter::FormPreviewModule() const {
    return m_formPreviewModule;
}
