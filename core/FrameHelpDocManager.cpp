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
#include "platform/web/MhtBrowser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kStartPage = QStringLiteral("首页");

} // namespace

QString TFrameHelpDocManager::SearchResultFile() { return GetTempFolder() + QStringLiteral("帮助文档搜索结果.htm"); }

TFrameHelpDocManager::TFrameHelpDocManager(TDmGlobal* DmGlobal, QWidget* Owner)
    : QWidget(Owner), CdsHelpDocCategory(std::make_unique<TClientDataSet>()), FDmGlobal(DmGlobal) {
    AssignUniqueComponentName(this);
    setAutoFillBackground(true);

    PanelTreeViewContainer = new QWidget(this);
    PanelTreeViewContainer->setObjectName(QStringLiteral("PanelTreeViewContainer"));
    EditUserInput = new QLineEdit(QStringLiteral("Office 报错"), PanelTreeViewContainer);
    EditUserInput->setObjectName(QStringLiteral("EditUserInput"));
    SpeedButtonSearch = new QToolButton(PanelTreeViewContainer);
    SpeedButtonSearch->setObjectName(QStringLiteral("SpeedButtonSearch"));
    SpeedButtonSearch->setText(QStringLiteral("搜索"));
    SpeedButtonSearch->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TreeViewTtitle = new QTreeWidget(PanelTreeViewContainer);
    TreeViewTtitle->setObjectName(QStringLiteral("TreeViewTtitle"));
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

    FrameHelpDoc = new TFrameHelpDoc(FDmGlobal, nullptr);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelTreeViewContainer);
    layout->addWidget(FrameHelpDoc, 1);

    ConnectGuarded(SpeedButtonSearch, &QToolButton::clicked, this, &TFrameHelpDocManager::SpeedButtonSearchClick);
    ConnectGuarded(EditUserInput, &QLineEdit::returnPressed, this, &TFrameHelpDocManager::SpeedButtonSearchClick);
    ConnectGuarded(TreeViewTtitle, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewTtitleClick(item); });
    AlignClient(this);
    LoadTree();
}

TFrameHelpDocManager::~TFrameHelpDocManager() = default;

void TFrameHelpDocManager::LoadTree() {
    CdsHelpDocCategory->setData(
        UnpackVariant(HelpDocList(*FDmGlobal, QStringLiteral("(Visible = 1)"))).toByteArray());
    TreeViewTtitle->clear();
    QFont bold = TreeViewTtitle->font();
    bold.setBold(true);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon page = style()->standardIcon(QStyle::SP_FileIcon);
    QTreeWidgetItem* category = nullptr;
    TClientDataSet& cds = *CdsHelpDocCategory;
    // Categories group consecutive rows only, in the server's order.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString title = cds.FieldByName(QStringLiteral("Title"))->AsString();
        if (title == kStartPage)
            continue;
        const QString cat = cds.FieldByName(QStringLiteral("Category"))->AsString();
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
    if (!Item || !Item->parent())
        return;
    THourGlass hourGlass({PanelTreeViewContainer});
    FrameHelpDoc->Open(Item->text(0));
}

void TFrameHelpDocManager::SpeedButtonSearchClick() {
    const QString text = EditUserInput->text().trimmed();
    if (text.isEmpty())
        throw EKvoError(QStringLiteral("请输入查询关键字"));
    TClientDataSet result;
    {
        THourGlass hourGlass({PanelTreeViewContainer});
        result.setData(UnpackVariant(HelpDocSearch(*FDmGlobal, text + QStringLiteral("\r")))
                           .toByteArray());
    }
    if (result.IsEmpty())
        throw EKvoError(QStringLiteral("没有搜索到相应的帮助文档"));
    QString html = QStringLiteral("<html>\r\n<body lang=ZH-CN>\r\n");
    for (result.First(); !result.Eof(); result.Next()) {
        const QString title = result.FieldByName(QStringLiteral("Title"))->AsString();
        if (title == kStartPage)
            continue;
        // Titles are the server's text: escaped, so a title cannot add markup to the page.
        const QString escaped = title.toHtmlEscaped();
        html += QStringLiteral("<a href=\"") + escaped + QStringLiteral(".mht\">") + escaped +
                QStringLiteral("</a><br><br>\r\n");
    }
    html += QStringLiteral("</body>\r\n</html>\r\n");
    QSaveFile file(SearchResultFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        throw EKvoError(QStringLiteral("无法写入文件：") + SearchResultFile());
    FrameHelpDoc->WebBrowser1->OpenFile(SearchResultFile());
}
