#pragma once

// "确认数量": after a product was picked, how many and at what price, or, for a product with
// unique codes, which codes: typed into the grid, pasted, imported from a sheet or moved over
// from the codes in stock. On OK the codes are normalised, blank rows dropped and repeats
// removed (the first stays), and the quantity is the number of codes left.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

#include <QStringList>

using namespace Qt::StringLiterals;

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;
class TClientDataSet;
class TDataSource;
class TSumDBGrid;

class TFormInputQuantity : public TFormBase {
    Q_OBJECT
public:
    explicit TFormInputQuantity(QWidget* Parent = nullptr);
    ~TFormInputQuantity() override;

    // In: shown in the boxes; out: what was entered (the number of codes with unique codes).
    int Quantity() const { return m_quantity; }
    void SetQuantity(int Value);
    Currency Price() const { return m_price; }
    void SetPrice(Currency Value);
    // "有唯一码" when the product needs one code per unit; "有附加码" when each code has an
    // additional one; without HasPrice the price row is hidden.
    QString HasUniqueCode = u"无唯一码"_s;
    QString HasAuxCode = u"无附加码"_s;
    bool HasPrice = true;

    TClientDataSet* CdsUniqueCode() const { return m_codes; }

    // The codes of the product in stock at the shop (in the depot when given) / held as channel
    // stock by the customer (when given), listed on the right to be moved over.
    void FillStockUniqueCode(const QString& NodeId, const QString& DepotId, const QString& ProductId);
    void FillChannelStockUniqueCode(const QString& NodeId, const QString& PartnerId,
                                    const QString& ProductId);
    QStringList StockCodes() const;

    // One pasted line read as a code and its additional code: tabs are blanks, pairs of blanks
    // one blank (one pass), trimmed; the first word is the code, the second the additional code.
    struct TPastedLine {
        QString Code, AuxCode;
    };
    static TPastedLine ParsePastedLine(const QString& Line);

    // --- the dialog's actions (public so tests drive them) ---
    void PasteText(const QString& Text); // what "粘贴剪贴板文本" does with the clipboard's text
    void ButtonPasteClick();
    void ButtonDeleteClick();
    void ButtonAddCodeClick(); // the selected in-stock codes into the grid
    void SelectAllClick();
    void ButtonOkClick();
    // 取消 Esc, the close box: codes entered so far go only when the user says so.
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    // Enter moves to the next control; in the code grid it walks the cells and, past the last
    // code of the last row, starts a new row (a scanner sends Enter after each code).
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

private:
    void LayOut();
    void GridEnter();
    // A new row at the end of the grid, its code cell current.
    void AppendCodeRow();
    int GridColumn(const QString& Field) const;
    void FillCodes(TClientDataSet* In);
    // Normalises one column of the codes, drops repeats; raises Empty for an empty code.
    void SettleColumn(const QString& Field, const QString& Empty);
    // Before "导入" reads a sheet: it must have the columns the codes come from.
    void CheckImportColumns() const;
    QString PriceText() const;

    int m_quantity = 0;
    Currency m_price;
    TClientDataSet* m_codes;
    TDataSource* m_source;
    QSpinBox* EditQuantity;
    QLineEdit* EditPrice;
    QWidget* PanelQuantity;
    QWidget* PanelPrice;
    QWidget* PanelCodes;
    QWidget* PanelStock;
    TSumDBGrid* DBGridUniqueCode;
    QListWidget* ListBoxStock;
    QPushButton* ButtonDelete;
    QPushButton* ButtonImport;
    QPushButton* ButtonPaste;
    QPushButton* ButtonAddCode;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    bool m_stockFilled = false;
};
