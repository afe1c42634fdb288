#pragma once

// The 数据管理 tab of the CRM home page: the modules the user may view in a tree by group and,
// for each module opened, its data browser, kept until the centre goes (coming back to a module
// asks the server nothing). One browser may be pinned to the left half, beside the others.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFrameDataBrowse;

class TFrameDataCenter : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDataCenter(QWidget* Owner);
    ~TFrameDataCenter() override;

    // Opens the module named NodeText (without regard to case) as a click would; nothing when the
    // tree has no such module.
    void Open(const QString& NodeText);
    void BuildModuleTree();
    void TreeViewModuleNameClick(QTreeWidgetItem* Item);
    void FixDisplay(const QString& ModuleName);
    void UnFixDisplay(const QString& ModuleName);

    QTreeWidget* TreeViewModuleName() const { return m_treeView; }
    // The browser of a module opened (without regard to case); null when not open.
    TFrameDataBrowse* Browser(const QString& ModuleName) const;
    // The browser on the right (the one the user works in), and the pinned one (null when none).
    TFrameDataBrowse* CurrentBrowser() const;
    TFrameDataBrowse* PinnedBrowser() const;

    // Told the name of each module opened (the home page keeps it as the last one).
    std::function<void(const QString& ModuleName)> OnModuleOpened;

private:
    QWidget* m_panelTreeViewContainer;
    QTreeWidget* m_treeView;
    QWidget* m_panelPinned;
    QStackedWidget* m_browsers;
    std::vector<TFrameDataBrowse*> m_opened;
};
