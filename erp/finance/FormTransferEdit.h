#pragma once

// The bank transfer dialog (银行转账单) on the bill dialog base, without lines: the receiving shop
// (F7, which clears its account), the sending account of the writer's shop (F8), the receiving
// account (F9, after the shop), the amount and the handler (F6). The writing shop saves and
// deletes; the head office approves.

#include "erp/workspace/FormBillEditBase.h"

class TDmTransfer;

class TFormTransferEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormTransferEdit(QWidget* Parent = nullptr);

    TDmTransfer* DmTransfer() const { return m_dmTransfer; }
    void ButtonSelectToNodeClick();
    void ButtonSelectFromBankClick();
    void ButtonSelectToBankClick();

protected:
    void ShapeDialog() override;

private:
    // Sets the head's fields, putting it into edit first.
    void SetHead(const std::vector<std::pair<QString, QString>>& Values);

    TDmTransfer* m_dmTransfer;
};
