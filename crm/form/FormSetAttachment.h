#pragma once

// "附件": the file attached to a record, shown by its name and size; "导入" takes any file (its name
// and bytes), "删除" removes it, "打开" writes it under its own (safe) name into a folder of its own
// and, after the user confirms, opens it with the desktop's program for it, "导出" saves it as a
// file of the user's.

#include "crm/data/RecordAttachment.h"
#include "crm/form/FormSetBlob.h"

#include <optional>

class QLabel;
class QToolButton;

class TFormSetAttachment : public TFormSetBlob {
    Q_OBJECT
public:
    explicit TFormSetAttachment(QWidget* Parent);

    // The attachment shown; nullopt when there is none or it cannot be read.
    const std::optional<TRecordAttachment>& Attachment() const { return m_attachment; }

    void ToolButtonOpenClick();

protected:
    void ShowContent(const QVariant& Bytes) override;
    void ImportFile(const QString& FileName) override;
    void ClearContent() override;
    void ExportFile(const QString& FileName) override;
    QString ExportName() const override;
    bool HasContent() const override { return m_attachment.has_value(); }
    QVariant StoredContent() const override;

private:
    void ShowName();

    std::optional<TRecordAttachment> m_attachment;
    QLabel* m_labelFile;
    QToolButton* m_toolButtonOpen;
};
