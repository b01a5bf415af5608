#pragma once
// Regulator report tests: an upgraded database holding a small network that
// reaches every SIIS section and its boundaries (a reporting entity whose
// name holds quotes, a foreign entity, own, shared and foreign nodes with
// interface groups and without (a cable cabinet, a mast), cable and radio
// links, radio sectors, subscribers in and
// out of the report), the desk signed in, message boxes answered by
// m_answer, the data module saying the TERYT register is there and the
// export folder a folder of the test's own.
#include "core/DataModule.h"
#include "tests/support/ContractFixture.h"
#include "tests/support/RowInsert.h"

#include <memory>

class SiisTest : public ContractDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The fixture network; the keys below name its rows.
    void AddNetwork();
    // A subscriber of Kutno with one device on infrastructure device inf.
    int AddUser(const QString& surname, const QString& street, const QString& house, qint64 bandwidth,
                int inf, int business = 0);
    int AddDevice(int user, int inf, qint64 bandwidth);
    QString m_folder;
    std::unique_ptr<TData> m_data;
    QString m_savedFolder;

    // Keys of the fixture network.
    int m_dp = 0, m_po = 0, m_main = 0, m_shared = 0, m_foreignNode = 0, m_underForeign = 0, m_longLink = 0;
    int m_radioGroup = 0, m_fibreGroup = 0;
    int m_sector = 0, m_olt = 0, m_switch = 0;
};

// A written report file's bytes (empty when it can't be read).
QByteArray ReadReportFile(const QString& path);

// A node row of Kutno: the values given over the town's TERYT codes and address.
int SiisNode(TDedicatedSession* s, const TRowValues& values);

// The TERYT lines of the fixture: Kutno, and a village without streets.
QString KutnoJst();
QString WolaJst();
