#pragma once

// The data of an in/out report (the in/out/stock report, the channel in/out report): the opening
// stock per shop, place and product at the end of the day before the start (CdsPrior: the
// server's sums of the in-movements less those of the out-movements up to that day) and every
// movement of the range (CdsDetail: in-lines positive, out-lines negated). The place is the
// depot of the own stock or the partner of the channel stock; amounts are head-office costs.
// A report queries its own services in OpenPrior and OpenDetail and hands the answers here.

#include "erp/reports/DmHistoryReport.h"
#include "toolkit/FieldSpec.h"

#include <initializer_list>
#include <utility>

class TDmIOReport : public TDmHistoryReport {
    Q_OBJECT
public:
    // Place: the field of the rows' place ("DepotName", "PartnerName"), declared in CdsDetail and
    // CdsPrior after the shop.
    TDmIOReport(QObject* Owner, const TFieldSpec& Place);

protected:
    // The columns the opening sums ask for, after the quantity's and the cost's sums: the
    // product's descriptive fields they are grouped by (", NodeName, <place>, ProductCode, …").
    QString PriorColumns() const;
    // CdsPrior made anew: a row per shop, place and product of the answers, the in-sums less the
    // out-sums (answers of "SUM(InQuantity), SUM(FirstInTotal)" and "SUM(OutQuantity), …").
    void FillPrior(const QVariant& InSums, const QVariant& OutSums);

    // CdsDetail emptied for AppendMovements.
    void RestartDetail();
    using TFieldMap = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;
    // A movement per row of Source: the product's and the line's fields by name, Map's fields
    // (detail field, source field), Sign times the quantity of QuantityField and the cost, the
    // day of AppendTime; with Place, that place instead of the source's (goods in transit).
    void AppendMovements(TClientDataSet* Source, TFieldMap Map, const QString& QuantityField, int Sign,
                         const QString& Place = {});

private:
    QString m_place;
    QStringList m_described;
};
