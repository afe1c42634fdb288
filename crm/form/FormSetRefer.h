#pragma once

// "引用": the picker of a reference column. It lists the referenced module's records that match
// the limits (each a column of the referenced module and the value it must hold, from the record
// being edited) and the browse filter, both applied by the server's query; the keyword search,
// "所有数据" and "高级查询" narrow the loaded records further. "确定" (or a double click) takes the
// current record; "新建..." creates a record of the referenced module in the record edit dialog and
// selects it. Any failure while opening shows "引用错误，" with its text and closes the picker.

#include "crm/form/ReferLayout.h"
#include "platform/ui/FormBase.h"

#include <QList>
#include <QVariant>

class QLabel;
class QPushButton;
class TClientDataSet;
class TDataSource;
class TDmRecords;
class TFrameFastFilter;
class TSumDBGrid;

class TFormSetRefer : public TFormBase {
    Q_OBJECT
public:
    // A limit: the referenced records' column Label must equal Value (typed as the record's).
    struct TLimit {
        QString Label;
        QVariant Value;
    };

    explicit TFormSetRefer(QWidget* Parent);
    ~TFormSetRefer() override;

    const QString& ReferModuleName() const { return m_referModuleName; }
    void SetReferModuleName(const QString& Value);
    const QList<TLimit>& LimitList() const { return m_limitList; }
    void SetLimitList(const QList<TLimit>& Value) { m_limitList = Value; }
    const QString& BrowseFilter() const { return m_browseFilter; }
    void SetBrowseFilter(const QString& Value) { m_browseFilter = Value; }
    // The referenced records shown (current: the one chosen).
    TClientDataSet* Dataset() const;
    TDmRecords* DmRecords() const { return m_dmRecords; }

    // The server filter of the limits and the browse filter; each value written by the kind of
    // the referenced column (a number unquoted, anything else quoted), "(1=0)" for an empty one.
    QString GetBrowseFilter();

    // Opens the referenced module and loads its records; false (after the message) when it
    // failed, the picker then closing itself.
    bool FormShow();
    void FrameFastFilterExecute();
    void LabelAllDataClick();
    void SpeedButtonUserQueryClick();
    void ButtonAppendClick();
    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void LoadRecords();

    QString m_referModuleName;
    QList<TLimit> m_limitList;
    QString m_browseFilter;
    bool m_shown = false;
    refer_layout::TKnownLayout m_layout;

    TDmRecords* m_dmRecords;
    TDataSource* m_dsRecords;
    QLabel* m_labelModuleName;
    TFrameFastFilter* m_frameFastFilter;
    QLabel* m_labelAllData;
    QPushButton* m_speedButtonUserQuery;
    TSumDBGrid* m_sumDBGrid;
    QPushButton* m_buttonAppend;
    QPushButton* m_buttonOk;
    QPushButton* m_buttonCancel;
};
