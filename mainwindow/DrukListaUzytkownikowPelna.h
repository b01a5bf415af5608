#pragma once
// The full list of the subscribers shown in the main grid: addresses,
// balances, phones and portal access, optionally each one's devices.
#include "output/ReportForm.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class TFormDrukListaUzytkownikowPelna : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukListaUzytkownikowPelna(QObject* parent = nullptr);
    ~TFormDrukListaUzytkownikowPelna() override;

    bool WithDevices = false;
    // The taller subscriber band of "Drukuj listę zalegających - rozszerzona".
    bool ExtendedArrears = false;
    QString QRLabel1;   // the caption under the seller
    QString QUserdbSql; // the subscribers, in the grid's order

    // Subscribers and pages of the last run.
    int SubscriberCount = 0;

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
};

TFormDrukListaUzytkownikowPelna* FormDrukListaUzytkownikowPelna();

// The five list commands of the subscriber menu.
struct TUserListCommand
{
    const char* caption;
    int level;
    bool withDevices;
    bool extendedArrears;
    const char* label;     // the caption of QRLabel1
    const char* condition; // before "U_INDEX" in the WHERE part
};
const std::array<TUserListCommand, 5>& UserListCommands();
// "select * from vUserdb where " + condition + "U_INDEX " + the grid's id list and order.
QString UserListSql(const TUserListCommand& c, const QString& idList, const QString& orderBy);
// The devices of the listed subscribers, all in one statement.
QString UserListDevicesSql(const QStringList& userIds);
// Sets the form up for the command over the main grid's selection and shows
// the preview; the extended-arrears flag is off again afterwards, however it ends.
void PrintUserList(const TUserListCommand& c);
