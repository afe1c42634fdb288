#pragma once

// "图片": the picture of a record, fitted into the window and centred; "导入" takes a picture file,
// "删除" removes the picture, "导出" saves it as a JPEG file. Stored as JPEG bytes (an imported
// JPEG as it is, any other picture encoded).

#include "crm/form/FormSetBlob.h"

#include <QImage>

class QLabel;

class TFormSetImage : public TFormSetBlob {
    Q_OBJECT
public:
    explicit TFormSetImage(QWidget* Parent);

    // The picture shown; null when there is none (or it cannot be shown).
    const QImage& Picture() const { return m_picture; }

protected:
    void ShowContent(const QVariant& Bytes) override;
    void ImportFile(const QString& FileName) override;
    void ClearContent() override;
    void ExportFile(const QString& FileName) override;
    QString ExportName() const override;
    bool HasContent() const override { return !m_jpeg.isEmpty(); }
    QVariant StoredContent() const override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Fits the picture into the client panel and centres it.
    void FitPicture();

    QImage m_picture;
    QByteArray m_jpeg;
    QLabel* m_image;
};
