#pragma once

// The member picker "选择会员": the user types a mobile number and presses 确定 (or Enter); the
// member of that number is handed to OnSelect and the picker closes. A disabled member is
// refused; an unknown number offers to create the member there and then (the picker stays open,
// so 确定 again finds him). Every bill or dialog that takes a member picks him with
//
//   TFormSingleSelectMember::Choose(this, [this](TClientDataSet* Member) { SetMember(Member); });

#include "platform/ui/FormBase.h"

#include <functional>

class QLineEdit;
class TClientDataSet;

class TFormSingleSelectMember : public TFormBase {
    Q_OBJECT
public:
    using TSelectEvent = std::function<void(TClientDataSet* CdsResult)>;

    explicit TFormSingleSelectMember(QWidget* Parent);

    // Shows the picker modally; true when a member was picked.
    static bool Choose(QWidget* Parent, TSelectEvent OnSelect);

    // Member overview rows; positioned on the picked member during OnSelect.
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    TSelectEvent OnSelect;

    void BitBtnSelectClick();
    void BitBtnCancelClick();

private:
    TClientDataSet* m_cdsResult;
    QLineEdit* m_editMobile;
};
