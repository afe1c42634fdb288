// Packets from outside read within bounds: the memory their rows would take once read is reckoned
// from their counts, before any row is built, at the top level and in nested sets alike.

#include "platform/base/Errors.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::StringLiterals;
using namespace kvo::data;

namespace {

constexpr int Columns = 200;

// A change set of new rows of many money columns, every cell null, the rows at the top level or
// under one head row. Written with one row and with two: the second packet is the first with its
// count raised and one more row behind, so any count is the first with the row repeated.
QByteArray emptyRows(bool nested, int rows) {
    auto write = [nested](int n) {
        TClientDataSet cds;
        TFieldDefs* defs = cds.FieldDefs();
        if (nested) {
            defs->Add(u"Id"_s, ftInteger);
            TFieldDef* lines = defs->Add(u"Lines"_s, ftDataSet);
            defs = lines->ChildDefs();
        }
        for (int i = 0; i < Columns; ++i)
            defs->Add(u"M%1"_s.arg(i), ftBCD, 4)->setPrecision(19);
        cds.CreateDataSet();
        TClientDataSet* target = &cds;
        if (nested) {
            cds.Append();
            cds.FieldByName(u"Id"_s)->setAsInteger(1);
            target = static_cast<TDataSetField*>(cds.FieldByName(u"Lines"_s))->NestedDataSet();
        }
        for (int i = 0; i < n; ++i) {
            target->Append();
            target->Post();
        }
        if (nested) cds.Post();
        return cds.Delta();
    };
    const QByteArray one = write(1), two = write(2);
    qsizetype at = 0;
    while (one[at] == two[at])
        ++at;
    const QByteArray row = two.mid(one.size());
    QByteArray again = one;
    const uint32_t twice = 2;
    std::memcpy(again.data() + at, &twice, 4);
    EXPECT_EQ(again + row, two); // the count and the row are all that differ
    QByteArray out = one;
    out.reserve(one.size() + row.size() * (rows - 1));
    const uint32_t count = uint32_t(rows);
    std::memcpy(out.data() + at, &count, 4);
    for (int i = 1; i < rows; ++i)
        out.append(row);
    return out;
}

FieldDesc field(StoreKind store) {
    FieldDesc f;
    f.store = store;
    return f;
}

} // namespace

TEST(DecodeBounds, RowsAreRefusedBeforeTheyAreBuiltByWhatTheyWouldTake) {
    const DecodeBounds perCell{.perCell = 32, .perRow = 100};
    const uint64_t row = decodedRowBytes(std::vector<FieldDesc>(Columns, field(StoreKind::Bcd)), perCell);
    // A cell's value, its null and unchanged bits and what the reader makes of it, besides a
    // row's own bookkeeping.
    EXPECT_EQ(row, uint64_t(64 + 100 + Columns * (16 + 1 + 1 + 32)));
    const uint64_t head = decodedRowBytes({field(StoreKind::Int32), field(StoreKind::Nested)}, perCell);
    EXPECT_EQ(head, uint64_t(64 + 100 + (4 + 1 + 32) + (1 + 32)));
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested rows" : "top-level rows");
        const QByteArray packet = emptyRows(nested, 1000);
        const uint64_t rows = 1000 * row + (nested ? head : 0);
        DecodeBounds exact = perCell;
        exact.maxBytes = rows;
        const auto store = decodeBinaryPacket(packet, exact);
        const RecordStore* lines = nested ? store->child(1) : store.get();
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->recordCount(), 1000u);
        DecodeBounds under = exact;
        under.maxBytes = rows - 1;
        try {
            decodeBinaryPacket(packet, under);
            ADD_FAILURE() << "read past its bound";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), u"提交的数据太多，不能保存"_s);
        }
    }
}

TEST(DecodeBounds, AHugeCountIsRefusedWithoutReadingItsRows) {
    // A million rows of 200 null cells: some 50 MB of packet, more than 10 GB once read. Refused
    // from the count, the rows never built (building them would take that memory).
    const QByteArray packet = emptyRows(false, 1000000);
    ASSERT_GT(packet.size(), 50'000'000);
    TClientDataSet cds;
    try {
        cds.setData(packet, DecodeBounds{.maxBytes = uint64_t(packet.size()) * 16});
        ADD_FAILURE() << "read past its bound";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), u"提交的数据太多，不能保存"_s);
    }
    EXPECT_FALSE(cds.Active());
    // An XML packet has no bounds: only binary packets are read from outside.
    EXPECT_THROW(cds.setData("<?xml version=\"1.0\"?><DATAPACKET/>"_ba, DecodeBounds{}), EDatabaseError);
}
