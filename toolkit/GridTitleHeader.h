#pragma once

#include <QHeaderView>
#include <QStringList>

#include <functional>

// The title row of a TSumDBGrid. A title is cut at "|" into levels (first level on top); the
// row is as high as the title with the most levels; on each level, neighbouring columns whose
// titles agree from the first level down to that one share one band with the level's text.
class TGridTitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridTitleHeader(QWidget* parent = nullptr);

    static QStringList TitleLevels(const QString& caption);
    // The largest number of levels among the titles (at least 1).
    int LevelCount() const;
    // The band of a column on a level, in header coordinates (the columns it spans included).
    QRect TitleBandRect(int section, int level) const;

    QSize sizeHint() const override;

    // The font of a column's title; the header's font when not set.
    std::function<QFont(int logicalIndex)> TitleFontOf;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QString Caption(int logicalIndex) const;
    // The title's font (bold when the column asks for it).
    QFont TitleFont(int logicalIndex) const;
};
