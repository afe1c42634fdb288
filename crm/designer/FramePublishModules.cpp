/*
 * Shows one view of the template catalogue as a tree with a preview beside it, and installs,
 * publishes or withdraws templates. BuildTree turns the catalogue rows that InView admits into
 * tree items and keeps their data in m_modules under the item's pointer. TreeViewClick fetches a
 * template's definition, builds the preview and sets m_current, on which the single install and
 * the withdrawal act. Tree, map, m_current and preview have to change together, because the map's
 * keys point to items the tree owns. Installing, publishing and withdrawing begin with
 * RequireAdministrator, which stops them by throwing.
 */
#include "crm/designer/FramePublishModules.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "crm/data/DmFields.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/DmCloudModules.h"
#include "crm/designer/FormPreviewModule.h"
#include "crm/designer/FormSetPublishModules.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/form/FrameCrmManager.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Starts at the widget itself and climbs its parents. Null means no manager was found:
// ButtonInstallClick turns that into an error, while publishing goes on without a preset module.
TFrameCrmManager* managerOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* m = qobject_cast<TFrameCrmManager*>(w)) return m;
    return nullptr;
}

} // namespace

// The view decides what stands above the tree: the field of application with 安装全部模板, the publish
// button, or the search line. The catalogue is opened only at the end, when the widgets that
// BuildTree fills exist.
TFramePublishModules::TFramePublishModules(QWidget* Owner, TView View) : QWidget(Owner), m_view(View) {
    AssignUniqueComponentName(this);
    m_dmCloudModules = new TDmCloudModules(this);
    auto button = [this](const QString& name, const QString& caption, void (TFramePublishModules::*click)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        ConnectGuarded(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        return b;
    };
    m_panelTree = new QWidget(this);
    m_panelTree->setObjectName(u"PanelTree"_s);
    m_panelTree->setFixedWidth(240);
    auto* treeLayout = new QVBoxLayout(m_panelTree);
    m_treeViewModules = new QTreeWidget(m_panelTree);
    m_treeViewModules->setObjectName(View == Other ? u"TreeViewAllModules"_s : u"TreeViewModules"_s);
    m_treeViewModules->header()->hide();
    m_treeViewModules->setIndentation(23);
    m_treeViewModules->setRootIsDecorated(false);
    ConnectGuarded(m_treeViewModules, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewClick(item); });
    OpenEntriesOnKeys(m_treeViewModules);
    if (View == Offical) {
        m_comboBoxType = new QComboBox(m_panelTree);
        m_comboBoxType->setObjectName(u"ComboBoxType"_s);
        m_comboBoxType->setMaxVisibleItems(40);
        // activated is emitted for a choice by the user only, so filling the box and resetting its
        // index further down build no tree.
        ConnectGuarded(m_comboBoxType, &QComboBox::activated, this, [this] { ComboBoxTypeChange(); });
        treeLayout->addWidget(new QLabel(u"应用领域:"_s, m_panelTree));
        treeLayout->addWidget(m_comboBoxType);
        m_buttonInstallAll =
            button(u"ButtonInstallAll"_s, u"安装全部模板"_s, &TFramePublishModules::ButtonInstallAllClick);
        treeLayout->addWidget(m_buttonInstallAll);
    } else if (View == My) {
        auto* publish = new QPushButton(u"发布模板"_s, m_panelTree);
        publish->setObjectName(u"ButtonPublish"_s);
        treeLayout->addWidget(publish);
    } else {
        // The word only waits in the line: the tree built at the end of the constructor is not
        // filtered by it and lists the whole view until a search is started.
        m_editSearch = new QLineEdit(u"工资"_s, m_panelTree);
        m_editSearch->setObjectName(u"EditSearch"_s);
        ConnectGuarded(m_editSearch, &QLineEdit::returnPressed, this, [this] { SpeedButtonFilterClick(); });
        auto* search = new QHBoxLayout;
        search->addWidget(m_editSearch, 1);
        search->addWidget(
            button(u"SpeedButtonFilter"_s, u"搜索"_s, &TFramePublishModules::SpeedButtonFilterClick));
        treeLayout->addLayout(search);
    }
    treeLayout->addWidget(m_treeViewModules, 1);

    m_panelModuleName = new QLabel(this);
    m_panelModuleName->setObjectName(u"PanelModuleName"_s);
    m_labelCompanyName = new QLabel(this);
    m_labelCompanyName->setObjectName(u"LabelCompanyName"_s);
    m_labelDiscribe = new QLabel(this);
    m_labelDiscribe->setObjectName(u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_panelPreview = new QWidget(this);
    m_panelPreview->setObjectName(u"PanelPreview"_s);
    new QVBoxLayout(m_panelPreview);
    m_buttonInstall =
        button(u"ButtonInstall"_s, u"安装这个模板"_s, &TFramePublishModules::ButtonInstallClick);
    auto* install = new QHBoxLayout;
    install->addStretch(1);
    install->addWidget(m_buttonInstall);
    if (View == My) {
        m_buttonDelete = button(u"ButtonDelete"_s, u"取消发布"_s, &TFramePublishModules::ButtonDeleteClick);
        install->addWidget(m_buttonDelete);
    }
    auto* right = new QVBoxLayout;
    right->addWidget(m_panelModuleName);
    right->addWidget(m_labelCompanyName);
    right->addWidget(m_labelDiscribe);
    right->addWidget(m_panelPreview, 1);
    right->addLayout(install);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelTree);
    layout->addLayout(right, 1);
    if (View == My) {
        // 发布模板 publishes the module open in the design centre (or any the user checks).
        auto* publish = findChild<QPushButton*>(u"ButtonPublish"_s);
        ConnectGuarded(publish, &QPushButton::clicked, this, [this] {
            RequireAdministrator();
            TFormSetPublishModules dialog(this);
            // The open module is just a preset. Without a manager or a design centre the dialog
            // still opens, with no name set.
            if (TFrameCrmManager* m = managerOf(this))
                if (auto* centre = qobject_cast<TFrameDesignCenter*>(m->FrameDesignCenter()))
                    dialog.SetModuleName(centre->OpenModuleName());
            if (ExecModal(dialog) != QDialog::Accepted) return;
            // Read again before the tree is rebuilt, as BuildTree takes its rows from the loaded
            // catalogue and would otherwise miss what was just published.
            m_dmCloudModules->Open();
            BuildTree(QString(), QString());
        });
    }

    ShowInstall(false);
    m_dmCloudModules->Open();
    if (View == Offical) {
        // In this view CompanyName carries the field of application, so its distinct values fill
        // the box. The tree stays empty and 安装全部模板 hidden until ComboBoxTypeChange has a field to
        // work with.
        QStringList fields;
        TClientDataSet* rows = m_dmCloudModules->CdsModules();
        for (rows->First(); !rows->Eof(); rows->Next())
            if (InView(rows->FieldByName(u"CompanyCode"_s)->AsString()) &&
                !fields.contains(rows->FieldByName(u"CompanyName"_s)->AsString()))
                fields << rows->FieldByName(u"CompanyName"_s)->AsString();
        fields.sort();
        m_comboBoxType->addItems(fields);
        // Filling an empty box makes its first entry current; -1 takes that back, so the box does
        // not name a field whose templates are not listed.
        m_comboBoxType->setCurrentIndex(-1);
        m_buttonInstallAll->hide();
    } else {
        BuildTree(QString(), QString());
    }
}

// Gives no result to test, so callers put it before their first change. The const_cast is there
// because OwningGlobal is given a non-const widget.
void TFramePublishModules::RequireAdministrator() const {
    const TDmGlobal* g = OwningGlobal(const_cast<TFramePublishModules*>(this));
    if (!g->IsSa() && !g->IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
}

// Codes are compared as text, which matches numeric order only for codes of equal length. 100000
// and 100099 are both in the official range and 100100 is not; 200000 and above belong to the
// third-party view, except the company's own code, which only the My view shows.
bool TFramePublishModules::InView(const QString& CompanyCode) const {
    const QString own = OwningGlobal(const_cast<TFramePublishModules*>(this))->CompanyCode();
    switch (m_view) {
    case Offical:
        return CompanyCode.compare(u"100000"_s, Qt::CaseInsensitive) >= 0 &&
               CompanyCode.compare(u"100099"_s, Qt::CaseInsensitive) <= 0;
    case My:
        return CompanyCode.compare(own, Qt::CaseInsensitive) == 0;
    case Other:
        return CompanyCode.compare(u"200000"_s, Qt::CaseInsensitive) >= 0 &&
               CompanyCode.compare(own, Qt::CaseInsensitive) != 0;
    }
    return false;
}

void TFramePublishModules::ShowInstall(bool Visible) {
    m_buttonInstall->setVisible(Visible);
    // The withdraw button is created in the My view only, hence the test.
    if (m_buttonDelete) m_buttonDelete->setVisible(Visible);
}

// Null when nothing is selected, after a failed click and after the tree was rebuilt. The pointer
// leads into m_modules and is void once that entry is erased.
const TFramePublishModules::TModuleInfo* TFramePublishModules::Current() const {
    const auto it = m_modules.find(m_current);
    return it == m_modules.end() ? nullptr : &it->second;
}

// Searches the entries one by one. If two templates share a name, the map's order decides which is
// returned.
QTreeWidgetItem* TFramePublishModules::FindTemplate(const QString& ModuleName) const {
    for (const auto& [item, info] : m_modules)
        if (info.ModuleName == ModuleName) return item;
    return nullptr;
}

// The rows are matched here rather than through a filter text, so a searched word is never
// read as part of a condition.
void TFramePublishModules::BuildTree(const QString& CompanyName, const QString& Search) {
    // Clearing the tree deletes its items, so the map keyed by them and m_current must be emptied
    // with it or they would hold dead pointers.
    m_treeViewModules->clear();
    m_modules.clear();
    m_current = nullptr;
    struct Row {
        QString catalog;
        int sequence;
        TModuleInfo info;
    };
    QList<Row> rows;
    TClientDataSet* cds = m_dmCloudModules->CdsModules();
    for (cds->First(); !cds->Eof(); cds->Next()) {
        auto text = [cds](const char16_t* name) {
            return cds->FieldByName(QString::fromUtf16(name))->AsString();
        };
        if (!InView(text(u"CompanyCode"))) continue;
        // Only the official view narrows by CompanyName, and it needs the whole name, apart from
        // case. The other views pass an empty one, which is ignored.
        if (m_view == Offical && text(u"CompanyName").compare(CompanyName, Qt::CaseInsensitive) != 0)
            continue;
        // One hit in the name, the company or the description is enough, whatever the case; an
        // empty word keeps every row.
        if (!Search.isEmpty() && !text(u"ModuleName").contains(Search, Qt::CaseInsensitive) &&
            !text(u"CompanyName").contains(Search, Qt::CaseInsensitive) &&
            !text(u"Discribe").contains(Search, Qt::CaseInsensitive))
            continue;
        // The last member, Fields, starts empty, and TreeViewClick fills it when the template is
        // first clicked.
        rows.append({text(u"CatalogName"),
                     cds->FieldByName(u"Sequence"_s)->AsInteger(),
                     {text(u"Id"), text(u"ModuleName"), text(u"CompanyName"), text(u"Discribe"), {}}});
    }
    // Rows with equal keys keep the catalogue's order because the sorts are stable. The
    // third-party view is not sorted at all.
    if (m_view == Offical)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.sequence < b.sequence; });
    if (m_view == My)
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.catalog != b.catalog ? a.catalog < b.catalog : a.sequence < b.sequence;
        });
    QTreeWidgetItem* category = nullptr;
    QFont bold = m_treeViewModules->font();
    bold.setBold(true);
    for (const Row& r : rows) {
        QTreeWidgetItem* item = nullptr;
        if (m_view == Other) {
            item = new QTreeWidgetItem(m_treeViewModules, QStringList{r.info.ModuleName});
        } else {
            // A heading is made whenever the catalogue name differs from the row before, so rows
            // of one category must be neighbours to share it: A, A, B gives two headings, A, B, A
            // gives three. The My view ensures this by sorting on the catalogue name first, the
            // official view depends on the sequence numbers.
            if (!category || category->text(0) != r.catalog) {
                category = new QTreeWidgetItem(m_treeViewModules, QStringList{r.catalog});
                category->setFont(0, bold);
                category->setForeground(0, QColor(251, 233, 74));
            }
            item = new QTreeWidgetItem(category, QStringList{r.info.ModuleName});
        }
        // Only templates enter the map, headings do not; that is how TreeViewClick tells them
        // apart.
        m_modules.emplace(item, r.info);
    }
    m_treeViewModules->expandAll();
    // The preview belongs to the former selection. m_formPreviewModule is a guarded pointer and
    // reads as null after the delete.
    delete m_formPreviewModule.data();
    m_panelModuleName->clear();
    m_labelDiscribe->clear();
    m_labelCompanyName->clear();
    ShowInstall(false);
}

// From here on 安装全部模板 has a chosen field to name in its question and a tree to take its templates
// from.
void TFramePublishModules::ComboBoxTypeChange() {
    BuildTree(m_comboBoxType->currentText(), QString());
    m_buttonInstallAll->show();
}

// The trimmed text is put back and selected, so the next word typed replaces it. An empty search
// lists the whole view again.
void TFramePublishModules::SpeedButtonFilterClick() {
    const THourGlass wait;
    m_editSearch->setText(m_editSearch->text().trimmed());
    m_editSearch->selectAll();
    BuildTree(QString(), m_editSearch->text());
}

// Runs for the user's click and for each template of ButtonInstallAllClick, which then reads the
// type from the preview made here. A heading is not in the map and is ignored.
void TFramePublishModules::TreeViewClick(QTreeWidgetItem* Item) {
    const auto it = m_modules.find(Item);
    if (it == m_modules.end()) return;
    const THourGlass wait;
    m_panelTree->setEnabled(false);
    struct Enable {
        QWidget* panel;
        ~Enable() { panel->setEnabled(true); }
    } enable{m_panelTree};
    try {
        m_current = Item;
        TModuleInfo& info = it->second;
        // The definition is fetched once and kept in the map entry, so a second click on the same
        // template needs no new request unless it came back empty.
        if (info.Fields.isEmpty()) info.Fields = m_dmCloudModules->GetCloudModulesBlob(info.Id);
        m_panelModuleName->setText(info.ModuleName);
        m_labelDiscribe->setText(info.Discribe);
        // Shown for third-party templates only; in the official view the same field holds the
        // field of application.
        if (m_view == Other) m_labelCompanyName->setText(u"作者: "_s + info.CompanyName);
        // The old preview goes before the new one is made. m_formPreviewModule stays null until
        // the new one is complete, so a failure in between leaves no half-built preview to install
        // from.
        delete m_formPreviewModule.data();
        auto* preview = new TFormPreviewModule(m_panelPreview);
        preview->SetData(info.Fields);
        preview->SetModuleName(info.ModuleName);
        preview->SetFullSize(true);
        preview->FormShow();
        m_panelPreview->layout()->addWidget(preview);
        preview->show();
        m_formPreviewModule = preview;
        ShowInstall(true);
    } catch (...) {
        // With m_current null and the buttons hidden, a template that could not be shown cannot be
        // installed or withdrawn; the error itself goes on to the caller.
        m_current = nullptr;
        ShowInstall(false);
        throw;
    }
}

// Hands the selected template to the design centre, which does the installing. Without a selection
// or a preview it ends silently.
void TFramePublishModules::ButtonInstallClick() {
    RequireAdministrator();
    const TModuleInfo* info = Current();
    if (!info || !m_formPreviewModule) return;
    // A report's relations are checked before the download is counted and the tab changes, so a
    // report that fails here leaves both as they were.
    if (m_formPreviewModule->ModuleType() == u"R") m_formPreviewModule->CheckReportRelation();
    TFrameCrmManager* manager = managerOf(this);
    if (!manager) throw EKvoError(u"模板设计页面没有打开"_s);
    m_dmCloudModules->IncCloudModuleDownloadCount(info->Id);
    // "," names no module, so a design centre made now opens none.
    manager->SetLastActiveNodeText(u","_s);
    manager->SelectTab(1);
    QCoreApplication::processEvents();
    // Asked for only after tab 1 was selected and the waiting events ran, since the design centre
    // may be made by that step.
    auto* centre = qobject_cast<TFrameDesignCenter*>(manager->FrameDesignCenter());
    if (!centre) throw EKvoError(u"模板设计页面没有打开"_s);
    QString name = info->ModuleName;
    // The arguments are copies, so they stay valid even if the map entry changes while the module
    // is being installed.
    const TModuleInfo copy = *info;
    centre->InstallModule(m_formPreviewModule->ModuleType(), name, copy.Discribe, copy.Fields);
    manager->SelectTab(3);
}

// Installs every template listed under the chosen field. The items are collected up front from the
// second level of the tree, because the first level holds the headings.
void TFramePublishModules::ButtonInstallAllClick() {
    RequireAdministrator();
    const QString field = m_comboBoxType->currentText();
    if (!MessageBoxQuestion(u"确定要安装“"_s + field + u"”下的所有模板吗?"_s)) return;
    TDmGlobal* global = OwningGlobal(this);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < m_treeViewModules->topLevelItemCount(); ++i)
        for (int j = 0; j < m_treeViewModules->topLevelItem(i)->childCount(); ++j)
            items << m_treeViewModules->topLevelItem(i)->child(j);
    // Names the company already has are skipped, not overwritten. With 12 templates and 3 of them
    // present, 9 are installed after the user agrees; with all 12 present the run ends with an
    // error.
    QStringList existing;
    for (QTreeWidgetItem* item : items)
        if (designer::ModuleNames(*global).contains(m_modules[item].ModuleName))
            existing << m_modules[item].ModuleName;
    if (!existing.isEmpty()) {
        if (!MessageBoxQuestion(u"已经存在模板: "_s + existing.join(u","_s) +
                                u"。\r\r这些模板将被忽略不安装，是否继续?"_s))
            return;
        if (existing.size() == items.size()) throw EKvoError(u"没有模板需要安装"_s);
    }
    {
        const THourGlass wait;
        m_panelTree->setEnabled(false);
        struct Enable {
            QWidget* panel;
            ~Enable() { panel->setEnabled(true); }
        } enable{m_panelTree};
        for (QTreeWidgetItem* item : items) {
            m_treeViewModules->setCurrentItem(item);
            TreeViewClick(item);
            QCoreApplication::processEvents();
            // Copied after the click, which is what fills in Fields; before it the definition
            // could still be empty.
            const TModuleInfo info = m_modules[item];
            if (existing.contains(info.ModuleName)) continue;
            // Each template is checked as a single install checks it, and one that fails is
            // removed again and stops the run with its reason.
            const QString type = m_formPreviewModule->ModuleType();
            try {
                if (type == u"R") m_formPreviewModule->CheckReportRelation();
            } catch (const EKvoError& e) {
                throw EKvoError(u"模板安装失败："_s + info.ModuleName + u"，"_s + e.message());
            }
            // Stands outside the try block below: if the creation itself fails there is no new
            // module to remove.
            global->DmModules()->NewModule(type, info.ModuleName);
            try {
                global->DmModules()->SetModuleDiscribe(info.ModuleName, info.Discribe);
                // Opened on the module just created, so that LoadFields and SetFields work on its
                // definition. It lives for one template only.
                TDmFields fields(this);
                fields.Open(info.ModuleName);
                fields.LoadFields(type, info.Fields);
                fields.SetFields();
            } catch (const EKvoError& e) {
                try {
                    // A failure of the removal is swallowed, so that the user gets the reason the
                    // installation failed. Templates installed earlier in the run stay: if the
                    // fifth fails, the first four remain.
                    global->DmModules()->DeleteModule(info.ModuleName);
                } catch (const EKvoError&) {
                }
                throw EKvoError(u"模板安装失败："_s + info.ModuleName + u"，"_s + e.message());
            }
            // Reached only when the template was installed completely, so skipped and failed ones
            // are not counted.
            m_dmCloudModules->IncCloudModuleDownloadCount(info.Id);
        }
    }
    ShowMessage(u"全部模板安装成功"_s);
}

// Withdraws the selected template from the catalogue. That comes first, so if it throws, tree, map
// and preview still show the template.
void TFramePublishModules::ButtonDeleteClick() {
    RequireAdministrator();
    const TModuleInfo* info = Current();
    if (!info) return;
    if (!MessageBoxQuestion(u"确定要取消之前发布的模板: "_s + info->ModuleName + u" 吗?"_s)) return;
    m_dmCloudModules->DeleteCloudModule(info->Id);
    QTreeWidgetItem* item = m_current;
    // The entry goes before its item, as the pointer is the key. Deleting the item also takes it
    // out of the tree, so no rebuild is needed; info must not be used after this.
    m_modules.erase(item);
    delete item;
    m_current = nullptr;
    delete m_formPreviewModule.data();
    ShowInstall(false);
}

// Null until a template has been shown, and again after the tree is rebuilt or the template
// withdrawn.
TFormPreviewModule* TFramePublishModules::FormPreviewModule() const {
    return m_formPreviewModule;
}
