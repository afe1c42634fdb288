#pragma once

// The 模板设计 tab of the CRM home page (administrators): the company's modules by group at the
// left with 新建模板, 更改组名及次序, 导入模板, 删除模板, 发布模板 and 重命名模板; at the right the
// module's title, its description with 更改说明, and the tabs 设计 (the table-module or
// combined-report designer) and 预览 (a table module's empty form). Every change of the module
// list goes to the server at once. InstallModule is also how the catalogue installs a template.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFormPreviewModule;
class TFrameDesignModuleR;
class TFrameDesignModuleT;

class TFrameDesignCenter : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDesignCenter(QWidget* Owner);
    ~TFrameDesignCenter() override;

    // Opens the module of that name as a click on its node would; nothing when the tree lacks it.
    void Open(const QString& ModuleName);
    // Creates a module of ModuleType from definition data (the user confirms or changes the name)
    // and opens it. False when the user cancelled (nothing created). A failure after the module
    // was made removes it again and raises, so nothing is left half-installed.
    bool InstallModule(const QString& ModuleType, QString& ModuleName, const QString& Discribe,
                       const QByteArray& Data);
    static QString DetectModuleType(const QByteArray& Data);
    // The proposed module name of an imported file: its name without folder and extension.
    static QString ProposedName(const QString& FileName);
    // Imports a workbook or a module file (the preview asks before installing).
    void ImportFile(const QString& FileName);

    QTreeWidget* TreeView() const { return m_treeView; }
    QTabWidget* PageControl() const { return m_pageControl; }
    TFrameDesignModuleT* FrameDesignModuleT() const;
    TFrameDesignModuleR* FrameDesignModuleR() const;
    TFormPreviewModule* FormPreviewModule() const;
    QString OpenModuleName() const;
    QString Title() const;
    QString Discribe() const;

    void TreeViewClick(QTreeWidgetItem* Item);
    // Leaving a tab: refused unless a table designer with rows is open; leaving 设计 fixes and
    // checks the rows first.
    bool PageControlChanging();
    void PageControlChange();
    void SpeedButtonNewEmptyModuleClick();
    void SpeedButtonModuleSequenceClick();
    void SpeedButtonImportClick();
    void SpeedButtonDeleteModuleClick();
    void SpeedButtonPublishModuleClick();
    void SpeedButtonRenameClick();
    void SpeedButtonSetDiscribeClick();
    void SpeedButtonShowHelpClick();

private:
    void FillModuleTree();
    void FreeDesigners();
    bool AskModuleName(const QString& ModuleType, QString& ModuleName);
    void ImportExcelModule(const QString& FileName);
    void ImportMdlModule(const QString& FileName);
    void PreviewAndInstall(const QString& Name, const QByteArray& Data);

    QWidget* m_panelLeft;
    QTreeWidget* m_treeView;
    QLabel* m_panelTitle;
    QPlainTextEdit* m_memoDiscribe;
    QTabWidget* m_pageControl;
    QWidget* m_tabSheetDesign;
    QWidget* m_tabSheetPreview;
    QPointer<TFrameDesignModuleT> m_frameDesignModuleT;
    QPointer<TFrameDesignModuleR> m_frameDesignModuleR;
    QPointer<TFormPreviewModule> m_formPreviewModule;
    int m_shownTab = 0;
    bool m_switching = false;
};
