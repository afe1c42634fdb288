/*
 * Lists the company's users, opens the user editor on one of them and creates users from an
 * imported sheet. The editor saves by itself, so the list is reloaded when it reports a change. An
 * import first passes InnerCheckImportData, which stops at the first bad row; InnerSaveImportData
 * then sends each new row through the shared employee cache and sets its password with a separate
 * call. Both import steps fetch the shops by name, and the save relies on the names having been
 * checked.
 */
#include "erp/workspace/FrameUserManager.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/workspace/DmUserList.h"
#include "erp/workspace/FormUserEdit.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameFastFilter.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The company's shops, name -> id.
QHash<QString, QString> shopIds(TDmGlobal& g) {
    TClientDataSet shops;
    shops.setData(
        UnpackVariant(g.RIOErpWeb()->GetAddressBook(g.LoginId(), u"下属门店"_s, QString(), QString()))
            .toByteArray());
    QHash<QString, QString> ids;
    // Names are matched exactly, including case; if two shops shared a name, the later one's id
    // would replace the earlier.
    for (shops.First(); !shops.Eof(); shops.Next())
        ids.insert(shops.FieldByName(u"AddressBookName"_s)->AsString(),
                   shops.FieldByName(u"AddressBookId"_s)->AsString());
    return ids;
}

void checkPassword(const QString& password) {
    if (password.contains(u'*')) throw EKvoError(u"密码不能包含字符: *"_s);
    // Both limits are inclusive: 6 and 20 characters pass, 5 and 21 are refused.
    if (password.size() < 6) throw EKvoError(u"密码的长度至少需要6位"_s);
    if (password.size() > 20) throw EKvoError(u"密码的长度不能超过20位"_s);
}

} // namespace

TFrameUserManager::TFrameUserManager(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"用户权限"_s,
                               .SourceName = u"DsResult"_s,
                               .GroupFields = u"NodeName,Department"_s,
                               .SortFields = u"NodeName Asc,Department Asc,EmployeeName Asc"_s,
                               .ImportKeyFields = u"EmployeeName"_s,
                               .ReloadAfterImport = true,
                               .KeyField = u"EmployeeName"_s}) {
    SetCommandVisible(TBrowseCommand::Delete, false);
}

void TFrameUserManager::Open() {
    // The module is created once and kept; opening the page again just reloads its users.
    if (!m_users) m_users = new TDmUserList(this);
    m_users->LoadUsers();
    OpenOn(m_users);
    FastFilter()->SetDefaultField(u"EmployeeName"_s);
}

bool TFrameUserManager::InnerExecEditDialog() {
    TClientDataSet* ds = DataSet();
    // Stays empty for a new user, and also when the list has no row to open.
    QString name;
    if (ds->State() == dsInsert) {
        ds->Cancel(); // 新建: the editor opens for a new user
    } else if (!ds->IsEmpty()) {
        name = ds->FieldByName(u"EmployeeName"_s)->AsString();
    }
    // Declared outside the block so that the dialog outlives the hourglass, which must end before
    // the user works in the modal window.
    std::unique_ptr<TFormUserEdit> dialog;
    {
        const THourGlass hourGlass;
        dialog = std::make_unique<TFormUserEdit>(this, Module()->Global());
        dialog->Open(name);
    }
    ExecModal(*dialog);
    if (!dialog->DataChanged()) return false;
    const QString shown = dialog->UserName();
    m_users->LoadUsers();
    // The reload replaces the rows, so the edited or new user is looked up again by name to make
    // it the current row.
    if (!shown.isEmpty()) ds->Locate(u"EmployeeName"_s, shown, loCaseInsensitive);
    return true;
}

void TFrameUserManager::InnerCheckImportData(TFormImportData* Import) {
    RefuseColumn(Import, u"禁用"_s);
    RefuseColumn(Import, u"最后登录时间"_s);
    RequireColumns(Import, {u"门店"_s, u"姓名"_s, u"部门"_s, u"密码"_s});
    const int name = Import->FindCol(u"姓名"_s);
    const int shop = Import->FindCol(u"门店"_s);
    const int password = Import->FindCol(u"密码"_s);
    // Data rows start at 1 in all three loops. Each loop covers the whole sheet before the next
    // begins, so a bad name in row 9 is reported before a bad password in row 2.
    const int rows = Import->RowCount();
    TDmEmployee* employees = Module()->Global().DmEmployee();
    auto refuse = [Import](int row, const QString& text) {
        Import->FocusRow(row);
        throw EKvoError(text);
    };
    QHash<QString, int> seen;
    for (int r = 1; r < rows; ++r) {
        const QString n = Import->Cells(name, r).trimmed();
        QString special;
        if (FindSpecialChar(n, special)) refuse(r, u"姓名不能包含特殊字符 "_s + special);
        if (employees->IsEmployeeNameExists(n)) refuse(r, u"姓名不能重复，数据库中已存在相同的记录: "_s + n);
        // Names differing only in case count as the same: with "Anna" in row 2 and "anna" in row
        // 5, row 5 is refused and the message names row 2.
        const QString key = n.toLower();
        if (seen.contains(key))
            refuse(r, u"姓名不能重复，与第"_s + QString::number(seen.value(key)) + u"行重复: "_s + n);
        seen.insert(key, r);
    }
    const QHash<QString, QString> shops = shopIds(Module()->Global());
    for (int r = 1; r < rows; ++r) {
        const QString s = Import->Cells(shop, r).trimmed();
        if (!shops.contains(s)) refuse(r, u"门店不存在: "_s + s);
    }
    for (int r = 1; r < rows; ++r) {
        // checkPassword knows no row, so its message is thrown again through refuse, which first
        // moves the focus to the row at fault.
        try {
            checkPassword(Import->Cells(password, r).trimmed());
        } catch (const EKvoError& e) {
            refuse(r, e.message());
        }
    }
}

void TFrameUserManager::InnerSaveImportData() {
    TDmGlobal& g = Module()->Global();
    TDmEmployee* employees = g.DmEmployee();
    TClientDataSet* cache = employees->CdsEmployee();
    TClientDataSet* ds = DataSet();
    const QHash<QString, QString> shops = shopIds(g);
    const TQuietScope quiet(ds, qsKeepPosition);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // Rows that were already in the list are passed over; only those the import added become
        // users.
        if (ds->UpdateStatus() != usInserted) continue;
        const QString name = ds->FieldByName(u"EmployeeName"_s)->AsString().trimmed();
        const QString nodeName = ds->FieldByName(u"NodeName"_s)->AsString().trimmed();
        cache->Append();
        cache->FieldByName(u"NodeName"_s)->setAsString(nodeName);
        // An unknown shop would give an empty id here without an error, which is why the check
        // refuses such names beforehand.
        cache->FieldByName(u"NodeId"_s)->setAsString(shops.value(nodeName));
        cache->FieldByName(u"EmployeeName"_s)->setAsString(name);
        cache->FieldByName(u"Department"_s)
            ->setAsString(ds->FieldByName(u"Department"_s)->AsString().trimmed());
        try {
            employees->SetEmployee();
        } catch (...) {
            // The cache is shared beyond this page, so the failed row must not stay in it: an
            // insert still open is cancelled, then unsaved changes are dropped, and the error goes
            // on to the caller.
            if (cache->State() == dsInsert) cache->Cancel();
            cache->CancelUpdates();
            throw;
        }
        // Runs after SetEmployee because the password is set by employee name, which the server
        // must already have. The password never enters the cache.
        g.RIOSystemWeb()->ResetPassword(g.LoginId(), name,
                                        ds->FieldByName(u"Password"_s)->AsString().trimmed());
    }
    // Makes the imported rows ordinary ones; left as inserted, they would be picked up again by
    // the next save.
    ds->MergeChangeLog();
}
