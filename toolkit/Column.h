#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class TField;
class TSumDBGrid;

// One column of a TSumDBGrid: the field it shows and how. Columns are listed in their
// on-screen order; moving one (Index) moves it on screen.
class TColumn {
public:
    enum class TButtonStyle { Auto, Ellipsis };

    TColumn(TSumDBGrid* grid, const QString& fieldName);

    TSumDBGrid* Grid() const { return m_grid; }
    const QString& FieldName() const { return m_fieldName; }
    // The bound field; null while the data set is closed or lacks it.
    TField* Field() const;

    // Position on screen, from 0.
    int Index() const;
    void setIndex(int index);

    // The title; empty shows the field's display label. "|" separates title levels.
    QString TitleCaption() const;
    void setTitleCaption(const QString& caption);
    QFont TitleFont() const;
    void setTitleFont(const QFont& font);
    // Convenience for the bold titles of editable columns.
    void setTitleBold(bool bold);

    int Width() const;
    void setWidth(int width);
    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    // The column itself refuses edits (the grid and the field may refuse them too).
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // Effective: the column, the grid or the field is read-only.
    bool IsReadOnly() const;
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);
    TButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void setButtonStyle(TButtonStyle style) { m_buttonStyle = style; }
    // Values offered in a drop-down list when a cell of the column is edited (the user may still
    // type another); empty: a plain edit.
    const QStringList& PickList() const { return m_pickList; }
    void setPickList(const QStringList& items) { m_pickList = items; }

private:
    friend class TSumDBGrid;

    TSumDBGrid* m_grid;
    QString m_fieldName;
    QString m_title;
    bool m_hasTitleFont = false;
    QFont m_titleFont;
    int m_width = 64;
    bool m_widthChosen = false; // by the page or the user: never fitted over
    bool m_fitted = false;      // fitted to rows once
    int m_fullWidth = -1;       // what it would take, where the grid narrows it to fit (setFitToWidth)
    int m_wantedWidth = -1;     // a text cut at the cap: what it would take whole (setRoomToCutTexts)
    bool m_visible = true;
    bool m_readOnly = false;
    QColor m_color = Qt::white;
    TButtonStyle m_buttonStyle = TButtonStyle::Auto;
    QStringList m_pickList;
};
