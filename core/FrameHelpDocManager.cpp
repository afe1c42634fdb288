/*
 * Joins a tree of help titles to a document viewer and adds a search whose hits appear as a page
 * of links in that viewer. The constructor builds both halves and then has LoadTree fill the tree
 * from the server's list. Clicking a title opens it in the viewer, while a search writes a small
 * HTML file to the temp folder and shows that. The links in it end in ".mht", so the viewer's own
 * link handler opens the documents through its cache.
 */
#include "core/FrameHelpDocManager.h"

#include "core/DmGlobal.h"
#include "core/FrameHelpDoc.h"
#include "core/Global.h"
#include "core/PageAlign.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/MhtBrowser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The row with exactly this title is left out of both the tree and the search results.
const QString kStartPage = u"首页"_s;

} // namespace

QString TFrameHelpDocManager::SearchResultFile() {
    // One fixed name, so each search replaces the page of the one before. The parts are joined as
    // they stand, so the folder has to end in a separator.
    return GetTempFolder() + u"帮助文档搜索结果.htm"_s;
}

TFrameHelpDocManager::TFrameHelpDocManager(TDmGlobal* DmGlobal, QWidget* Owner)
    : QWidget(Owner), m_dmGlobal(DmGlobal), m_cdsHelpDocCategory(std::make_unique<TClientDataSet>()) {
    AssignUniqueComponentName(this);
    setAutoFillBackground(true);

    m_panelTreeViewContainer = new QWidget(this);
    m_panelTreeViewContainer->setObjectName(u"PanelTreeViewContainer"_s);
    m_editUserInput = new QLineEdit(u"Office 报错"_s, m_panelTreeViewContainer);
    m_editUserInput->setObjectName(u"EditUserInput"_s);
    m_speedButtonSearch = new QToolButton(m_panelTreeViewContainer);
    m_speedButtonSearch->setObjectName(u"SpeedButtonSearch"_s);
    m_speedButtonSearch->setText(u"搜索"_s);
    m_speedButtonSearch->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_treeViewTtitle = new QTreeWidget(m_panelTreeViewContainer);
    m_treeViewTtitle->setObjectName(u"TreeViewTtitle"_s);
    m_treeViewTtitle->setHeaderHidden(true);
    m_treeViewTtitle->setCursor(Qt::PointingHandCursor);
    auto* search = new QHBoxLayout;
    search->addWidget(m_editUserInput, 1);
    search->addWidget(m_speedButtonSearch);
    auto* left = new QVBoxLayout(m_panelTreeViewContainer);
    left->setContentsMargins(6, 6, 6, 6);
    left->addLayout(search);
    left->addWidget(m_treeViewTtitle, 1);
    m_panelTreeViewContainer->setMinimumWidth(240);
    m_panelTreeViewContainer->setMaximumWidth(360);

    // Created without a parent; adding it to the layout below makes this page its parent and
    // owner.
    m_frameHelpDoc = new TFrameHelpDoc(m_dmGlobal, nullptr);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_panelTreeViewContainer);
    layout->addWidget(m_frameHelpDoc, 1);

    ConnectGuarded(m_speedButtonSearch, &QToolButton::clicked, this,
                   &TFrameHelpDocManager::SpeedButtonSearchClick);
    ConnectGuarded(m_editUserInput, &QLineEdit::returnPressed, this,
                   &TFrameHelpDocManager::SpeedButtonSearchClick);
    // itemClicked also passes the column, which the lambda drops.
    ConnectGuarded(m_treeViewTtitle, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewTtitleClick(item); });
    OpenEntriesOnKeys(m_treeViewTtitle);
    AlignClient(this);
    // Comes last because it fills the tree built above; a failing server call throws out of the
    // constructor.
    LoadTree();
}

// Defined here, where ClientDataSet.h is included, because the unique_ptr needs the complete
// TClientDataSet type to delete it.
TFrameHelpDocManager::~TFrameHelpDocManager() = default;

void TFrameHelpDocManager::LoadTree() {
    // The server is asked before the tree is cleared, so a call that throws leaves the existing
    // entries in place.
    m_cdsHelpDocCategory->setData(UnpackVariant(HelpDocList(*m_dmGlobal, u"(Visible = 1)"_s)).toByteArray());
    m_treeViewTtitle->clear();
    QFont bold = m_treeViewTtitle->font();
    bold.setBold(true);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon page = style()->standardIcon(QStyle::SP_FileIcon);
    QTreeWidgetItem* category = nullptr;
    TClientDataSet& cds = *m_cdsHelpDocCategory;
    // Categories group consecutive rows only, in the server's order.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString title = cds.FieldByName(u"Title"_s)->AsString();
        // The skipped row does not touch category, so rows of one category on either side of it
        // stay in one group.
        if (title == kStartPage) continue;
        const QString cat = cds.FieldByName(u"Category"_s)->AsString();
        // Compared without regard to case, and only with the group opened last: rows of categories
        // A, a, B, A give three groups, A with two titles, B with one and a second A with one. A
        // group keeps the spelling of its first row.
        if (!category || category->text(0).compare(cat, Qt::CaseInsensitive) != 0) {
            category = new QTreeWidgetItem(m_treeViewTtitle, QStringList{cat});
            category->setIcon(0, folder);
            category->setFont(0, bold);
            category->setBackground(0, QColor(251, 233, 74));
        }
        auto* item = new QTreeWidgetItem(category, QStringList{title});
        item->setIcon(0, page);
    }
    // Expands the items present at the time of the call, so it follows the loop.
    m_treeViewTtitle->expandAll();
}

void TFrameHelpDocManager::TreeViewTtitleClick(QTreeWidgetItem* Item) {
    // Category rows are top-level items without a parent; only titles open a document.
    if (!Item || !Item->parent()) return;
    // Lasts until the function returns, also when Open throws.
    THourGlass hourGlass({m_panelTreeViewContainer});
    m_frameHelpDoc->Open(Item->text(0));
}

void TFrameHelpDocManager::SpeedButtonSearchClick() {
    const QString text = m_editUserInput->text().trimmed();
    if (text.isEmpty()) throw EKvoError(u"请输入查询关键字"_s);
    // Local to this search, so the data set behind the tree is not disturbed.
    TClientDataSet result;
    {
        // The inner block ends the hourglass as soon as the server has answered, before an empty
        // result throws or the page is written.
        THourGlass hourGlass({m_panelTreeViewContainer});
        result.setData(UnpackVariant(HelpDocSearch(*m_dmGlobal, text + u"\r"_s)).toByteArray());
    }
    if (result.IsEmpty()) throw EKvoError(u"没有搜索到相应的帮助文档"_s);
    QString html = u"<html>\r\n<body lang=ZH-CN>\r\n"_s;
    for (result.First(); !result.Eof(); result.Next()) {
        const QString title = result.FieldByName(u"Title"_s)->AsString();
        if (title == kStartPage) continue;
        // Titles are the server's text: escaped, so a title cannot add markup to the page.
        const QString escaped = title.toHtmlEscaped();
        // Escaping covers the quote as well, so a title cannot end the href early. "A&B" is
        // written as "A&amp;B.mht" and read back by the browser as "A&B.mht".
        html += u"<a href=\""_s + escaped + u".mht\">"_s + escaped + u"</a><br><br>\r\n"_s;
    }
    html += u"</body>\r\n</html>\r\n"_s;
    QSaveFile file(SearchResultFile());
    // A short-circuit chain: opening, writing and committing must each succeed, and the file
    // appears under its name only with commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        throw EKvoError(u"无法写入文件："_s + SearchResultFile());
    // Has to follow commit; until then the name holds the previous search's page or nothing.
    m_frameHelpDoc->OpenFile(SearchResultFile());
}
