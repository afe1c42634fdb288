/*
 * Shows an address as a QR code for a phone to scan. The constructor settles the address once,
 * keeps it for Url(), and has qrImage draw it into a label.
 */
#include "toolkit/FormMobileApp.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/AccountDialogs.h"

#include <qrencode.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace account_dialogs;

namespace {

// A QR code of Text as a picture of about Size pixels (black modules on white).
QImage qrImage(const QString& Text, int Size) {
    const QByteArray utf8 = Text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // If the text cannot be encoded, a null image is returned and the picture stays blank.
    if (!code) return {};
    // The 8 extra modules are the blank margin a QR code needs, 4 on each side. A code 29 modules
    // wide gives 37, so at 220 pixels the scale is 5 and the picture 185 pixels wide.
    const int modules = code->width + 8;
    const int scale = qMax(1, Size / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Only the lowest bit of each module byte tells dark from light; the others carry encoder
    // details.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    return image;
}

} // namespace

TFormMobileApp::TFormMobileApp(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent) {
    setObjectName(u"FormMobileApp"_s);
    setWindowTitle(u"手机星笺"_s);
    // The companion's download address: a deployment setting, else the server's download folder.
    m_url = ReadConfig(u"KvoMain"_s, u"MobileAppUrl"_s);
    // The server is asked only when the setting is empty.
    if (m_url.isEmpty()) m_url = Global.RIOSystemWeb()->GetDownloadPath() + u"KvoMobile.apk"_s;
    auto* picture = Make<QLabel>(u"ImageQRCode"_s);
    picture->setPixmap(QPixmap::fromImage(qrImage(m_url, 220)));
    picture->setAlignment(Qt::AlignCenter);
    auto* help = MakeButton(u"ButtonHelp"_s, u"使用帮助"_s, [&Global] { Global.ShowHelpDoc(u"手机星笺"_s); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"用微信扫一扫下面的二维码，添加官方公众号，即可使用手机星笺。"_s, this));
    layout->addWidget(picture);
    layout->addWidget(
        Hint(this, u"机器人程序每天会根据各人的权限设置，自动通过微信推送相应的管理报表及报警数据。"_s));
    layout->addLayout(ButtonRow({help}));
}
