#pragma once

// The partners of one kind: vendors ("上游供货商", also the manufacturers' after-sales services),
// wholesale customers ("下游批发商") or the company's own shops ("下属门店", the head office
// among them). The global login object holds one cache per kind (DmVendor, DmCustom, DmNode);
// bills resolve partner and shop ids through them, the pickers copy their rows and the partner
// page edits CdsAddressBook itself. The kind is also the permission module of the rows.

#include "toolkit/DataModule.h"
#include "toolkit/DistinctList.h"

#include <QStringList>

using namespace Qt::StringLiterals;

class TDmGlobal;

// The three kinds, as the server and the permission module name them.
inline const QString AddressBookVendor = u"上游供货商"_s;
inline const QString AddressBookCustom = u"下游批发商"_s;
inline const QString AddressBookNode = u"下属门店"_s;
inline const QStringList AddressBookTypes{AddressBookVendor, AddressBookCustom, AddressBookNode};

class TDmAddressBook : public TDataModule {
    Q_OBJECT
public:
    explicit TDmAddressBook(QObject* Owner);

    TClientDataSet* CdsAddressBook() const { return m_cdsAddressBook; }
    TClientDataSet* CdsArea() const { return m_area.DataSet(); }
    TClientDataSet* CdsAddressBookSubType() const { return m_subType.DataSet(); }
    // The kind given to the last Open.
    const QString& AddressBookType() const { return m_addressBookType; }

    // Loads the partners of that kind (replacing rows and pending changes); 客户性质 is shown
    // only for wholesale customers. The lists of areas and customer kinds only grow.
    void Open(const QString& DataType);
    void Reload() override { Open(m_addressBookType); }

    // By AddressBookId; a miss reloads and raises "没有找到往来单位".
    QString GetAddressBookName(const QString& AddressBookId);
    QString GetAddressBookAddr(const QString& AddressBookId);
    QString GetAddressBookTel(const QString& AddressBookId);
    QString GetAddressBookState(const QString& AddressBookId);
    // The first partner of that name; a miss reloads and raises "没有找到" + kind + ": " + name.
    QString GetAddressBookId(const QString& AddressBookName);
    bool IsNameExists(const QString& AddressBookName);

    // Saves every pending change; the code the server gave a new partner, or "". A new shop
    // brings the notice about the head office's users once the server took it.
    QString SetAddressBook(bool RestOnFail);

    // The current row's area and customer kind join the lists.
    void InnerAddLookupValues();

protected:
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    void AfterSavePost() override { InnerAddLookupValues(); }
    void Saved(const QString& Result) override;

private:
    QString ById(const QString& AddressBookId, const QString& Field);

    TClientDataSet* m_cdsAddressBook;
    TDistinctList m_area;
    TDistinctList m_subType;
    QString m_addressBookType;
};

// The cache of a kind held by the login object; null for a text that is none of the three.
TDmAddressBook* AddressBookOfType(TDmGlobal& Global, const QString& AddressBookType);

// A row that names its shop only (NodeName, as an imported row does) gets the shop's id in
// NodeId from the shop cache; an unknown name raises the cache's miss.
void FillNodeId(TDmGlobal& Global, TClientDataSet* DataSet);
