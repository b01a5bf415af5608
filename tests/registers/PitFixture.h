#pragma once
// PIT file tests: two companies, foreign entities (one abroad, one whose
// identifier holds a double quote), an own node with a radio line and no
// parent, a node that is its own flexibility point on a fibre line, a
// flexibility point on a copper line, a shared node, and subscribers at the
// speed-class boundaries, without a speed, under an ordinary node, under a
// foreign entity and left out for want of a device, coordinates or service.
#include "tests/registers/SiisFixture.h"

class PitTest : public SiisTest
{
protected:
    void SetUp() override;

    void AddPitNetwork();
    // A subscriber of Kutno at street code street and house house, with
    // coordinates, one device on infrastructure device inf; returns U_INDEX.
    int AddPitUser(const QString& surname, int customer, int company, const QString& street,
                   const QString& house, qint64 bandwidth, int inf);

    int m_poHome = 0, m_poAbroad = 0, m_main = 0, m_wwp = 0, m_pe = 0, m_mast = 0, m_sharedNode = 0;
    int m_infPe = 0, m_infWwp = 0, m_infPo = 0, m_infMain = 0;
    int m_five = 0, m_ten = 0, m_thousand = 0, m_noSpeed = 0, m_ordinary = 0, m_foreign = 0, m_second = 0;
};

inline const QString kSienkiewicza = QStringLiteral("20001 - ul. Henryka Sienkiewicza");
inline const QString kPolna = QStringLiteral("20003 - ul. Polna");
