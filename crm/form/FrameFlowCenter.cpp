/*
 * Manages the approval flows: a tree of their names with buttons to create, rename and delete them
 * on the left, and the designer of the chosen flow on the right. A click in the tree leads to
 * TreeViewClick, which replaces the designer, and Open takes the same path for a name. The button
 * handlers run a dialog and, once it is accepted, rebuild the tree from the flow data module,
 * which the page shares with the dialogs and the designer.
 */
#include "crm/form/FrameFlowCenter.h"

#include "core/DmFlows.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "crm/form/FormDeleteFlow.h"
#include "crm/form/FormNewFlow.h"
#include "crm/form/FormRenameFlow.h"
#include "crm/form/FrameDesignFlow.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DarkTreePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameFlowCenter::TFrameFlowCenter(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmFlows = OwningGlobal(this)->DmFlows();
    // The list as the server has it now (the design centre may have renamed modules).
    m_dmFlows->Open();

    m_panelLeft = MakeDarkPanel(this, u"PanelLeft"_s);
    m_treeView = MakeDarkTree(m_panelLeft, u"TreeView"_s);
    auto* leftLayout = new QVBoxLayout(m_panelLeft);
    leftLayout->addWidget(m_treeView, 1);
    // Adds a button below the tree and binds its click to a method of this page; the calls below
    // set the order from top to bottom.
    auto button = [this, leftLayout](const QString& name, const QString& caption,
                                     void (TFrameFlowCenter::*click)()) {
        leftLayout->addWidget(
            MakePanelButton(m_panelLeft, name, caption, [this, click] { (this->*click)(); }));
    };
    button(u"ButtonNewFlow"_s, u"新建流程"_s, &TFrameFlowCenter::ButtonNewFlowClick);
    button(u"ButtonRenameFlow"_s, u"重命名流程"_s, &TFrameFlowCenter::ButtonRenameFlowClick);
    button(u"ButtonDeleteFlow"_s, u"删除流程"_s, &TFrameFlowCenter::ButtonDeleteFlowClick);

    QHBoxLayout* title = MakeTitleBar(this, &m_panelTitle, [this] { SpeedButtonShowHelpClick(); });
    m_panelDesign = new QWidget(this);
    m_panelDesign->setObjectName(u"PanelDesign"_s);
    auto* designLayout = new QVBoxLayout(m_panelDesign);
    designLayout->setContentsMargins(0, 0, 0, 0);
    auto* right = new QVBoxLayout;
    right->addLayout(title);
    right->addWidget(m_panelDesign, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelLeft);
    layout->addLayout(right, 1);
    ConnectGuarded(m_treeView, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewClick(item); });
    OpenEntriesOnKeys(m_treeView);
    BuildFlowList();
}

QString TFrameFlowCenter::Title() const {
    return m_panelTitle->text();
}

// Clearing deletes the tree's items, so an item pointer from before this call must not be used
// after it.
void TFrameFlowCenter::BuildFlowList() {
    m_treeView->clear();
    for (const QString& name : m_dmFlows->FlowNames())
        m_treeView->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}

void TFrameFlowCenter::FreeDesigner() {
    // Deleting null does nothing, so this may be called with no designer open.
    delete m_frameDesignFlow.data();
}

// Selects the entry and treats it as clicked, since setting the current item does not emit
// itemClicked. A name that is not in the tree changes nothing.
void TFrameFlowCenter::Open(const QString& FlowName) {
    for (int i = 0; i < m_treeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_treeView->topLevelItem(i);
        if (item->text(0) != FlowName) continue;
        m_treeView->setCurrentItem(item);
        TreeViewClick(item);
        return;
    }
}

void TFrameFlowCenter::TreeViewClick(QTreeWidgetItem* Item) {
    if (!Item) return;
    const THourGlass hourGlass;
    m_panelLeft->setEnabled(false);
    // Enables the panel again on every way out, also when the designer's Open throws for a flow
    // that no longer exists.
    struct Enable {
        QWidget* panel;
        ~Enable() { panel->setEnabled(true); }
    } enable{m_panelLeft};
    // The old designer goes first, so the layout holds one at a time. Clicking the flow already
    // open also builds a new designer from its row.
    FreeDesigner();
    m_panelTitle->setText(Item->text(0));
    auto* designer = new TFrameDesignFlow(m_panelDesign, m_dmFlows);
    m_panelDesign->layout()->addWidget(designer);
    // Kept before Open is called, so that a designer whose loading failed is still freed by the
    // next FreeDesigner.
    m_frameDesignFlow = designer;
    designer->Open(Item->text(0));
}

void TFrameFlowCenter::ButtonNewFlowClick() {
    TFormNewFlow dialog(this, m_dmFlows);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    const QString name = dialog.FlowName();
    FreeDesigner();
    // The tree must hold the new name before Open can find it.
    BuildFlowList();
    Open(name);
}

void TFrameFlowCenter::ButtonRenameFlowClick() {
    TFormRenameFlow dialog(this, m_dmFlows);
    // The open flow is offered as the one to rename; with no designer the name is empty.
    dialog.SetOldFlowName(m_frameDesignFlow ? m_frameDesignFlow->FlowName() : QString());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    BuildFlowList();
    // Opening the new name also replaces the designer, which until then still holds the old one.
    Open(dialog.NewFlowName());
}

void TFrameFlowCenter::ButtonDeleteFlowClick() {
    TFormDeleteFlow dialog(this, m_dmFlows);
    dialog.SetFlowName(m_frameDesignFlow ? m_frameDesignFlow->FlowName() : QString());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    // The designer and the title are cleared after any accepted dialog, without comparing the flow
    // it dealt with to the one open.
    FreeDesigner();
    BuildFlowList();
    m_panelTitle->clear();
}

void TFrameFlowCenter::SpeedButtonShowHelpClick() {
    OwningGlobal(this)->ShowHelpDoc(u"审批流程"_s);
}
