// The node and interface-group rules without a database: what the ownership
// choice makes of the row, which line parameters show, the fixed lists the
// regulator's files expect, the pastes and the list's address column.
#include "network/GrupyInterfejsowDane.h"
#include "network/WezlyDane.h"

#include <gtest/gtest.h>

// Each ownership choice is checked against the flags it sets. An empty choice behaves like
// WlasnoscWlasny: record type "WW", PE and foreign entity off, the node-side controls on. The
// shared choice differs from the own choice only in ForeignEntity. WlasnoscWlasnyPE turns on both
// the PE and the node-side controls, under its own type "WWP".
TEST(WezlyRules, OwnershipChoiceSetsTheTypeAndTheControls)
{
    const struct
    {
        QString choice;
        const char* type;
        bool peType, foreign, pdu, pduServices, bsa, moreInterfaces, ethernetShare, transmission,
            ethernetType;
    } cases[] = {
        {WlasnoscPE, "PE", true, false, true, true, false, false, false, false, false},
        {WlasnoscWlasny, "WW", false, false, false, false, true, true, true, true, true},
        {WlasnoscWspoldzielony, "WW", false, true, false, false, true, true, true, true, true},
        {WlasnoscWlasnyPE, "WWP", true, false, true, true, true, true, true, true, true},
        {QString(), "WW", false, false, false, false, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        const TWezelOwnership o = WezelOwnership(c.choice);
        // Used only to label failures; the empty-choice row prints as an empty name.
        const std::string name = c.choice.toStdString();
        EXPECT_EQ(o.RecordType, QLatin1String(c.type)) << name;
        EXPECT_EQ(o.PeType, c.peType) << name;
        EXPECT_EQ(o.ForeignEntity, c.foreign) << name;
        EXPECT_EQ(o.Pdu, c.pdu) << name;
        EXPECT_EQ(o.PduServices, c.pduServices) << name;
        EXPECT_EQ(o.Bsa, c.bsa) << name;
        EXPECT_EQ(o.MoreInterfaces, c.moreInterfaces) << name;
        EXPECT_EQ(o.EthernetShare, c.ethernetShare) << name;
        EXPECT_EQ(o.Transmission, c.transmission) << name;
        EXPECT_EQ(o.EthernetType, c.ethernetType) << name;
        // No choice in the table may turn LineKind off.
        EXPECT_TRUE(o.LineKind) << name;
    }
}

// Kind 0 shows only the wireless parameters and kind 1 only the cable ones. Kinds 2 and 3 show
// neither. This fits the order of WezlyRodzajeLinii, which is checked further down.
TEST(WezlyRules, LineKindShowsItsParameterGroup)
{
    const struct
    {
        int kind;
        bool wireless, cable;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {3, false, false}};
    for (const auto& c : cases) {
        const TWezelLineGroups g = WezelLineGroups(c.kind);
        EXPECT_EQ(g.Wireless, c.wireless) << c.kind;
        EXPECT_EQ(g.Cable, c.cable) << c.kind;
    }
}

// Each entry ends with its two-digit regulator number, one more than its list index. So pe[8] ends
// in "09" and speeds[10] ends in "11". A reordered or shortened list moves every later number and
// fails here.
TEST(WezlyRules, FixedListsCarryTheRegulatorsNumbers)
{
    const QStringList pe = WezlyTypyPE();
    ASSERT_EQ(pe.size(), 14);
    EXPECT_EQ(pe.first(), QStringLiteral("Szafa kablowa 01"));
    EXPECT_EQ(pe[8], QStringLiteral("Złącze kablowe 09"));
    EXPECT_EQ(pe.last(), QStringLiteral("Inne określone w narzędziu teleinformatycznym 14"));

    const QStringList speeds = WezlyPrzepustowosci();
    ASSERT_EQ(speeds.size(), 30);
    // Sampled indexes paired with the text expected there. The rows just before and after 10 and
    // 20 check the step from 100 to 200 Mb/s and from 1000 to 2000 Mb/s.
    const std::pair<int, const char*> at[] = {
        {0, "2 Mb/s 01"},    {1, "10 Mb/s 02"},    {2, "20 Mb/s 03"},    {10, "100 Mb/s 11"},
        {11, "200 Mb/s 12"}, {19, "1000 Mb/s 20"}, {20, "2000 Mb/s 21"}, {28, "10000 Mb/s 29"}};
    for (const auto& [i, text] : at)
        EXPECT_EQ(speeds[i], QLatin1String(text)) << i;
    EXPECT_EQ(speeds.last(), QStringLiteral("Inna określona w narzędziu teleinformatycznym 30"));

    const QStringList pdu = WezlyUslugiPDU();
    ASSERT_EQ(pdu.size(), 10);
    EXPECT_EQ(pdu[2], QStringLiteral("Usługa dostępu do lokalnej pętli abonenckiej (ang. LLU – Local Loop "
                                     "Unbundling) 03"));
    EXPECT_EQ(WezlyInterfejsyEthernet().first(), QStringLiteral("Ethernet 100Mb/s 01"));
    EXPECT_EQ(WezlyInterfejsyEthernet().size(), 10);

    // The node's technologies write WiFi with an en dash.
    const QStringList tech = WezlyTechnologieDostepowe();
    EXPECT_EQ(tech.size(), 45);
    EXPECT_TRUE(tech.contains(QStringLiteral("WiFi – 802.11a w paśmie 5GHz")));
    // Ten technologies carry the en-dash WiFi prefix. A hyphen-minus spelling is a different
    // string, so the next line refuses any list built with it.
    EXPECT_EQ(tech.filter(QStringLiteral("WiFi – ")).size(), 10);
    EXPECT_TRUE(tech.filter(QStringLiteral("WiFi - ")).isEmpty());
    EXPECT_EQ(WezlyRodzajeLinii(), (QStringList{QStringLiteral("Bezprzewodowa"), QStringLiteral("Kablowa"),
                                                QStringLiteral("Linia innego operatora"),
                                                QStringLiteral("Podłączony bezpośrednio")}));
}

// A clip is a dot-decimal "lat, lon" pair. CoordinateText writes seven decimals with a decimal
// comma, so 50.06143000000001 becomes "50,0614300". The accepted clips here are 37 and 38
// characters long. The 29- and 46-character clips hold numbers that would read fine, and they are
// still refused, so the clip's length is part of the rule.
TEST(WezlyRules, PastedCoordinatesAreNumbersAndOtherLengthsAreIgnored)
{
    const QString google = QStringLiteral("50.06143000000001, 19.936580000000003");
    double lat = 0, lon = 0;
    ASSERT_TRUE(PastedCoordinates(google, &lat, &lon));
    EXPECT_EQ(CoordinateText(lat), QStringLiteral("50,0614300"));
    EXPECT_EQ(CoordinateText(lon), QStringLiteral("19,9365800"));

    // The size checks below pin these lengths, so an edit to the literals cannot quietly stop
    // testing the length rule.
    const QString len29 = QStringLiteral("50.0614300000001, 19.93658001"); // 29
    const QString len46 = QStringLiteral("50.0614300000000001, 19.9365800000000000000003");
    ASSERT_EQ(len29.size(), 29);
    ASSERT_EQ(len46.size(), 46);
    const struct
    {
        QString clip;
        bool taken;
    } cases[] = {{len29, false},
                 {len46, false},
                 {QStringLiteral("To nie są współrzędne, tylko tekst"), false},
                 {QStringLiteral("-33.86881900000001, 151.20929000000001"), true},
                 // A latitude past the pole, an exponent: no place, nothing pasted.
                 {QStringLiteral("95.06143000000001, 19.936580000000003"), false},
                 {QStringLiteral("50.06143000000001, 1.9936580000000003e1"), false}};
    // The same lat and lon are passed each time. Only the returned flag is compared, so values
    // left in them by a refused clip are never looked at.
    for (const auto& c : cases)
        EXPECT_EQ(PastedCoordinates(c.clip, &lat, &lon), c.taken) << c.clip.toStdString();

    // The point is written as "lon lat," with trailing zeros dropped: 19.936580000000003 becomes
    // 19.93658. It is appended after any text already there.
    EXPECT_EQ(AppendBreakPoint(QString(), google), QStringLiteral("19.93658 50.06143,"));
    EXPECT_EQ(AppendBreakPoint(QStringLiteral("19.1 50.1,"), google),
              QStringLiteral("19.1 50.1,19.93658 50.06143,"));
    // A clip that PastedCoordinates refuses leaves the break-point text exactly as it was.
    EXPECT_EQ(AppendBreakPoint(QStringLiteral("x"), len29), QStringLiteral("x"));
    EXPECT_EQ(AppendBreakPoint(QStringLiteral("x"), len46), QStringLiteral("x"));
}

// The flat number follows a slash only when it is non-empty. The all-empty call is trimmed because
// separators may remain.
TEST(WezlyRules, ListAddressAddsTheFlatOnlyWhenThereIsOne)
{
    EXPECT_EQ(
        WezlyListAddress(QStringLiteral("Kraków"), QStringLiteral("Długa"), QStringLiteral("5"), QString()),
        QStringLiteral("Kraków Długa 5"));
    EXPECT_EQ(WezlyListAddress(QStringLiteral("Kraków"), QStringLiteral("Długa"), QStringLiteral("5"),
                               QStringLiteral("12")),
              QStringLiteral("Kraków Długa 5/12"));
    EXPECT_EQ(WezlyListAddress(QString(), QString(), QString(), QString()).trimmed(), QString());
}

// Each medium sets its technology list, and only "radiowe" has a band. For "inne" the list is
// empty, and first is null so that first() is never called on it.
TEST(GrupyInterfejsowRules, TechnologiesFollowTheMediumAndOnlyRadioHasABand)
{
    const struct
    {
        const char* medium;
        int count;
        const char* first;
        bool band;
    } cases[] = {{"radiowe", 16, "WiFi 2,4 i 5 GHz", true},
                 {"kablowe parowe miedziane", 12, "10 Mb/s Ethernet", false},
                 {"kablowe współosiowe miedziane", 5, "(EURO)DOCSIS 3.x", false},
                 {"światłowodowe", 17, "10 Mb/s Ethernet", false},
                 {"inne", 0, nullptr, false}};
    for (const auto& c : cases) {
        const QString medium = QString::fromUtf8(c.medium);
        const QStringList t = GrupyTechnologie(medium);
        EXPECT_EQ(t.size(), c.count) << c.medium;
        if (c.first) {
            EXPECT_EQ(t.first(), QString::fromUtf8(c.first)) << c.medium;
        }
        EXPECT_EQ(GrupaMaPasmo(medium), c.band) << c.medium;
    }
    EXPECT_EQ(GrupyTechnologie(QStringLiteral("radiowe")).last(), QStringLiteral("FWA"));
    EXPECT_EQ(GrupyMedia().size(), 4);
    const QList<int> caps = GrupyPrzepustowosci();
    // Twenty capacities, from 0 up to 10000.
    EXPECT_EQ(caps.size(), 20);
    EXPECT_EQ(caps.first(), 0);
    EXPECT_EQ(caps.last(), 10000);
    // The identifier drops spaces and Polish diacritics: "Grupa żółta 1" becomes "Grupazolta1".
    EXPECT_EQ(GrupaIdentyfikator(QStringLiteral("Grupa żółta 1")), QStringLiteral("Grupazolta1"));
}
