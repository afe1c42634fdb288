/*
 * Builds the head and line data sets of a bill that exchanges unique codes and hands them to the
 * bill base with the options for this kind of bill. Loading, saving, approving, withdrawing and
 * annotating reach the server through short overrides, each a single call made with the login id.
 * The setters of the two code fields tidy what the user enters, and ChecksLast then judges a line
 * against its product and against the other lines. HasOldCode and ChecksLast both read whole
 * columns of the lines instead of stepping from line to line.
 */
#include "erp/retail/DmAlterUniqueCode.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

// Declares both data sets first, then registers them with the base, then attaches the setters to
// the finished fields. The other methods look fields up by these texts, so renaming a field here
// means changing each lookup and the option lists below as well.
TDmAlterUniqueCode::TDmAlterUniqueCode(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsAlterUniqueCode"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"DepotId", u"", ftGuid, 38},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"AdsAlterUniqueCodeDtl", u"", ftDataSet}});
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsAlterUniqueCodeDtl"_s,
                       {{u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10, fsNotSent},
                        {u"OldUniqueCode", u"原唯一码", ftWideString, 30, fsKey},
                        {u"NewUniqueCode", u"新唯一码", ftWideString, 30, fsKey},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // LineField has to repeat the name of the ftDataSet field that closes the head's declaration,
    // since that is where the lines are nested. Both code columns belong to the line key, so one
    // product can appear on several lines as long as its codes differ. TotalField is empty because
    // neither data set declares a total.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsAlterUniqueCodeDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"OldUniqueCode"_s, u"NewUniqueCode"_s},
                     .CodeFields = {u"OldUniqueCode"_s, u"NewUniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .AuxCodeBillTypes = {},
                     .TotalField = QString(),
                     .ServerTimeOnSave = false});
    // Only the outer blanks go: " a12 " becomes "a12", with its case kept.
    lines->FieldByName(u"OldUniqueCode"_s)->OnSetText = [](TField* Sender, const QString& Text) {
        Sender->setAsString(Text.trimmed());
    };
    // A new code typed or pasted is kept in its matched form.
    lines->FieldByName(u"NewUniqueCode"_s)->OnSetText = [](TField* Sender, const QString& Text) {
        // setAsString cannot come back through OnSetText, or this handler would call itself
        // without end. A code assigned by program therefore skips this step, which is why
        // ChecksLast normalizes once more.
        Sender->setAsString(NormalizeUniqueCode(Text));
    };
}

QVariant TDmAlterUniqueCode::FetchBill(const QString& SerialNo) {
    return Erp()->GetAlterUniqueCode(LoginId(), SerialNo);
}

QString TDmAlterUniqueCode::SendDelta(const QVariant& Delta) {
    return Erp()->SetAlterUniqueCode(LoginId(), Delta);
}

void TDmAlterUniqueCode::SendApprove(const QString& SerialNo) {
    Erp()->ApproveAlterUniqueCode(LoginId(), SerialNo);
}

void TDmAlterUniqueCode::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveAlterUniqueCode(LoginId(), SerialNo);
}

void TDmAlterUniqueCode::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateAlterUniqueCodeNote(LoginId(), SerialNo, Note);
}

bool TDmAlterUniqueCode::HasOldCode(const QString& Code) const {
    TClientDataSet* lines = CdsLines();
    const TColumnValues olds = lines->ReadColumn(lines->FieldByName(u"OldUniqueCode"_s), TColumnOrder::Shown);
    // Anything but a text column offers no texts to compare, so it counts as not found.
    if (olds.kind != TColumnValues::Kind::Text) return false;
    // Null rows are skipped before their text is looked at, so an empty Code does not match a line
    // whose old code is null.
    for (size_t row = 0; row < olds.size(); ++row)
        if (!olds.isNull(row) && olds.texts[row] == Code) return true;
    return false;
}

// The pair of codes of a line: the new one in its matched form, both required, different, and
// neither of them anywhere else in the bill (as an old or a new code).
void TDmAlterUniqueCode::ChecksLast(TClientDataSet* DataSet) {
    // The head declares no OldUniqueCode, so it leaves here unchecked; from this point on DataSet
    // holds lines, and FieldByName may be used.
    TField* oldField = DataSet->FindField(u"OldUniqueCode"_s);
    if (!oldField) return;
    TField* newField = DataSet->FieldByName(u"NewUniqueCode"_s);
    const QString normal = NormalizeUniqueCode(newField->AsString());
    // Written back only when the form really changes, so a line that is already in order is not
    // modified again.
    if (normal != newField->AsString()) newField->setAsString(normal);
    const QString has =
        Global().DmProduct()->GetHasUniqueCode(DataSet->FieldByName(u"ProductId"_s)->AsString());
    // The product's answer has three outcomes: without unique codes the line is refused, with them
    // the checks go on, and any other text ends the checks without an error.
    if (has == u"无唯一码") throw EKvoError(u"商品必须是有唯一码的"_s);
    if (has != u"有唯一码") return;
    // Both codes must be filled before they are compared, so that two lines with missing codes are
    // reported as incomplete and not as duplicates.
    const QString oldCode = oldField->AsString();
    if (oldCode.isEmpty()) {
        DataSet->FocusControl(oldField);
        throw EKvoError(u"商品需要填写原唯一码"_s);
    }
    if (normal.isEmpty()) {
        DataSet->FocusControl(newField);
        throw EKvoError(u"商品需要填写新唯一码"_s);
    }
    // Case is ignored, so replacing "ab1" by "AB1" counts as no change and is refused.
    if (normal.compare(oldCode, Qt::CaseInsensitive) == 0) {
        DataSet->FocusControl(newField);
        throw EKvoError(u"新唯一码不能和原唯一码相同: "_s + oldCode);
    }
    // The line being checked is left out by its display row. Both columns are read in the shown
    // order so that one row number means the same line in olds, in news and in current; another
    // order would skip the wrong line.
    const int current = DataSet->CurrentDisplayRow();
    const TColumnValues olds = DataSet->ReadColumn(oldField, TColumnOrder::Shown);
    const TColumnValues news = DataSet->ReadColumn(newField, TColumnOrder::Shown);
    // Looks for a code in both columns of the other lines. With A->B on row 0, checking C->A on
    // row 1 finds A among the old codes and refuses it, so codes can be neither chained nor
    // swapped within one bill.
    auto elsewhere = [&](const QString& code) {
        for (size_t row = 0; row < olds.size(); ++row) {
            if (int(row) == current) continue;
            if ((!olds.isNull(row) && olds.texts[row].compare(code, Qt::CaseInsensitive) == 0) ||
                (!news.isNull(row) && news.texts[row].compare(code, Qt::CaseInsensitive) == 0))
                return true;
        }
        return false;
    };
    if (elsewhere(oldCode)) throw EKvoError(u"唯一码不能重复: "_s + oldCode);
    if (elsewhere(normal)) {
        DataSet->FocusControl(newField);
        throw EKvoError(u"唯一码不能重复: "_s + normal);
    }
}

// Gives the current line's pair as one text, for example "A1->B2".
QString TDmAlterUniqueCode::SumCodeText() const {
    return CdsLines()->FieldByName(u"OldUniqueCode"_s)->AsString() + u"->"_s +
           CdsLines()->FieldByName(u"NewUniqueCode"_s)->AsString();
}
