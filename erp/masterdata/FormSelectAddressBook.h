#pragma once

// The partner and shop picker: the enabled partners of one kind ("上游供货商", "下游批发商" or
// "下属门店") from their cache, grouped as the user last grouped this picker (by area when
// never), searched by name, code, contact and mobile. A bill picks its vendor with
//
//   TFormSelectAddressBook::Choose(this, AddressBookVendor, [this](TClientDataSet* Row) {
//       SetVendor(Row->FieldByName(u"AddressBookId"_s)->AsString());
//   }, {.Hide = {currentVendorId}});

#include "toolkit/FormSelectBase.h"

#include <QStringList>

class TDmAddressBook;

struct TSelectAddressBookOptions {
    // True: the first pick closes the dialog.
    bool OnlyOnce = true;
    // Partners left out of the list (the one a bill already has).
    QStringList Hide;
};

class TFormSelectAddressBook : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectAddressBook(QWidget* Parent);

    // Shows the picker modally for one kind; true when it closed with a pick.
    static bool Choose(QWidget* Parent, const QString& AddressBookType, TSelectEvent OnSelect,
                       const TSelectAddressBookOptions& Options = {});

    const QString& AddressBookType() const { return m_addressBookType; }
    // Loads the enabled partners of the kind; another text raises "错误的类别: " + the text.
    void SetAddressBookType(const QString& AddressBookType);
    // Leaves that partner out (an id not in the list changes nothing).
    void HideItem(const QString& AddressBookId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    // Reloads the cache of the kind; the rows picked or hidden come back.
    void Refresh() override;
    void Help() override;

private:
    void Load(TDmAddressBook* Cache);

    TClientDataSet* m_cdsResult;
    QString m_addressBookType;
};
