// Member classes against the stand-in server: the band rule on every save (starts at 0, at least
// 100.00 apart, ends written again up to 99,999,999.00), refusals that send nothing and keep every
// change pending, the higher ceiling of the amounts, and the list page and dialog over them.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmMemberClass.h"
#include "erp/masterdata/FormMemberClassEdit.h"
#include "erp/masterdata/FrameMemberClassBrowse.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/SumDBGrid.h"

#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Replaces the classes with ones of the given starts ("A", "B", … in order of the list).
void Replace(TDmMemberClass& m, const QStringList& starts) {
    // Only name and start are set. The ends are left for SetMemberClass to write, and nothing is
    // sent from here, so the deletions and new rows stay pending for the caller.
    TClientDataSet* cds = m.CdsMemberClass();
    while (!cds->IsEmpty())
        cds->Delete();
    // Names follow the order of the arguments, not of the amounts: starts of 250, 0 and 100 become
    // A, B and C. This lets a test see how a save sorts them.
    char16_t name = u'A';
    for (const QString& s : starts) {
        cds->Append();
        cds->FieldByName(u"MemberClassName"_s)->setAsString(QString(QChar(name++)));
        cds->FieldByName(u"FromSalesTotal"_s)->setAsString(s);
        cds->Post();
    }
}

// Gives each class as name, start and end with two decimals, in the dataset's current order. The
// walk leaves the cursor at the end, so whatever depends on the current row must be checked before
// the call.
QStringList Bands(TClientDataSet* cds) {
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << cds->FieldByName(u"MemberClassName"_s)->AsString() + u' ' +
                   cds->FieldByName(u"FromSalesTotal"_s)->AsCurrency().toString(2) + u'-' +
                   cds->FieldByName(u"ToSalesTotal"_s)->AsCurrency().toString(2);
    return out;
}

} // namespace

class MemberClasses : public TMasterDataTest {};

TEST_F(MemberClasses, EverySaveNormalisesTheBands) {
    TDmMemberClass m(Global.get());
    m.Open();
    EXPECT_EQ(Bands(m.CdsMemberClass()),
              (QStringList{u"普通会员 0.00-2999.99"_s, u"银卡会员 3000.00-7999.99"_s,
                           u"金卡会员 8000.00-99999999.00"_s}));
    // The starts are out of order on purpose. Sorted they are 0, 100 and 250, and each end is the
    // next start less 0.01: B ends at 99.99, C at 249.99, and A, the last, at the fixed ceiling.
    Replace(m, {u"250"_s, u"0"_s, u"100"_s});
    m.SetMemberClass(false);
    const QStringList expected{u"B 0.00-99.99"_s, u"C 100.00-249.99"_s, u"A 250.00-99999999.00"_s};
    EXPECT_EQ(Bands(m.CdsMemberClass()), expected);
    EXPECT_EQ(m.CdsMemberClass()->ChangeCount(), 0);
    // Reading the classes again shows that order and ends were stored, not merely put right in the
    // dataset.
    m.Open();
    EXPECT_EQ(Bands(m.CdsMemberClass()), expected) << "as stored";
}

TEST_F(MemberClasses, ARefusedBandSendsNothingAndKeepsTheChanges) {
    struct Case {
        QStringList starts;
        QString error;
    };
    // The smallest allowed gap is tested from both sides: 0 and 99.99 are too close, 0 and 100
    // pass. In the second case the first gap is fine and the equal starts after it are refused. A
    // single class at 50 fails because the first band must begin at 0.
    const Case cases[] = {
        {{u"0"_s, u"99.99"_s}, u"级别之间的起始消费金额差距必须大于100"_s},
        {{u"0"_s, u"100"_s, u"100"_s}, u"级别之间的起始消费金额差距必须大于100"_s},
        {{u"50"_s}, u"第一个级别的起始消费金额必须为0"_s},
        {{u"0"_s, u"100"_s}, u"<no error>"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starts.join(u',').toStdString());
        // A new module for each case keeps the refused changes of one case out of the next.
        TDmMemberClass m(Global.get());
        m.Open();
        Replace(m, c.starts);
        const int pending = m.CdsMemberClass()->ChangeCount();
        ClearCalls();
        // With either flag a refused band must leave the changes pending, so the second round
        // meets the same error as the first. In the accepted case the first round saves and the
        // second has nothing left to send.
        for (bool restOnFail : {true, false})
            EXPECT_EQ(ErrorOf([&] { m.SetMemberClass(restOnFail); }), c.error);
        // The checks below describe a refusal. After an accepted save the server has been called
        // and nothing is pending.
        if (c.error == u"<no error>") continue;
        EXPECT_FALSE(Calls().contains(u"IKvoErpWeb.SetMemberClass"_s));
        EXPECT_EQ(m.CdsMemberClass()->ChangeCount(), pending);
        EXPECT_EQ(m.CdsMemberClass()->RecordCount(), c.starts.size());
    }
}

// Without 普通会员 the lowest class left starts at 3000, so the bands no longer begin at 0. The flag
// is true here, and still the deletion is not undone.
TEST_F(MemberClasses, DeletingTheFirstClassWhileOthersRemainIsRefused) {
    TDmMemberClass m(Global.get());
    m.Open();
    ASSERT_TRUE(m.CdsMemberClass()->Locate(u"MemberClassName"_s, u"普通会员"_s));
    m.CdsMemberClass()->Delete();
    EXPECT_EQ(ErrorOf([&] { m.SetMemberClass(true); }), u"第一个级别的起始消费金额必须为0"_s);
    EXPECT_EQ(m.CdsMemberClass()->RecordCount(), 2) << "the deletion stays pending";
    // The last class, though, goes (a company without classes).
    Replace(m, {});
    // With no class left there is no first start to check, so the save passes.
    m.SetMemberClass(true);
    m.Open();
    EXPECT_EQ(m.CdsMemberClass()->RecordCount(), 0);
}

// A start may be exactly 100,000,000; one cent more is refused. That lies above the end written
// for the last band, so the two limits are separate.
TEST_F(MemberClasses, StartsReachAHundredMillionAndANoteAloneResendsTheEnds) {
    TDmMemberClass m(Global.get());
    m.Open();
    TClientDataSet* cds = m.CdsMemberClass();
    ASSERT_TRUE(cds->Locate(u"MemberClassName"_s, u"金卡会员"_s));
    cds->Edit();
    cds->FieldByName(u"FromSalesTotal"_s)->setAsString(u"100000000.01"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"起始消费金额 数值太大"_s);
    // The refused post left the row in edit, so the value can be corrected without another Edit.
    cds->FieldByName(u"FromSalesTotal"_s)->setAsString(u"100000000"_s);
    cds->Post();
    // Drops the raised start, so that the note set below is the only pending change when the save
    // runs.
    cds->CancelUpdates();
    ASSERT_TRUE(cds->Locate(u"MemberClassName"_s, u"银卡会员"_s));
    cds->Edit();
    cds->FieldByName(u"Note"_s)->setAsString(u"消费满3000元"_s);
    cds->Post();
    // A stored end gone wrong comes right with the next save, whatever changed.
    (*Server)->db().exec(u"UPDATE MemberClass SET ToSalesTotal = 0"_s);
    // Only the note of 银卡会员 has changed, yet all three ends come back right after being set to 0
    // in the table. The save must therefore send the ends of unchanged classes too.
    m.SetMemberClass(false);
    m.Open();
    EXPECT_EQ(Bands(cds), (QStringList{u"普通会员 0.00-2999.99"_s, u"银卡会员 3000.00-7999.99"_s,
                                       u"金卡会员 8000.00-99999999.00"_s}));
}

TEST_F(MemberClasses, ThePageKeepsBandOrderAndTheDialogClosesOnSave) {
    TFrameMemberClassBrowse page(nullptr);
    page.Open();
    auto* grid = page.findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->AutoSort) << "title clicks do not re-order the bands";
    EXPECT_TRUE(page.findChild<QToolButton*>(u"ToolButtonSort"_s)->isHidden());
    TClientDataSet* cds = page.Module()->MainDataSet();
    ASSERT_TRUE(cds->Locate(u"MemberClassName"_s, u"银卡会员"_s));

    bool closedBySave = false;
    // The handler plays the user while the dialog is open. The cast to a reference throws if
    // another kind of dialog appears, so a wrong dialog cannot pass unnoticed.
    Dialogs = [&](QDialog& d) {
        auto& form = dynamic_cast<TFormMemberClassEdit&>(d);
        cds->Edit();
        cds->FieldByName(u"FromSalesTotal"_s)->setAsString(u"5000"_s);
        form.findChild<QToolButton*>(u"ToolButtonSave"_s)->click();
        // Read inside the handler, right after the click, so it is the save button that closed the
        // dialog and not the return from the handler.
        closedBySave = !form.isVisible() && form.result() == QDialog::Accepted;
        return form.result();
    };
    page.ToolButtonOpenClick();
    EXPECT_TRUE(closedBySave);
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(cds->FieldByName(u"MemberClassName"_s)->AsString(), u"银卡会员"_s)
        << "the same class stays current";
    // Moving 银卡会员 from 3000 to 5000 also moves the end of the class below it to 4999.99. The class
    // above keeps its band.
    EXPECT_EQ(Bands(cds), (QStringList{u"普通会员 0.00-4999.99"_s, u"银卡会员 5000.00-7999.99"_s,
                                       u"金卡会员 8000.00-99999999.00"_s}));
}
