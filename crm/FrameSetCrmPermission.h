#pragma once

// One user's rights in one CRM module, as an administrator edits them: the four module flags,
// the three record filters (shown in Chinese, changed in the filter dialog) and per column a view
// and an edit flag. The rows are built from the module's columns and filled from the user's
// stored rights; 保存 sends both row sets, 复制权限 gives them to other users.

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDBCheckBox;
class TDmFieldsPermission;
class TDmModulesPermission;
class TDmRecords;
class TSumDBGrid;

class TFrameSetCrmPermission : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSetCrmPermission(QWidget* Owner);
    ~TFrameSetCrmPermission() override;

    // CanBrowse, CanModify, CanDelete, CanExport, BrowseFilter, ModifyFilter, DeleteFilter: one row.
    TClientDataSet* CdsTempModulePermission() const { return m_cdsTempModulePermission; }
    // FieldName, DisplayLabel, CanBrowse, CanModify: one row per column.
    TClientDataSet* CdsTempFieldsPermission() const { return m_cdsTempFieldsPermission; }
    TDmRecords* DmRecords() const { return m_dmRecords; }
    const QString& UserName() const { return m_userName; }
    const QString& ModuleName() const { return m_moduleName; }

    void Open(const QString& UserName, const QString& ModuleName);
    // True while either row set is in edit or holds changes not saved.
    bool Editing() const;

    void CheckBoxBrowseClick(bool Checked);
    void CheckBoxModifyClick(bool Checked);
    void LabelSelectAllBrowseClick();
    void LabelSelectAllModifyClick();
    // Which: 0 view, 1 edit, 2 delete.
    void ChangeFilterClick(int Which);
    void ToolButtonSelectAllClick();
    void ToolButtonClearClick();
    void ToolButtonSaveClick();
    void ToolButtonCancelClick();
    void ToolButtonCopyClick();

private:
    void AdjustToModuleType();
    void LoadRights();
    void ShowFilters();
    void UpdateButtons();
    void PostTabAndProcess();
    // Sets one flag of the module row (in edit, not posted).
    void SetModuleFlag(const QString& FieldName, bool Value);
    // Sets a flag of every column row; the row shown stays current.
    void SetEveryColumn(const QString& FieldName, bool Value);
    void PostBoth();

    QString m_userName;
    QString m_moduleName;
    // The versions of the user's stored rights in the module, as this frame read them.
    QString m_moduleRightsVersion;
    QString m_fieldRightsVersion;
    TDmRecords* m_dmRecords;
    TDmModulesPermission* m_dmModulesPermission;
    TDmFieldsPermission* m_dmFieldsPermission;
    TClientDataSet* m_cdsTempModulePermission;
    TClientDataSet* m_cdsTempFieldsPermission;
    TDataSource* m_dsTempModulePermission;
    TDataSource* m_dsTempFieldsPermission;

    QLabel* m_labelModuleName;
    QToolButton* m_toolButtonSelectAll;
    QToolButton* m_toolButtonClear;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
    QToolButton* m_toolButtonCopy;
    TDBCheckBox* m_checkBoxes[4];
    QLabel* m_filterNotes[3];
    QPlainTextEdit* m_filterMemos[3];
    QLabel* m_filterLinks[3];
    QLabel* m_labelSelectAllBrowse;
    QLabel* m_labelSelectAllModify;
    TSumDBGrid* m_grid;
};
