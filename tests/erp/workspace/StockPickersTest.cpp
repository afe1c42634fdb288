// The stock, product, depot and open-order pickers against the stand-in server: stock folded per
// depot and product, disabled depots and products left out, hidden rows, picks that close or
// stay, a refusing handler keeping its row, the stored grouping, and only open order lines.

#include "StockFixture.h"

#include "erp/masterdata/DmDepot.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectIndent.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FormSelectStock.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormSetGroup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class StockPickers : public TStockTest {
protected:
    // The condition is pasted into the SQL after WHERE, and args fill its question marks in order.
    // The update goes straight to the server's database, which the client's cached depots know
    // nothing of.
    void DisableDepots(const QString& condition, const std::vector<QVariant>& args) {
        (*Server)->db().exec(u"UPDATE Depot SET State = '禁用' WHERE "_s + condition, args);
        // Without reading the depots again the client would go on with the old State values.
        Global->DmDepot()->Open();
    }
};

namespace {

// The quantity of the picker's row of that depot and product; -1 when there is none.
int QuantityOf(TClientDataSet* rows, const QString& depot, const QString& product) {
    // The walk moves the cursor of rows, so a test that needs a certain current row must locate it
    // afterwards. The first match is returned without adding up others; a picker that failed to
    // fold 1 and 3 would therefore show 1 or 3 here, not 4.
    for (rows->First(); !rows->Eof(); rows->Next())
        if (Text(rows, u"DepotId"_s) == depot && Text(rows, u"ProductId"_s) == product)
            return rows->FieldByName(u"Quantity"_s)->AsInteger();
    // Distinct from 0, so a missing row cannot pass for a row with no stock.
    return -1;
}

} // namespace

TEST_F(StockPickers, TheStockPickerFoldsRecordsPerDepotAndProductAndLeavesDisabledDepotsOut) {
    // Four bill lines in three purchases should fold to three rows: the part in the main depot (1
    // + 3 = 4), the unique-code product there (1), and the part in the faulty depot (2).
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 1}});
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 3}, {Phone, u"P1"_s}});
    Receive(FaultyDepotId, u"保修坏品仓"_s, {{Part, QString(), 2}});

    TFormSelectStock picker(nullptr);
    EXPECT_EQ(picker.windowTitle(), u"选择库存"_s);
    EXPECT_EQ(ErrorOf([&] { picker.Open(QString(), QString()); }), u"请先选择门店"_s);
    // An empty depot id asks for the stock of the whole shop; a depot id narrows the list to that
    // depot.
    picker.Open(Global->NodeId(), QString());
    TClientDataSet* rows = picker.CdsResult();
    EXPECT_EQ(QuantityOf(rows, MainDepotId, PartId), 4) << "1 + 3 in one depot";
    EXPECT_EQ(QuantityOf(rows, FaultyDepotId, PartId), 2) << "another depot, another row";
    EXPECT_EQ(QuantityOf(rows, MainDepotId, PhoneId), 1);
    EXPECT_EQ(picker.findChild<TDBTreeView*>(u"DBTreeView1"_s)->GroupFields(), u"ProductType,ProductBrand"_s)
        << "never stored: by type, then brand";
    EXPECT_TRUE(picker.findChild<QPushButton*>(u"ButtonSelectAll"_s)->isHidden());

    // A raising handler keeps the row; a pick takes it off and the picker stays open.
    picker.Open(Global->NodeId(), MainDepotId);
    // The main depot holds the two products, and the faulty depot's row is outside this list.
    EXPECT_EQ(rows->RecordCount(), 2);
    picker.OnSelect = [](TClientDataSet*) { throw EKvoError(u"不要这个"_s); };
    EXPECT_EQ(ErrorOf([&] { picker.BitBtnSelectClick(); }), u"不要这个"_s);
    EXPECT_EQ(rows->RecordCount(), 2);
    QString picked;
    picker.OnSelect = [&](TClientDataSet* ds) { picked = Text(ds, u"ProductId"_s); };
    picker.BitBtnSelectClick();
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_FALSE(picked.isEmpty());
    // Zero is the result a QDialog has before it is accepted, so the pick has not accepted the
    // dialog.
    EXPECT_EQ(picker.result(), 0);

    // HideItem with a depot alone takes every row of that depot; with a product alone, its rows.
    picker.Open(Global->NodeId(), QString());
    // Two empty ids must hide nothing. Were an empty id taken as matching everything, the list
    // would be empty here instead of keeping its three rows.
    picker.HideItem(QString(), QString());
    EXPECT_EQ(rows->RecordCount(), 3);
    // The part lies in both depots, so two of the three rows go and the unique-code product
    // remains.
    picker.HideItem(QString(), PartId);
    EXPECT_EQ(rows->RecordCount(), 1);
    // Opening again reads the list anew and brings the hidden rows back, which gives the depot
    // case its full three rows to start from.
    picker.Open(Global->NodeId(), QString());
    picker.HideItem(MainDepotId, QString());
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(Text(rows, u"DepotId"_s), FaultyDepotId);

    // A product disabled since the list was read is refused.
    picker.Open(Global->NodeId(), MainDepotId);
    // The pick acts on the current row, so the cursor must stand on the product that is about to
    // be disabled.
    ASSERT_TRUE(rows->Locate(u"ProductId"_s, PhoneId));
    // The change is made in the product cache after the picker has read its rows. The picker still
    // lists the product, so the refusal has to come from a look at the cache at the moment of the
    // pick.
    Global->DmProduct()->CdsProduct()->Locate(u"ProductId"_s, PhoneId);
    Global->DmProduct()->CdsProduct()->Edit();
    Global->DmProduct()->CdsProduct()->FieldByName(u"State"_s)->setAsString(u"禁用"_s);
    Global->DmProduct()->CdsProduct()->Post();
    EXPECT_EQ(ErrorOf([&] { picker.BitBtnSelectClick(); }), u"不能选择被禁用的数据"_s);
    EXPECT_EQ(rows->RecordCount(), 2);

    // A disabled depot holds nothing to pick, even when asked for by name.
    DisableDepots(u"DepotId = ?"_s, {FaultyDepotId});
    picker.Open(Global->NodeId(), QString());
    EXPECT_EQ(QuantityOf(rows, FaultyDepotId, PartId), -1);
    EXPECT_EQ(QuantityOf(rows, MainDepotId, PartId), 4);
    picker.Open(Global->NodeId(), FaultyDepotId);
    EXPECT_EQ(rows->RecordCount(), 0);
}

TEST_F(StockPickers, TheProductPickerHidesPicksSearchesRefreshesAndKeepsTheGrouping) {
    int all = 0;
    QStringList picked;
    // Each dialog the code shows comes to this handler, which plays the user and returns the
    // dialog's result. It is entered a second time while the picker is still open, when the
    // grouping button brings up the grouping dialog; that is why the type is tested first.
    Dialogs = [&](QDialog& d) {
        if (auto* group = dynamic_cast<TFormSetGroup*>(&d)) {
            group->SetGroupFields(u"ProductBrand"_s);
            group->BitBtnOkClick();
            return d.result();
        }
        // A cast to a reference throws on a wrong type, so an unexpected dialog cannot slip
        // through as a picker.
        auto& picker = dynamic_cast<TFormSelectProduct&>(d);
        TClientDataSet* rows = picker.CdsResult();
        EXPECT_EQ(picker.windowTitle(), u"选择商品"_s);
        // Counted with the part already hidden, so it is one less than the full list. The later
        // counts are relative to it.
        all = rows->RecordCount();
        EXPECT_FALSE(rows->Locate(u"ProductId"_s, PartId)) << "hidden by the caller";
        // Locate also moves the cursor. The Return key below picks this row, which is why picked
        // ends up holding PhoneId alone.
        EXPECT_TRUE(rows->Locate(u"ProductId"_s, PhoneId));
        picker.PreviewKey(Qt::Key_Return);
        EXPECT_EQ(rows->RecordCount(), all - 1) << "a pick leaves the list, the picker stays open";
        EXPECT_EQ(picker.result(), 0);

        // The search looks in name, code, type and sub-type; a wildcard typed is a character.
        auto* search = picker.findChild<QLineEdit*>(u"EditContent"_s);
        search->setText(Part);
        EXPECT_FALSE(rows->Locate(u"ProductCode"_s, Part)) << "the hidden product stays hidden";
        search->setText(u"%"_s);
        EXPECT_EQ(rows->RecordCount(), 0);
        search->clear();

        // 刷新 brings back what was hidden or picked; a grouping of the user's is kept.
        picker.findChild<QPushButton*>(u"ButtonRefresh"_s)->click();
        // With a full list of 10, all is 9; the pick leaves 8, and the refresh returns both the
        // picked and the hidden product, 9 + 1 = 10.
        EXPECT_EQ(rows->RecordCount(), all + 1);
        search->setText(Part.toLower());
        EXPECT_TRUE(rows->Locate(u"ProductCode"_s, Part)) << "found whatever the case";
        // "分组" regroups the list by what the grouping dialog says.
        picker.findChild<QToolButton*>(u"SpeedButtonGroup"_s)->click();
        EXPECT_EQ(picker.findChild<TDBTreeView*>(u"DBTreeView1"_s)->GroupFields(), u"ProductBrand"_s);
        picker.PreviewKey(Qt::Key_Escape);
        return d.result();
    };
    // The picker is left with Escape, yet Choose answers true because a pick was made before.
    EXPECT_TRUE(TFormSelectProduct::Choose(
        nullptr, [&](TClientDataSet* row) { picked << Text(row, u"ProductId"_s); }, {.Hide = {PartId}}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(picked, QStringList{PhoneId});

    // Disabled products are not listed; the grouping comes back; OnlyOnce closes on the pick.
    TClientDataSet* cache = Global->DmProduct()->CdsProduct();
    // Counts by "not disabled", the same rule the picker is held to, rather than by the enabled
    // word that SetUp looks for.
    int enabled = 0;
    for (cache->First(); !cache->Eof(); cache->Next())
        enabled += Text(cache, u"State"_s) != u"禁用";
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectProduct&>(d);
        EXPECT_EQ(picker.CdsResult()->RecordCount(), enabled);
        // This is a new picker object, so the grouping chosen in the first round must have been
        // stored outside the form.
        EXPECT_EQ(picker.findChild<TDBTreeView*>(u"DBTreeView1"_s)->GroupFields(), u"ProductBrand"_s);
        // No Escape follows here: with OnlyOnce the pick itself must end the dialog.
        picker.BitBtnSelectClick();
        return d.result();
    };
    picked.clear();
    EXPECT_TRUE(TFormSelectProduct::Choose(
        nullptr, [&](TClientDataSet* row) { picked << Text(row, u"ProductId"_s); }, {.OnlyOnce = true}));
    EXPECT_EQ(picked.size(), 1);

    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectProduct&>(d);
        const int before = picker.CdsResult()->RecordCount();
        picker.PreviewKey(Qt::Key_Return);
        EXPECT_EQ(picker.CdsResult()->RecordCount(), before) << "the refused row stays";
        picker.PreviewKey(Qt::Key_Escape);
        return d.result();
    };
    EXPECT_FALSE(TFormSelectProduct::Choose(nullptr, [](TClientDataSet*) {
        throw EKvoError(u"已有此商品"_s);
    })) << "a refused pick is no pick";
    // The whole list is compared, so the refusal must be reported exactly once and the earlier
    // rounds must have added nothing.
    EXPECT_EQ(Errors, QStringList{u"已有此商品"_s});
}

TEST_F(StockPickers, TheDepotPickerListsTheShopsEnabledDepotsAndClosesOnThePick) {
    QStringList names;
    QString chosen;
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectDepot&>(d);
        EXPECT_EQ(picker.windowTitle(), u"选择仓库"_s);
        EXPECT_EQ(picker.findChild<QPushButton*>(u"BitBtnSelect"_s)->text(), u"确定 Enter"_s);
        auto* note = picker.findChild<QLabel*>(u"LabelDiscribe"_s);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text(), u"请选择收货仓库"_s);
        for (TClientDataSet* rows = picker.CdsResult(); !rows->Eof(); rows->Next())
            names << Text(rows, u"DepotName"_s);
        // The loop above ran to the end, so the cursor goes back to the first row before the
        // Return key picks.
        picker.CdsResult()->First();
        picker.PreviewKey(Qt::Key_Return);
        return d.result();
    };
    // The note is passed with blanks around it and compared above without them, so the picker has
    // to trim it.
    EXPECT_TRUE(TFormSelectDepot::Choose(nullptr, Global->NodeId(),
                                         [&](TClientDataSet* row) { chosen = Text(row, u"DepotId"_s); },
                                         {.Hide = {FaultyDepotId}, .Discribe = u"  请选择收货仓库 "_s}));
    EXPECT_TRUE(names.contains(u"总仓"_s));
    EXPECT_FALSE(names.contains(u"保修坏品仓"_s)) << "hidden by the caller";
    EXPECT_FALSE(chosen.isEmpty());

    // All depots of the shop disabled: an empty list, and a pick closes without one.
    DisableDepots(u"NodeId = ?"_s, {Global->NodeId()});
    TFormSelectDepot none(nullptr);
    none.Open(Global->NodeId());
    EXPECT_TRUE(none.CdsResult()->IsEmpty());
    EXPECT_TRUE(none.findChild<QLabel*>(u"LabelDiscribe"_s)->isHidden());
    // Would overwrite the depot chosen earlier if the handler ran; the last check shows that a
    // pick from an empty list does not call it.
    none.OnSelect = [&](TClientDataSet*) { chosen = u"?"_s; };
    none.BitBtnSelectClick();
    EXPECT_EQ(none.result(), int(QDialog::Rejected));
    EXPECT_NE(chosen, u"?"_s);
}

TEST_F(StockPickers, TheOpenOrderPickerListsOnlyOpenLines) {
    QStringList parts;
    TClientDataSet* products = Global->DmProduct()->CdsProduct();
    // Takes the first three enabled products without unique codes, so that lines can be received
    // by quantity alone.
    for (products->First(); !products->Eof() && parts.size() < 3; products->Next())
        if (Text(products, u"State"_s) == u"启用" && Text(products, u"HasUniqueCode"_s) == u"无唯一码")
            parts << Text(products, u"ProductId"_s);
    ASSERT_EQ(parts.size(), 3);
    IKvoErpWeb* erp = Global->RIOErpWeb();
    // Stores one purchase order with the given product and quantity lines and returns its number;
    // approve decides whether it counts as open.
    auto order = [&](const std::vector<std::pair<QString, int>>& lines, bool approve) {
        TClientDataSet cds;
        cds.setData(UnpackVariant(erp->GetB2BIndent(Global->LoginId(), QString())).toByteArray());
        cds.Append();
        // The first pair names its type, and the bare braces after it take the same type.
        for (const auto& [f, v] : {std::pair{u"BillType"_s, u"采购订单"_s},
                                   {u"NodeId"_s, Global->NodeId()},
                                   {u"DepotId"_s, MainDepotId},
                                   {u"PartnerId"_s, Vendor},
                                   {u"Handler"_s, Global->EmployeeName()},
                                   {u"State"_s, u"未审核"_s}})
            cds.FieldByName(f)->setAsString(v);
        cds.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        // The lines live in a dataset nested in a field of the order, so they are added before the
        // order is posted and travel in the same delta.
        TClientDataSet* dtl =
            static_cast<TDataSetField*>(cds.FieldByName(u"AdsB2BIndentDtl"_s))->NestedDataSet();
        for (const auto& [product, quantity] : lines) {
            dtl->Append();
            dtl->FieldByName(u"ProductId"_s)->setAsString(product);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
            dtl->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
            dtl->FieldByName(u"Price"_s)->setAsString(u"8.5"_s);
            dtl->Post();
        }
        cds.Post();
        const QString serial = erp->SetB2BIndent(Global->LoginId(), PackVariant(cds.Delta()));
        if (approve) erp->ApproveB2BIndent(Global->LoginId(), serial);
        return serial;
    };
    // Ordered are 2, 1 and 1. The receipt below takes one piece of the second product, leaving 2,
    // 0 and 1, so the second line should drop out of the list.
    const QString open = order({{parts[0], 2}, {parts[1], 1}, {parts[2], 1}}, true);
    order({{parts[0], 5}}, false); // not approved: not listed

    // A receipt executes the second line fully.
    Receive(MainDepotId, u"总仓"_s, {{Global->DmProduct()->GetProductCode(parts[1])}}, true, open);

    TFormSelectIndent picker(nullptr);
    picker.Open(u"采购订单"_s, Global->NodeId(), Vendor); // ids in braces
    EXPECT_EQ(picker.windowTitle(), u"选择采购订单"_s);
    TClientDataSet* rows = picker.CdsResult();
    QStringList listed;
    for (rows->First(); !rows->Eof(); rows->Next())
        listed << Text(rows, u"SerialNo"_s) + u'/' + Text(rows, u"ProductId"_s) + u'/' +
                      Text(rows, u"RemainQuantity"_s);
    // Both lists are sorted, so the check does not depend on the order in which the picker shows
    // its rows.
    listed.sort();
    QStringList expected{open + u'/' + parts[0] + u"/2"_s, open + u'/' + parts[2] + u"/1"_s};
    expected.sort();
    EXPECT_EQ(listed, expected);

    // HideItem takes the first row of the product only; every pick leaves the list, open.
    picker.HideItem(parts[2]);
    EXPECT_EQ(rows->RecordCount(), 1);
    picker.Open(u"采购订单"_s, Global->NodeId(), Vendor);
    int picks = 0;
    picker.OnSelect = [&](TClientDataSet*) { ++picks; };
    // The list holds two rows again after the reopening. Two picks empty it, and the third must
    // neither raise nor call the handler.
    picker.BitBtnSelectClick();
    picker.BitBtnSelectClick();
    picker.BitBtnSelectClick(); // nothing left: nothing happens
    EXPECT_EQ(picks, 2);
    EXPECT_TRUE(rows->IsEmpty());
    EXPECT_EQ(picker.result(), 0);
}
