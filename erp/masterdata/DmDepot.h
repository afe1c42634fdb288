#pragma once

// The depots of every shop, held by the global login object as DmDepot. Only administrators
// change them; the depots of faulty goods ("保修坏品仓", "非保坏品仓") are the system's and stay
// as they are. Bills find a line's depot by its shop and name (GetDepotId).

#include "toolkit/DataModule.h"

class TDmDepot : public TDataModule {
    Q_OBJECT
public:
    explicit TDmDepot(QObject* Owner);

    TClientDataSet* CdsDepot() const { return m_cdsDepot; }

    // All depots of all shops.
    void Open();
    void Reload() override { Open(); }

    // The depot of that shop with that name (exact); a miss raises "门店没有仓库: " + the name
    // without reloading.
    QString GetDepotId(const QString& NodeId, const QString& DepotName);
    // A miss raises "仓库ID不存在: " + the id without reloading.
    QString GetDepotName(const QString& DepotId);
    // Whether the depot of that id bears that name; no reload, no error.
    bool IsDepotNamed(const QString& DepotId, const QString& DepotName) {
        return Exists(u"DepotId;DepotName"_s, {DepotId, DepotName});
    }
    // Whether the shop (by name) has a depot of that name.
    bool IsNameExists(const QString& NodeName, const QString& DepotName);

    void SetDepot(bool RestOnFail) { Save(RestOnFail); }

    static bool IsSystemDepot(const QString& DepotName);

protected:
    void CheckLocked() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsDepot;
};
