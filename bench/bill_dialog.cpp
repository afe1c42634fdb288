// The bill dialog against the stand-in server on loopback.
//
// BM_Open1000ImeiBill: a purchase of 1,000 IMEI lines opened in its dialog (the fetch, the
// packet into the head and lines, the line grid with its sums) against the same fetch and packet
// loaded into a data set alone, both warm (the session's first dialog, which loads the fonts, is
// reported apart as first_dialog_ms). Target ratio: ≤ 2.
//
// BM_Paste1000Codes: 1,000 IMEIs pasted into a wholesale delivery's code box, resolved with one
// stock query (the request, the server's query, the answer read into records) against the same
// look-up of the 1,000 codes done directly in SQLite (the in-stock view of the depot, every
// column read). Target ratio: ≤ 3. Adding the 1,000 lines with their posting checks is reported
// apart (add_lines_ms), and the whole paste (paste_ms).
//
// BM_SecondPrintPreview: a filled bill template previewed twice in one session (the PDF made by
// LibreOffice): the second preview against the first, which starts LibreOffice. Target ratio:
// ≤ 0.3. Skipped without LibreOffice.

#include "core/DmGlobal.h"
#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/workspace/FormInOutEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
using kvo::bench::Password;
const QString MainDepot = u"{A1000000-0000-4000-8000-000000000001}"_s;
constexpr int Lines = 1000;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

using kvo::bench::Open;

// The stand-in server with 1,000 IMEIs received by one purchase, and a client signed in.
struct Fixture {
    Fixture() {
        const kvo::server::ServerOptions o = kvo::bench::Options(dir.path());
        server = std::make_unique<kvo::server::KvoServer>(o);
        server->start();
        global = std::make_unique<TDmGlobal>();
        global->Connect(server->serverIp());
        global->Login(dc::CompanyCode, dc::Admin, Password);
        IKvoErpWeb* erp = global->RIOErpWeb();
        const QString login = global->LoginId();
        phone =
            Open(erp->GetProduct(login, u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s, {}))
                ->FieldByName(u"ProductId"_s)
                ->AsString();
        vendor = Partner(u"上游供货商"_s, u"压测供货商"_s);
        custom = Partner(u"下游批发商"_s, u"压测批发商"_s);
        auto bill = Open(erp->GetInout(login, QString()));
        bill->Append();
        auto set = [](TClientDataSet& d, const char16_t* f, const QString& v) {
            d.FieldByName(QString::fromUtf16(f))->setAsString(v);
        };
        set(*bill, u"BillType", u"采购入库单"_s);
        set(*bill, u"NodeId", dc::RootNodeId);
        set(*bill, u"DepotId", MainDepot);
        set(*bill, u"PartnerId", vendor);
        set(*bill, u"Handler", dc::Admin);
        set(*bill, u"State", u"未审核"_s);
        bill->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* lines =
            static_cast<TDataSetField*>(bill->FieldByName(u"AdsInOutDtl"_s))->NestedDataSet();
        for (int i = 0; i < Lines; ++i) {
            codes << u"86%1"_s.arg(i + 1, 13, 10, QLatin1Char('0'));
            lines->Append();
            set(*lines, u"ProductId", phone);
            set(*lines, u"UniqueCode", codes.last());
            lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
            set(*lines, u"Price", u"1999.5"_s);
            lines->Post();
        }
        bill->Post();
        purchase = erp->SetInout(login, PackVariant(bill->Delta()));
        erp->ApproveInout(login, purchase);
    }

    QString Partner(const QString& kind, const QString& name) {
        auto book = Open(global->RIOErpWeb()->GetAddressBook(global->LoginId(), kind, u"1 = 0"_s, QString()));
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        book->Append();
        book->FieldByName(u"AddressBookId"_s)->setAsString(id);
        book->FieldByName(u"AddressBookName"_s)->setAsString(name);
        book->FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book->Post();
        global->RIOErpWeb()->SetAddressBook(global->LoginId(), kind, PackVariant(book->Delta()));
        return id;
    }

    QTemporaryDir dir;
    std::unique_ptr<kvo::server::KvoServer> server;
    std::unique_ptr<TDmGlobal> global;
    QString phone, vendor, custom, purchase;
    QStringList codes;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_Open1000ImeiBill(benchmark::State& state) {
    Fixture& f = Shared();
    auto packetAlone = [&f] {
        TClientDataSet alone;
        alone.setData(
            UnpackVariant(f.global->RIOErpWeb()->GetInout(f.global->LoginId(), f.purchase)).toByteArray());
    };
    // The session's first dialog also loads the fonts and fills the process-wide caches: timed
    // apart, then both sides are warm.
    double firstSeconds = 0;
    {
        packetAlone();
        TFormInOutEdit dialog;
        const auto t0 = Clock::now();
        dialog.Open(u"采购入库单"_s, f.purchase);
        firstSeconds = Seconds(t0, Clock::now());
    }
    double dialogSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        TFormInOutEdit dialog;
        const auto t0 = Clock::now();
        packetAlone();
        const auto t1 = Clock::now();
        dialog.Open(u"采购入库单"_s, f.purchase);
        const auto t2 = Clock::now();
        if (dialog.DsInOutDtl()->DataSet()->RecordCount() != Lines) state.SkipWithError("lines missing");
        baselineSeconds += Seconds(t0, t1);
        dialogSeconds += Seconds(t1, t2);
    }
    state.counters["ratio"] = dialogSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["dialog_ms"] = 1000 * dialogSeconds / double(state.iterations());
    state.counters["packet_ms"] = 1000 * baselineSeconds / double(state.iterations());
    state.counters["first_dialog_ms"] = 1000 * firstSeconds;
}
BENCHMARK(BM_Open1000ImeiBill)->Unit(benchmark::kMillisecond)->Iterations(7);

// The look-up of the 1,000 codes straight from the server's database file.
double SqliteLookup(const Fixture& f) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(kvo::bench::DatabaseOf(f.dir.path()).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    QString sql = u"SELECT * FROM vInStock WHERE CompanyCode = ? AND InRemainQuantity > 0 AND NodeId = ? "
                  "AND DepotId = ? AND UniqueCode IN ("_s;
    for (int i = 0; i < f.codes.size(); ++i)
        sql += i ? u",?"_s : u"?"_s;
    sql += u')';
    const auto t0 = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    std::vector<QByteArray> texts{dc::CompanyCode.toUtf8(), dc::RootNodeId.toUtf8(), MainDepot.toUtf8()};
    for (const QString& c : f.codes)
        texts.push_back(c.toUtf8());
    for (size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(st, int(i + 1), texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
    int rows = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    }
    sqlite3_finalize(st);
    const auto t1 = Clock::now();
    sqlite3_close(db);
    if (rows != f.codes.size()) return -1;
    return Seconds(t0, t1);
}

// The delivery dialog with the code box's look-up (the one stock query and the records read
// from it) timed apart from adding the lines.
class TTimedInOutEdit : public TFormInOutEdit {
public:
    double ResolveSeconds = 0;

protected:
    void PrepareCodes(const QStringList& Codes) override {
        const auto t0 = Clock::now();
        TFormInOutEdit::PrepareCodes(Codes);
        ResolveSeconds = Seconds(t0, Clock::now());
    }
};

void BM_Paste1000Codes(benchmark::State& state) {
    Fixture& f = Shared();
    double pasteSeconds = 0, resolveSeconds = 0, baselineSeconds = 0;
    int queries = 0;
    for (auto _ : state) {
        TTimedInOutEdit dialog;
        dialog.Open(u"批发出库单"_s, QString());
        TClientDataSet* head = dialog.DsInOut()->DataSet();
        head->FieldByName(u"DepotId"_s)->setAsString(MainDepot);
        head->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
        head->FieldByName(u"PartnerId"_s)->setAsString(f.custom);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"压测批发商"_s);
        auto* box = dialog.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s);
        box->setPlainText(f.codes.join(u'\n'));
        const auto t0 = Clock::now();
        dialog.ProcessCodeBox();
        const auto t1 = Clock::now();
        if (dialog.DsInOutDtl()->DataSet()->RecordCount() != Lines) state.SkipWithError("codes not resolved");
        const double base = SqliteLookup(f);
        if (base < 0) state.SkipWithError("baseline rows missing");
        pasteSeconds += Seconds(t0, t1);
        resolveSeconds += dialog.ResolveSeconds;
        baselineSeconds += base;
        queries = dialog.StockQueries();
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = resolveSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 3);
    state.counters["resolve_ms"] = 1000 * resolveSeconds / n;
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / n;
    state.counters["add_lines_ms"] = 1000 * (pasteSeconds - resolveSeconds) / n;
    state.counters["paste_ms"] = 1000 * pasteSeconds / n;
    state.counters["stock_queries"] = queries;
}
BENCHMARK(BM_Paste1000Codes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondPrintPreview(benchmark::State& state) {
    if (!TOfficeConvert::isAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    Fixture& f = Shared();
    QTemporaryDir work;
    // The bill's template: its head's number and one row per line.
    const QString style = work.filePath(u"采购入库单.xlsx"_s);
    {
        TSpreadsheetWorkbook book;
        TSpreadsheetSheet& sheet = book.sheet(0);
        sheet.setText(1, 1, u"<单据编号>"_s);
        sheet.setText(3, 1, u"<明细.唯一码>"_s);
        sheet.setText(3, 2, u"<明细.单价>"_s);
        book.save(style);
    }
    TFormInOutEdit dialog;
    dialog.Open(u"采购入库单"_s, f.purchase);
    TOfficeConvert::setResident(true);
    double firstSeconds = 0, secondSeconds = 0;
    for (auto _ : state) {
        // A new session: no LibreOffice running.
        if (const qint64 pid = TOfficeConvert::residentProcessId()) ::kill(-pid_t(pid), SIGKILL);
        double previews[2];
        for (double& p : previews) {
            const auto t0 = Clock::now();
            TExcelPrint print;
            print.setStyleFileName(style);
            print.setMasterDataset(dialog.DsInOut()->DataSet());
            print.AddDetailDataset(u"明细"_s, dialog.DsInOutDtl()->DataSet());
            print.Generate();
            print.ExportPdf(work.filePath(u"preview.pdf"_s));
            p = Seconds(t0, Clock::now());
        }
        firstSeconds += previews[0];
        secondSeconds += previews[1];
    }
    state.counters["ratio"] = secondSeconds / firstSeconds;
    kvo::bench::Target(state, "ratio", 0.3);
    state.counters["first_ms"] = 1000 * firstSeconds / double(state.iterations());
    state.counters["second_ms"] = 1000 * secondSeconds / double(state.iterations());
}
BENCHMARK(BM_SecondPrintPreview)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
