#pragma once

// The company's employees (the users who can sign in), loaded once after sign-in and kept by
// the global login object until sign-out. Look-ups go through a second cursor, so they never
// move the row a page shows.

#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

class TDmEmployee : public QObject {
    Q_OBJECT
public:
    explicit TDmEmployee(TDmGlobal* Owner);
    ~TDmEmployee() override;

    // NodeId, EmployeeName, Department, Mobile, QQ, IsSa, IsAssistant, Disabled, NodeName.
    TClientDataSet* CdsEmployee() const { return m_cdsEmployee; }

    // All employees from the ERP service.
    void Open();
    // Reads them again when a save or deletion failed since the last reading (the server may
    // have refused a save made from rows another administrator changed meanwhile).
    void OpenIfStale();
    bool IsEmployeeNameExists(const QString& EmployeeName);
    // The field of that employee; an unknown name reloads the cache and raises
    // "没有找到员工: " + name.
    QString GetNodeId(const QString& EmployeeName);
    QString GetMobile(const QString& EmployeeName);
    QString GetQQ(const QString& EmployeeName);
    // The first administrator / assistant administrator; empty when there is none.
    QString GetSaName();
    QString GetAssistantName();
    // Saves the current row of CdsEmployee.
    void SetEmployee();
    // Deletes the employee on the server and his row of CdsEmployee (located by name first).
    void DeleteEmployee(const QString& EmployeeName);

private:
    TClientDataSet* m_cdsEmployee = nullptr;
    QString lookUp(const QString& EmployeeName, const QString& FieldName);
    bool locate(const QString& EmployeeName);
    QString firstNameWith(const QString& FlagField);

    TDmGlobal* m_dmGlobal;
    TClientDataSet* m_lookup = nullptr; // set up at the first look-up
    bool m_stale = false;
};
