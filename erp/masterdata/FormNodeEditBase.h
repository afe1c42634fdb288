#pragma once

// The edit dialogs of rows that belong to a shop (depots, bank accounts): the shop shown
// read-only as 所属门店 with the button "F6" (and the F6 key) that opens the shop picker. The
// record's shop is left out of the picker and disabled shops are not listed; a pick changes
// NodeId and NodeName only.

#include "toolkit/FormEditBase.h"

class QGridLayout;
class QToolButton;
class TDBEdit;

class TFormNodeEditBase : public TFormEditBase {
    Q_OBJECT
public:
    using TFormEditBase::TFormEditBase;

    // Opens the shop picker (one pick), then moves on as a Tab does.
    void ButtonNodeClick();
    // The picked shop into the record (nothing when it is the record's shop already).
    void NodeSelected(TClientDataSet* CdsResult);

protected:
    // Adds the row 所属门店 with the "F6" button to the grid.
    void AddNodeField(QGridLayout* Grid);
    QToolButton* ButtonNode() const { return m_buttonNode; }

private:
    TDBEdit* m_dbEditNodeName = nullptr;
    QToolButton* m_buttonNode = nullptr;
};
