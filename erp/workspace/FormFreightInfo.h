#pragma once

// "快递进度查询": the progress of a consignment sent with a wholesale delivery or a warranty
// return. The system service asks the tracking service with the company's account, which never
// reaches this program, and answers the carrier's plain text; each line is a row.
//
//   TFormFreightInfo info(this);
//   info.FreightCompanyName = u"顺丰速运"_s;
//   info.FreightSerialNo = u"SF1234567890"_s;
//   ExecModal(info); // the query runs when the form shows

#include "platform/ui/FormBase.h"

#include <QStringList>

class QTableWidget;

class TFormFreightInfo : public TFormBase {
    Q_OBJECT
public:
    explicit TFormFreightInfo(QWidget* Parent = nullptr);

    QString FreightCompanyName;
    QString FreightSerialNo;

    // The carrier's answer split at every carriage return or line feed, each piece trimmed,
    // empty ones dropped.
    static QStringList SplitLines(const QString& Text);
    // Asks the system service and fills the grid (what showing the form does).
    void FormShow();
    QStringList Rows() const;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QTableWidget* StringGrid1;
    bool m_shown = false;
};
