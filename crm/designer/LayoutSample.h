#pragma once

// The picture the layout dialogs of the module designer (分隔类型, 列宽, 行高) show as an example:
// a record form in small, three columns of labelled fields on rows of 24 pixels, the column being
// defined highlighted, blank cells dashed, separator bars across a row and page tabs above. Drawn
// here; the dialogs say only what is where.

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

class TLayoutSample : public QWidget {
    Q_OBJECT
public:
    struct TCell {
        QString Caption; // empty: a blank cell, drawn dashed
        int Col = 0;
        int Row = 0;
        int ColSpan = 1;
        int Height = 0; // pixels; 0 is one row (20)
        bool Current = false;
    };
    struct TBand {
        int Row = 0;
        QString Caption;
    };
    struct TSpec {
        QList<TCell> Cells;
        QList<TBand> Bands;
        QStringList Tabs; // none: a form of one page
        int ActiveTab = 0;
    };

    // The samples of the dialogs: the split type before 民族 (after 姓名 and 性别), the width of
    // 列D after 列A .. 列C, the height in rows of the memo 备注.
    static TSpec SplitTypeSample(const QString& SplitType);
    static TSpec ColWidthSample(int ColWidth);
    static TSpec RowHeightSample(int RowHeight);

    explicit TLayoutSample(QWidget* Parent);
    void SetSpec(const TSpec& Spec);
    const TSpec& Spec() const { return m_spec; }
    // Where the field of the cell with that caption is drawn (right of its caption); empty when
    // the picture has no such cell.
    QRect FieldRect(const QString& Caption) const;
    QRect BandRect(int Index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QRect CellRect(const TCell& Cell) const;
    int Top() const;

    TSpec m_spec;
};
