#pragma once

// The approval state and opinions of one record of a module with a flow, and the submission and
// approval calls. Short-lived: created for one question or action.

#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

// In this order: never submitted, finished, waiting for a later level, sent back to the author,
// waiting for the first level; apError for a state no rule describes.
enum TApprovalProgress {
    apWaitForSubmit,
    apFinish,
    apWaitForOtherApprove,
    apWaitForReSubmit,
    apWaitForFirstApprove,
    apError
};

class TDmApproval : public QObject {
    Q_OBJECT
public:
    explicit TDmApproval(QObject* Owner);

    // AppendUser, LevelCount, LevelDefine, LastLevel, NextLevel, NextUser; no row before the
    // first submission.
    TClientDataSet* CdsApproval() const { return m_cdsApproval; }
    // EmployeeName, AppendTime, Passed, Opinion; one row per submission or approval step.
    TClientDataSet* CdsOpinion() const { return m_cdsOpinion; }

    // Loads the state; an empty module name or record id raises "模板名和记录Id不能空白" without
    // a call.
    void GetApproval(const QString& ModuleName, const QString& RecordId, TApprovalProgress& Progress,
                     QString& NextUser);
    void GetOpinion(const QString& ModuleName, const QString& RecordId);
    void Submit(const QString& ModuleName, const QString& RecordId, const QString& Opinion);
    // Passed true approves, false refuses (the record goes back to its author).
    void Approve(const QString& ModuleName, const QString& RecordId, bool Passed, const QString& Opinion);

    // The progress a state row describes, tested in the documented order; raises "未知的审批进度"
    // for a state that fits none.
    static TApprovalProgress ProgressOf(int LevelCount, int LastLevel, int NextLevel);

private:
    TDmGlobal* m_dmGlobal;
    TClientDataSet* m_cdsApproval;
    TClientDataSet* m_cdsOpinion;
};
