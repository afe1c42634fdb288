#pragma once

// The approval bar of a record in a module with a flow, above the record in its edit dialog: the
// chain from the author (the submitter) through the approvers of every level, each with its mark
// (done, waiting, refused), and, when it is the signed-in user's turn, a button with his name that
// submits the record (the author) or opens the approval dialog (the approver), with the red notice
// "你是当前流程的操作人 >>   " before the chain. Beside the record it shows the opinions
// (TFrameApproveOpinion). It follows the record shown and is rebuilt after every submission or
// approval.

#include "crm/data/DmApproval.h"

#include "platform/data/DataSource.h"
#include <QFrame>
#include <QPixmap>

#include <QPointer>
#include <QStringList>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class TField;
class TFrameApproveOpinion;

class TFrameApproveProgress : public QFrame {
    Q_OBJECT
public:
    explicit TFrameApproveProgress(QWidget* Owner);
    ~TFrameApproveProgress() override;

    const QString& ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }
    TDataSource* DataSource() const { return m_dataSource; }
    // Follows the source's record from now on and builds the bar once.
    void SetDataSource(TDataSource* Value);
    // Where the opinion list goes when it is made (at the right end); without, beside the bar.
    void SetOpinionLayout(QBoxLayout* Layout) { m_opinionLayout = Layout; }

    // Rebuilds the chain and reloads the opinions.
    void RefreshProgress();
    void SubmitApproval();
    void ShowSetApprove();

    // What the bar shows, for the dialog's users and tests.
    TApprovalProgress Progress() const { return m_progress; }
    const QStringList& Chain() const { return m_chain; }
    // The mark shown at each entry: 0 refused, 1 done, 2 waiting, -1 none.
    const QList<int>& Marks() const { return m_marks; }
    // The entry with the user's turn, or -1.
    int TurnEntry() const { return m_turnEntry; }
    QPushButton* TurnButton() const { return m_turnButton; }
    TFrameApproveOpinion* Opinions() const { return m_opinions; }

    // The marks drawn at Size pixels: 0 refused, 1 done, 2 waiting.
    static QPixmap Mark(int Index, int Size);

private:
    void DataChange(TField* Field);
    // The refresh after a submission or approval, once the button clicked is done with.
    void PostRefresh();
    QString RecordId() const;
    bool RecordSaved() const;

    QString m_moduleName;
    QPointer<TDataSource> m_dataSource;
    QMetaObject::Connection m_hook;
    QPointer<QBoxLayout> m_opinionLayout;
    QWidget* m_panelContainer;
    QHBoxLayout* m_chainRow;
    TFrameApproveOpinion* m_opinions = nullptr;
    TApprovalProgress m_progress = apWaitForSubmit;
    QStringList m_chain;
    QList<int> m_marks;
    int m_turnEntry = -1;
    QPushButton* m_turnButton = nullptr;
};
