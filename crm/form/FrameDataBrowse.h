#pragma once

// One module of the data centre: its own records (loaded once when it opens) on three pages,
// 明细 (the record list), 汇总 (the user's statistics) and 二维表 (the pivot table), the last two
// made anew on every visit over the rows the list holds. The pin button puts the browser on the
// left half of the centre beside another module.

#include "crm/form/FrameDataDetail.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameTwoDimData.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QTabWidget;
class QToolButton;
class TDmRecords;

class TFrameDataBrowse : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDataBrowse(QWidget* Owner);
    ~TFrameDataBrowse() override;

    void Open(const QString& ModuleName);
    QString ModuleName() const;
    TDmRecords* DmRecords() const { return m_dmRecords; }
    TFrameDataDetail* FrameDataDetail() const { return m_frameDataDetail; }
    QTabWidget* PageControl1() const { return m_pageControl; }
    // Whether the browser is pinned to the left half.
    bool Pinned() const { return m_pinned; }
    void SetPinned(bool Value);

    void PageControl1Change(int Index);
    void SpeedButtonFixDisplayClick();

    // Asked by the pin button; the data centre answers.
    std::function<void(TFrameDataBrowse*Sender)> OnFix, OnUnFix;

private:
    TDmRecords* m_dmRecords;
    QLabel* m_labelTitle;
    QLabel* m_labelModuleDiscribe;
    QToolButton* m_speedButtonFixDisplay;
    QTabWidget* m_pageControl;
    QPointer<TFrameDataDetail> m_frameDataDetail;
    QPointer<TFrameCustomDataSum> m_frameCustomDataSum;
    QPointer<TFrameTwoDimData> m_frameTwoDimData;
    bool m_pinned = false;
};
