/*
 * Loads, normalises and shows the shops' JPEG pictures. LoadShopPicture reads a chosen file and
 * hands its bytes to FitShopPicture, which shrinks or re-encodes them; failures on this path are
 * raised as exceptions. ShowShopPicture instead treats unusable bytes as no picture.
 */
#include "shop/ShopPicture.h"

#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>

using namespace Qt::StringLiterals;

QString ChooseShopPictureFile(const QString& Caption) {
    return ChooseOpenFile(Caption, QString(), u"图片文件 (*.Jpeg *.Jpg *.jpeg *.jpg *.JPG *.JPEG)"_s);
}

QByteArray FitShopPicture(const QByteArray& Jpeg) {
    QByteArray bytes = Jpeg;
    FitJpeg(bytes, ShopPictureSide, ShopPictureSide); // raises for what is no JPEG
    // Changed bytes mean FitJpeg has already encoded a smaller picture, so a second lossy pass is
    // spared.
    if (bytes != Jpeg) return bytes;
    // It fits: encoded anew all the same.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "jpeg");
    // The pixels are taken as stored, without applying an orientation tag.
    reader.setAutoTransform(false);
    QImage pixels;
    if (!reader.read(&pixels)) throw EKvoError(u"图片不是JPEG格式："_s + reader.errorString());
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(pixels)) throw EKvoError(u"无法生成JPEG图片："_s + writer.errorString());
    return out;
}

QByteArray LoadShopPicture(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) throw EKvoError(u"无法打开文件："_s + FileName);
    // Bounded before it is read: a shop picture file is never this big.
    if (file.size() > 64 * 1024 * 1024) throw EKvoError(u"图片文件太大："_s + FileName);
    return FitShopPicture(file.readAll());
}

void ShowShopPicture(const QByteArray& Jpeg, QLabel* Image) {
    QPixmap picture;
    if (!Jpeg.isEmpty()) picture.loadFromData(Jpeg, "JPEG");
    Image->setPixmap(picture);
    QWidget* panel = Image->parentWidget();
    if (!panel) return;
    // Null both for empty input and for bytes that do not decode; the label then shrinks to
    // nothing.
    if (picture.isNull()) {
        Image->setFixedSize(0, 0);
        return;
    }
    FitImage(Image, panel->width(), panel->height());
    // A picture 200 wide in a panel 300 wide is placed at x = 50.
    Image->move((panel->width() - Image->width()) / 2, (panel->height() - Image->height()) / 2);
}
