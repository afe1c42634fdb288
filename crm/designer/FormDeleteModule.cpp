/*
 * Lets the user tick modules in a list and deletes the ticked ones through the shared modules data
 * module. The caller can tick one in advance with SetModuleName, and after acceptance reads the
 * group name kept here to find its place in the tree again. The list is filled once, in the
 * constructor, so a preset has to name a module that existed then.
 */
#include "crm/designer/FormDeleteModule.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "crm/designer/DesignerCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDeleteModule::TFormDeleteModule(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"删除模板"_s);
    m_checkListBox1 = Make<QListWidget>(u"CheckListBox1"_s);
    m_checkListBox1->setViewMode(QListView::ListMode);
    m_checkListBox1->setFlow(QListView::TopToBottom);
    m_checkListBox1->setWrapping(true);
    for (const QString& name : designer::ModuleNames(*OwningGlobal(this))) {
        auto* item = new QListWidgetItem(name, m_checkListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"删除以下的模板:"_s, this));
    layout->addWidget(m_checkListBox1, 1);
    layout->addLayout(buttons);
}

// Adds a tick without clearing others. A name that is not in the list, or an empty one when no
// module is open, changes nothing.
void TFormDeleteModule::SetModuleName(const QString& Value) {
    for (int i = 0; i < m_checkListBox1->count(); ++i) {
        QListWidgetItem* item = m_checkListBox1->item(i);
        if (item->text() != Value) continue;
        item->setCheckState(Qt::Checked);
        m_checkListBox1->setCurrentItem(item);
    }
}

void TFormDeleteModule::ButtonOkClick() {
    QStringList names;
    for (int i = 0; i < m_checkListBox1->count(); ++i)
        if (m_checkListBox1->item(i)->checkState() == Qt::Checked) names << m_checkListBox1->item(i)->text();
    if (names.isEmpty()) throw EKvoError(u"至少必须选择一个模板"_s);
    // Answering no returns without accept(), so the dialog stays open with its ticks.
    if (!MessageBoxQuestion(u"确定要删除以下的模板吗?\r\r"_s + names.join(u", "_s))) return;
    const THourGlass wait;
    TDmModules* modules = OwningGlobal(this)->DmModules();
    for (const QString& name : names) {
        TClientDataSet rows;
        // A cloned cursor has its own position, so Locate does not move the shared CdsModules
        // cursor.
        rows.CloneCursor(modules->CdsModules(), false);
        // The group has to be read before the module is deleted. Each pass overwrites it: with A
        // in group X and then B in group Y ticked, GroupName() ends as Y, and it is empty if the
        // last name is not located.
        m_groupName =
            rows.Locate(u"ModuleName"_s, name) ? rows.FieldByName(u"GroupName"_s)->AsString() : QString();
        modules->DeleteModule(name);
    }
    accept();
}
