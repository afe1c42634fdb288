#pragma once

// The ERP home page "进销存": the fixed tree of its groups and entries at the left and the page
// of the chosen entry at the right. The tree, each entry's way of opening and the rights asked
// first are this page's own table; the pages themselves are registered by their folders
// (toolkit/PageEntries.h) and the bill dialogs by their families (TDmBill::RegisterBillDialog).
// An entry whose page or dialog this version does not bring yet shows a placeholder page.
// Pages are owned by this page and freed with it, which stores their personal settings.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TFrameErpManager : public QWidget {
    Q_OBJECT
public:
    // How an entry opens: a page kept once made (K), a page made anew on every choice (R), a
    // modal dialog (M) or a new bill in its dialog (B).
    enum class TOpenKind { Kept, Recreated, Modal, Bill };
    enum TRight : unsigned { NoRight = 0, Browse = 1, Edit = 2 };
    struct TEntry {
        const char16_t* Group;
        const char16_t* Caption;
        TOpenKind Kind;
        unsigned Rights;              // asked in the order 查看, 编辑
        const char16_t* Module = u""; // the module asked, when not the caption
    };
    // Every group and entry of the tree, in order.
    static const std::vector<TEntry>& Entries();
    // Whether a home-page entry is drawn grey: only where the company's mask has a row for it
    // that is not "Unused" and the user lacks its view right. Asks silently.
    static bool EntryGreyed(const QString& Caption);

    explicit TFrameErpManager(QWidget* Owner);
    ~TFrameErpManager() override;

    // The start page: the operations brief, made on the first call only.
    void Open();
    // How often Open ran.
    int OpenCount = 0;

    // Opens the entry with that caption as a click on it would; returns its page. An unknown
    // caption raises "没有找到功能模块：" + caption; a refused right raises its message. An entry
    // that is a modal dialog or a bill runs it and returns null.
    QWidget* OpenEntry(const QString& Caption);
    // The page of an entry once created (null before).
    QWidget* Page(const QString& Caption) const;
    // Whether the entry is drawn normally (false: greyed for want of the view right).
    bool EntryEnabled(const QString& Caption) const;

private:
    void TreeViewModuleNameClick(QTreeWidgetItem* Item);
    void GreyEntries();
    QWidget* ShowPage(const TEntry& Entry, const QString& Caption);

    QTreeWidget* m_treeViewModuleName;
    QWidget* m_panelTreeViewContainer;
    QStackedWidget* m_panelClient;
    std::map<QString, QPointer<QWidget>> m_pages;
};
