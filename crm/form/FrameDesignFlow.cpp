/*
 * Edits one approval flow, which is stored as a row of the flow list. The constructor builds the
 * controls and a chart holding just the creator's box; Open then finds the row and LoadFlow fills
 * the controls from it. User edits change only the widgets and go through SetChanged, which keeps
 * the flag and both buttons in step, while m_loading stops the filling itself from counting as an
 * edit. Saving copies the widgets into the row, posts it and calls SetFlow; cancelling reverts the
 * list's pending changes and opens the flow again.
 */
#include "crm/form/FrameDesignFlow.h"

#include "core/DmFlows.h"
#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/Global.h"
#include "crm/form/FlowChart.h"
#include "crm/form/FormDefineApprover.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Level equals the box's index in the chart, where 0 is the creator, so the first approver reads
// 审批人1.
QString ApproverNote(int Level) {
    return u"← 审批人%1\r   请在用户权限中为审批人设置查看权限"_s.arg(Level);
}

} // namespace

TFrameDesignFlow::TFrameDesignFlow(QWidget* Owner, TDmFlows* Flows) : QWidget(Owner), m_dmFlows(Flows) {
    AssignUniqueComponentName(this);
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(u"ToolBar1"_s);
    m_toolButtonSave = new QToolButton(toolBar);
    m_toolButtonSave->setObjectName(u"ToolButtonSave"_s);
    m_toolButtonSave->setText(u"保存"_s);
    m_toolButtonCancel = new QToolButton(toolBar);
    m_toolButtonCancel->setObjectName(u"ToolButtonCancel"_s);
    m_toolButtonCancel->setText(u"取消"_s);
    toolBar->addWidget(m_toolButtonSave);
    toolBar->addWidget(m_toolButtonCancel);
    ConnectGuarded(m_toolButtonSave, &QToolButton::clicked, this, [this] { ToolButtonSaveClick(); });
    ConnectGuarded(m_toolButtonCancel, &QToolButton::clicked, this, [this] { ToolButtonCancelClick(); });

    auto* left = new QWidget(this);
    left->setObjectName(u"PanelLeft"_s);
    left->setFixedWidth(260);
    m_comboBoxApplyModules = new QComboBox(left);
    m_comboBoxApplyModules->setObjectName(u"ComboBoxApplyModules"_s);
    {
        // A cloned cursor has its own position, so this walk does not move the current row of the
        // shared module list.
        TClientDataSet modules;
        modules.CloneCursor(OwningGlobal(this)->DmModules()->CdsModules(), true);
        for (modules.First(); !modules.Eof(); modules.Next())
            m_comboBoxApplyModules->addItem(modules.FieldByName(u"ModuleName"_s)->AsString());
    }
    // A combo box selects the first item added to it; -1 leaves no module chosen until a flow is
    // loaded.
    m_comboBoxApplyModules->setCurrentIndex(-1);
    m_editLevelCount = new QSpinBox(left);
    m_editLevelCount->setObjectName(u"EditLevelCount"_s);
    // The same limits as the clamps below and the columns L1 to L8 of the flow row.
    m_editLevelCount->setRange(1, 8);
    m_editLevelCount->setValue(1);
    auto* form = new QFormLayout;
    form->addRow(u"应用到模板:"_s, m_comboBoxApplyModules);
    form->addRow(u"审批人数量:"_s, m_editLevelCount);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addLayout(form);
    for (const QString& text :
         {u"启用审批流程后："_s, u"1、在数据录入界面中，将有提交和审批的功能，并会显示各个环节的审批意见；"_s,
          u"2、审批后，系统会自动向流程相关人员发送通知消息；"_s,
          u"3、数据一旦审批，将不能被任何人编辑和删除（管理员除外）；"_s,
          u"4、在数据浏览界面中，会多出两列显示流程的进度；"_s}) {
        auto* label = new QLabel(text, left);
        label->setWordWrap(true);
        leftLayout->addWidget(label);
    }
    leftLayout->addStretch(1);

    m_chart = new TFlowChart(this);
    ConnectGuarded(m_chart, &TFlowChart::ItemClick, this,
                   [this](TFlowItem* item, int index) { ChartItemClick(item, index); });
    // The creator's box must be added first: it takes index 0, so that box i stands for level i in
    // loading, saving and clicks. It keeps the arrow cursor because clicking it does nothing.
    TFlowItem* creator = m_chart->AddItem();
    creator->NameLabel()->setCursor(Qt::ArrowCursor);
    creator->SetCaption(u"新建人"_s);
    creator->SetItemColor(QColor(232, 232, 232));
    creator->SetNote(
        u"← 提交人，只有数据的新建人才能发起审批流程\r   请在用户权限中为提交人设置新建和查看权限"_s);

    auto* body = new QHBoxLayout;
    body->addWidget(left);
    body->addWidget(m_chart, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addLayout(body, 1);
    // Connected after the initial values are set, so these do not mark the designer as changed.
    ConnectGuarded(m_editLevelCount, &QSpinBox::valueChanged, this,
                   [this](int n) { EditLevelCountChange(n); });
    ConnectGuarded(m_comboBoxApplyModules, &QComboBox::currentIndexChanged, this,
                   [this] { ComboBoxApplyModulesChange(); });
    SetChanged(false);
}

void TFrameDesignFlow::SetChanged(bool Value) {
    m_changed = Value;
    m_toolButtonSave->setEnabled(Value);
    m_toolButtonCancel->setEnabled(Value);
}

// Locate leaves the list on the row that LoadFlow reads. An unknown name throws before m_flowName
// is replaced, so the designer keeps the flow it had.
void TFrameDesignFlow::Open(const QString& FlowName) {
    TClientDataSet* cds = m_dmFlows->CdsFlows();
    if (!cds->Active() || !cds->Locate(u"FlowName"_s, FlowName))
        throw EKvoError(u"不存在审批流程 "_s + FlowName);
    m_flowName = FlowName;
    LoadFlow();
    SetChanged(false);
}

// The flow row is the current row of the flow list.
void TFrameDesignFlow::LoadFlow() {
    TClientDataSet* cds = m_dmFlows->CdsFlows();
    m_loading = true;
    // Clears the flag on every way out, an exception included; if it stayed set, later edits would
    // be ignored.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    // Deleting at index 1 moves the next box up into its place, until only the creator's box is
    // left.
    while (m_chart->ItemCount() > 1)
        m_chart->DeleteItem(1);
    // A stored count outside the range is brought into it: 0 loads as 1 level, 12 as 8.
    const int count = std::clamp(cds->FieldByName(u"LevelCount"_s)->AsInteger(), 1, 8);
    for (int i = 1; i <= count; ++i) {
        TFlowItem* item = m_chart->AddItem();
        item->SetCaption(cds->FieldByName(u"L%1"_s.arg(i))->AsString());
        item->SetNote(ApproverNote(i));
    }
    m_editLevelCount->setValue(count);
    // findText gives -1 for a module name that is not in the list, which leaves the box without a
    // selection.
    m_comboBoxApplyModules->setCurrentIndex(
        m_comboBoxApplyModules->findText(cds->FieldByName(u"ModuleName"_s)->AsString()));
}

// Works at the end of the chart, so the remaining levels keep their approvers. Going from 5 levels
// to 3 deletes index 4 twice, leaving the creator and three boxes; raising the count again does
// not bring the dropped approvers back.
void TFrameDesignFlow::SetLevelCount(int Count) {
    while (m_chart->ItemCount() > Count + 1)
        m_chart->DeleteItem(Count + 1);
    while (m_chart->ItemCount() < Count + 1) {
        TFlowItem* item = m_chart->AddItem();
        item->SetNote(ApproverNote(item->Index()));
    }
}

void TFrameDesignFlow::EditLevelCountChange(int Count) {
    if (m_loading) return;
    SetLevelCount(std::clamp(Count, 1, 8));
    SetChanged(true);
}

void TFrameDesignFlow::ComboBoxApplyModulesChange() {
    if (m_loading) return;
    SetChanged(true);
}

// The box's caption is the approver's only storage until saving: it presets the dialog and takes
// the accepted choice.
void TFrameDesignFlow::ChartItemClick(TFlowItem* Item, int Index) {
    if (Index <= 0) return;
    TFormDefineApprover dialog(this, OwningGlobal(this)->DmEmployee());
    dialog.SetApprover(Item->Caption());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    Item->SetCaption(dialog.Approver());
    SetChanged(true);
}

void TFrameDesignFlow::ToolButtonSaveClick() {
    TClientDataSet* cds = m_dmFlows->CdsFlows();
    // The list's cursor is shared and may have moved since Open, so the row is located again by
    // name.
    if (!cds->Locate(u"FlowName"_s, m_flowName)) throw EKvoError(u"不存在审批流程 "_s + m_flowName);
    if (cds->State() == dsBrowse) cds->Edit();
    // The creator's box is not a level.
    const int count = m_chart->ItemCount() - 1;
    cds->FieldByName(u"LevelCount"_s)->setAsInteger(count);
    cds->FieldByName(u"ModuleName"_s)->setAsString(m_comboBoxApplyModules->currentText());
    // All eight columns are written, so approvers of removed levels do not linger: with 3 levels,
    // L1 to L3 take the captions and L4 to L8 become empty.
    for (int i = 1; i <= 8; ++i)
        cds->FieldByName(u"L%1"_s.arg(i))
            ->setAsString(i <= count ? m_chart->GetItem(i)->Caption() : QString());
    cds->Post();
    // A refusal keeps the changes in the list and the designer changed, so 取消 can undo them.
    m_dmFlows->SetFlow(m_flowName);
    SetChanged(false);
}

void TFrameDesignFlow::ToolButtonCancelClick() {
    TClientDataSet* cds = m_dmFlows->CdsFlows();
    // The open edit is dropped first, then the posted but unsent changes. CancelUpdates reverts
    // those of the whole list, not just this flow's row.
    if (cds->State() != dsBrowse) cds->Cancel();
    if (cds->ChangeCount() > 0) cds->CancelUpdates();
    Open(m_flowName);
}

bool TFrameDesignFlow::HasUnsavedWork() const {
    // SetChanged sets this button together with m_changed, so its state tells whether there are
    // edits.
    return m_toolButtonSave->isEnabled();
}
