#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;
class TDmGlobal;
class TFrameHelpDoc;

// The help-document page: on the left a keyword search and the tree of the server's documents
// by category, on the right the viewer.
class TFrameHelpDocManager : public QWidget {
    Q_OBJECT
public:
    TFrameHelpDocManager(TDmGlobal* DmGlobal, QWidget* Owner);
    ~TFrameHelpDocManager() override;

    // Loads the document list and rebuilds the tree.
    void LoadTree();
    // A document node opens its title in the viewer; a category node does nothing.
    void TreeViewTtitleClick(QTreeWidgetItem* Item);
    // Searches the documents for the box's text and shows the results as links.
    void SpeedButtonSearchClick();

    // The file the search results are written to.
    static QString SearchResultFile();

private:
    TDmGlobal* m_dmGlobal;
    QWidget* m_panelTreeViewContainer = nullptr;
    QLineEdit* m_editUserInput = nullptr;
    QToolButton* m_speedButtonSearch = nullptr;
    QTreeWidget* m_treeViewTtitle = nullptr;
    TFrameHelpDoc* m_frameHelpDoc = nullptr;
    // The document list (Category, Title, …) in the server's order.
    std::unique_ptr<TClientDataSet> m_cdsHelpDocCategory;
};
