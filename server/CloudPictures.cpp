// The platform's picture catalogue: its entries with their function parameters, and the
// pictures, generated as JPEG here and shrunk on request with libjpeg (the server has no image
// library of Qt's).

#include "platform/base/Errors.h"
#include "server/ServerDb.h"
#include "server/SettingsLists.h"

#include <QDateTime>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

using namespace Qt::StringLiterals;

namespace kvo::server::settings_lists {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr) {}

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // 3 bytes per pixel, rows top down
};

// What a decode found.
enum class Decoded {
    Ok,
    NotJpeg,  // no JPEG header
    Damaged,  // the data ends early or is corrupt (libjpeg fills in grey and warns)
    TooLarge, // more pixels than can be held, even decoded at an eighth
};

// Pixels a decoded picture may hold in memory (three bytes each).
constexpr qint64 MaxDecodedPixels = 40'000'000;

// Decodes the JPEG; with a target size, a large picture is decoded at a half, quarter or eighth
// of its size (libjpeg's DCT scaling) as long as that stays at least the target, so memory stays
// bounded whatever size the header claims. No C++ object lives in the frames a longjmp leaves:
// the buffers are sized before any call that may jump.
Decoded decodeInto(const QByteArray& jpeg, Rgb& out, JpegError& err, int targetWidth = 0,
                   int targetHeight = 0) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = errorExit;
    err.manager.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return out.pixels.empty() ? Decoded::NotJpeg : Decoded::Damaged;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    unsigned denom = 1;
    if (targetWidth > 0 && targetHeight > 0)
        while (denom < 8 && cinfo.image_width / (denom * 2) >= JDIMENSION(targetWidth) &&
               cinfo.image_height / (denom * 2) >= JDIMENSION(targetHeight))
            denom *= 2;
    // Never more than an eighth of what the header claims, when that is too much to hold.
    while (denom < 8 && qint64(cinfo.image_width / denom) * (cinfo.image_height / denom) > MaxDecodedPixels)
        denom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    cinfo.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&cinfo);
    if (qint64(cinfo.output_width) * cinfo.output_height > MaxDecodedPixels) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::TooLarge;
    }
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 3);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool damaged = err.manager.num_warnings > 0;
    jpeg_destroy_decompress(&cinfo);
    return damaged ? Decoded::Damaged : Decoded::Ok;
}

// The size a picture of width × height takes to fit max width × max height, proportions kept.
std::pair<int, int> fitted(int width, int height, int maxWidth, int maxHeight) {
    int w = maxWidth;
    int h = int(qMax<qint64>(1, qint64(height) * maxWidth / width));
    if (h > maxHeight) {
        h = maxHeight;
        w = int(qMax<qint64>(1, qint64(width) * maxHeight / height));
    }
    return {w, h};
}

bool encodeInto(const Rgb& in, unsigned char** buffer, unsigned long* size, JpegError& err) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = errorExit;
    err.manager.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(in.width);
    cinfo.image_height = JDIMENSION(in.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row =
            const_cast<JSAMPROW>(in.pixels.data() + size_t(cinfo.next_scanline) * size_t(in.width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

QByteArray encode(const Rgb& in) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegError err{};
    const bool ok = encodeInto(in, &buffer, &size, err);
    QByteArray bytes;
    if (ok) bytes = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    if (!ok) throw EKvoError(u"无法生成图片"_s);
    return bytes;
}

// Each target pixel the average of the source pixels it covers.
Rgb shrink(const Rgb& in, int width, int height) {
    Rgb out{width, height, std::vector<unsigned char>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y) {
        const int y0 = int(qint64(y) * in.height / height);
        const int y1 = qMax(y0 + 1, int(qint64(y + 1) * in.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(qint64(x) * in.width / width);
            const int x1 = qMax(x0 + 1, int(qint64(x + 1) * in.width / width));
            unsigned sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += in.pixels[(size_t(sy) * size_t(in.width) + size_t(sx)) * 3 + size_t(k)];
            const unsigned n = unsigned((y1 - y0) * (x1 - x0));
            for (int k = 0; k < 3; ++k)
                out.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(k)] =
                    (unsigned char)(sum[k] / n);
        }
    }
    return out;
}

} // namespace

QByteArray GeneratedJpeg(int Width, int Height, int Seed) {
    Rgb img{Width, Height, std::vector<unsigned char>(size_t(Width) * size_t(Height) * 3)};
    const int hue = (Seed * 67) % 256;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            unsigned char* p = img.pixels.data() + (size_t(y) * size_t(Width) + size_t(x)) * 3;
            const bool frame = x < 8 || y < 8 || x >= Width - 8 || y >= Height - 8;
            p[0] = frame ? 40 : (unsigned char)((x * 255 / qMax(1, Width - 1) + hue) % 256);
            p[1] = frame ? 40 : (unsigned char)(y * 255 / qMax(1, Height - 1));
            p[2] = frame ? 40 : (unsigned char)(255 - hue);
        }
    return encode(img);
}

std::pair<int, int> JpegSize(const QByteArray& Jpeg) {
    if (Jpeg.isEmpty()) return {0, 0};
    jpeg_decompress_struct cinfo;
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = errorExit;
    err.manager.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {0, 0};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(Jpeg.constData()),
                 (unsigned long)Jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    const std::pair<int, int> size{int(cinfo.image_width), int(cinfo.image_height)};
    jpeg_destroy_decompress(&cinfo);
    return size;
}

QByteArray FittedJpeg(const QByteArray& Jpeg, int MaxWidth, int MaxHeight) {
    const auto [width, height] = JpegSize(Jpeg);
    if (width <= 0 || height <= 0 || (width <= MaxWidth && height <= MaxHeight)) return Jpeg;
    Rgb img;
    JpegError err{};
    if (decodeInto(Jpeg, img, err, MaxWidth, MaxHeight) != Decoded::Ok) return Jpeg; // as stored
    const auto [w, h] = fitted(img.width, img.height, MaxWidth, MaxHeight);
    return img.width <= MaxWidth && img.height <= MaxHeight ? encode(img) : encode(shrink(img, w, h));
}

QByteArray FitJpegOrRefuse(const QByteArray& Jpeg, int MaxWidth, int MaxHeight, const QString& Label) {
    const auto [width, height] = JpegSize(Jpeg);
    if (width <= 0 || height <= 0) throw EKvoError(Label + u"不是JPEG图片"_s);
    Rgb img;
    JpegError err{};
    switch (decodeInto(Jpeg, img, err, MaxWidth, MaxHeight)) {
    case Decoded::Ok:
        break;
    case Decoded::NotJpeg:
        throw EKvoError(Label + u"不是JPEG图片"_s);
    case Decoded::Damaged:
        throw EKvoError(Label + u"的数据不完整或已损坏，请另选一张图片"_s);
    case Decoded::TooLarge:
        throw EKvoError(Label + u"太大（%1×%2像素），请另选一张图片"_s.arg(width).arg(height));
    }
    if (width <= MaxWidth && height <= MaxHeight) return Jpeg;
    const auto [w, h] = fitted(img.width, img.height, MaxWidth, MaxHeight);
    return img.width <= MaxWidth && img.height <= MaxHeight ? encode(img) : encode(shrink(img, w, h));
}

void Seed(ServerDb& db) {
    if (db.scalar(u"SELECT 1 FROM CloudProduct"_s).isValid()) return;
    struct Entry {
        const char* id;
        const char* type;
        const char* brand;
        const char* name;
        const char* full;
        const char* params;
        int pictures; // 0: none uploaded yet
    };
    static const Entry entries[] = {
        {"{C1000000-0000-4000-8000-000000000001}", "手机", "华为", "Mate 60 Pro", "华为 Mate 60 Pro",
         "屏幕尺寸：6."
         "82英寸\n处理器：麒麟9000S\n【拍照】\n后置摄像头：5000万像素\n前置摄像头：1300万像素\n支持卫星通话",
         3},
        {"{C1000000-0000-4000-8000-000000000002}", "手机", "华为", "nova 12", "华为 nova 12",
         "屏幕尺寸：6.7英寸\n【电池】\n容量：4600mAh", 2},
        {"{C1000000-0000-4000-8000-000000000003}", "手机", "小米", "Xiaomi 14", "小米 Xiaomi 14",
         "【基本参数】\n屏幕尺寸：6.36英寸\n处理器：骁龙8 Gen 3", 1},
        {"{C1000000-0000-4000-8000-000000000004}", "手机", "OPPO", "Find X7", "OPPO Find X7",
         "屏幕尺寸：6.78英寸", 0},
        {"{C1000000-0000-4000-8000-000000000005}", "配件", "华为", "40W超级快充充电器",
         "华为 40W超级快充充电器", "输出功率：40W\n接口：USB-A", 1},
    };
    // Inside the schema's own transaction.
    int seed = 0;
    for (const Entry& e : entries) {
        db.exec(
            u"INSERT INTO CloudProduct (ProductId, ProductType, ProductBrand, ProductName, ShopProductName, "
            "FuncParam) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {QString::fromLatin1(e.id), QString::fromUtf8(e.type), QString::fromUtf8(e.brand),
             QString::fromUtf8(e.name), QString::fromUtf8(e.full), QString::fromUtf8(e.params)});
        for (int k = 1; k <= e.pictures; ++k) {
            // The first entry's second picture is still missing: its place stays empty.
            const bool missing = QLatin1StringView(e.id) == QLatin1StringView(entries[0].id) && k == 2;
            db.exec(u"INSERT INTO CloudProductPic (ProductId, Sequence, Pic) VALUES (?, ?, ?)"_s,
                    {QString::fromLatin1(e.id), k,
                     missing ? QVariant() : QVariant(GeneratedJpeg(480, 360, ++seed))});
        }
    }
}

} // namespace kvo::server::settings_lists
