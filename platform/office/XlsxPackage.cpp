/*
 * Reads and writes zip packages held in memory, using libzip. The reader lists the entry names
 * once on opening and unpacks a part on request, checking its size on the way. The writer gathers
 * parts through add and copy, and finish closes the archive and returns its bytes. Much of the
 * work waits for that close, so what was handed to libzip must stay alive until then, and a writer
 * is finished once.
 */
#include "platform/office/XlsxPackage.h"

#include "platform/office/OfficeError.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Limits on the unpacked size of one entry and on the number of entries; anything beyond them is
// refused with an exception.
constexpr zip_uint64_t KMaxEntrySize = 256u * 1024 * 1024;
constexpr zip_int64_t KMaxEntries = 20000;
constexpr zip_uint64_t KReadChunk = 4u * 1024 * 1024;

QString notSpreadsheet(const QString& name) {
    return u"文件“%1”不是有效的 Excel 表格"_s.arg(name);
}

// Parts larger than this are deflated in parallel chunks.
constexpr size_t KChunk = 1u << 20;
// The reach of deflate's back references. It must not exceed KChunk, because each later chunk
// reads this many bytes from before its own start.
constexpr size_t KWindow = 32768;

// A deflate stream of `in` built from independently compressed chunks (each primed with the 32 KiB
// before it, so the ratio barely suffers), as pigz does; the chunks run on several threads.
std::string deflateChunks(const std::string& in, int level, uint32_t& crcOut) {
    // Rounded up: 2.5 MiB gives 3 chunks, the last of 0.5 MiB. The input must not be empty, as
    // crcs[0] is read below; add passes only data larger than KChunk.
    const size_t n = (in.size() + KChunk - 1) / KChunk;
    std::vector<std::string> out(n);
    std::vector<uLong> crcs(n);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The atomic counter hands each index to one thread, so out[i] and crcs[i] need no lock.
        for (size_t i = next++; i < n; i = next++) {
            const char* p = in.data() + i * KChunk;
            const size_t len = std::min(KChunk, in.size() - i * KChunk);
            crcs[i] = crc32(0, reinterpret_cast<const Bytef*>(p), uInt(len));
            z_stream zs;
            std::memset(&zs, 0, sizeof zs);
            // Negative window bits give a raw deflate stream without the zlib header, which is the
            // form a zip entry holds.
            if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                failed = true;
                return;
            }
            // Matches may reach back into the previous chunk, whose bytes are already unpacked
            // when the joined stream is read in order.
            if (i > 0) deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(p - KWindow), uInt(KWindow));
            std::string& o = out[i];
            o.resize(deflateBound(&zs, uLong(len)) + 64);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
            zs.avail_in = uInt(len);
            zs.next_out = reinterpret_cast<Bytef*>(o.data());
            zs.avail_out = uInt(o.size());
            const bool last = i + 1 == n;
            // A sync flush ends the chunk on a byte boundary without closing the stream, so the
            // pieces can simply be joined; the last piece alone closes it.
            const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            if ((last ? rc != Z_STREAM_END : rc != Z_OK) || zs.avail_in != 0) failed = true;
            o.resize(zs.total_out);
            deflateEnd(&zs);
        }
    };
    // hardware_concurrency may return 0, hence the floor of 1. The calling thread works as well,
    // so the pool holds one thread fewer.
    const size_t threads = std::min<size_t>({n, std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    if (failed) throw EOfficeError(u"无法创建 Excel 文件：压缩失败"_s);
    uLong crc = crcs[0];
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        // crc32_combine needs the unpacked length of the chunk being appended, which is shorter
        // for the last one.
        if (i > 0) crc = crc32_combine(crc, crcs[i], z_off_t(std::min(KChunk, in.size() - i * KChunk)));
        total += out[i].size();
    }
    std::string joined;
    joined.reserve(total);
    for (const std::string& o : out)
        joined += o;
    crcOut = uint32_t(crc);
    return joined;
}

// A zip source holding data already deflated: libzip stores it as it is.
struct Precompressed {
    std::string data;
    zip_uint64_t size = 0;
    uint32_t crc = 0;
    zip_uint64_t pos = 0;
    time_t mtime = 0;
    zip_error_t error;
};

zip_int64_t precompressedSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* p = static_cast<Precompressed*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        p->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, p->data.size() - p->pos);
        std::memcpy(data, p->data.data() + p->pos, size_t(n));
        p->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Reporting the deflate method along with both sizes and the CRC tells libzip that the
        // bytes are already packed.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        st->size = p->size;
        st->comp_size = p->data.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = p->crc;
        st->mtime = p->mtime;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&p->error, data, len);
    // The last call for a source: it owns the Precompressed, and p is gone afterwards.
    case ZIP_SOURCE_FREE:
        zip_error_fini(&p->error);
        delete p;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&p->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

TXlsxPackageReader::TXlsxPackageReader(const QByteArray& data, const QString& displayName)
    : m_data(data), m_displayName(displayName) {
    zip_error_t err;
    zip_error_init(&err);
    // libzip uses the bytes of m_data without copying them, so m_data must stay unchanged as long
    // as m_zip is open. An opened archive owns src; after a failed open it has to be freed here.
    zip_source_t* src = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &err);
    if (src) m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!m_zip) {
        if (src) zip_source_free(src);
        zip_error_fini(&err);
        throw EOfficeError(notSpreadsheet(displayName));
    }
    zip_error_fini(&err);
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    if (n < 0 || n > KMaxEntries) {
        // Discarded by hand, as the destructor does not run when the constructor throws.
        zip_discard(m_zip);
        m_zip = nullptr;
        throw EOfficeError(notSpreadsheet(displayName));
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry without a readable name is still listed, so that positions in m_names equal
        // libzip's indexes.
        m_names.append(name ? QString::fromUtf8(name) : QString());
    }
}

TXlsxPackageReader::~TXlsxPackageReader() {
    if (m_zip) zip_discard(m_zip);
}

long long TXlsxPackageReader::indexOf(const QString& name) const {
    // Part names are compared without regard to case, as the packaging rules require.
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TXlsxPackageReader::contains(const QString& name) const {
    return indexOf(name) >= 0;
}

std::string TXlsxPackageReader::read(const QString& name) const {
    const long long idx = indexOf(name);
    auto damaged = [&] {
        return EOfficeError(u"文件“%1”已损坏，无法读取其中的 %2"_s.arg(m_displayName, name));
    };
    if (idx < 0) throw damaged();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) throw damaged();
    if (st.size > KMaxEntrySize) throw EOfficeError(u"文件“%1”太大，无法读取"_s.arg(m_displayName));
    // Deflate expands at most about 1032 times: a larger declared size is a lie.
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > st.comp_size * 1100 + 4096) throw damaged();
    zip_file_t* f = zip_fopen_index(m_zip, zip_uint64_t(idx), 0);
    if (!f) throw damaged();
    // The declared size is only believed as far as the data goes: memory grows with what is read.
    std::string out;
    out.reserve(size_t(std::min<zip_uint64_t>(st.size, KReadChunk)));
    zip_uint64_t got = 0;
    // A part of 10 MiB is asked for in steps of 4, 4 and 2 MiB if each read is full. Data that
    // ends early leaves got below st.size and is reported as damaged.
    while (got < st.size) {
        const zip_uint64_t want = std::min<zip_uint64_t>(st.size - got, KReadChunk);
        out.resize(size_t(got + want));
        const zip_int64_t r = zip_fread(f, out.data() + got, want);
        if (r <= 0) break;
        got += zip_uint64_t(r);
    }
    out.resize(size_t(got));
    char extra;
    // Asks for one byte more, to catch an entry that is longer than it declares.
    const bool longer = got == st.size && zip_fread(f, &extra, 1) > 0;
    const bool failed = zip_fclose(f) != 0;
    if (got != st.size || longer || failed) throw damaged();
    return out;
}

TXlsxPackageWriter::TXlsxPackageWriter(int compressionLevel) : m_level(compressionLevel) {
    zip_error_t err;
    zip_error_init(&err);
    m_buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (m_buffer) {
        m_zip = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &err);
        // The archive takes over the buffer and releases it on closing; the extra reference keeps
        // the written bytes readable in finish.
        if (m_zip)
            zip_source_keep(m_buffer);
        else
            zip_source_free(m_buffer), m_buffer = nullptr;
    }
    zip_error_fini(&err);
    if (!m_zip) throw EOfficeError(u"无法创建 Excel 文件"_s);
}

TXlsxPackageWriter::~TXlsxPackageWriter() {
    if (m_zip) zip_discard(m_zip);
    if (m_buffer) zip_source_free(m_buffer);
}

// An entry of the same name is replaced. Data above 1 MiB is packed here on several threads;
// anything smaller is packed by libzip during finish.
void TXlsxPackageWriter::add(const QString& name, std::string data) {
    const QByteArray n = name.toUtf8();
    if (data.size() > KChunk) {
        auto* p = new Precompressed;
        zip_error_init(&p->error);
        p->size = data.size();
        p->mtime = std::time(nullptr);
        try {
            p->data = deflateChunks(data, m_level, p->crc);
        } catch (...) {
            zip_error_fini(&p->error);
            delete p;
            throw;
        }
        // Once this succeeds src owns p, and freeing src deletes it through ZIP_SOURCE_FREE. Only
        // when no source was made is p deleted by hand.
        zip_source_t* src = zip_source_function(m_zip, precompressedSource, p);
        if (!src) {
            zip_error_fini(&p->error);
            delete p;
            throw EOfficeError(u"无法创建 Excel 文件"_s);
        }
        if (zip_file_add(m_zip, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            throw EOfficeError(u"无法创建 Excel 文件"_s);
        }
        return;
    }
    m_keep.push_back(std::make_unique<std::string>(std::move(data)));
    const std::string& d = *m_keep.back();
    // libzip gets a pointer, not a copy, and reads it in finish. Each string sits behind a
    // unique_ptr so that its characters do not move when m_keep grows.
    zip_source_t* src = zip_source_buffer(m_zip, d.data(), d.size(), 0);
    const zip_int64_t idx =
        src ? zip_file_add(m_zip, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (idx < 0) {
        if (src) zip_source_free(src);
        throw EOfficeError(u"无法创建 Excel 文件"_s);
    }
    zip_set_file_compression(m_zip, zip_uint64_t(idx), ZIP_CM_DEFLATE, zip_uint32_t(m_level));
}

void TXlsxPackageWriter::copy(const QString& name, const TXlsxPackageReader& from) {
    const long long i = from.indexOf(name);
    // The entry's data is read when finish closes the archive, so from must live until then. A
    // name it does not have gives a null src and the exception below.
    zip_source_t* src = i < 0 ? nullptr : zip_source_zip(m_zip, from.handle(), zip_uint64_t(i), 0, 0, -1);
    const QByteArray n = name.toUtf8();
    if (!src || zip_file_add(m_zip, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        if (src) zip_source_free(src);
        throw EOfficeError(u"无法创建 Excel 文件"_s);
    }
}

QByteArray TXlsxPackageWriter::finish() {
    // If closing fails, m_zip stays set and the destructor discards it. After success libzip has
    // freed the archive, so the pointer is cleared to prevent a second release.
    if (zip_close(m_zip) != 0)
        throw EOfficeError(u"无法创建 Excel 文件：%1"_s.arg(QString::fromUtf8(zip_strerror(m_zip))));
    m_zip = nullptr;
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(m_buffer, &st) == 0 && zip_source_open(m_buffer) == 0) {
        out.resize(qsizetype(st.size));
        const zip_int64_t r = zip_source_read(m_buffer, out.data(), st.size);
        zip_source_close(m_buffer);
        if (r != zip_int64_t(st.size)) out.clear();
    }
    // The strings may go only now, because zip_close has read them.
    m_keep.clear();
    if (out.isEmpty()) throw EOfficeError(u"无法创建 Excel 文件"_s);
    return out;
}
