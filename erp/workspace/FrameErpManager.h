#pragma once

// The ERP home page "进销存": the tree of its entries at the left (registered by their own
// folders, toolkit/PageEntries.h) and the page of the chosen entry at the right. Pages are
// created on their first choice and kept (or created anew each time where the entry says so),
// owned by this page, and freed with it, which stores their personal settings.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TFrameErpManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrameErpManager(QWidget* Owner);

    // The start page, built on the first call (operations brief: not there yet).
    void Open();
    // How often Open ran.
    int OpenCount = 0;

    // Opens the entry with that caption as a click on it would; returns its page. An unknown
    // caption raises "没有找到功能模块：" + caption; a refused right raises its message. An entry
    // that is a modal dialog runs it and returns null.
    QWidget* OpenEntry(const QString& Caption);
    // The page of an entry once created (null before).
    QWidget* Page(const QString& Caption) const;

private:
    void TreeViewModuleClick(QTreeWidgetItem* Item);

    QTreeWidget* m_treeViewModule;
    QStackedWidget* m_panelClient;
    QLabel* m_startPage = nullptr;
    std::map<QString, QPointer<QWidget>> m_pages;
};
