#pragma once

// The commission report's rows ("提成报表"): the retail sales and returns of the chosen shops and
// dates that name a salesperson, each with what it earns him: an amount per unit where its
// product has a per-product plan (such a line is a plan line, even at 0), else a rate of its own
// profit, the rate of the band its bill's profit (the other lines' profit, taken as a size) falls
// into. Returns count as they come from the sales query (negative), so they take back.

#include "erp/reports/DmReport.h"

#include "platform/base/Currency.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class TDmRetailCommission : public TDmReport {
    Q_OBJECT
public:
    explicit TDmRetailCommission(QObject* Owner);
    TClientDataSet* CdsRetailCommission() const { return Rows(); }

    struct TBand {
        Currency FromProfit, ToProfit, CommissionRate;
    };
    struct TPlans {
        QHash<QString, Currency> Products; // by ShopProductName
        std::vector<TBand> Bands;          // by FromProfit
    };
    // What one line earns: the per-unit amount of a plan line, or a band's rate and its share of
    // the line's profit (both empty where no band holds the bill's profit, or the profit is not
    // known to the user).
    struct TLineCommission {
        std::optional<Currency> CommissionProduct, CommissionProductTotal;
        std::optional<Currency> CommissionProfit, CommissionProfitTotal;
    };
    // The commissions of the lines (ShopProductName, Quantity, InProfitTotal, SerialNo), in the
    // order the data set shows them.
    static std::vector<TLineCommission> Compute(const TClientDataSet* Lines, const TPlans& Plans);
    // The company's plans as the server holds them.
    TPlans ReadPlans();

protected:
    void Query(const QString& Filter) override;
};
