#pragma once

// What the online-shop tests share: the demo company on a fresh stand-in server signed in as the
// administrator (TMasterDataTest), a settings folder of its own, pictures written as JPEG files,
// and queries and rights on the server's database.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmGlobal.h"
#include "server/ServerDb.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>

namespace kvo::test {

class TOnlineShopTest : public TMasterDataTest {
protected:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", makeTempDir().toLocal8Bit());
        TMasterDataTest::SetUp();
        m_folder = makeTempDir();
    }

    void SignInAs(const QString& User, const QString& Password) {
        Global.reset();
        Global = SignIn(User, Password);
    }

    // A JPEG file of Width × Height pixels.
    QString JpegFile(int Width, int Height, const QString& Name = u"pic.jpg"_s) {
        QImage image(Width, Height, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = QDir(m_folder).filePath(Name);
        image.save(path, "JPEG");
        return path;
    }
    // The size of JPEG bytes (invalid when they are no JPEG).
    static QSize JpegSize(const QByteArray& Jpeg) {
        QByteArray bytes = Jpeg;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, "jpeg");
        return reader.canRead() ? reader.size() : QSize();
    }

    QVariant ServerValue(const QString& Sql, const std::vector<QVariant>& Params = {}) {
        return (*Server)->db().scalar(Sql, Params);
    }
    void ServerExec(const QString& Sql, const std::vector<QVariant>& Params = {}) {
        (*Server)->db().exec(Sql, Params);
    }
    // A user's own right on a module, the flags in the order 查看 编辑 删除 打印 导出 审核 反审核.
    void Grant(const QString& User, const QString& Module, const char* Flags) {
        std::vector<QVariant> p{dc::CompanyCode, User, Module};
        for (int i = 0; i < 7; ++i)
            p.push_back(Flags[i] == '1');
        ServerExec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                   "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
                   p);
    }

private:
    QString m_folder;
};

} // namespace kvo::test
