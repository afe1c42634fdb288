#pragma once

// "选择仓库": the enabled depots of one shop; the first pick closes it.

#include "toolkit/FormSelectBase.h"

#include <QStringList>

class QLabel;

struct TSelectDepotOptions {
    // Depots left out of the list (the one a bill already has).
    QStringList Hide;
    // Shown in red above the list when not blank.
    QString Discribe;
};

class TFormSelectDepot : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectDepot(QWidget* Parent);

    // Shows the picker for the shop modally with OnlyOnce; true when it closed with a pick.
    static bool Choose(QWidget* Parent, const QString& NodeId, TSelectEvent OnSelect,
                       const TSelectDepotOptions& Options = {});

    // The shop's depots that are not disabled, by name.
    void Open(const QString& NodeId);
    void HideItem(const QString& DepotId);
    void SetDiscribe(const QString& Discribe);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    QLabel* m_discribe;
};
