#pragma once

// The user editor's ERP right tabs: one row per module of the tab's table that the company's
// mask leaves to the user, a check box per operation whose mask word the user decides, saved
// as the user's whole stored set; the other shops the user may see (saved when chosen); and the
// copy of the rows to other users (TFormCopyErpPermission).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmErpPermission;
class TDmGlobal;
class TSumDBGrid;

class TFrameSetErpPermission : public QWidget {
    Q_OBJECT
public:
    TFrameSetErpPermission(QWidget* Owner, TDmGlobal& Global);
    ~TFrameSetErpPermission() override;

    // Loads the user's rights and the mask and builds the rows of ItemData ("group|module|note"
    // per line).
    void Open(const QString& UserName, const QString& ItemData);
    // Hides the box of other shops (every tab but 进销存权限).
    void HideOtherNode();
    bool DataChanged() const { return m_dataChanged; }
    bool SaveEnabled() const;

    TClientDataSet* CdsTempPermission() const { return m_rows; }
    TSumDBGrid* Grid() const { return m_grid; }
    // Whether the cell of a row's module and an operation field carries a check box.
    bool HasCheckBox(const QString& ModuleName, const QString& Field) const;
    // The names of the other shops shown.
    QStringList OtherNodeNames() const { return m_otherNodeNames; }

    // The commands (public so keys and tests drive them as clicks do).
    void ToolButtonSaveClick();
    void ToolButtonCancelClick();
    void ToolButtonSelectAllClick();
    void ToolButtonClearClick();
    void ToolButtonCopyClick();
    void ButtonSetOtherNodeClick();
    // 全选 above a column: every row gets the opposite of the first row's value.
    void SelectColumn(const QString& Field);

private:
    void BuildRows(const QString& ItemData);
    void LoadRights();
    void ShowOtherNodes(const QString& NodeIds);
    void SetAll(bool Value);
    void UpdateButtons();
    void ShowCurrentNote();
    bool UserDecides(const QString& Word, bool ForRow) const;

    TDmGlobal& m_global;
    std::unique_ptr<TDmErpPermission> m_dm;
    QString m_userName;
    bool m_headOffice = false;
    bool m_dataChanged = false;
    bool m_loading = false;
    QHash<QString, QStringList> m_mask; // module (lower case) -> the seven words
    QStringList m_otherNodeNames;
    // The versions of the user's stored rights and further shops as this frame read them.
    QString m_rightsVersion;
    QString m_otherNodesVersion;
    TClientDataSet* m_rows;
    TDataSource* m_source;
    TSumDBGrid* m_grid;
    QLabel* m_labelModuleName;
    QLabel* m_labelDiscribe;
    QGroupBox* m_groupBoxOtherNode;
    QLabel* m_labelOtherNodes;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
    QToolButton* m_toolButtonCopy;
};
