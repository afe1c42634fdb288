#pragma once

// What the picture and attachment dialogs share: the content of one column of one record
// (DisplayLabel names the column, RecordId the record), fetched when the dialog shows and stored
// through DmRecords when it closes after a change the user confirms ("<词>发生更改，确定要保存吗 ?";
// a failed store keeps the dialog open on the change). "导入" and "删除" are refused for a read-only
// column ("<词>已被设置为只读"); "导出" always works. A content this client cannot read (written by
// another program) shows "无法显示" and stays as it is unless the user replaces or removes it.
// The dialog is sized from the screen: 100 pixels smaller in each direction.

#include "platform/ui/FormBase.h"

#include <QByteArray>
#include <QPointer>
#include <QVariant>

class QLabel;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TDmRecords;

class TFormSetBlob : public TFormBase {
    Q_OBJECT
public:
    TDmRecords* DmRecords() const { return m_dmRecords; }
    void SetDmRecords(TDmRecords* Value) { m_dmRecords = Value; }
    const QString& DisplayLabel() const { return m_displayLabel; }
    void SetDisplayLabel(const QString& Value) { m_displayLabel = Value; }
    const QString& RecordId() const { return m_recordId; }
    void SetRecordId(const QString& Value) { m_recordId = Value; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool Value) { m_readOnly = Value; }
    // The user changed the content and confirmed storing it.
    bool DataChanged() const { return m_dataChanged; }

    void FormShow();
    void ToolButtonImportClick();
    void ToolButtonDeleteClick();
    void ToolButtonExportClick();

protected:
    // Word: "图片" or "附件" (caption, questions, refusals); FileFilter: the import and export
    // dialogs' filter.
    TFormSetBlob(QWidget* Parent, const QString& Word, const QString& FileFilter);

    // Shows the content fetched (null: none).
    virtual void ShowContent(const QVariant& Bytes) = 0;
    // Takes a file the user chose as the content; raises when it cannot.
    virtual void ImportFile(const QString& FileName) = 0;
    virtual void ClearContent() = 0;
    // Writes the content to a file the user chose; raises when it cannot.
    virtual void ExportFile(const QString& FileName) = 0;
    // The file name the export proposes.
    virtual QString ExportName() const { return m_displayLabel; }
    // Whether there is a content (that can be exported).
    virtual bool HasContent() const = 0;
    // The bytes to store; null removes the content.
    virtual QVariant StoredContent() const = 0;

    void SetDataChanged(bool Value) { m_dataChanged = Value; }
    // A tool button placed before "导出".
    QToolButton* AddToolButton(const QString& Name, const QString& Caption, std::function<void()> Click);
    // The client area below the tool bar.
    QWidget* ClientPanel() const { return m_panelClient; }
    // A line shown instead of a content that cannot be shown ("无法显示"); hidden for an empty text.
    void ShowNotice(const QString& Text);
    const QString& Word() const { return m_word; }

    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;

private:
    void CheckWritable() const;

    QString m_word;
    QString m_fileFilter;
    TDmRecords* m_dmRecords = nullptr;
    QString m_displayLabel;
    QString m_recordId;
    bool m_readOnly = false;
    bool m_dataChanged = false;
    bool m_shown = false;
    QToolBar* m_toolBar;
    QToolButton* m_toolButtonImport;
    QToolButton* m_toolButtonDelete;
    QToolButton* m_toolButtonExport;
    QWidget* m_panelClient;
    QLabel* m_labelNotice;
};
