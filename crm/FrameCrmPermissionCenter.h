#pragma once

// The CRM side of a user's rights (the tab 自定义OA权限 of the user editor): the company's
// modules in a tree by group on the left and, for the module clicked, that user's right editor.

#include <QPointer>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class TDmGlobal;
class TFrameSetCrmPermission;

class TFrameCrmPermissionCenter : public QWidget {
    Q_OBJECT
public:
    // Global: the login object the centre and its editors work for (null: the owner's).
    explicit TFrameCrmPermissionCenter(QWidget* Owner, TDmGlobal* Global = nullptr);
    ~TFrameCrmPermissionCenter() override;

    void Open(const QString& UserName);
    const QString& UserName() const { return m_userName; }
    // The editor shown; null before a module is clicked.
    TFrameSetCrmPermission* FrameSetCrmPermission() const;
    QTreeWidget* TreeView() const { return m_treeView; }

    void BuildModuleTree();
    // Only a module inside a group opens an editor.
    void TreeViewClick(QTreeWidgetItem* Item);

private:
    QString m_userName;
    QWidget* m_panelTree;
    QTreeWidget* m_treeView;
    QWidget* m_panelEditor;
    QPointer<TFrameSetCrmPermission> m_frameSetCrmPermission;
};
