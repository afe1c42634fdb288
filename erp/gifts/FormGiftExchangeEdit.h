#pragma once

// The edit dialog of the gift exchange (礼品兑换出库单) on the bill dialog base: the member picker
// (F7) and his card (会员信息 F8), gifts from the shop's stock (only products of the gift list,
// never from the faulty-goods depots), the code box over the company's stock, the execution of
// one of the member's gift orders ("…", the depot chosen per pick), and the import that takes no
// bonus from the sheet. A change of member drops an order's lines.

#include "erp/workspace/FormBillEditBase.h"

#include <QHash>

class QPushButton;
class TDmGiftExchange;

class TFormGiftExchangeEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormGiftExchangeEdit(QWidget* Parent = nullptr);

    TDmGiftExchange* DmGiftExchange() const { return m_dmGiftExchange; }

    void ButtonSelectMemberClick();
    // The picked member (MemberId, Mobile, MemberName of the row) becomes the bill's.
    void MemberSelected(TClientDataSet* Member);
    void ButtonMemberBizListClick();
    void ButtonSelectIndentClick();

protected:
    void ShapeDialog() override;
    void AddLines() override;
    void LookupCode(const QString& Code) override;
    void PrepareCodes(const QStringList& Codes) override;
    void FillLine(TClientDataSet* Lines) override;
    void CheckImportColumns(TFormImportData* Import) override;
    void AfterImport() override;

private:
    bool IsExchange() const;
    void StockSelected(TClientDataSet* Row);

    TDmGiftExchange* m_dmGiftExchange;
    // The depot the lines being made take, and the gift list's bonus of their products read
    // during one action (FillLine).
    QString m_lastDepotId, m_lastDepotName;
    QHash<QString, Currency> m_bonuses;
};
