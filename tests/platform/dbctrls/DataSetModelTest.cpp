// The table model over a data source: rows and columns as the data set shows them, display
// texts, masked amounts, check boxes, read-only cells, edits through the data set's events,
// and Qt's model invariants through every kind of change.

#include "platform/dbctrls/DataSetModel.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBControlError.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Qt model warnings fail the test that caused them.
class TModelWarnings {
public:
    // qInstallMessageHandler takes a plain function for the whole process, which is why the
    // collected texts are static. They are emptied here so that messages from an earlier instance
    // do not count, and the handler that was active before is kept for the destructor to put back.
    TModelWarnings() {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&TModelWarnings::Handler);
    }
    ~TModelWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList& Messages() { return s_messages; }

private:
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // Warnings and anything graver are collected; debug and info output is dropped.
        if (type != QtDebugMsg && type != QtInfoMsg) s_messages.append(msg);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// Members are destroyed in reverse order: the model first, then the source it listens to, then the
// data set.
struct Fixture {
    std::unique_ptr<TClientDataSet> ds = std::make_unique<TClientDataSet>();
    TDataSource source;
    TDataSetModel model;

    Fixture() {
        ds->FieldDefs()->Add(u"Name"_s, ftWideString, 20);
        ds->FieldDefs()->Add(u"Qty"_s, ftInteger);
        ds->FieldDefs()->Add(u"Cost"_s, ftCurrency);
        ds->FieldDefs()->Add(u"Done"_s, ftBoolean);
        ds->FieldDefs()->Add(u"Secret"_s, ftWideString, 10);
        ds->CreateDataSet();
        ds->FieldByName(u"Name"_s)->setDisplayLabel(u"名称"_s);
        ds->FieldByName(u"Qty"_s)->setDisplayLabel(u"数量"_s);
        ds->FieldByName(u"Cost"_s)->setDisplayLabel(u"成本价"_s);
        ds->FieldByName(u"Cost"_s)->setDisplayFormat(u"*"_s);
        ds->FieldByName(u"Secret"_s)->setVisible(false);
        // Gives rows n0 to n4 with Qty 0 to 4. Done is true in rows 0, 2 and 4, which the check
        // box tests count on.
        for (int i = 0; i < 5; ++i)
            AddRow(u"n%1"_s.arg(i), i, i % 2 == 0);
        ds->MergeChangeLog();
        // Appending leaves the cursor on the last row. Moving it to row 0 lets the edit test see
        // setData move it.
        ds->First();
        source.setDataSet(ds.get());
        model.setDataSource(&source);
    }
    void AddRow(const QString& name, int qty, bool done) {
        ds->Append();
        ds->FieldByName(u"Name"_s)->setAsString(name);
        ds->FieldByName(u"Qty"_s)->setAsInteger(qty);
        ds->FieldByName(u"Cost"_s)->setAsString(u"12.5"_s);
        ds->FieldByName(u"Done"_s)->setAsBoolean(done);
        ds->Post();
    }
    // Asks without a role, so it reads Qt::DisplayRole, the text a view would paint.
    QString Text(int row, int col) { return model.data(model.index(row, col)).toString(); }
};

} // namespace

TEST(DataSetModel, ShowsTheVisibleFieldsOfTheRowsTheDataSetShows) {
    Fixture f;
    // Five fields are defined, but Secret is invisible and gets no column.
    ASSERT_EQ(f.model.columnCount(), 4);
    EXPECT_EQ(f.model.rowCount(), 5);
    EXPECT_EQ(f.model.headerData(0, Qt::Horizontal).toString(), u"名称"_s);
    EXPECT_EQ(f.model.headerData(2, Qt::Horizontal).toString(), u"成本价"_s);
    EXPECT_EQ(f.Text(3, 0), u"n3"_s);
    EXPECT_EQ(f.Text(3, 1), u"3"_s);
    // A masked amount never shows its value, not even to an editor.
    EXPECT_EQ(f.Text(3, 2), u"*"_s);
    EXPECT_EQ(f.model.data(f.model.index(3, 2), Qt::EditRole).toString(), u"*"_s);
    EXPECT_FALSE(f.model.flags(f.model.index(3, 2)) & Qt::ItemIsEditable);
    // Booleans are check boxes, not text.
    EXPECT_FALSE(f.model.data(f.model.index(0, 3)).isValid());
    EXPECT_EQ(f.model.data(f.model.index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(f.model.data(f.model.index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(f.model.flags(f.model.index(1, 3)) & Qt::ItemIsUserCheckable);

    // Qty 3 and 4 pass, leaving two rows. Model row 0 is then n3: a row number is a place among
    // the rows shown, not among all records.
    f.ds->setFilter(u"Qty >= 3"_s);
    f.ds->setFiltered(true);
    EXPECT_EQ(f.model.rowCount(), 2);
    EXPECT_EQ(f.Text(0, 0), u"n3"_s);
}

TEST(DataSetModel, ReadOnlyFieldsColumnsAndModelsRefuseEdits) {
    Fixture f;
    EXPECT_TRUE(f.model.flags(f.model.index(0, 0)) & Qt::ItemIsEditable);
    f.ds->FieldByName(u"Name"_s)->setReadOnly(true);
    EXPECT_FALSE(f.model.flags(f.model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(f.model.setData(f.model.index(0, 0), u"x"_s));
    f.model.setColumnReadOnly(1, true);
    EXPECT_FALSE(f.model.flags(f.model.index(0, 1)) & Qt::ItemIsEditable);
    // Each restriction is lifted before the next is set, so that a refusal can come from the
    // newest one alone.
    f.model.setColumnReadOnly(1, false);
    f.model.setReadOnly(true);
    EXPECT_FALSE(f.model.flags(f.model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(f.model.flags(f.model.index(0, 3)) & Qt::ItemIsUserCheckable);
    f.model.setReadOnly(false);
    f.ds->setReadOnly(true);
    EXPECT_FALSE(f.model.flags(f.model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST(DataSetModel, EditsGoThroughTheDataSetAndItsEvents) {
    Fixture f;
    QStringList events;
    f.ds->BeforeEdit = [&](TDataSet*) { events << u"BeforeEdit"_s; };
    f.ds->BeforePost = [&](TDataSet*) { events << u"BeforePost"_s; };
    f.ds->FieldByName(u"Qty"_s)->OnValidate = [&](TField* field) {
        events << u"Validate"_s;
        if (field->AsInteger() < 0) throw EKvoError(u"数量不能小于零"_s);
    };
    QStringList errors;
    // The handler is global and this one refers to a local list, so the earlier one has to be put
    // back before the test returns.
    const auto previous =
        SetDBControlErrorHandler([&](const std::exception& e) { errors << QString::fromUtf8(e.what()); });

    // The cursor stands on row 0. Setting a cell of row 2 moves it there, puts the data set into
    // edit state and writes the field, in that order. Nothing is posted yet, hence no BeforePost
    // among the events.
    EXPECT_TRUE(f.model.setData(f.model.index(2, 1), u"42"_s));
    EXPECT_EQ(f.ds->State(), dsEdit);
    EXPECT_EQ(f.ds->CurrentDisplayRow(), 2);
    EXPECT_EQ(f.Text(2, 1), u"42"_s);
    EXPECT_EQ(events, (QStringList{u"BeforeEdit"_s, u"Validate"_s}));

    // Editing another row posts the one left behind.
    EXPECT_TRUE(f.model.setData(f.model.index(4, 3), int(Qt::Unchecked), Qt::CheckStateRole));
    // mid(2) skips the two events already checked. No Validate follows because the handler hangs
    // on Qty, while this edit writes Done.
    EXPECT_EQ(events.mid(2), (QStringList{u"BeforePost"_s, u"BeforeEdit"_s}));
    EXPECT_EQ(f.ds->CurrentDisplayRow(), 4);
    EXPECT_FALSE(f.ds->FieldByName(u"Done"_s)->AsBoolean());

    // A value the field refuses is reported and leaves the field as it was.
    EXPECT_FALSE(f.model.setData(f.model.index(4, 1), u"-1"_s));
    EXPECT_EQ(errors, (QStringList{u"数量不能小于零"_s}));
    EXPECT_EQ(f.ds->FieldByName(u"Qty"_s)->AsInteger(), 4);
    EXPECT_FALSE(f.model.setData(f.model.index(4, 1), u"abc"_s));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(f.Text(4, 1), u"4"_s);
    // Row 4 is still in edit state after the two refusals, with its Done change pending.
    f.ds->Post();
    SetDBControlErrorHandler(previous);
}

TEST(DataSetModel, KeepsQtModelInvariantsThroughEveryChange) {
    // Has to come before the tester, which reports broken model rules as Qt warnings: the handler
    // must already be in place when the tester makes its first checks.
    TModelWarnings warnings;
    Fixture f;
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);

    f.ds->Append(); // the row being inserted is shown
    EXPECT_EQ(f.model.rowCount(), 6);
    f.ds->FieldByName(u"Name"_s)->setAsString(u"new"_s);
    f.ds->Post();
    f.ds->First();
    f.ds->Edit();
    f.ds->FieldByName(u"Qty"_s)->setAsInteger(99);
    f.ds->Post();
    // A row that appears and goes again without ever being posted.
    f.ds->Append();
    f.ds->Cancel();
    f.ds->Last();
    // Removes the row named new. Qty is now 99, 1, 2, 3, 4, which the index then sorts to 1, 2, 3,
    // 4, 99.
    f.ds->Delete();
    f.ds->setIndexFieldNames(u"Qty"_s);
    f.ds->setFilter(u"Qty > 1"_s);
    f.ds->setFiltered(true);
    // The filter changes while notifications are held back, so the model has to catch up on
    // EnableControls. Of the rows 2, 3, 4 and 99 that passed the first filter, three remain.
    f.ds->DisableControls();
    f.ds->setFilter(u"Qty > 2"_s);
    f.ds->EnableControls();
    EXPECT_EQ(f.model.rowCount(), f.ds->DisplayRowCount());
    // The data set stays open here; cutting the source off is enough to empty the model.
    f.source.setEnabled(false);
    EXPECT_EQ(f.model.rowCount(), 0);
    f.source.setEnabled(true);
    // Taken before closing, so that the same rows can be loaded again and the data set reopened.
    const QByteArray data = f.ds->Data();
    f.ds->Close();
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_EQ(f.model.columnCount(), 0);
    f.ds->setData(data);
    EXPECT_EQ(f.model.rowCount(), f.ds->DisplayRowCount());
    f.ds->EmptyDataSet();
    EXPECT_EQ(f.model.rowCount(), 0);

    // Fields of another shape after a reload give other columns.
    auto other = std::make_unique<TClientDataSet>();
    other->FieldDefs()->Add(u"A"_s, ftInteger);
    other->CreateDataSet();
    // Swaps the data set under a live model, so the columns have to be rebuilt as well as the
    // rows.
    f.source.setDataSet(other.get());
    EXPECT_EQ(f.model.columnCount(), 1);
    other.reset(); // destroyed while shown
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_GT(resets.count(), 3);
    EXPECT_TRUE(TModelWarnings::Messages().isEmpty()) << TModelWarnings::Messages().join(u'\n').toStdString();
}

TEST(DataSetModel, PersistentColumnsKeepTheirOrderAndTitles) {
    Fixture f;
    // A column without a title falls back to the field's display label, as the third one does. A
    // name that matches no field keeps its place but gives no data, so later columns do not shift.
    f.model.setColumns(
        {{u"Qty"_s, u"数据|数量"_s, false}, {u"Missing"_s, QString(), false}, {u"Name"_s, QString(), true}});
    ASSERT_EQ(f.model.columnCount(), 3);
    EXPECT_EQ(f.model.headerData(0, Qt::Horizontal).toString(), u"数据|数量"_s);
    EXPECT_EQ(f.model.headerData(2, Qt::Horizontal).toString(), u"名称"_s);
    EXPECT_FALSE(f.model.data(f.model.index(0, 1)).isValid());
    EXPECT_FALSE(f.model.flags(f.model.index(0, 2)) & Qt::ItemIsEditable);
    const QByteArray data = f.ds->Data();
    f.ds->Close();
    f.ds->setData(data);
    // Columns set by hand survive a close and reload, whereas those derived from the fields drop
    // to zero on Close.
    EXPECT_EQ(f.model.columnCount(), 3);
    EXPECT_EQ(f.model.FieldAt(0), f.ds->FieldByName(u"Qty"_s));
}
