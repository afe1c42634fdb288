/*
 * Sends ticked modules to the shared catalogue, one call per module. For each one, the field rows
 * come from a local TDmFields and the group, description and sequence from a clone of the modules
 * list. OK checks the user's rights first, then the selection, and only then starts the transfer.
 * The success message and the acceptance come after the whole loop, so an exception on the way
 * skips both.
 */
#include "crm/designer/FormSetPublishModules.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "crm/data/DmFields.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/DmCloudModules.h"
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

TFormSetPublishModules::TFormSetPublishModules(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"发布模板"_s);
    auto* text = new QLabel(
        u"分享模板是一个公共的平台，发布模板可以为自己的模板设计做备份，同时把优秀的管理思想与他人无私的分享。"_s,
        this);
    text->setWordWrap(true);
    m_checkListBox1 = Make<QListWidget>(u"CheckListBox1"_s);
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
    layout->addWidget(text);
    layout->addWidget(new QLabel(u"发布以下的模板:"_s, this));
    layout->addWidget(m_checkListBox1, 1);
    layout->addLayout(buttons);
}

// Ticks the matching entry and makes it current; other ticks stay, and an unmatched or empty name
// has no effect.
void TFormSetPublishModules::SetModuleName(const QString& Value) {
    for (int i = 0; i < m_checkListBox1->count(); ++i)
        if (m_checkListBox1->item(i)->text() == Value) {
            m_checkListBox1->item(i)->setCheckState(Qt::Checked);
            m_checkListBox1->setCurrentRow(i);
        }
}

void TFormSetPublishModules::ButtonOkClick() {
    TDmGlobal* global = OwningGlobal(this);
    // Either role is enough; a user with neither gets the error before the list is even read.
    if (!global->IsSa() && !global->IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
    QStringList names;
    for (int i = 0; i < m_checkListBox1->count(); ++i)
        if (m_checkListBox1->item(i)->checkState() == Qt::Checked) names << m_checkListBox1->item(i)->text();
    if (names.isEmpty()) throw EKvoError(u"至少必须选择一个模板"_s);
    {
        // The inner block destroys the wait object and the data modules before the message box
        // opens.
        const THourGlass wait;
        TDmFields fields(this);
        TDmCloudModules cloud(this);
        TClientDataSet modules;
        // The clone moves independently, so looking up each name leaves the shared cursor where
        // the rest of the program put it.
        modules.CloneCursor(global->DmModules()->CdsModules(), false);
        for (const QString& name : names) {
            // One TDmFields serves all names: each pass opens the next module, and the packet
            // passed on below is read from what was just opened.
            fields.Open(name);
            modules.Locate(u"ModuleName"_s, name);
            cloud.NewCloudModules(modules.FieldByName(u"GroupName"_s)->AsString(), name,
                                  modules.FieldByName(u"Discribe"_s)->AsString(), fields.CdsFields()->Data(),
                                  modules.FieldByName(u"Sequence"_s)->AsInteger());
        }
    }
    ShowMessage(u"模板发布成功，在分享模板中可以随时查看已发布的模板"_s);
    accept();
}
