#pragma once

// The online shops' pictures (a shop's, a retail shop's location): a JPEG file fitted into
// 1080 × 1080 pixels and always encoded anew, so what the shops show is never larger and never
// carries what the file brought along; and showing one fitted and centred in its panel.

#include <QByteArray>
#include <QString>

class QLabel;

// The largest width and height a shop picture is stored with.
inline constexpr int ShopPictureSide = 1080;

// The picture file chosen by the user ("图片文件(*.Jpeg)|*.Jpg"); empty when cancelled.
QString ChooseShopPictureFile(const QString& Caption);
// The file's picture fitted and re-encoded as JPEG; raises when the file is no readable JPEG.
QByteArray LoadShopPicture(const QString& FileName);
// The bytes of a JPEG fitted into ShopPictureSide and re-encoded (also when it fits).
QByteArray FitShopPicture(const QByteArray& Jpeg);
// Shows the picture (empty: none) in Image, shrunk to fit its parent panel and centred there.
void ShowShopPicture(const QByteArray& Jpeg, QLabel* Image);
