#pragma once

// The partner edit dialog of one kind (vendor, wholesale customer or shop), titled with the kind:
// name, code (the server gives one when left empty), area and, for wholesale customers only,
// the customer kind, both offering the values in use and taking free text; the contact fields;
// the state with the kind's hint and, for shops, whether the row is the head office.

#include "toolkit/FormEditBase.h"

class QLabel;
class TDBComboBox;
class TDBEdit;

class TFormAddressBookEdit : public TFormEditBase {
    Q_OBJECT
public:
    // AddressBookType: "上游供货商", "下游批发商" or "下属门店".
    TFormAddressBookEdit(QWidget* Parent, const QString& AddressBookType);

    // The shop hint as the current row stands (red for the head office, green for a branch).
    void InnerShowHeadOfficeHint();

protected:
    void FocusFirst() override;
    void Refill() override;

private:
    QString m_addressBookType;
    TDBEdit* m_dbEditName;
    TDBComboBox* m_dbComboBoxArea;
    TDBComboBox* m_dbComboBoxSubType;
    QLabel* m_labelHeadOffice = nullptr;
};
