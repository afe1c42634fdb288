// The column find-and-replace dialog: the offered columns, the chosen field and options, and
// its refusals, answered offscreen through the modal seam.

#include "ToolkitFixture.h"

#include "platform/base/Errors.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"
#include "tests/support/Widgets.h"
#include "toolkit/FormSetReplace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kvo::test::Child;

namespace {

// Drives the find-and-replace dialog through its real widgets over a data set whose display labels
// repeat. The caller puts its choices in the dialog's public members, FormShow carries them into
// the widgets, and SpeedButtonOkClick either throws a refusal or writes the widgets back to the
// members and accepts. One test answers the dialog from a responder while ExecModal runs; the
// other calls the same methods directly. Code and Code2 share a label, and the invisible Hidden
// repeats that of Name, so turning a label back into a field is part of what is checked.
std::unique_ptr<TClientDataSet> MakeColumns() {
    auto ds = std::make_unique<TClientDataSet>();
    auto* defs = ds->FieldDefs();
    defs->Add(u"Name"_s, ftWideString, 30);
    defs->Add(u"Memo"_s, ftMemo);
    defs->Add(u"WMemo"_s, ftWideMemo);
    defs->Add(u"Photo"_s, ftGraphic);
    defs->Add(u"Code"_s, ftWideString, 30);
    defs->Add(u"Code2"_s, ftWideString, 30);
    defs->Add(u"Hidden"_s, ftWideString, 30);
    ds->CreateDataSet();
    const auto label = [&](const QString& f, const QString& l) { ds->FieldByName(f)->setDisplayLabel(l); };
    label(u"Name"_s, u"名称"_s);
    label(u"Memo"_s, u"说明"_s);
    label(u"WMemo"_s, u"长说明"_s);
    label(u"Photo"_s, u"照片"_s);
    label(u"Code"_s, u"编码"_s);
    label(u"Code2"_s, u"编码"_s);
    label(u"Hidden"_s, u"名称"_s);
    ds->FieldByName(u"Hidden"_s)->setVisible(false);
    return ds;
}

// Presses OK and returns the refusal's message; an empty string means the dialog raised none.
QString Refusal(TFormSetReplace& d) {
    try {
        d.SpeedButtonOkClick();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(SetReplace, OffersVisibleNonBlobColumnsAndReturnsChoice) {
    auto ds = MakeColumns();
    TFormSetReplace d;
    d.Dataset = ds.get();
    d.FieldName = u"Code2"_s;
    d.OldValue = u"旧"_s;
    d.NewValue = u"新"_s;
    d.Options = roNoCase | roConfirm;
    // Has to be in place before ExecModal, which hands it the dialog; the lambda then plays the
    // user.
    TScopedModalResponder responder({}, [&](QDialog& dialog) {
        auto& form = dynamic_cast<TFormSetReplace&>(dialog);
        form.FormShow();
        QStringList items;
        for (int i = 0; i < Child<QComboBox>(&form, "ComboBoxFieldName")->count(); ++i)
            items << Child<QComboBox>(&form, "ComboBoxFieldName")->itemText(i);
        // Three of the seven fields remain: the two memos and the picture are blobs, and Hidden is
        // invisible.
        EXPECT_EQ(items, (QStringList{u"名称"_s, u"编码"_s, u"编码"_s}));
        // The preselected field's label; with a shared label the first entry shows.
        EXPECT_EQ(Child<QComboBox>(&form, "ComboBoxFieldName")->currentText(), u"编码"_s);
        EXPECT_EQ(Child<QLineEdit>(&form, "EditOldValue")->text(), u"旧"_s);
        EXPECT_FALSE(Child<QCheckBox>(&form, "CheckBoxFullMatch")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(&form, "CheckBoxNoCase")->isChecked());
        // Entry 2 stands for Code2, yet the result below is Code, because both entries read the
        // same.
        Child<QComboBox>(&form, "ComboBoxFieldName")->setCurrentIndex(2);
        // Clearing this box takes roConfirm out of the initial roNoCase | roConfirm, leaving
        // roNoCase alone.
        Child<QCheckBox>(&form, "CheckBoxConfirm")->setChecked(false);
        form.SpeedButtonOkClick();
        return form.result();
    });
    ASSERT_EQ(ExecModal(d), QDialog::Accepted);
    EXPECT_EQ(d.FieldName, u"Code"_s); // the first field of that label
    EXPECT_EQ(d.OldValue, u"旧"_s);
    EXPECT_EQ(d.NewValue, u"新"_s);
    EXPECT_EQ(d.Options, TReplaceOptions(roNoCase));
}

TEST(SetReplace, EmptyFindTextForcesFullMatchAndRefusals) {
    auto ds = MakeColumns();
    TFormSetReplace d;
    d.Dataset = ds.get();
    d.FormShow();
    // FieldName was left empty, so no column is preselected and the first OK is refused for the
    // missing column.
    EXPECT_EQ(Child<QComboBox>(&d, "ComboBoxFieldName")->currentIndex(), -1);
    EXPECT_EQ(Refusal(d), u"列名不能空白"_s);
    // With a column chosen, OK gets as far as the next check, where both texts are still empty.
    Child<QComboBox>(&d, "ComboBoxFieldName")->setCurrentIndex(0);
    EXPECT_EQ(Refusal(d), u"查找内容和替换后内容不能同时空白"_s);
    EXPECT_NE(d.result(), QDialog::Accepted);

    Child<QLineEdit>(&d, "EditNewValue")->setText(u"无"_s);
    // All three boxes are cleared, so the roFullMatch expected at the end can only come from the
    // empty find text.
    Child<QCheckBox>(&d, "CheckBoxFullMatch")->setChecked(false);
    Child<QCheckBox>(&d, "CheckBoxNoCase")->setChecked(false);
    Child<QCheckBox>(&d, "CheckBoxConfirm")->setChecked(false);
    EXPECT_EQ(Refusal(d), QString());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.FieldName, u"Name"_s); // not the hidden field of the same label
    EXPECT_EQ(d.Options, TReplaceOptions(roFullMatch));
}
