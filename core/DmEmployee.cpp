/*
 * Keeps the employee rows in one client dataset, answers questions about names and flags through a
 * cloned cursor, and writes single rows back to the ERP service. Open fills the dataset and drops
 * the clone, which locate builds again on demand. SetEmployee and DeleteEmployee call the server
 * first and merge the local change log only after it accepts; a failed call sets a stale flag that
 * OpenIfStale acts on.
 */
#include "core/DmEmployee.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"

using namespace Qt::StringLiterals;

namespace {

QString text(TClientDataSet* cds, const char* field) {
    return cds->FieldByName(QString::fromLatin1(field))->AsString();
}
bool flag(TClientDataSet* cds, const char* field) {
    return cds->FieldByName(QString::fromLatin1(field))->AsBoolean();
}

// What a save of an employee replaces, as the server compares it with what it stores.
const QStringList VersionFields{u"NodeId"_s, u"EmployeeName"_s, u"Department"_s, u"Mobile"_s,
                                u"QQ"_s,     u"IsAssistant"_s,  u"Disabled"_s};

} // namespace

TDmEmployee::TDmEmployee(TDmGlobal* Owner) : QObject(Owner), m_dmGlobal(Owner) {
    setObjectName(u"DmEmployee"_s);
    m_cdsEmployee = new TClientDataSet(this);
    m_cdsEmployee->setObjectName(u"CdsEmployee"_s);
    // The hook refuses by raising, so the rule holds for whichever page edits the dataset, not
    // just for calls through this class.
    m_cdsEmployee->BeforeEdit = [](TDataSet* ds) {
        if (flag(ds, "IsSa")) throw EKvoError(u"不能编辑管理员"_s);
    };
    m_cdsEmployee->BeforeDelete = [](TDataSet* ds) {
        if (flag(ds, "IsSa")) throw EKvoError(u"不能删除管理员"_s);
    };
    // Gives a new row definite flags and empty texts. NodeId and EmployeeName are not preset, so
    // whoever inserts the row has to fill them.
    m_cdsEmployee->OnNewRecord = [](TDataSet* ds) {
        ds->FieldByName(u"Disabled"_s)->setAsBoolean(false);
        ds->FieldByName(u"IsSa"_s)->setAsBoolean(false);
        ds->FieldByName(u"IsAssistant"_s)->setAsBoolean(false);
        for (const char* f : {"Department", "Mobile", "QQ"})
            ds->FieldByName(QString::fromLatin1(f))->setAsString(QString());
    };
}

TDmEmployee::~TDmEmployee() = default;

void TDmEmployee::Open() {
    // The reply is fetched and unpacked before anything is touched, so a failed call leaves the
    // old rows and the look-up cursor in place.
    const QVariant packet =
        UnpackVariant(m_dmGlobal->RIOErpWeb()->GetEmployee(m_dmGlobal->LoginId(), QString()));
    // The look-up cursor belongs to the old rows; the next look-up clones the new ones.
    delete m_lookup;
    // A null pointer is what makes locate clone again; without this reset it would use the deleted
    // cursor.
    m_lookup = nullptr;
    m_cdsEmployee->setData(packet.toByteArray());
    // Cleared only once the new rows are in, so a failed reading leaves the flag set for the next
    // attempt.
    m_stale = false;
}

void TDmEmployee::OpenIfStale() {
    if (m_stale) Open();
}

// Leaves the clone on the row it found, which lets lookUp read a field straight afterwards. Case
// is ignored, so "anna" finds "Anna".
bool TDmEmployee::locate(const QString& EmployeeName) {
    if (!m_lookup) {
        m_lookup = new TClientDataSet(this);
        m_lookup->CloneCursor(m_cdsEmployee, true);
    }
    return m_lookup->Locate(u"EmployeeName"_s, EmployeeName, loCaseInsensitive);
}

QString TDmEmployee::lookUp(const QString& EmployeeName, const QString& FieldName) {
    if (!locate(EmployeeName)) {
        // The name may have been added since the rows were read, so the reload serves the next
        // call. This call still raises, even if the new rows contain the name.
        Open();
        throw EKvoError(u"没有找到员工: "_s + EmployeeName);
    }
    return m_lookup->FieldByName(FieldName)->AsString();
}

bool TDmEmployee::IsEmployeeNameExists(const QString& EmployeeName) {
    return locate(EmployeeName);
}

QString TDmEmployee::GetNodeId(const QString& EmployeeName) {
    return lookUp(EmployeeName, u"NodeId"_s);
}
QString TDmEmployee::GetMobile(const QString& EmployeeName) {
    return lookUp(EmployeeName, u"Mobile"_s);
}
QString TDmEmployee::GetQQ(const QString& EmployeeName) {
    return lookUp(EmployeeName, u"QQ"_s);
}

QString TDmEmployee::firstNameWith(const QString& FlagField) {
    // Called only to create the clone; its result does not matter, because the loop starts from
    // the first row anyway.
    if (!m_lookup) locate(QString());
    for (m_lookup->First(); !m_lookup->Eof(); m_lookup->Next())
        if (m_lookup->FieldByName(FlagField)->AsBoolean())
            return m_lookup->FieldByName(u"EmployeeName"_s)->AsString();
    return QString();
}

QString TDmEmployee::GetSaName() {
    return firstNameWith(u"IsSa"_s);
}
QString TDmEmployee::GetAssistantName() {
    return firstNameWith(u"IsAssistant"_s);
}

void TDmEmployee::SetEmployee() {
    // A row still being edited is posted first, so that the values read below are the finished
    // ones.
    if (m_cdsEmployee->State() == dsEdit || m_cdsEmployee->State() == dsInsert) m_cdsEmployee->Post();
    const QString nodeId = text(m_cdsEmployee, "NodeId");
    // Raised outside the try block because nothing has been sent yet, so the rows are not marked
    // stale. The row is already posted at this point and its change stays pending.
    if (flag(m_cdsEmployee, "IsAssistant") && nodeId.compare(RootNodeId, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"辅助管理员必须隶属于总部，不能隶属于其它下属门店"_s);
    try {
        // The scope needs a name to live until the end of the block and so cover the service call;
        // an unnamed temporary would be gone before it.
        const kvo::soap::ReadVersionScope read(kvo::ReadRowVersion(*m_cdsEmployee, VersionFields));
        m_dmGlobal->RIOErpWeb()->SetEmployee(
            m_dmGlobal->LoginId(), nodeId, text(m_cdsEmployee, "EmployeeName"),
            text(m_cdsEmployee, "Department"), text(m_cdsEmployee, "Mobile"), text(m_cdsEmployee, "QQ"),
            flag(m_cdsEmployee, "IsAssistant"), flag(m_cdsEmployee, "Disabled"));
    } catch (...) {
        // What was read may be stale: the next opening reads the employees again.
        m_stale = true;
        throw;
    }
    m_cdsEmployee->MergeChangeLog();
}

void TDmEmployee::DeleteEmployee(const QString& EmployeeName) {
    // The row goes by its name, wherever a page left the cursor.
    if (!m_cdsEmployee->Active() ||
        !m_cdsEmployee->Locate(u"EmployeeName"_s, EmployeeName, loCaseInsensitive))
        throw EKvoError(u"没有找到员工: "_s + EmployeeName);
    // Checked before the server is asked. The BeforeDelete hook would refuse too, but only at the
    // local Delete, when the server had already removed the employee.
    if (flag(m_cdsEmployee, "IsSa")) throw EKvoError(u"不能删除管理员"_s);
    try {
        const kvo::soap::ReadVersionScope read(kvo::ReadRowVersion(*m_cdsEmployee, VersionFields));
        m_dmGlobal->RIOErpWeb()->DeleteEmployee(m_dmGlobal->LoginId(), EmployeeName);
    } catch (...) {
        m_stale = true;
        throw;
    }
    // The local row goes only after the server has agreed, and the merge keeps the deletion from
    // remaining as a pending change.
    m_cdsEmployee->Delete();
    m_cdsEmployee->MergeChangeLog();
}
