#pragma once

// "考勤申请单": the requests the server returns for a condition (the unfinished ones at first, or
// those starting from a day on), newest number first, grouped by shop and employee; 打开 and 新建
// show the request dialog and load the last condition again when it changed anything. Unfinished
// requests are drawn red, refused ones fuchsia. No delete, no import.

#include "toolkit/FrameBrowseBase.h"

class TDmWorkException;

class TFrameWorkExceptionBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameWorkExceptionBrowse(QWidget* Owner);
    TDmWorkException* DmWorkException() const { return m_dmWorkException; }
    // Queries the unfinished requests again (every click of the home page's entry).
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    void InnerQuery(const QString& Filter) override;
    std::optional<QString> InnerEdit(const QString& SerialNo) override;
    void CheckRight(const QString& Operation) override;
    QColor RowFontColor() const override;

private:
    TDmWorkException* m_dmWorkException;
    bool m_opened = false;
};
