// The CRM record form of a module with 60 single-line columns (the builder of the record edit
// dialog, bound to a record data set):
//  - BM_BuildForm: TFrameControlsCreator::CreateControls, against creating the same widgets bare
//    (per column a caption label and a line edit, placed by hand) in one plain parent.
//    Target: "ratio" at most 2.
//  - BM_MoveRecord: moving the records to the next one, which updates the 60 bound editors,
//    against setting 60 line edits' texts directly. Target: "ratio" at most 2.
// The column definitions, the records and the baseline's texts are made before timing; the form
// and the bare widgets take turns at being built first in a round.

#include "grid_bench.h"
#include "targets.h"

#include "core/DmGlobal.h"
#include "crm/form/ControlType.h"
#include "crm/form/FrameControlsCreator.h"
#include "platform/data/DataSource.h"

#include <QLabel>
#include <QLineEdit>

#include <vector>

namespace {

constexpr int Columns = 60;
constexpr int Records = 50;

std::unique_ptr<TClientDataSet> Definitions() {
    auto ds = std::make_unique<TClientDataSet>();
    auto* defs = ds->FieldDefs();
    for (const char16_t* name : {u"FieldName", u"DisplayLabel", u"DataType", u"ControlType", u"DefaultValue",
                                 u"SplitType", u"SplitCaption"})
        defs->Add(QString::fromUtf16(name), ftWideString, 100);
    for (const char16_t* name : {u"ColWidth", u"RowHeight", u"Sequence"})
        defs->Add(QString::fromUtf16(name), ftInteger);
    defs->Add(u"IsRequired"_s, ftBoolean);
    ds->CreateDataSet();
    for (int i = 0; i < Columns; ++i) {
        ds->Append();
        ds->FieldByName(u"FieldName"_s)->setAsString(u"F%1"_s.arg(i + 1, 3, 10, QChar(u'0')));
        ds->FieldByName(u"DisplayLabel"_s)->setAsString(u"列%1"_s.arg(i + 1));
        ds->FieldByName(u"DataType"_s)->setAsString(u"字符串类型"_s);
        ds->FieldByName(u"ControlType"_s)->setAsString(u"单行文本框"_s);
        ds->FieldByName(u"SplitType"_s)->setAsString(i % 20 == 0 ? u"分页"_s : QString());
        ds->FieldByName(u"SplitCaption"_s)->setAsString(u"第%1页"_s.arg(i / 20 + 1));
        ds->FieldByName(u"ColWidth"_s)->setAsInteger(1);
        ds->FieldByName(u"RowHeight"_s)->setAsInteger(1);
        ds->FieldByName(u"Sequence"_s)->setAsInteger(i + 1);
        ds->FieldByName(u"IsRequired"_s)->setAsBoolean(i % 7 == 0);
        ds->Post();
    }
    return ds;
}

std::unique_ptr<TClientDataSet> RecordSet() {
    auto ds = std::make_unique<TClientDataSet>();
    for (int i = 0; i < Columns; ++i)
        ds->FieldDefs()->Add(u"F%1"_s.arg(i + 1, 3, 10, QChar(u'0')), ftWideString, 40);
    ds->CreateDataSet();
    ds->setLogChanges(false);
    for (int r = 0; r < Records; ++r) {
        ds->Append();
        for (int i = 0; i < Columns; ++i)
            ds->Fields()->Fields(i)->setAsString(u"记录%1 值%2"_s.arg(r).arg(i));
        ds->Post();
    }
    ds->First();
    return ds;
}

struct Fixture {
    std::unique_ptr<TClientDataSet> definitions = Definitions();
    std::unique_ptr<TClientDataSet> records = RecordSet();
    TDmGlobal global;
    TDataSource source;
    QStringList labels;
    std::vector<QStringList> values; // per record, the 60 texts
    Fixture() {
        source.setDataSet(records.get());
        for (int i = 0; i < Columns; ++i)
            labels << u"列%1"_s.arg(i + 1);
        for (int r = 0; r < Records; ++r) {
            QStringList row;
            for (int i = 0; i < Columns; ++i)
                row << u"记录%1 值%2"_s.arg(r).arg(i);
            values.push_back(row);
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BuildForm(benchmark::State& state) {
    Fixture& f = fixture();
    double tForm = 0, tBare = 0;
    const auto buildForm = [&](QWidget& host) {
        auto* form = new TFrameControlsCreator(&host);
        form->SetCdsFields(f.definitions.get());
        form->SetDataSource(&f.source);
        form->CreateControls();
        if (form->Controls().size() != Columns) state.SkipWithError("the form lost columns");
    };
    const auto buildBare = [&](QWidget& host) {
        QWidget bare(&host);
        bare.resize(900, 700);
        const int third = 900 / 3;
        for (int i = 0; i < Columns; ++i) {
            auto* label = new QLabel(f.labels[i], &bare);
            label->setWordWrap(true);
            auto* edit = new QLineEdit(f.values[0][i], &bare);
            const int x = third * (i % 3), y = (i % 20) / 3 * 28 + 16;
            label->setGeometry(x + 16, y + 4, 90, 20);
            edit->setGeometry(x + 106, y + 4, third - 122, 20);
        }
        benchmark::DoNotOptimize(bare.children().size());
    };
    bool formFirst = true;
    for (auto _ : state) {
        QWidget host;
        host.resize(900, 700);
        host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(&f.global));
        // Whichever runs first after the last round's teardown finds the caches cold and warms
        // them for the other (the form went first and measured half as slow again): the two take
        // turns at going first.
        double form = 0, bare = 0;
        for (const bool formNow : {formFirst, !formFirst}) {
            const auto a = gridbench::Clock::now();
            if (formNow)
                buildForm(host);
            else
                buildBare(host);
            (formNow ? form : bare) = gridbench::Seconds(a, gridbench::Clock::now());
        }
        formFirst = !formFirst;
        tForm += form;
        tBare += bare;
        state.SetIterationTime(form);
    }
    const double n = double(state.iterations());
    state.counters["form_ms"] = tForm / n * 1e3;
    state.counters["bare_ms"] = tBare / n * 1e3;
    state.counters["ratio"] = tForm / tBare;
    kvo::bench::Target(state, "ratio", 2);
}

void BM_MoveRecord(benchmark::State& state) {
    Fixture& f = fixture();
    QWidget host;
    host.resize(900, 700);
    host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(&f.global));
    auto* form = new TFrameControlsCreator(&host);
    form->SetCdsFields(f.definitions.get());
    form->SetDataSource(&f.source);
    form->CreateControls();
    std::vector<QLineEdit*> edits;
    for (int i = 0; i < Columns; ++i)
        edits.push_back(new QLineEdit(&host));
    auto* last = qobject_cast<QLineEdit*>(form->Controls().last()->Editor());
    double tForm = 0, tBare = 0;
    int r = 0;
    for (auto _ : state) {
        r = (r + 1) % Records;
        const auto a = gridbench::Clock::now();
        if (r == 0)
            f.records->First();
        else
            f.records->Next();
        const auto b = gridbench::Clock::now();
        const QStringList& row = f.values[size_t(r)];
        for (int i = 0; i < Columns; ++i)
            edits[size_t(i)]->setText(row[i]);
        const auto c = gridbench::Clock::now();
        if (!last || last->text() != row.last()) state.SkipWithError("the form shows another record");
        tForm += gridbench::Seconds(a, b);
        tBare += gridbench::Seconds(b, c);
        state.SetIterationTime(gridbench::Seconds(a, b));
    }
    const double n = double(state.iterations());
    state.counters["form_us"] = tForm / n * 1e6;
    state.counters["bare_us"] = tBare / n * 1e6;
    state.counters["ratio"] = tForm / tBare;
    kvo::bench::Target(state, "ratio", 2);
}

} // namespace

BENCHMARK(BM_BuildForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MoveRecord)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

GRID_BENCHMARK_MAIN()
