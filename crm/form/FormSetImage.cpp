/*
 * Keeps a record's picture in two forms: the decoded image for drawing and the JPEG bytes for
 * storing and exporting. Showing or importing fills both, then FitPicture lays the image out, and
 * does so again after each resize. Whether there is a content is judged by the bytes alone, so
 * bytes that cannot be decoded are still exported and handed back for storing unchanged.
 */
#include "crm/form/FormSetImage.h"

#include "platform/base/Errors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

const QString Filter = u"图片文件 (*.jpg *.jpeg *.png *.bmp)"_s;

} // namespace

TFormSetImage::TFormSetImage(QWidget* Parent) : TFormSetBlob(Parent, u"图片"_s, Filter) {
    m_image = Make<QLabel>(u"Image1"_s, ClientPanel());
    // FitPicture hands the label the full-size pixmap; the label's geometry does the scaling.
    m_image->setScaledContents(true);
}

void TFormSetImage::ShowContent(const QVariant& Bytes) {
    ClearContent();
    if (Bytes.isNull()) return;
    m_jpeg = Bytes.toByteArray();
    m_picture = QImage::fromData(m_jpeg);
    if (m_picture.isNull()) ShowNotice(u"无法显示"_s);
    FitPicture();
}

void TFormSetImage::ImportFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EKvoError(u"无法打开文件 %1：%2"_s.arg(FileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The format is detected from the bytes, not from the file's suffix, and has to be asked
    // before read() moves the buffer on.
    const QByteArray format = reader.format();
    const QImage picture = reader.read();
    // No member has changed yet, so a file that does not decode leaves the present picture as it
    // was.
    if (picture.isNull()) throw EKvoError(u"不是图片文件："_s + FileName);
    m_picture = picture;
    // Keeping a JPEG's own bytes spares it the loss of a second encoding.
    if (format == "jpeg" || format == "jpg") {
        m_jpeg = bytes;
    } else {
        m_jpeg.clear();
        QBuffer out(&m_jpeg);
        out.open(QIODevice::WriteOnly);
        if (!m_picture.save(&out, "JPEG", 90)) throw EKvoError(u"不是图片文件："_s + FileName);
    }
    FitPicture();
}

void TFormSetImage::ClearContent() {
    m_picture = QImage();
    m_jpeg.clear();
    m_image->clear();
    m_image->hide();
}

void TFormSetImage::ExportFile(const QString& FileName) {
    QString name = FileName;
    if (!name.endsWith(u".jpg"_s, Qt::CaseInsensitive) && !name.endsWith(u".jpeg"_s, Qt::CaseInsensitive))
        name += u".jpg"_s;
    // QSaveFile replaces the target only at commit(), so a failed write leaves an existing file
    // intact.
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_jpeg) != m_jpeg.size() || !out.commit())
        throw EKvoError(u"无法保存文件 %1：%2"_s.arg(name, out.errorString()));
}

QString TFormSetImage::ExportName() const {
    return DisplayLabel() + u".jpg"_s;
}

QVariant TFormSetImage::StoredContent() const {
    return m_jpeg.isEmpty() ? QVariant() : QVariant(m_jpeg);
}

void TFormSetImage::resizeEvent(QResizeEvent* Event) {
    TFormSetBlob::resizeEvent(Event);
    FitPicture();
}

void TFormSetImage::FitPicture() {
    if (m_picture.isNull()) {
        m_image->hide();
        return;
    }
    const QSize room = ClientPanel()->size();
    QSize size = m_picture.size();
    // A picture that fits keeps its size; a larger one shrinks by the larger ratio.
    if (size.width() > room.width() || size.height() > room.height()) size.scale(room, Qt::KeepAspectRatio);
    m_image->setPixmap(QPixmap::fromImage(m_picture));
    // In a room of 800 x 600 a picture of 1600 x 900 becomes 800 x 450 and is placed at (0, 75).
    m_image->setGeometry((room.width() - size.width()) / 2, (room.height() - size.height()) / 2, size.width(),
                         size.height());
    m_image->show();
}
