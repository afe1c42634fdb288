#pragma once

// The record list of one CRM module (the 明细 page of its data browser), over the browser's
// TDmRecords. Every query goes to the server, which applies the user's row filter and column
// rights itself; the page adds nothing to the filter and narrows what came back only through its
// group tree. Besides the list's common commands: the date links 今天修改, 7天内修改 and 30天内修改,
// 清空 (the rows shown), 公式重算 (administrators), the personal sort order, hidden columns and sums.
// A combined-report module ("R") is read-only here.

#include "toolkit/FrameBrowseBase.h"

class QMenu;
class TDmRecords;
class TFrameDataPreview;

class TFrameDataDetail : public TFrameBrowseBase {
    Q_OBJECT
public:
    // Records: opened on the module and holding its first query's rows; not owned.
    TFrameDataDetail(QWidget* Owner, TDmRecords* Records);
    ~TFrameDataDetail() override;

    TDmRecords* DmRecords() const { return m_dmRecords; }
    const QString& UserFilter() const { return m_userFilter; }

    // One query of the server with Filter (a filter text of the user's columns); the page keeps it.
    void QueryData(const QString& Filter);
    // The records modified from Days before today (by the server's clock) up to the end of today.
    void QueryModifiedSince(int Days);
    // The filter of records modified from From (inclusive) up to To (exclusive).
    static QString ModifiedBetween(const QDate& From, const QDate& To);

    void ToolButtonNewClick() override;
    void ToolButtonDeleteClick() override;
    void LabelAllDataClick() override;
    void FastFilterExecute() override;
    void ToolButtonEmptyClick();
    // 公式重算: administrators choose a formula column in TFormSetReCalculateField.
    void ToolButtonReCalcClick();
    // 预览: opens or closes the pane showing the current record.
    void ToolButtonPreviewClick();
    TFrameDataPreview* FrameDataPreview() const { return m_frameDataPreview; }
    // Recomputes the formula column FieldName (and its dependents) in every row shown, then saves.
    void ReCalculate(const QString& FieldName);
    void SaveLayout();

    // 显示列: the columns shown and their order, kept for the user.
    void ToolButtonVisibleFieldsClick();
    // 替换: a text replaced in one column of the rows shown (a column the user may change and no
    // formula column), then saved.
    void ToolButtonReplaceClick();
    // Named queries of the module: filter, sort and grouping kept for the user under a name.
    void SpeedButtonNewShortcutClick();
    void SpeedButtonDeleteShortcutClick();
    void AddShortcut(const QString& Name);
    void ApplyShortcut(const QString& Name);
    void DeleteShortcut(const QString& Name);
    QStringList ShortcutNames();

protected:
    void CheckRight(const QString& Operation) override;
    void InnerReload() override;
    bool InnerExecEditDialog() override;
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    // Columns whose values the save replaces (stamps, formulas over the date, the user, other
    // records) are named, with why, before anything is written; the user goes on or stops.
    void InnerCheckImportData(TFormImportData* Import) override;
    void InnerSaveImportData() override;

private:
    void BuildShortcutLabels();
    void FillOrderDependent();
    bool IsAdministrator() const;
    bool HasRight(const QString& Operation) const;

    TDmRecords* m_dmRecords;
    QString m_userFilter;
    TFrameDataPreview* m_frameDataPreview = nullptr;
    QMenu* m_popupMenuDeleteShortCut;
};
