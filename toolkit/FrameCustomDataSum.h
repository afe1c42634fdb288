#pragma once

// The statistics tab of list and report pages: the user picks columns to group by and columns
// to sum over the rows the page has loaded, sees one row per group with a sum line and a chart
// beside it, exports the result and keeps named definitions (personal settings "SumShortcut",
// per page). The last definition used is kept as "上一次" and comes back on the next visit.

#include "toolkit/PersonalSettings.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

class QLabel;
class QMenu;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TFrameCustomChart;
class TSumDBGrid;

class TFrameCustomDataSum : public QFrame {
    Q_OBJECT
public:
    static inline const QString ShortcutApp = u"SumShortcut"_s;
    static inline const QString LastDefinition = u"上一次"_s;

    explicit TFrameCustomDataSum(QWidget* Owner = nullptr);
    // Keeps the current definition as "上一次" when there is a result (errors ignored).
    ~TFrameCustomDataSum() override;

    TClientDataSet* DataSet() const { return m_dataset; }
    void setDataSet(TClientDataSet* DataSet);
    const QString& ModuleName() const { return m_moduleName; }
    void setModuleName(const QString& Name);
    bool CanExport() const { return m_canExport; }
    void setCanExport(bool On) { m_canExport = On; }
    TFrameCustomChart* FrameCustomChart() const { return m_frameCustomChart; }

    // The login whose export dialog and settings are used (the global one unless set).
    TDmGlobal* Global = nullptr;
    // Where the definitions live (the signed-in user's ERP settings unless set).
    TPersonalStore PersonalStore;

    // Writes a page's preset definitions (name, value) when its definition list is empty or
    // holds only "上一次"; the list becomes the presets' names. Store errors propagate.
    static void WritePresets(const TPersonalStore& Store, const QString& ModuleName,
                             const std::vector<std::pair<QString, QString>>& Definitions);
    // A page's statistics over its rows on Sheet (not yet laid out): the presets written first,
    // 导出 as the user's right on ModuleName (asked without raising), the chart open.
    static TFrameCustomDataSum* Make(QWidget* Sheet, TDmGlobal& Global, TClientDataSet* Rows,
                                     const QString& ModuleName,
                                     const std::vector<std::pair<QString, QString>>& Presets);

    // The items in the form of TSumDataSet::FieldNames, in the order chosen.
    const QStringList& SelectedFields() const { return m_listSelectedFields; }
    QString FieldNameOfLabel(const QString& Label) const;
    void AddSelectedField(const QString& Caption);
    void RemoveSelectedField(const QString& Caption);
    void Recalculate();
    void SaveDefinition(const QString& Name);
    void DeleteDefinition(const QString& Name);
    void LoadDefinition(const QString& Name);
    void ShowShortcutLabels();
    // The names of the definition labels shown, in order.
    QStringList ShortcutLabels() const;

    void ToolButtonAddItemClick();
    void ToolButtonDeleteItemClick();
    void ToolButtonExportDataClick();
    void SpeedButtonNewShortCutClick();
    void SpeedButtonDeleteShortCutClick();

    TClientDataSet* CdsDest() const { return m_cdsDest; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TSumDBGrid* m_sumDBGrid1 = nullptr;
    QFrame* m_panelTop = nullptr;
    QFrame* m_panelSum = nullptr;
    QToolButton* m_speedButtonNewShortCut = nullptr;
    QToolButton* m_speedButtonDeleteShortCut = nullptr;
    QToolButton* m_toolButtonAddItem = nullptr;
    QToolButton* m_toolButtonDeleteItem = nullptr;
    QToolButton* m_toolButtonExportData = nullptr;
    QMenu* m_popupMenuAddField = nullptr;
    QMenu* m_popupMenuDeleteField = nullptr;
    QMenu* m_popupMenuDeleteShortCut = nullptr;
    TPersonalStore Store() const;
    QString ReadList() const;
    void BuildAddFieldMenu();
    void UpdateSumFields();
    void CloseResult();
    void WriteDefinition(const QString& Name);
    void AddFieldMenuClick(const QString& Caption);
    void DeleteFieldMenuClick(const QString& Caption);

    TClientDataSet* m_dataset = nullptr;
    TClientDataSet* m_cdsDest = nullptr;
    TDataSource* m_dsDest = nullptr;
    QString m_moduleName;
    QStringList m_listSelectedFields;
    bool m_canExport = false;
    bool m_firstRun = true;
    TFrameCustomChart* m_frameCustomChart = nullptr;
    QWidget* m_labelEnd = nullptr;
};
