#pragma once

// The dialogs of the manufacturer's bills on the bill-dialog base: the factory (F6, a supplier;
// another factory removes every line), the head's contact fields, and "添加明细 F5" through the
// work-order picker limited to the orders the bill may take. TFormCSToFactoryEdit adds the
// freight fields, their tracking and the waybill print (打印快递单, as the bills that ship);
// TFormCSFromFactoryEdit the fee and new code columns.

#include "erp/workspace/FormBillEditBase.h"

class TDmCSFactoryBill;

class TFormCSFactoryBillEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    void ButtonSelectFactoryClick();

protected:
    TFormCSFactoryBillEdit(QWidget* Parent, const QString& Name, const QString& HeadSource,
                           const QString& LineSource);
    // Binds the module and lays out the shared head fields; Extra goes after them.
    void BindFactoryModule(TDmCSFactoryBill* Module, const QStringList& LineColumns,
                           const QStringList& Editable);
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    TDmCSFactoryBill* m_factoryBill = nullptr;
};

class TFormCSToFactoryEdit : public TFormCSFactoryBillEdit {
    Q_OBJECT
public:
    explicit TFormCSToFactoryEdit(QWidget* Parent = nullptr);

    void SpeedButtonExpressInfoClick() { ShowFreightInfo(); }

protected:
    void ShapeDialog() override;

private:
    class TDmCSToFactory* m_dmCSToFactory;
};

class TFormCSFromFactoryEdit : public TFormCSFactoryBillEdit {
    Q_OBJECT
public:
    explicit TFormCSFromFactoryEdit(QWidget* Parent = nullptr);
};
