#pragma once

// The partner check list: the names of the enabled partners of one kind in three columns, to
// tick several at once. 确定 hands every ticked partner to OnSelect in one call (CdsResult,
// positioned on the first); 取消 hands nothing. Each item keeps its partner's id, so two
// partners sharing a name are told apart: the ticked one is the one handed over. A report
// centre ticks the shops of a user with
//
//   TFormMultiSelectAddressBook::Choose(this, AddressBookNode, [this](TClientDataSet* Rows) {
//       for (Rows->First(); !Rows->Eof(); Rows->Next()) AddShop(Rows);
//   }, {.Checked = chosenShopIds, .Hide = shopsNotSeen});

#include "platform/ui/FormBase.h"

#include <QString>
#include <QStringList>

#include <functional>

class QListView;
class TCheckListColumns;
class TCheckListModel;
class TClientDataSet;

struct TMultiSelectAddressBookOptions {
    QStringList Checked; // ids ticked when the list opens
    QStringList Hide;    // ids left out of the list
};

class TFormMultiSelectAddressBook : public TFormBase {
    Q_OBJECT
public:
    using TSelectEvent = std::function<void(TClientDataSet* CdsResult)>;

    explicit TFormMultiSelectAddressBook(QWidget* Parent);

    // Shows the check list modally; true when it closed with 确定.
    static bool Choose(QWidget* Parent, const QString& AddressBookType, TSelectEvent OnSelect,
                       const TMultiSelectAddressBookOptions& Options = {});

    // The dialog's view of the kind's cache (read it to decide what to hide) and the ticked rows.
    TClientDataSet* CdsAddressBook() const { return m_cdsAddressBook; }
    TClientDataSet* CdsResult() const { return m_cdsResult; }

    const QString& AddressBookType() const { return m_addressBookType; }
    // Loads the names of the enabled partners of the kind in name order; another text raises
    // "错误的类别: " + the text.
    void SetAddressBookType(const QString& AddressBookType);
    void HideItem(const QString& AddressBookId);
    void CheckAddressBookId(const QString& AddressBookId);
    // Ticks the first item with that name.
    void CheckAddressBookName(const QString& AddressBookName);
    void UnCheckAll();

    // Called once by 确定 with every ticked partner (none ticked: an empty CdsResult).
    TSelectEvent OnSelect;

    int ItemCount() const;
    QString ItemText(int Index) const;
    bool Checked(int Index) const;
    void SetChecked(int Index, bool On);

    void ButtonSelectAllClick();
    void ButtonClearAllClick();
    void BitBtnOkClick();
    void BitBtnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void SetAllChecked(bool On);

    TClientDataSet* m_cdsAddressBook;
    TClientDataSet* m_cdsResult;
    QListView* m_checkListBox1;
    TCheckListModel* m_items;
    TCheckListColumns* m_columns;
    QString m_addressBookType;
};
