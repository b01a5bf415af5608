#pragma once
// The payment booklet printout: for each subscriber a cover block and the
// filled-in transfer forms of the connection's table KsiazeczkaOplat, two
// to an A4 page at the same height on every page. Its pages are laid out as
// they are drawn, from what the run read into memory, so a booklet of the
// whole main grid previews at once and outlives the caller's table.
#include "core/Amount4.h"
#include "output/ReportForm.h"

#include <QString>
#include <memory>

class TFormDrukKsiazeczkaOplat : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukKsiazeczkaOplat(QObject* parent = nullptr) : TReportForm(parent) {}

    QString Heading = QStringLiteral("KSIĄŻECZKA OPŁAT");
    QString TitleText;    // before every form's period in its title
    QString CommentText;  // in each cover block
    bool PerUser = false; // one subscriber: the report (and PDF) is named after him
    int PodmiotIndex = 1;
    // The subscribers, rows of vUserdb in print order.
    QString UserSql;
    // Runs one after another for one company (a package) keep the settings
    // the first of them read.
    bool ReuseSettings = false;

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;

private:
    std::shared_ptr<void> m_settings;
    int m_settingsPodmiot = 0;
};

TFormDrukKsiazeczkaOplat* FormDrukKsiazeczkaOplat();

// The page layout in millimetres from the page's top edge.
constexpr double kBookletTopMm = 7.0;
constexpr double kBookletHeaderMm = 19.4; // 110 layout pixels
constexpr double kBookletCoverMm = 60.3;
constexpr double kBookletFormMm = 100.2;
// Where the I-th form (0, 1) of a page stands, the same on every page.
inline double BookletFormTop(int i)
{
    return kBookletTopMm + kBookletHeaderMm + kBookletCoverMm + i * kBookletFormMm;
}
