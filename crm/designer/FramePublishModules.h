#pragma once

// One view of the template catalogue (official, own or other companies'): its own copy of the
// catalogue, filtered on the client; a tree of templates whose click fetches the template's
// rows once and previews them; "安装这个模板" (administrators) installs the template through the
// design centre; the own view withdraws ("取消发布") and the official view installs all of a field
// ("安装全部模板"). The others' view searches name, author and description.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <map>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDmCloudModules;
class TFormPreviewModule;

class TFramePublishModules : public QWidget {
    Q_OBJECT
public:
    enum TView { Offical, My, Other };
    TFramePublishModules(QWidget* Owner, TView View);

    struct TModuleInfo {
        QString Id;
        QString ModuleName;
        QString CompanyName;
        QString Discribe;
        QByteArray Fields;
    };

    TView View() const { return m_view; }
    TDmCloudModules* DmCloudModules() const { return m_dmCloudModules; }
    QTreeWidget* TreeViewModules() const { return m_treeViewModules; }
    QComboBox* ComboBoxType() const { return m_comboBoxType; }
    QLineEdit* EditSearch() const { return m_editSearch; }
    TFormPreviewModule* FormPreviewModule() const;
    const TModuleInfo* Current() const;
    // The template node of that name; null when the tree lacks it.
    QTreeWidgetItem* FindTemplate(const QString& ModuleName) const;

    void ComboBoxTypeChange();
    void SpeedButtonFilterClick();
    void TreeViewClick(QTreeWidgetItem* Item);
    void ButtonInstallClick();
    void ButtonInstallAllClick();
    void ButtonDeleteClick();

private:
    // Whether a row of the catalogue belongs to this view (and, for the others' view, the search).
    bool InView(const QString& CompanyCode) const;
    void BuildTree(const QString& CompanyName, const QString& Search);
    void ShowInstall(bool Visible);
    void RequireAdministrator() const;

    TView m_view;
    TDmCloudModules* m_dmCloudModules;
    std::map<QTreeWidgetItem*, TModuleInfo> m_modules;
    QTreeWidgetItem* m_current = nullptr;
    QComboBox* m_comboBoxType = nullptr;
    QLineEdit* m_editSearch = nullptr;
    QTreeWidget* m_treeViewModules;
    QWidget* m_panelTree;
    QLabel* m_panelModuleName;
    QLabel* m_labelCompanyName;
    QLabel* m_labelDiscribe;
    QWidget* m_panelPreview;
    QPushButton* m_buttonInstall;
    QPushButton* m_buttonInstallAll = nullptr;
    QPushButton* m_buttonDelete = nullptr;
    QPointer<TFormPreviewModule> m_formPreviewModule;
};
