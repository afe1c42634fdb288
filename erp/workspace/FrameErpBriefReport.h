#pragma once

// 运营简报, the start page of the ERP home page: a scrolling board of ten read-only panels, each
// a small report fetched when the page opens (stock alerts of the user's shop, members owing
// money or with a birthday, bills left unfinished, shop targets and the month's sales by day,
// salesperson, product type, model and brand). The month is the server's at creation. The
// target and daily panels show only to users who may view 门店绩效考核 and 销售报表.

#include <QHash>
#include <QWidget>

class QScrollArea;
class TFrameBriefHandler;
class TFrameBriefHighPeriodAlert;
class TFrameBriefLowQuantityAlert;
class TFrameBriefMember;
class TFrameBriefPanel;
class TFrameBriefPerformNode;
class TFrameBriefProductBrand;
class TFrameBriefProductBrandAndName;
class TFrameBriefProductType;
class TFrameBriefTotalAndProfit;
class TFrameBriefUnApproveBill;

class TFrameErpBriefReport : public QWidget {
    Q_OBJECT
public:
    explicit TFrameErpBriefReport(QWidget* Owner);

    // Lays the panels out (each made on its first need) and fills them, one after the other; a
    // failing query stops there, the panels laid out so far staying.
    void Open();

    int YY() const { return m_yy; }
    int MM() const { return m_mm; }
    // The panels made so far, in the order laid out.
    QList<TFrameBriefPanel*> Panels() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Half the width at the left or the right, the whole width, or three fifths at the left and
    // two fifths at the right (a panel of many columns beside one of two).
    enum class TSide { Left, Right, Across, WideLeft, NarrowRight };
    template <typename T> T* Place(T*& Panel, TSide Side, int Height);
    void NextRow(int Height);
    // The panels across the board's width: the window's, at least two narrow panels'.
    int BoardWidth() const;
    void LayOutWidth();

    QScrollArea* m_scrollBox1;
    QHash<QWidget*, TSide> m_places;
    QWidget* m_content;
    int m_yy, m_mm;
    // Where the next panel goes.
    int m_top = 0;
    TFrameBriefLowQuantityAlert* m_lowQuantity = nullptr;
    TFrameBriefHighPeriodAlert* m_highPeriod = nullptr;
    TFrameBriefMember* m_member = nullptr;
    TFrameBriefUnApproveBill* m_unApproveBill = nullptr;
    TFrameBriefPerformNode* m_performNode = nullptr;
    TFrameBriefTotalAndProfit* m_totalAndProfit = nullptr;
    TFrameBriefHandler* m_handler = nullptr;
    TFrameBriefProductType* m_productType = nullptr;
    TFrameBriefProductBrandAndName* m_productBrandAndName = nullptr;
    TFrameBriefProductBrand* m_productBrand = nullptr;
};
