#pragma once

// What the default-template builders read of a record form: its pages, and on each page its
// controls in creation order (row by row, left to right). The form builder of the custom modules
// describes its form this way.

#include <QList>
#include <QString>
#include <QStringList>

class TClientDataSet;
class TField;

struct TStyleControl {
    enum class Kind {
        Input,   // combo box, date, edit, list box, memo, reference
        Related, // a list of related records
        Other    // picture, line, attachment, web text …: writes nothing
    };
    Kind kind = Kind::Other;
    int Col = 0;      // form column 0 … 2
    int ColWidth = 1; // form columns spanned, 1 … 3
    // An input's column label, or the name of the related records' detail band (the box's caption).
    QString Caption;
    // Related records: their data set (its visible fields are the table's columns) and the names
    // of its summed columns separated by ";".
    TClientDataSet* ReferDataSet = nullptr;
    QString SumFields;
    // Related records: the names of the fields that make the table's columns, in order (as many
    // as are named); empty takes the first six visible fields.
    QStringList Columns = {};
    // An input's field, when known: its value cell shows it in the field's display format and is
    // as wide as its values.
    TField* Field = nullptr;
};

// The fields a list of related records prints as columns: those named, else the first six visible.
QList<TField*> ColumnFields(const TStyleControl& Control);

struct TStylePage {
    QList<TStyleControl> Controls;
};
