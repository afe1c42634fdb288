// The partner, shop and employee pickers against the stand-in server's demo company, driven as
// a user would: one pick or several, 全部选择 under a search, hidden and disabled rows, the check
// list's single call, and the list restored on every close.

#include "MasterDataFixture.h"

#include "core/DmEmployee.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormMultiSelectAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMasterData.h"
#include "tests/support/DataSetText.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace Qt::StringLiterals;
using kvo::test::Column;
using kvo::test::Text;
using namespace kvo::test;

namespace dm = kvo::server::demo_masterdata;

namespace {

// The enabled partners of a cache, as the pickers list them.
QStringList EnabledNames(TDmAddressBook* cache) {
    // Works out the expected list from the cache itself, independently of the picker. It moves the
    // cache's cursor and leaves it at the end, so callers must not count on the current row
    // afterwards.
    QStringList out;
    TClientDataSet* ds = cache->CdsAddressBook();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (Text(ds, "State") == u"启用") out << Text(ds, "AddressBookName");
    return out;
}

} // namespace

// Picked gathers the picks of every picker that a test wires to Collect, in the order they happen.
// A test that picks in several rounds has to clear it or expect the earlier names as well.
class Pickers : public TMasterDataTest {
protected:
    // The picked rows' values of a field, in pick order.
    QStringList Picked;
    // The handler runs once per picked row, with that row current. It keeps the field pointer and
    // not a copy, so pass a string literal, which outlives the picker.
    TFormSelectBase::TSelectEvent Collect(const char* field) {
        return [this, field](TClientDataSet* row) { Picked << Text(row, field); };
    }
};

// ------------------------------------------------------------------------------- one partner

TEST_F(Pickers, OnlyOnceHandsOverOneVendorAndCloses) {
    const QStringList enabled = EnabledNames(Global->DmVendor());
    ASSERT_FALSE(enabled.contains(dm::DisabledVendorName));
    // Both start with values the expectations reject, so a dialog that never ran its handler
    // cannot pass unnoticed.
    int rows = -1;
    bool selectAllShown = true;
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectAddressBook&>(d);
        EXPECT_EQ(picker.windowTitle(), u"选择上游供货商"_s);
        EXPECT_EQ(picker.findChild<TDBTreeView*>(u"DBTreeView1"_s)->GroupFields(), u"Area"_s)
            << "never stored: by area";
        rows = picker.CdsResult()->RecordCount();
        EXPECT_FALSE(Column(picker.CdsResult(), "AddressBookName").contains(dm::DisabledVendorName));
        // The sub type column is hidden for vendors and shown for customers, as the next test
        // checks.
        EXPECT_FALSE(picker.CdsResult()->FieldByName(u"AddressBookSubType"_s)->Visible());
        selectAllShown = !picker.findChild<QPushButton*>(u"ButtonSelectAll"_s)->isHidden();
        EXPECT_TRUE(picker.CdsResult()->Locate(u"AddressBookId"_s, dm::KnownVendorId));
        // The key goes to the form's own key handling, with no widget focused, and picks the row
        // Locate made current. The result returned below is the one the pick has set.
        picker.PreviewKey(Qt::Key_Return); // Enter anywhere picks
        return d.result();
    };
    EXPECT_TRUE(TFormSelectAddressBook::Choose(nullptr, AddressBookVendor, Collect("AddressBookName")));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Picked, QStringList{dm::KnownVendorName});
    EXPECT_EQ(rows, enabled.size());
    EXPECT_FALSE(selectAllShown);
    // A picked row leaves the picker's list. No change in the cache shows that the list works on
    // rows of its own.
    EXPECT_EQ(Global->DmVendor()->CdsAddressBook()->ChangeCount(), 0) << "the cache is never written";
}

TEST_F(Pickers, HideItemLeavesPartnersOutAndUnknownIdsChangeNothing) {
    TFormSelectAddressBook picker(nullptr);
    picker.SetAddressBookType(AddressBookCustom);
    const int all = picker.CdsResult()->RecordCount();
    EXPECT_TRUE(picker.CdsResult()->FieldByName(u"AddressBookSubType"_s)->Visible());
    // An id that no partner has: hiding it must neither fail nor drop a row.
    picker.HideItem(u"{00000000-0000-4000-8000-00000000DEAD}"_s);
    EXPECT_EQ(picker.CdsResult()->RecordCount(), all);
    picker.HideItem(dm::KnownCustomId);
    EXPECT_EQ(picker.CdsResult()->RecordCount(), all - 1);
    EXPECT_FALSE(picker.CdsResult()->Locate(u"AddressBookId"_s, dm::KnownCustomId));
    // Hiding a row leaves the list on its first remaining row, so a pick made right away has a row
    // to act on.
    EXPECT_EQ(picker.CdsResult()->RecNo(), 1) << "the first row is current";

    EXPECT_EQ(ErrorOf([&] { picker.SetAddressBookType(u"供应商"_s); }), u"错误的类别: 供应商"_s);
}

TEST_F(Pickers, SeveralPicksThenSelectAllUnderASearchAndEveryCloseRestoresTheList) {
    TFormSelectAddressBook picker(nullptr);
    picker.OnSelect = Collect("AddressBookName");
    picker.SetAddressBookType(AddressBookNode);
    TClientDataSet* rows = picker.CdsResult();
    ASSERT_EQ(rows->RecordCount(), 2) << "the disabled shop is not listed";
    // An assert and not an expectation, because the pick below takes whichever row is current.
    ASSERT_TRUE(rows->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    picker.BitBtnSelectClick();
    EXPECT_EQ(picker.result(), 0) << "without OnlyOnce it stays open";
    EXPECT_EQ(rows->RecordCount(), 1) << "a picked shop leaves the list";

    // The search limits 全部选择 to what it shows.
    picker.findChild<QLineEdit*>(u"EditContent"_s)->setText(u" 总部' or '1'='1 "_s);
    EXPECT_EQ(rows->RecordCount(), 0) << "a quote in the search is text, not condition";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // The blanks must be trimmed for 总 to match 总部. One row remains because the other shop has
    // already been picked.
    picker.findChild<QLineEdit*>(u"EditContent"_s)->setText(u" 总 "_s);
    EXPECT_EQ(rows->RecordCount(), 1);
    picker.ButtonSelectAllClick();
    // The order shows the two ways of picking: first the single pick, then what the search had
    // left for 全部选择.
    EXPECT_EQ(Picked, (QStringList{dc::WalkNodeName, dc::RootNodeName}));
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));

    // The close put back what the picks removed.
    picker.findChild<QLineEdit*>(u"EditContent"_s)->clear();
    EXPECT_EQ(rows->RecordCount(), 2);
    EXPECT_EQ(rows->ChangeCount(), 0);
}

TEST_F(Pickers, ADisabledPartnerIsRefusedAndAFailingHandlerKeepsTheRow) {
    TFormSelectAddressBook picker(nullptr);
    picker.OnSelect = Collect("AddressBookName");
    picker.SetAddressBookType(AddressBookVendor);
    TClientDataSet* rows = picker.CdsResult();
    const int all = rows->RecordCount();
    // A partner disabled elsewhere while the list was open.
    ASSERT_TRUE(rows->Locate(u"AddressBookId"_s, dm::KnownVendorId));
    // Changes the row in the open list itself, which shows that the state is checked again at the
    // moment of picking and not only when the list is filled.
    rows->Edit();
    rows->FieldByName(u"State"_s)->setAsString(u"禁用"_s);
    rows->Post();
    EXPECT_EQ(ErrorOf([&] { picker.BitBtnSelectClick(); }), u"不能选择被禁用的数据"_s);
    EXPECT_TRUE(Picked.isEmpty());
    EXPECT_EQ(rows->RecordCount(), all);

    // Moves off the disabled row, so the error below is the handler's and not the refusal again.
    rows->Next();
    picker.OnSelect = [](TClientDataSet*) { throw EKvoError(u"单据已审核"_s); };
    EXPECT_EQ(ErrorOf([&] { picker.BitBtnSelectClick(); }), u"单据已审核"_s);
    // The handler runs before the row is taken out. If it throws, the message reaches the caller
    // and the row stays available for another try.
    EXPECT_EQ(rows->RecordCount(), all);
}

// ------------------------------------------------------------------------------- the check list

TEST_F(Pickers, CheckListHandsOverEveryTickedRowOnceAndTellsNamesakesApart) {
    // Two vendors of one name (a branch of a manufacturer and its service point).
    TDmAddressBook* vendors = Global->DmVendor();
    // In the order of the areas: twinIds[0] is the vendor in 深圳, twinIds[1] the one in 广州. The
    // checks below rely on this to tell the two apart.
    QStringList twinIds;
    for (const QString& area : {u"深圳"_s, u"广州"_s}) {
        vendors->CdsAddressBook()->Append();
        vendors->CdsAddressBook()->FieldByName(u"AddressBookName"_s)->setAsString(u"同名供货商"_s);
        vendors->CdsAddressBook()->FieldByName(u"Area"_s)->setAsString(area);
        vendors->CdsAddressBook()->Post();
        // The key is already there after Post, before anything is saved, so it can be noted here.
        twinIds << Text(vendors->CdsAddressBook(), "AddressBookId");
    }
    vendors->SetAddressBook(true);
    // Read after the save, so that both namesakes are counted.
    const QStringList enabled = EnabledNames(vendors);

    int calls = 0;
    QStringList ids, areas;
    // Unlike the single picker's handler, this one receives all ticked rows in one data set. It
    // also has to cope with an empty set, where RecNo is -1.
    TFormMultiSelectAddressBook::TSelectEvent collect = [&](TClientDataSet* rows) {
        ++calls;
        EXPECT_EQ(rows->RecNo(), rows->IsEmpty() ? -1 : 1) << "positioned on the first";
        ids = Column(rows, "AddressBookId");
        areas = Column(rows, "Area");
    };
    Dialogs = [&](QDialog& d) {
        auto& list = dynamic_cast<TFormMultiSelectAddressBook&>(d);
        EXPECT_EQ(list.windowTitle(), u"选择上游供货商"_s);
        // One less than the enabled vendors, because the caller asks for the known vendor to be
        // hidden.
        EXPECT_EQ(list.ItemCount(), enabled.size() - 1) << "enabled only, the hidden one left out";
        QStringList texts;
        for (int i = 0; i < list.ItemCount(); ++i)
            texts << list.ItemText(i);
        EXPECT_FALSE(texts.contains(dm::DisabledVendorName));
        EXPECT_FALSE(texts.contains(dm::KnownVendorName));
        QStringList sorted = texts;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(texts.size(), sorted.size());
        int checked = 0;
        // Checked adds as 0 or 1, so the sum is the number of ticked items.
        for (int i = 0; i < list.ItemCount(); ++i)
            checked += list.Checked(i);
        EXPECT_EQ(checked, 1) << "the one the caller chose";
        list.BitBtnOkClick();
        return d.result();
    };
    // The second of the two namesakes was chosen before.
    EXPECT_TRUE(TFormMultiSelectAddressBook::Choose(nullptr, AddressBookVendor, collect,
                                                    {.Checked = {twinIds[1]}, .Hide = {dm::KnownVendorId}}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(calls, 1);
    // The name alone cannot tell the two vendors apart: a list that matched by name would hand
    // over twinIds[0], and the area 深圳 with it.
    EXPECT_EQ(ids, QStringList{twinIds[1]}) << "the ticked row itself, not the first of its name";
    EXPECT_EQ(areas, QStringList{u"广州"_s});

    // Everything ticked, then 清除 and nothing: one call each time, with every row / none.
    TFormMultiSelectAddressBook list(nullptr);
    list.OnSelect = collect;
    list.SetAddressBookType(AddressBookVendor);
    // Starts the count again for the second list: one call with every row, one with a single row
    // and one with none make the three expected below.
    calls = 0;
    list.ButtonSelectAllClick();
    list.BitBtnOkClick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ids.size(), enabled.size());
    list.ButtonClearAllClick();
    // The caller gives only a name here, so of the two namesakes the first item is ticked.
    list.CheckAddressBookName(u"同名供货商"_s);
    list.BitBtnOkClick();
    EXPECT_EQ(ids, QStringList{twinIds[0]}) << "by name: the first item of that name";
    list.UnCheckAll();
    // OK with nothing ticked still calls the handler, with an empty set. This is how a caller
    // learns that the choice was cleared, as opposed to 取消, which makes no call.
    list.BitBtnOkClick();
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(ids.isEmpty());
    // 取消 hands nothing over.
    list.ButtonSelectAllClick();
    list.BitBtnCancelClick();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ErrorOf([&] { list.SetAddressBookType(u"门店"_s); }), u"错误的类别: 门店"_s);
}

// The shop check list of every report centre reads each name whole, the short and the long: each
// item is as wide as its name, the columns as wide as the widest, three to a row.
TEST_F(Pickers, TheShopCheckListShowsEveryNameWhole) {
    // Fourteen characters against the three of 东门店, so a column sized for the short name would cut
    // the long one off.
    const QString longName = u"华强北电子世界旗舰体验中心店"_s;
    for (const auto& [id, name] : {std::pair{u"{5A000000-0000-4000-8000-000000000001}"_s, longName},
                                   {u"{5A000000-0000-4000-8000-000000000002}"_s, u"东门店"_s}})
        (*Server)->db().exec(
            u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, State) "
            "VALUES (?, ?, '下属门店', ?, '启用')"_s,
            {dc::CompanyCode, id, name});
    // The shops went straight into the server's database, so the cache has to be read again before
    // the list can offer them.
    Global->DmNode()->Reload();
    // Counts the items the handler has really measured; with an empty list the loop would
    // otherwise prove nothing.
    int shown = 0;
    Dialogs = [&](QDialog& d) {
        auto& list = dynamic_cast<TFormMultiSelectAddressBook&>(d);
        // The item rectangles exist only once the list is laid out, so the dialog is really shown
        // and its pending events are handled before anything is measured.
        ShowActive(&list);
        auto* view = Child<QListView>(&list, "CheckListBox1");
        QCoreApplication::processEvents();
        QRect previous;
        QList<int> rows;
        for (int i = 0; i < list.ItemCount(); ++i) {
            SCOPED_TRACE(list.ItemText(i).toStdString());
            const QModelIndex index = view->model()->index(i, 0);
            const QRect rect = view->visualRect(index);
            // The delegate's own size for the item is the room its box and whole name need.
            EXPECT_GE(rect.width(), view->sizeHintForIndex(index).width());
            EXPECT_LE(rect.right(), view->viewport()->width());
            // An item with the same top as the one before stands in the same row and must begin to
            // the right of where that one ends.
            if (i > 0 && rect.top() == previous.top()) {
                EXPECT_GT(rect.left(), previous.right());
            }
            // Gathers the distinct tops, one for each visual row.
            if (!rows.contains(rect.top())) rows << rect.top();
            previous = rect;
            ++shown;
        }
        // Rounds up: four shops give (4 + 2) / 3 = 2 rows, the second holding a single shop.
        EXPECT_EQ(rows.size(), (list.ItemCount() + 2) / 3) << "three to a row";
        list.hide();
        return 0;
    };
    TFormMultiSelectAddressBook::Choose(nullptr, AddressBookNode, {});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(shown, 4) << "总部, 步行街店 and the two new shops";
}

// ------------------------------------------------------------------------------- employees

TEST_F(Pickers, EmployeesPassTheFilterOpenOnTheShopAndSkipTheDisabled) {
    (*Server)->db().exec(u"UPDATE Employee SET Disabled = 1 WHERE EmployeeName = ?"_s, {dc::SegAssistant});
    Global->DmEmployee()->Open();

    TFormSelectEmployee picker(nullptr);
    picker.OnSelect = Collect("EmployeeName");
    picker.Open(TFormSelectEmployee::NotNamed(dc::Admin), dc::WalkNodeId);
    TClientDataSet* rows = picker.CdsResult();
    EXPECT_EQ(picker.windowTitle(), u"选择员工"_s);
    EXPECT_EQ(Child<QLabel>(&picker, "LabelTitle")->text(), u"选择员工"_s)
        << "its title panel, as every picker's";
    // The picker is never shown, so isVisible would be false for everything in it. isVisibleTo
    // tells whether the panel would appear along with the picker.
    EXPECT_TRUE(Child<QFrame>(&picker, "PanelTitle")->isVisibleTo(&picker));
    EXPECT_EQ(picker.findChild<TDBTreeView*>(u"DBTreeView1"_s)->SelectedPath(),
              QStringList{dc::WalkNodeName});
    EXPECT_EQ(Column(rows, "EmployeeName"), QStringList{dc::ShopAssistant}) << "the shop's node is chosen";
    // Without a chosen node the tree no longer narrows the list, and the employees of every shop
    // that passed the filter appear.
    picker.findChild<TDBTreeView*>(u"DBTreeView1"_s)->setSelected(nullptr);
    QStringList listed = Column(rows, "EmployeeName");
    // Both lists are sorted because only who is listed matters here, not the order.
    listed.sort();
    QStringList expected{dc::Assistant, dc::ShopAssistant};
    expected.sort();
    EXPECT_EQ(listed, expected) << "neither the one filtered out nor the disabled one";
    EXPECT_FALSE(picker.findChild<QPushButton*>(u"ButtonSelectAll"_s)->isHidden());

    // The search also matches the phone number, not only the name, and leaves one employee for
    // 全部选择 to take.
    picker.findChild<QLineEdit*>(u"EditContent"_s)->setText(u"13800000002"_s);
    picker.ButtonSelectAllClick();
    EXPECT_EQ(Picked, QStringList{dc::Assistant});
    picker.findChild<QLineEdit*>(u"EditContent"_s)->clear();
    EXPECT_EQ(rows->RecordCount(), 2) << "the close restored the list";

    // A row that may not be picked is refused; 全部选择 passes over it.
    ASSERT_TRUE(rows->Locate(u"EmployeeName"_s, dc::Assistant));
    // Disables the row in the open list only. The single pick then refuses with a message, while
    // 全部选择 skips the row without one and takes the other employee.
    rows->Edit();
    rows->FieldByName(u"Disabled"_s)->setAsBoolean(true);
    rows->Post();
    EXPECT_EQ(ErrorOf([&] { picker.BitBtnSelectClick(); }), u"不能选择被禁用的数据"_s);
    // Empties the record of the earlier round, so the list below holds only this round's picks.
    Picked.clear();
    picker.ButtonSelectAllClick();
    EXPECT_EQ(Picked, QStringList{dc::ShopAssistant});

    // A shop id that the tree cannot find is an error, not a silent fall back to the whole list.
    EXPECT_EQ(ErrorOf([&] { picker.Open(QString(), u"{00000000-0000-4000-8000-00000000BEEF}"_s); }),
              u"没有找到往来单位"_s);
}

TEST_F(Pickers, EmployeeOnlyOncePicksOneAndCloses) {
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectEmployee&>(d);
        EXPECT_TRUE(picker.findChild<QPushButton*>(u"ButtonSelectAll"_s)->isHidden());
        // Found because the picker opened on his shop's node; with another shop's node chosen the
        // row would not be in the list.
        EXPECT_TRUE(picker.CdsResult()->Locate(u"EmployeeName"_s, dc::SegAssistant));
        picker.BitBtnSelectClick();
        return d.result();
    };
    // Choose returns true because the dialog ended with the accepted result that the pick set, and
    // the handler has received its one row by then.
    EXPECT_TRUE(
        TFormSelectEmployee::Choose(nullptr, Collect("EmployeeName"), {.FocusedNodeId = dc::SegNodeId}));
    EXPECT_EQ(Picked, QStringList{dc::SegAssistant});
}
