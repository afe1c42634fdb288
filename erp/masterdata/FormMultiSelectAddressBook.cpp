/*
 * Shows the enabled partners of one address book type as a name-ordered tick list and hands the
 * ticked records to a callback. SetAddressBookType clones the signed-in cache's dataset, builds an
 * empty result dataset with the same fields and fills the list model with names and ids. From then
 * on the ticks live in the model alone; OK turns them into a set of ids and copies the matching
 * records from the clone into the result. The type must be set before items are hidden or ticked,
 * because setting it rebuilds the list.
 */
#include "erp/masterdata/FormMultiSelectAddressBook.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/CheckListColumns.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/FormSelectBase.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QListView>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int IdRole = Qt::UserRole + 1;

} // namespace

// The check list's items: a name, its partner's id and the tick, held in plain arrays so filling
// and ticking twenty thousand partners costs little more than reading them.
class TCheckListModel : public QAbstractListModel {
public:
    // Member order matters: SetAddressBookType fills items as {Text, Id} and leaves Checked at its
    // false default.
    struct TItem {
        QString Text;
        QString Id;
        bool Checked = false;
    };

    using QAbstractListModel::QAbstractListModel;

    // A flat list: a valid parent is an item, and items have no children.
    int rowCount(const QModelIndex& Parent = {}) const override {
        return Parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid() || Index.row() >= int(m_items.size())) return {};
        const TItem& item = m_items[size_t(Index.row())];
        switch (Role) {
        case Qt::DisplayRole:
            return item.Text;
        case Qt::CheckStateRole:
            return item.Checked ? Qt::Checked : Qt::Unchecked;
        case IdRole:
            return item.Id;
        default:
            return {};
        }
    }
    // Handles the tick alone and refuses other roles. A partly checked value counts as not ticked.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override {
        if (Role != Qt::CheckStateRole || !Index.isValid()) return false;
        SetChecked(Index.row(), Value.toInt() == Qt::Checked);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::NoItemFlags;
    }

    // No range check: Row must lie between 0 and rowCount() - 1. The reference goes stale after
    // Reset or Remove.
    const TItem& Item(int Row) const { return m_items[size_t(Row)]; }
    // The begin and end calls make attached views drop their old indexes; swapping the vector
    // without them would leave views pointing at rows that may be gone.
    void Reset(std::vector<TItem> Items) {
        beginResetModel();
        m_items = std::move(Items);
        endResetModel();
    }
    void SetChecked(int Row, bool On) {
        m_items[size_t(Row)].Checked = On;
        const QModelIndex i = index(Row);
        Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    }
    // Sends one change signal for the whole range instead of one per row, which keeps ticking a
    // long list cheap. An empty list returns early because its last row would be -1.
    void SetAll(bool On) {
        if (m_items.empty()) return;
        for (TItem& item : m_items)
            item.Checked = On;
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {Qt::CheckStateRole});
    }
    // Later rows move up by one, so a row number found before this call may mean another partner
    // afterwards. Look it up again by id.
    void Remove(int Row) {
        beginRemoveRows({}, Row, Row);
        m_items.erase(m_items.begin() + Row);
        endRemoveRows();
    }
    // Linear search with an exact, case-sensitive match; -1 when the id is not listed.
    int RowOfId(const QString& Id) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].Id == Id) return int(i);
        return -1;
    }
    // Names may repeat; the first match in list order wins.
    int RowOfText(const QString& Text) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].Text == Text) return int(i);
        return -1;
    }

private:
    std::vector<TItem> m_items;
};

namespace {} // namespace

TFormMultiSelectAddressBook::TFormMultiSelectAddressBook(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormMultiSelectAddressBook"_s);
    m_cdsAddressBook = new TClientDataSet(this);
    m_cdsAddressBook->setObjectName(u"CdsAddressBook"_s);
    m_cdsResult = new TClientDataSet(this);
    m_cdsResult->setObjectName(u"CdsResult"_s);

    auto* layout = new QVBoxLayout(this);
    // The type is still empty here. The lambda reads m_addressBookType when help is clicked, so it
    // gets the type set by then.
    layout->addWidget(MakeTitlePanel(this, QString(), this, [this] {
        TFormSelectBase::SignedIn().ShowHelpDoc(u"选择多个"_s + m_addressBookType);
    }));
    m_checkListBox1 = Make<QListView>(u"CheckListBox1"_s);
    m_items = new TCheckListModel(this);
    m_checkListBox1->setModel(m_items);
    m_columns = new TCheckListColumns(m_checkListBox1, 3);
    // Lays items out in batches, so a long list does not block the window while it is arranged.
    m_checkListBox1->setLayoutMode(QListView::Batched);
    m_checkListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_checkListBox1, 1);

    auto* panel1 = Make<QFrame>(u"Panel1"_s);
    auto* buttons = new QHBoxLayout(panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(MakeButton(
        u"ButtonSelectAll"_s, u"全选"_s, [this] { ButtonSelectAllClick(); }, panel1));
    buttons->addWidget(MakeButton(
        u"ButtonClearAll"_s, u"清除"_s, [this] { ButtonClearAllClick(); }, panel1));
    buttons->addStretch();
    QPushButton* ok = MakeButton(
        u"BitBtnOk"_s, u"确定"_s, [this] { BitBtnOkClick(); }, panel1);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(MakeButton(
        u"BitBtnCancel"_s, u"取消"_s, [this] { BitBtnCancelClick(); }, panel1));
    layout->addWidget(panel1);
    resize(640, 480);
}

// Order matters: the type fills the list, then hiding, then ticking, so an id in both Hide and
// Checked stays hidden. True means OK was pressed, even with nothing ticked; OnSelect then
// receives an empty dataset. That dataset belongs to this local dialog, so OnSelect must copy
// whatever it wants to keep.
bool TFormMultiSelectAddressBook::Choose(QWidget* Parent, const QString& AddressBookType,
                                         TSelectEvent OnSelect,
                                         const TMultiSelectAddressBookOptions& Options) {
    TFormMultiSelectAddressBook dialog(Parent);
    dialog.OnSelect = std::move(OnSelect);
    dialog.SetAddressBookType(AddressBookType);
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    for (const QString& id : Options.Checked)
        dialog.CheckAddressBookId(id);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormMultiSelectAddressBook::SetAddressBookType(const QString& AddressBookType) {
    TDmAddressBook* cache = AddressBookOfType(TFormSelectBase::SignedIn(), AddressBookType);
    // Thrown before anything is changed, so an unknown type leaves the previous list and datasets
    // as they were.
    if (!cache) throw EKvoError(u"错误的类别: "_s + AddressBookType);
    m_addressBookType = AddressBookType;
    TClientDataSet* source = cache->CdsAddressBook();

    // A read-only view of the cache's rows: the list never writes to the cache.
    m_cdsAddressBook->CloneCursor(source, true);
    m_cdsAddressBook->setReadOnly(true);
    m_cdsAddressBook->setIndexFieldNames(u"AddressBookName"_s);

    // Built anew because another type may have other fields. A pointer to the old result dangles
    // from here on.
    delete m_cdsResult;
    m_cdsResult = new TClientDataSet(this);
    m_cdsResult->setObjectName(u"CdsResult"_s);
    // Field names must match the source, since BitBtnOkClick pairs the two datasets by name.
    for (TField* f : *source->Fields()) {
        TField* copy = m_cdsResult->AddField(f->DataType(), f->FieldName(), f->Size());
        copy->setDisplayLabel(f->DisplayLabel());
        copy->setVisible(f->Visible());
    }
    m_cdsResult->CreateDataSet();
    m_cdsResult->setLogChanges(false);
    m_cdsResult->setIndexFieldNames(u"AddressBookName"_s);

    setWindowTitle(u"选择"_s + AddressBookType);
    if (auto* title = findChild<QLabel*>(u"LabelTitle"_s)) title->setText(windowTitle());

    std::vector<TCheckListModel::TItem> items;
    // An upper bound: rows that are not enabled are skipped below.
    items.reserve(size_t(m_cdsAddressBook->RecordCount()));
    {
        TFieldValueReader id(m_cdsAddressBook->FieldByName(u"AddressBookId"_s));
        TFieldValueReader name(m_cdsAddressBook->FieldByName(u"AddressBookName"_s));
        TFieldValueReader state(m_cdsAddressBook->FieldByName(u"State"_s));
        QString b1, b2, b3;
        // In the clone's name order (not the store's), without moving its cursor.
        TFieldValueReader::ForEachShownRow(
            m_cdsAddressBook, {&id, &name, &state},
            [&] {
                // Skipped records make list rows differ from record positions: if the second of
                // three records is not enabled, the third becomes list row 1. That is why ticks
                // are matched by id later.
                if (state.Text(b3) != u"启用") return;
                items.push_back({name.Text(b1).toString(), id.Text(b2).toString()});
            },
            false);
    }
    m_items->Reset(std::move(items));
}

// An id that is not listed is ignored. The record stays in the clone, but without a list row it
// cannot be ticked and so does not put its id into the result.
void TFormMultiSelectAddressBook::HideItem(const QString& AddressBookId) {
    if (const int row = m_items->RowOfId(AddressBookId); row >= 0) m_items->Remove(row);
}

void TFormMultiSelectAddressBook::CheckAddressBookId(const QString& AddressBookId) {
    if (const int row = m_items->RowOfId(AddressBookId); row >= 0) m_items->SetChecked(row, true);
}

// With duplicate names this ticks just the first one; use the id where the exact partner matters.
void TFormMultiSelectAddressBook::CheckAddressBookName(const QString& AddressBookName) {
    if (const int row = m_items->RowOfText(AddressBookName); row >= 0) m_items->SetChecked(row, true);
}

int TFormMultiSelectAddressBook::ItemCount() const {
    return m_items->rowCount();
}

// Index is a list row and is not range-checked; the same holds for Checked and SetChecked.
QString TFormMultiSelectAddressBook::ItemText(int Index) const {
    return m_items->Item(Index).Text;
}

bool TFormMultiSelectAddressBook::Checked(int Index) const {
    return m_items->Item(Index).Checked;
}

void TFormMultiSelectAddressBook::SetChecked(int Index, bool On) {
    m_items->SetChecked(Index, On);
}

void TFormMultiSelectAddressBook::SetAllChecked(bool On) {
    m_items->SetAll(On);
}

void TFormMultiSelectAddressBook::UnCheckAll() {
    SetAllChecked(false);
}

void TFormMultiSelectAddressBook::ButtonSelectAllClick() {
    SetAllChecked(true);
}

void TFormMultiSelectAddressBook::ButtonClearAllClick() {
    SetAllChecked(false);
}

void TFormMultiSelectAddressBook::BitBtnOkClick() {
    QSet<QString> ticked;
    for (int i = 0; i < m_items->rowCount(); ++i)
        if (m_items->Item(i).Checked) ticked.insert(m_items->Item(i).Id);
    {
        const TQuietScope quiet(m_cdsResult);
        // Clears rows from an earlier OK on the same dialog, so results do not pile up.
        m_cdsResult->EmptyDataSet();
        if (!ticked.isEmpty()) {
            // The list is in name order, so one walk in name order appends in list order; the
            // row taken is the ticked one itself, not the first of its name.
            const TQuietScope source(m_cdsAddressBook);
            const TField* id = m_cdsAddressBook->FieldByName(u"AddressBookId"_s);
            // Field pairs are looked up once, before the walk. The source fields follow the
            // clone's cursor, so the same pointers serve each record.
            std::vector<std::pair<TField*, const TField*>> copy;
            for (TField* f : *m_cdsResult->Fields())
                copy.emplace_back(f, m_cdsAddressBook->FieldByName(f->FieldName()));
            for (m_cdsAddressBook->First(); !m_cdsAddressBook->Eof(); m_cdsAddressBook->Next()) {
                if (!ticked.contains(id->AsString())) continue;
                m_cdsResult->Append();
                for (const auto& [to, from] : copy)
                    to->setValue(from->Value());
                m_cdsResult->Post();
            }
        }
        // Appending leaves the cursor on the last record; the callback should start at the first.
        m_cdsResult->First();
    }
    // Runs before accept(), while the dialog is still open. If it throws, the dialog is not
    // accepted. Cancel does not call it.
    if (OnSelect) OnSelect(m_cdsResult);
    accept();
}

void TFormMultiSelectAddressBook::BitBtnCancelClick() {
    reject();
}

void TFormMultiSelectAddressBook::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Three columns of the widest name, as far as the screen leaves room: a long name widens the
    // list rather than being cut.
    const int item = m_columns->ItemWidth();
    // Width taken by margins and borders around the list. The maximum viewport size leaves scroll
    // bars out of account, so their room is added separately below.
    const int frame = width() - m_checkListBox1->maximumViewportSize().width();
    // For example, with items 250 wide, a frame of 40 and 15 for the scroll bar, wanted is 750 + 1
    // + 40 + 15 = 806. A 640 wide window grows to 806, or to 700 if room is 700.
    const int wanted = 3 * item + 1 + frame + TCheckListColumns::ScrollBarRoom(m_checkListBox1);
    const QScreen* s = screen();
    // resize() sets the size without window borders, so their width is taken off the screen's
    // room. With no screen known, wanted itself is the limit.
    const int room = s ? ScreenRoom(s).width() - (frameGeometry().width() - width()) : wanted;
    // A window that is already wide enough keeps its size.
    if (wanted > width()) {
        resize(std::min(wanted, room), height());
        KeepOnScreen();
    }
}
