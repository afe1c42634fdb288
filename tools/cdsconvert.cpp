// cdsconvert: reads a client data-set packet (binary, XML, or zlib-compressed binary) and writes
// it in the other form: XML by default, binary with --binary.
//
//   cdsconvert [--binary | --xml] <input> <output>      ("-" for standard output)

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QFile>
#include <QString>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int usage() {
    std::fputs("用法：cdsconvert [--binary | --xml] <输入文件> <输出文件>\n"
               "读取数据包（二进制、XML 或 zlib 压缩的二进制），写成 XML（默认）或二进制（--binary）。\n"
               "输出文件为 \"-\" 时写到标准输出。\n",
               stderr);
    // Status 2 marks a command line that was not run, help included; failures during the work
    // return 1.
    return 2;
}

void fail(const QString& message) {
    std::fprintf(stderr, "cdsconvert: %s\n", message.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    // Each format option overwrites this, so the last one wins: "--binary --xml" writes XML.
    TDataPacketFormat format = dfXMLUTF8;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--binary"))
            format = dfBinary;
        else if (arg == QLatin1String("--xml"))
            format = dfXMLUTF8;
        else if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return usage();
        else if (arg.startsWith(QLatin1String("--")))
            return usage();
        else
            files << arg;
    }
    if (files.size() != 2) return usage();

    QFile in(files[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(u"无法读取文件“%1”：%2"_s.arg(files[0], in.errorString()));
        return 1;
    }
    // Filled completely before the destination is opened, so a packet that fails to load or
    // convert leaves an existing output file untouched.
    QByteArray out;
    try {
        TClientDataSet ds;
        ds.LoadFromBytes(in.readAll());
        out = ds.SaveToBytes(format);
    } catch (const EKvoError& e) {
        fail(u"“%1”：%2"_s.arg(files[0], e.message()));
        return 1;
    }
    if (files[1] == QLatin1String("-")) {
        if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size())) return 1;
        // stdout is buffered, so fwrite can accept every byte and the write error, such as a full
        // disk, may show up only at the flush.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QFile dest(files[1]);
    // Truncate empties an existing file on opening. If the open fails, the write is skipped and
    // errorString still describes the open error.
    if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate) || dest.write(out) != out.size()) {
        fail(u"无法写入文件“%1”：%2"_s.arg(files[1], dest.errorString()));
        return 1;
    }
    return 0;
}
