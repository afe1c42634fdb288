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

const QString kStartPage = u"首页"_s;

} // namespace

QString TFrameHelpDocManager::SearchResultFile() {
    return GetTempFolder() + u"帮助文档搜索结果.htm"_s;
}

TFrameHelpDocManager::TFrameHelpDocManager(TDmGlobal* DmGlobal, QWidget* Owner)
    : QWidget(Owner), m_dmGlobal(DmGlobal), m_cdsHelpDocCategory(std::make_unique<TClientDataSet>()) {
    AssignUniqueComponentName(this);
    setAutoFillBackground(true);

    PanelTreeViewContainer = new QWidget(this);
    PanelTreeViewContainer->setObjectName(u"PanelTreeViewContainer"_s);
    EditUserInput = new QLineEdit(u"Office 报错"_s, PanelTreeViewContainer);
    EditUserInput->setObjectName(u"EditUserInput"_s);
    SpeedButtonSearch = new QToolButton(PanelTreeViewContainer);
    SpeedButtonSearch->setObjectName(u"SpeedButtonSearch"_s);
    SpeedButtonSearch->setText(u"搜索"_s);
    SpeedButtonSearch->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TreeViewTtitle = new QTreeWidget(PanelTreeViewContainer);
    TreeViewTtitle->setObjectName(u"TreeViewTtitle"_s);
    TreeViewTtitle->setHeaderHidden(true);
    TreeViewTtitle->setCursor(Qt::PointingHandCursor);
    auto* search = new QHBoxLayout;
    search->addWidget(EditUserInput, 1);
    search->addWidget(SpeedButtonSearch);
    auto* left = new QVBoxLayout(PanelTreeViewContainer);
    left->setContentsMargins(6, 6, 6, 6);
    left->addLayout(search);
    left->addWidget(TreeViewTtitle, 1);
    PanelTreeViewContainer->setMinimumWidth(240);
    PanelTreeViewContainer->setMaximumWidth(360);

    FrameHelpDoc = new TFrameHelpDoc(m_dmGlobal, nullptr);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelTreeViewContainer);
    layout->addWidget(FrameHelpDoc, 1);

    ConnectGuarded(SpeedButtonSearch, &QToolButton::clicked, this,
                   &TFrameHelpDocManager::SpeedButtonSearchClick);
    ConnectGuarded(EditUserInput, &QLineEdit::returnPressed, this,
                   &TFrameHelpDocManager::SpeedButtonSearchClick);
    ConnectGuarded(TreeViewTtitle, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewTtitleClick(item); });
    AlignClient(this);
    LoadTree();
}

TFrameHelpDocManager::~TFrameHelpDocManager() = default;

void TFrameHelpDocManager::LoadTree() {
    m_cdsHelpDocCategory->setData(UnpackVariant(HelpDocList(*m_dmGlobal, u"(Visible = 1)"_s)).toByteArray());
    TreeViewTtitle->clear();
    QFont bold = TreeViewTtitle->font();
    bold.setBold(true);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon page = style()->standardIcon(QStyle::SP_FileIcon);
    QTreeWidgetItem* category = nullptr;
    TClientDataSet& cds = *m_cdsHelpDocCategory;
    // Categories group consecutive rows only, in the server's order.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString title = cds.FieldByName(u"Title"_s)->AsString();
        if (title == kStartPage) continue;
        const QString cat = cds.FieldByName(u"Category"_s)->AsString();
        if (!category || category->text(0).compare(cat, Qt::CaseInsensitive) != 0) {
            category = new QTreeWidgetItem(TreeViewTtitle, QStringList{cat});
            category->setIcon(0, folder);
            category->setFont(0, bold);
            category->setBackground(0, QColor(251, 233, 74));
        }
        auto* item = new QTreeWidgetItem(category, QStringList{title});
        item->setIcon(0, page);
    }
    TreeViewTtitle->expandAll();
}

void TFrameHelpDocManager::TreeViewTtitleClick(QTreeWidgetItem* Item) {
    if (!Item || !Item->parent()) return;
    THourGlass hourGlass({PanelTreeViewContainer});
    FrameHelpDoc->Open(Item->text(0));
}

void TFrameHelpDocManager::SpeedButtonSearchClick() {
    const QString text = EditUserInput->text().trimmed();
    if (text.isEmpty()) throw EKvoError(u"请输入查询关键字"_s);
    TClientDataSet result;
    {
        THourGlass hourGlass({PanelTreeViewContainer});
        result.setData(UnpackVariant(HelpDocSearch(*m_dmGlobal, text + u"\r"_s)).toByteArray());
    }
    if (result.IsEmpty()) throw EKvoError(u"没有搜索到相应的帮助文档"_s);
    QString html = u"<html>\r\n<body lang=ZH-CN>\r\n"_s;
    for (result.First(); !result.Eof(); result.Next()) {
        const QString title = result.FieldByName(u"Title"_s)->AsString();
        if (title == kStartPage) continue;
        // Titles are the server's text: escaped, so a title cannot add markup to the page.
        const QString escaped = title.toHtmlEscaped();
        html += u"<a href=\""_s + escaped + u".mht\">"_s + escaped + u"</a><br><br>\r\n"_s;
    }
    html += u"</body>\r\n</html>\r\n"_s;
    QSaveFile file(SearchResultFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        throw EKvoError(u"无法写入文件："_s + SearchResultFile());
    FrameHelpDoc->WebBrowser1->OpenFile(SearchResultFile());
}
