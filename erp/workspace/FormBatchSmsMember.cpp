/*
 * Collects the recipients of a mass text from the member picker. AddRecipients gathers the member
 * ids already listed and gives them to the picker as its Hide list. A picked row comes back
 * through the lambda to MemberSelected, which copies four of its fields into a recipient row
 * through the base's AppendRecipient.
 */
#include "erp/workspace/FormBatchSmsMember.h"

#include "erp/masterdata/FormMultiSelectMember.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;

TFormBatchSmsMember::TFormBatchSmsMember(QWidget* Parent, TDmGlobal& Global)
    : TFormBatchSmsBase(
          Parent, Global,
          {.Caption = u"零售短信群发"_s, .DataSetName = u"CdsMember"_s, .NoRecipient = u"请选择会员"_s},
          {{u"MemberId", u"", ftGuid, 38, fsHidden | fsKey},
           {u"MemberClassName", u"会员级别", ftWideString, 30},
           {u"MemberName", u"会员姓名", ftWideString, 60},
           {u"Mobile", u"手机号码", ftWideString, 30}}) {
    setObjectName(u"FormBatchSmsMember"_s);
}

void TFormBatchSmsMember::AddRecipients() {
    QStringList listed;
    {
        // The scan moves the list's cursor, so it runs under qsKeepPosition; the block closes the
        // scope before the picker opens.
        TQuietScope quiet(CdsRecipient(), qsKeepPosition);
        for (CdsRecipient()->First(); !CdsRecipient()->Eof(); CdsRecipient()->Next())
            listed << CdsRecipient()->FieldByName(u"MemberId"_s)->AsString();
    }
    TFormMultiSelectMember::Choose(this, [this](TClientDataSet* Row) { MemberSelected(Row); },
                                   {.Hide = listed});
}

void TFormBatchSmsMember::MemberSelected(TClientDataSet* Row) {
    auto value = [Row](const QString& field) { return Row->FieldByName(field)->AsString(); };
    AppendRecipient({{u"MemberId"_s, value(u"MemberId"_s)},
                     {u"Mobile"_s, value(u"Mobile"_s)},
                     {u"MemberName"_s, value(u"MemberName"_s)},
                     {u"MemberClassName"_s, value(u"MemberClassName"_s)}});
}
