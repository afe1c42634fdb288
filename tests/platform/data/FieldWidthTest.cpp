// A text field keeps what it is given or refuses it naming itself: a value wider than the field
// is never cut into another value.

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FieldWidth, AValueWiderThanItsFieldIsRefusedNamingTheFieldAndTheOldValueKept) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Note"_s, ftWideString, 300);
    ds.FieldDefs()->Add(u"Code"_s, ftString, 5);
    ds.FieldDefs()->Add(u"Id"_s, ftGuid, 38);
    ds.FieldDefs()->Add(u"Memo"_s, ftWideMemo);
    ds.CreateDataSet();
    ds.FieldByName(u"Note"_s)->setDisplayLabel(u"备注"_s);
    ds.Append();
    ds.FieldByName(u"Note"_s)->setAsString(u"原来的备注"_s);
    ds.FieldByName(u"Code"_s)->setAsString(u"A1"_s);
    const QString id = u"{0F0F0F0F-0000-4000-8000-0000000000A1}"_s;
    ds.FieldByName(u"Id"_s)->setAsString(id);
    struct Case {
        QString field;
        QVariant value;
        QString refusal;
        QString kept;
    } cases[] = {
        {u"Note"_s, QString(350, u'备'), u"备注的内容太长（350个字符），最多 300 个字符"_s, u"原来的备注"_s},
        {u"Code"_s, u"ABCDEF"_s, u"Code的内容太长（6个字符），最多 5 个字符"_s, u"A1"_s},
        // Whatever the value was given as, its text is what must fit.
        {u"Code"_s, 1234567, u"Code的内容太长（7个字符），最多 5 个字符"_s, u"A1"_s},
        {u"Id"_s, id + u"X"_s, u"Id的内容太长（39个字符），最多 38 个字符"_s, id},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field.toStdString());
        try {
            ds.FieldByName(k.field)->setAsVariant(k.value);
            ADD_FAILURE() << "taken: " << ds.FieldByName(k.field)->AsString().toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), k.refusal);
        }
        EXPECT_EQ(ds.FieldByName(k.field)->AsString(), k.kept);
    }
    // Exactly the width, and a memo of any length, are kept whole.
    ds.FieldByName(u"Note"_s)->setAsString(QString(300, u'备'));
    ds.FieldByName(u"Memo"_s)->setAsString(QString(5000, u'长'));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Note"_s)->AsString(), QString(300, u'备'));
    EXPECT_EQ(ds.FieldByName(u"Memo"_s)->AsString().size(), 5000);
}
