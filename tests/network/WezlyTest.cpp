// The node windows on a real database: the list's writes (copy, coordinates
// from address points, delete guards, TERYT removal), the node editor driven
// as an operator does, the interface groups, the subscriber's TERYT codes and
// the main menu's command.
#include "network/forms/Wezly.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserDanePodstawowe.h"
#include "network/NetworkHooks.h"
#include "network/WezlyDane.h"
#include "network/forms/EdycjaDanychTerytWezly.h"
#include "network/forms/GrupyInterfejsowDodaj.h"
#include "network/forms/WezlyDodaj.h"
#include "network/forms/WezlyPodmiotDodaj.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

class WezlyDb : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        m_list.reset();
        NetworkHooks().nodeListChanged = nullptr;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }

    void addNode(int id, const char* type, const char* ident, const QString& more = QString())
    {
        S()->ExecQuery(
            QStringLiteral("insert into Wezly set W_INDEX=:p1, W_TYPREKORDU=:p2, W_IDENTYFIKATOR=:p3") +
                (more.isEmpty() ? QString() : QStringLiteral(", ") + more),
            {id, QString::fromLatin1(type), QString::fromUtf8(ident)});
    }
    QString value(const QString& sql, const TArgs& args = {})
    {
        return S()->GetQueryValueAsString(sql, args);
    }
    int count(const QString& sql, const TArgs& args = {}) { return S()->GetQueryValueAsInteger(sql, args); }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int logLines(const QString& text)
    {
        return count(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                     {QStringLiteral("%") + text + QStringLiteral("%")});
    }
    TFormWezly& list()
    {
        if (!m_list) {
            m_list = std::make_unique<TFormWezly>();
            m_list->show();
            QApplication::processEvents();
        }
        return *m_list;
    }
    // Runs the command; the modal window it opens gets the handler once it is up.
    template <class W>
    void whileModal(const std::function<void()>& command, const std::function<void(W*)>& handler)
    {
        WhileModal<W>(command, handler);
    }
    static void choose(QComboBox* c, const QString& text)
    {
        const int at = c->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        c->setCurrentIndex(at);
    }
    void grab(QWidget* w, const char* name)
    {
        QApplication::processEvents();
        EXPECT_TRUE(
            w->grab().save(TestOutputDir(QStringLiteral("wezly")) + QLatin1Char('/') + QLatin1String(name)));
    }

    int m_answer = mrYes;
    std::unique_ptr<TFormWezly> m_list;
};

// The suites of the interface groups and of the TERYT codes work at the same desk.
class GrupyInterfejsowDb : public WezlyDb
{
};
class EdycjaDanychTerytDb : public WezlyDb
{
};

// ---------------------------------------------------------------- the list's writes

TEST_F(WezlyDb, CopyTakesTheNextKeyWithoutTerytAndCoordinates)
{
    addNode(3, "WW", "N3");
    addNode(7, "PE", "Szafa7",
            QStringLiteral("W_OPIS='opis 7', W_TER_JST='1465011', W_TER_SYM='0918123', W_TER_SYM_UL='12345', "
                           "W_GEO_SZEROKOSC=50.1, W_GEO_DLUGOSC=19.9"));
    // What a copy that failed half-way left behind must not be copied instead.
    S()->ExecQuery(
        QStringLiteral("CREATE TEMPORARY TABLE Wezly_temp AS select * from Wezly where W_INDEX=3"));
    EXPECT_EQ(CopyWezel(7), 8);
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', W_TYPREKORDU, W_IDENTYFIKATOR, W_OPIS, W_TER_JST, "
                             "W_TER_SYM, W_TER_SYM_UL, W_GEO_SZEROKOSC, W_GEO_DLUGOSC) from Wezly where "
                             "W_INDEX=8")),
        QStringLiteral("PE|Szafa7 (Kopia)|opis 7||||0.0000000|0.0000000"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Wezly")), 3);
    EXPECT_EQ(value(QStringLiteral("select W_TER_JST from Wezly where W_INDEX=7")),
              QStringLiteral("1465011"));
}

TEST_F(WezlyDb, CoordinatesComeOnlyFromTheMatchingAddressPoint)
{
    S()->ExecQuery(QStringLiteral(
        "insert into pa (id, terc, simc, ulic, nr_porzadkowy, szerokosc_geo, dlugosc_geo, woj_txt) values "
        "(1, 1465011, 918123, 12345, '5', 52.123456789, 21.987654321, '14'), "
        "(2, 1465011, 918123, 12345, '7', 52.5, 21.5, '14')"));
    const QString teryt = QStringLiteral("W_TER_JST='1465011', W_TER_SYM='0918123', W_TER_SYM_UL='12345'");
    struct Node
    {
        int id;
        QString more;
        const char* expected;
    };
    const Node nodes[] = {
        {1, teryt + QStringLiteral(", W_ADR_NRDOMU='5'"), "52.1234568|21.9876543"},
        {2, teryt + QStringLiteral(", W_ADR_NRDOMU='7', W_GEO_SZEROKOSC=49"), "52.5000000|21.5000000"},
        {3, teryt + QStringLiteral(", W_ADR_NRDOMU='5', W_GEO_SZEROKOSC=49, W_GEO_DLUGOSC=20"),
         "49.0000000|20.0000000"},
        {4, teryt + QStringLiteral(", W_ADR_NRDOMU='9'"), "0.0000000|0.0000000"},
        {5, QStringLiteral("W_TER_JST='1465011', W_TER_SYM='0918', W_TER_SYM_UL='12345', W_ADR_NRDOMU='5'"),
         "0.0000000|0.0000000"},
        {6,
         QStringLiteral("W_TER_JST='1265011', W_TER_SYM='0918123', W_TER_SYM_UL='12345', W_ADR_NRDOMU='5'"),
         "0.0000000|0.0000000"},
    };
    for (const Node& n : nodes)
        addNode(n.id, "WW", "N", n.more);
    AssignWezlyCoordinates();
    for (const Node& n : nodes)
        EXPECT_EQ(
            value(QStringLiteral("select concat_ws('|', W_GEO_SZEROKOSC, W_GEO_DLUGOSC) from Wezly where "
                                 "W_INDEX=:p1"),
                  {n.id}),
            QLatin1String(n.expected))
            << n.id;
    EXPECT_EQ(count(QStringLiteral("select count(*) from LogTemp where LT_NAZWA='Przypisywanie WSP Wezly'")),
              1);
}

TEST_F(WezlyDb, DeleteIsRefusedWhileDevicesOrGroupsPointToTheNode)
{
    addNode(1, "WW", "Z_urzadzeniem");
    addNode(2, "WW", "Z_grupami");
    addNode(3, "PE", "Wolny");
    S()->ExecQuery(QStringLiteral("insert into Infrastruktura set INF_NAZWA='AP', INF_INDEXWEZLA=1"));
    S()->ExecQuery(QStringLiteral("insert into GrupyInterfejsow (GIF_INDEXWEZLA, GIF_IDENTYFIKATOR) values "
                                  "(2, 'G2'), (2, 'G1')"));
    EXPECT_EQ(WezelDeleteRefusal(1),
              QStringLiteral("Nie można usunąć obiektu do którego przypisane są urządzenia."));
    EXPECT_EQ(WezelDeleteRefusal(2),
              QStringLiteral("Nie można usunąć węzła do którego przypisane są grupy interfejsów: G1, G2."));
    EXPECT_EQ(WezelDeleteRefusal(3), QString());

    list();
    const struct
    {
        int id;
        int answer;
        QStringList shown;
        bool gone;
    } cases[] = {
        {1, mrYes, {QStringLiteral("Nie można usunąć obiektu do którego przypisane są urządzenia.")}, false},
        {2, mrYes, {WezelDeleteRefusal(2)}, false},
        {3, mrNo, {QStringLiteral("Czy usunąć wybrnany węzeł sieci?")}, false},
        {3, mrYes, {QStringLiteral("Czy usunąć wybrnany węzeł sieci?")}, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(list().QWezlyLista()->Locate(QStringLiteral("W_INDEX"), c.id));
        TMD::ClearRecorded();
        m_answer = c.answer;
        QTest::mouseClick(list().UsunBtn, Qt::LeftButton);
        EXPECT_EQ(messages(), c.shown) << c.id;
        EXPECT_EQ(count(QStringLiteral("select count(*) from Wezly where W_INDEX=:p1"), {c.id}),
                  c.gone ? 0 : 1)
            << c.id;
    }
    EXPECT_EQ(logLines(QStringLiteral("Usunięcie węzła ID=3")), 1);
    EXPECT_EQ(list().QWezlyLista()->RecordCount(), 2);
}

TEST_F(WezlyDb, TerytRemovalAsksWithTheIdentifierUnlessAnsweredNo)
{
    addNode(4, "WW", "Wieza", QStringLiteral("W_TER_JST='1465011', W_TER_SYM='0918123', W_GEO_SZEROKOSC=50"));
    list();
    m_answer = mrNo;
    QTest::mouseClick(list().UsunTerytBtn, Qt::LeftButton);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy usunąć uzgodnienie lokalizacji wg. TERYT dla Węzła "
                                                     "\"Wieza\" ?")});
    EXPECT_EQ(value(QStringLiteral("select W_TER_JST from Wezly")), QStringLiteral("1465011"));
    m_answer = mrYes;
    QTest::mouseClick(list().UsunTerytBtn, Qt::LeftButton);
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', W_TER_JST, W_TER_SYM, W_TER_SYM_UL, W_GEO_SZEROKOSC) "
                             "from Wezly")),
        QStringLiteral("|||0.0000000"));
}

// ---------------------------------------------------------------- the list window

TEST_F(WezlyDb, ListShowsOwnNodesAndPointsWithAddressAndSummary)
{
    addNode(1, "PE", "Szafa_A",
            QStringLiteral(
                "W_ADR_MIEJSCOWOSC='Kraków', W_ADR_ULICA='Długa', W_ADR_NRDOMU='5', W_ADR_NRLOKALU='2', "
                "W_GEO_SZEROKOSC=50.0614300, W_GEO_DLUGOSC=19.9365800, W_TECHNOLOGIADOSTEPOWA='GPON'"));
    addNode(2, "WW", "Wezel_B",
            QStringLiteral("W_ADR_MIEJSCOWOSC='Wieliczka', W_ADR_NRDOMU='1', W_OPIS='serwerownia'"));
    addNode(3, "WWP", "Maszt_C", QStringLiteral("W_ADR_MIEJSCOWOSC='Skawina'"));
    addNode(4, "PO", "Obcy_D");
    addNode(5, "DP", "Raportujacy");
    S()->ExecQuery(
        QStringLiteral("insert into Infrastruktura set INF_INDEX=10, INF_NAZWA='AP', INF_INDEXWEZLA=1"));
    for (int u = 1; u <= 3; ++u) {
        addUser(u, 100 + u, QStringLiteral("Abonent"));
        S()->ExecQuery(QStringLiteral("insert into Mac set M_INDEXUSER=:p1, M_INDEXMIEJSCEPODLACZENIA=10"),
                       {u});
    }
    S()->ExecQuery(
        QStringLiteral("insert into GrupyInterfejsow (GIF_INDEXWEZLA, GIF_IDENTYFIKATOR, GIF_MEDIUM, "
                       "GIF_TECHNOLOGIA, GIF_PASMO, GIF_MAXDOWN, GIF_MAXUP, GIF_LICZBAINTER) values "
                       "(1, 'Sektor_N', 'radiowe', 'WiFi - 5 GHz', '5,5', 100, 100, 4)"));
    TFormWezly& w = list();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Węzły i Punkty elastyczności"));
    QAbstractItemModel* m = w.DBGrid1->model();
    ASSERT_EQ(m->rowCount(), 3);
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Typ"), QStringLiteral("Identyfikator (nazwa)"),
                           QStringLiteral("Adres"), QStringLiteral("Szer GEO"), QStringLiteral("Dług GEO"),
                           QStringLiteral("Technologia"), QStringLiteral("Użyt."), QStringLiteral("Opis")}));
    const QStringList expected[] = {
        {"WWP", "Maszt_C", "Skawina  ", "0,0000000", "0,0000000", "", "0", ""},
        {"PE", "Szafa_A", "Kraków Długa 5/2", "50,0614300", "19,9365800", "GPON", "3", ""},
        {"WW", "Wezel_B", "Wieliczka  1", "0,0000000", "0,0000000", "", "0", "serwerownia"},
    };
    for (int r = 0; r < 3; ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        EXPECT_EQ(row, expected[r]) << r;
    }
    EXPECT_EQ(w.LabelSuma->text(),
              QStringLiteral("Sumaryczna ilość użytkowników przypisanych do 2 Punktów elastyczności: 3"));
    // The groups below follow the node.
    w.DBGrid1->selectRow(1);
    QApplication::processEvents();
    ASSERT_EQ(w.DBGrid2->model()->rowCount(), 1);
    EXPECT_EQ(w.DBGrid2->model()->index(0, 0).data().toString(), QStringLiteral("Sektor_N"));
    w.DBGrid1->selectRow(2);
    QApplication::processEvents();
    EXPECT_EQ(w.DBGrid2->model()->rowCount(), 0);
    w.DBGrid1->selectRow(1);
    grab(&w, "lista.png");
}

TEST_F(WezlyDb, AddedNodeIsStoredWithPlainIdentifierTypeCoordinatesAndStamps)
{
    addNode(1, "PE", "Szafa_A");
    addNode(2, "PO", "Obcy");
    list();
    int changed = 0;
    NetworkHooks().nodeListChanged = [&changed] { ++changed; };
    QApplication::clipboard()->setText(QStringLiteral("50.06143000000001, 19.936580000000003"));
    whileModal<TFormWezlyDodaj>(
        [this] { list().Dodaj(); },
        [this](TFormWezlyDodaj* e) {
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Dodawanie nowego węzła/punktu elastyczności"));
            // Candidates: the other nodes, never the foreign entity.
            QComboBox* parent = e->Combo(col::W_INDEXWEZLANADRZEDNEGO);
            EXPECT_EQ(parent->count(), 2);
            EXPECT_EQ(parent->itemText(1), QStringLiteral("PE_Szafa_A"));
            RetypeField(e->Edit(col::W_IDENTYFIKATOR), QStringLiteral("Zażółć gęślą"));
            EXPECT_EQ(e->Edit(col::W_IDENTYFIKATOR)->text(), QStringLiteral("Zażółćgęślą"));
            choose(e->ComboRodzaj, WlasnoscPE);
            EXPECT_TRUE(e->Combo(col::W_PE_TYP)->isEnabled());
            EXPECT_TRUE(e->Check(col::W_PE_CZYPDU)->isEnabled());
            EXPECT_FALSE(e->Check(col::W_CZYUSLUGIBSA)->isEnabled());
            EXPECT_FALSE(e->Combo(col::W_USLUGITRANSMISJI)->isEnabled());
            EXPECT_FALSE(e->Combo(col::W_INDEXPODMIOTUOBCEGO)->isEnabled());
            choose(e->Combo(col::W_PE_TYP), QStringLiteral("Studzienka 02"));
            choose(e->ComboRodzajLinii, QStringLiteral("Bezprzewodowa"));
            EXPECT_TRUE(e->GroupBezprzewodowa->isVisible());
            EXPECT_FALSE(e->GroupKablowa->isVisible());
            RetypeField(e->Edit(col::W_POL_PASMORADIOWE), QStringLiteral("5,28 GHz"));
            EXPECT_EQ(e->Edit(col::W_POL_PASMORADIOWE)->text(), QStringLiteral("5,28 GHz"))
                << "every key stays";
            RetypeField(e->Edit(col::W_POL_PASMORADIOWE), QStringLiteral("5.28"));
            QTest::mouseClick(e->WklejWspBtn, Qt::LeftButton);
            EXPECT_EQ(e->Edit(col::W_GEO_SZEROKOSC)->text(), QStringLiteral("50,0614300"));
            grab(e, "edytor_pe.png");
            choose(e->ComboRodzaj, WlasnoscWlasny);
            EXPECT_FALSE(e->Combo(col::W_PE_TYP)->isEnabled());
            EXPECT_TRUE(e->Check(col::W_CZYUSLUGIBSA)->isEnabled());
            EXPECT_TRUE(e->Combo(col::W_INTERFACEETHERNET)->isEnabled());
            choose(e->ComboRodzajLinii, QStringLiteral("Kablowa"));
            EXPECT_FALSE(e->GroupBezprzewodowa->isVisible());
            EXPECT_TRUE(e->GroupKablowa->isVisible());
            grab(e, "edytor_ww.png");
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
        });
    const int id = count(QStringLiteral("select max(W_INDEX) from Wezly"));
    EXPECT_EQ(
        value(QStringLiteral(
                  "select concat_ws('|', W_IDENTYFIKATOR, W_TYPREKORDU, W_WLASNOSCSTRUKTURY, W_PE_TYP, "
                  "W_POL_RODZAJ, W_GEO_SZEROKOSC, W_GEO_DLUGOSC, W_OPERATORID, W_INDEXPODMIOTUOBCEGO, "
                  "W_CZYUSLUGIBSA, W_POL_PASMORADIOWE, W_DATAMODYFIKACJI > now() - interval 1 minute) from "
                  "Wezly where "
                  "W_INDEX=:p1"),
              {id}),
        QStringLiteral("Zazolcgesla|WW|Węzeł własny|Studzienka 02|1|50.0614300|19.9365800|%1|0|0|5.28|1")
            .arg(OperatorId));
    EXPECT_EQ(logLines(QStringLiteral("Dodanie nowego węzła ID=%1").arg(id)), 1);
    EXPECT_EQ(list().QWezlyLista()->FieldByName(QStringLiteral("W_INDEX"))->AsInteger(), id);
    EXPECT_GE(changed, 1);
}

TEST_F(WezlyDb, EditorClearsPastesBreakPointsAndKeepsTheForeignEntityOnlyWhenShared)
{
    addNode(1, "WW", "Wezel_A");
    addNode(2, "PO", "Obcy");
    addNode(3, "WW", "Wezel_C",
            QString::fromUtf8(
                "W_WLASNOSCSTRUKTURY='Węzeł współdzielony z innym podmiotem', "
                "W_INDEXPODMIOTUOBCEGO=2, W_INDEXWEZLANADRZEDNEGO=1, W_TECHNOLOGIADOSTEPOWA='GPON', "
                "W_POL_RODZAJ=1, W_POL_PUNKTYZALAMANIA='19.1 50.1,'"));
    ASSERT_TRUE(list().QWezlyLista()->Locate(QStringLiteral("W_INDEX"), 3));
    const QString breakPoint = QStringLiteral("50.06143000000001, 19.936580000000003");
    whileModal<TFormWezlyDodaj>(
        [this] { list().Edytuj(); },
        [&](TFormWezlyDodaj* e) {
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Edycja danych węzła/punktu elastyczności"));
            // The node itself is no candidate for its parent.
            EXPECT_EQ(e->Combo(col::W_INDEXWEZLANADRZEDNEGO)->findData(QStringLiteral("3")), -1);
            EXPECT_EQ(e->Combo(col::W_INDEXWEZLANADRZEDNEGO)->currentText(), QStringLiteral("WW_Wezel_A"));
            EXPECT_EQ(e->Combo(col::W_INDEXPODMIOTUOBCEGO)->currentText(), QStringLiteral("Obcy"));
            EXPECT_TRUE(e->Combo(col::W_INDEXPODMIOTUOBCEGO)->isEnabled());
            QTest::mouseClick(e->ClearButton(col::W_INDEXWEZLANADRZEDNEGO), Qt::LeftButton);
            QTest::mouseClick(e->ClearButton(col::W_TECHNOLOGIADOSTEPOWA), Qt::LeftButton);
            QApplication::clipboard()->setText(breakPoint);
            QTest::mouseClick(e->WklejPunktBtn, Qt::LeftButton);
            QApplication::clipboard()->setText(breakPoint.left(29));
            QTest::mouseClick(e->WklejPunktBtn, Qt::LeftButton);
            QTest::mouseClick(e->WklejWspBtn, Qt::LeftButton);
            EXPECT_EQ(e->Edit(col::W_GEO_SZEROKOSC)->text(), QStringLiteral("0"));
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
        });
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', W_INDEXWEZLANADRZEDNEGO, W_TECHNOLOGIADOSTEPOWA, "
                             "W_INDEXPODMIOTUOBCEGO, W_POL_PUNKTYZALAMANIA) from Wezly where W_INDEX=3")),
        QStringLiteral("0||2|19.1 50.1,19.93658 50.06143,"));
    EXPECT_EQ(logLines(QStringLiteral("Edycja danych węzła ID=3")), 1);

    // Another ownership takes the foreign entity away; "Anuluj" writes nothing.
    whileModal<TFormWezlyDodaj>([this] { list().Edytuj(); },
                                [](TFormWezlyDodaj* e) {
                                    choose(e->ComboRodzaj, WlasnoscPE);
                                    EXPECT_EQ(e->Combo(col::W_INDEXPODMIOTUOBCEGO)->currentIndex(), 0);
                                    QTest::mouseClick(e->AnulujBtn, Qt::LeftButton);
                                });
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', W_TYPREKORDU, W_INDEXPODMIOTUOBCEGO) from Wezly where "
                             "W_INDEX=3")),
        QStringLiteral("WW|2"));
    whileModal<TFormWezlyDodaj>([this] { list().Edytuj(); },
                                [](TFormWezlyDodaj* e) {
                                    choose(e->ComboRodzaj, WlasnoscPE);
                                    QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
                                });
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', W_TYPREKORDU, W_INDEXPODMIOTUOBCEGO) from Wezly where "
                             "W_INDEX=3")),
        QStringLiteral("PE|0"));
}

TEST_F(WezlyDb, RowChangedElsewhereKeepsTheEditorOpenWithWhatWasTyped)
{
    addNode(3, "WW", "Wezel_C");
    list();
    QString shownAgain;
    whileModal<TFormWezlyDodaj>([this] { list().Edytuj(); },
                                [&](TFormWezlyDodaj* e) {
                                    e->Edit(col::W_OPIS)->setText(QStringLiteral("nowy opis"));
                                    S()->ExecQuery(QStringLiteral("delete from Wezly where W_INDEX=3"));
                                    QTimer::singleShot(50, [&shownAgain] {
                                        auto* again =
                                            qobject_cast<TFormWezlyDodaj*>(QApplication::activeModalWidget());
                                        if (!again) return;
                                        shownAgain = again->Edit(col::W_OPIS)->text();
                                        QTest::mouseClick(again->AnulujBtn, Qt::LeftButton);
                                    });
                                    QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
                                });
    EXPECT_EQ(messages(), QStringList{ERowChangedMessage});
    EXPECT_EQ(shownAgain, QStringLiteral("nowy opis"));
    EXPECT_EQ(logLines(QStringLiteral("Edycja danych węzła ID=3")), 0);
    EXPECT_FALSE(list().Editor()->Query()->Active());
}

TEST_F(WezlyDb, CopyAndCoordinatesFromTheListButtons)
{
    addNode(7, "PE", "Szafa7",
            QStringLiteral("W_TER_JST='1465011', W_TER_SYM='0918123', W_TER_SYM_UL='12345', "
                           "W_ADR_NRDOMU='5'"));
    S()->ExecQuery(
        QStringLiteral("insert into pa (id, terc, simc, ulic, nr_porzadkowy, szerokosc_geo, dlugosc_geo, "
                       "woj_txt) values (1, 1465011, 918123, 12345, '5', 52.25, 21.75, '14')"));
    Data->QWezly->Open();
    TFormWezly& w = list();
    QTest::mouseClick(w.WspolrzedneBtn, Qt::LeftButton);
    EXPECT_EQ(w.QWezlyLista()->FieldByName(QStringLiteral("W_GEO_SZEROKOSC"))->AsFloat(), 52.25);
    QTest::mouseClick(w.KopiaBtn, Qt::LeftButton);
    EXPECT_EQ(w.QWezlyLista()->RecordCount(), 2);
    EXPECT_EQ(Data->QWezly->RecordCount(), 2) << "the shared node list shows the copy";
    EXPECT_EQ(value(QStringLiteral(
                  "select concat_ws('|', W_IDENTYFIKATOR, W_GEO_SZEROKOSC) from Wezly where W_INDEX=8")),
              QStringLiteral("Szafa7 (Kopia)|0.0000000"));
    EXPECT_TRUE(messages().isEmpty());
}

// ---------------------------------------------------------------- interface groups

TEST_F(GrupyInterfejsowDb, NewGroupBelongsToTheNodeWithItsBand)
{
    addNode(1, "WW", "Wezel_A");
    addNode(2, "PE", "Szafa_B");
    ASSERT_TRUE(list().QWezlyLista()->Locate(QStringLiteral("W_INDEX"), 2));
    whileModal<TFormGrupyInterfejsowDodaj>(
        [this] { list().DodajGrupe(); },
        [](TFormGrupyInterfejsowDodaj* e) {
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Dodawanie nowej grupy interfejsów"));
            EXPECT_FALSE(e->EditPasmo->isEnabled());
            RetypeField(e->EditIdentyfikator, QStringLiteral("Sektor północ"));
            choose(e->ComboMedium, QStringLiteral("radiowe"));
            EXPECT_EQ(e->ComboTechnologia->count(), 17); // the empty item and 16 technologies
            choose(e->ComboTechnologia, QStringLiteral("WiFi - 5 GHz"));
            EXPECT_TRUE(e->EditPasmo->isEnabled());
            RetypeField(e->EditPasmo, QStringLiteral("2,5"));
            choose(qobject_cast<QComboBox*>(e->Control(col::GIF_MAXDOWN)), QStringLiteral("250"));
            qobject_cast<QCheckBox*>(e->Control(col::GIF_CZYDOSTEPOWA))->setChecked(true);
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
        });
    EXPECT_EQ(value(QStringLiteral(
                  "select concat_ws('|', GIF_INDEXWEZLA, GIF_IDENTYFIKATOR, GIF_MEDIUM, "
                  "GIF_TECHNOLOGIA, GIF_PASMO, GIF_MAXDOWN, GIF_CZYSZKIELETOWA, GIF_CZYDYSTRYBUCYJNA, "
                  "GIF_CZYDOSTEPOWA, GIF_CZYMOZLIWOSCUDOSTINT, GIF_OPERATORID) from GrupyInterfejsow")),
              QStringLiteral("2|Sektorpolnoc|radiowe|WiFi - 5 GHz|2.5|250|0|0|1|0|%1").arg(OperatorId));
    EXPECT_EQ(list().DBGrid2->model()->rowCount(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Dodanie nowej grupy interfejsów ID=")), 1);

    // A group turned to fibre keeps no band, and its technology list is the fibre one.
    whileModal<TFormGrupyInterfejsowDodaj>([this] { list().EdytujGrupe(); },
                                           [](TFormGrupyInterfejsowDodaj* e) {
                                               EXPECT_EQ(e->ComboTechnologia->currentText(),
                                                         QStringLiteral("WiFi - 5 GHz"));
                                               choose(e->ComboMedium, QStringLiteral("światłowodowe"));
                                               EXPECT_EQ(e->ComboTechnologia->currentIndex(), 0);
                                               choose(e->ComboTechnologia, QStringLiteral("GPON"));
                                               QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
                                           });
    EXPECT_EQ(value(QStringLiteral("select concat_ws('|', GIF_MEDIUM, GIF_TECHNOLOGIA, GIF_PASMO) from "
                                   "GrupyInterfejsow")),
              QStringLiteral("światłowodowe|GPON|"));
}

namespace {

// A radio band typed into a node's or a group's "Pasmo radiowe" (a text
// column, GHz): every key stays; the save reads it as a number with a decimal
// comma or point and stores it with a point, or refuses naming the field.
// Never the digits alone: "5,28" is no band of 528 GHz.
const struct
{
    const char* typed;
    const char* stored; // nullptr: refused
} kBandCases[] = {
    {"5,28", "5.28"},    {"5.28", "5.28"},  {"2,4", "2.4"},        {" 5,280 ", "5.28"},
    {"60", "60"},        {"", ""},          {"5,28 GHz", nullptr}, {"5,2,8", nullptr},
    {"5.28.1", nullptr}, {"2,4O", nullptr}, {"-5", nullptr},
};

} // namespace

TEST_F(WezlyDb, RadioBandIsReadAsANumberOrRefusedNamingTheField)
{
    addNode(3, "WW", "Wezel_C", QStringLiteral("W_POL_RODZAJ=1, W_POL_PASMORADIOWE='2.4'"));
    list();
    for (const auto& c : kBandCases) {
        SCOPED_TRACE(c.typed);
        S()->ExecQuery(QStringLiteral("update Wezly set W_POL_PASMORADIOWE='2.4' where W_INDEX=3"));
        TMD::ClearRecorded();
        whileModal<TFormWezlyDodaj>([this] { list().Edytuj(); },
                                    [&](TFormWezlyDodaj* e) {
                                        QLineEdit* band = e->Edit(col::W_POL_PASMORADIOWE);
                                        RetypeField(band, QString::fromUtf8(c.typed));
                                        EXPECT_EQ(band->text(), QString::fromUtf8(c.typed));
                                        QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
                                        if (!c.stored) {
                                            EXPECT_TRUE(e->isVisible());
                                            EXPECT_EQ(band->text(), QString::fromUtf8(c.typed));
                                            QTest::mouseClick(e->AnulujBtn, Qt::LeftButton);
                                        }
                                    });
        const QString stored = value(QStringLiteral("select W_POL_PASMORADIOWE from Wezly where W_INDEX=3"));
        if (c.stored) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        } else {
            ASSERT_EQ(messages().size(), 1);
            EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Pasmo radiowe: ")))
                << messages()[0].toStdString();
            EXPECT_EQ(stored, QStringLiteral("2.4"));
        }
    }
}

TEST_F(GrupyInterfejsowDb, RadioBandIsReadAsANumberOrRefusedNamingTheField)
{
    addNode(2, "PE", "Szafa_B");
    ASSERT_TRUE(list().QWezlyLista()->Locate(QStringLiteral("W_INDEX"), 2));
    for (const auto& c : kBandCases) {
        SCOPED_TRACE(c.typed);
        S()->ExecQuery(QStringLiteral("delete from GrupyInterfejsow"));
        TMD::ClearRecorded();
        whileModal<TFormGrupyInterfejsowDodaj>(
            [this] { list().DodajGrupe(); },
            [&](TFormGrupyInterfejsowDodaj* e) {
                RetypeField(e->EditIdentyfikator, QStringLiteral("Sektor"));
                choose(e->ComboMedium, QStringLiteral("radiowe"));
                choose(e->ComboTechnologia, QStringLiteral("WiFi - 5 GHz"));
                RetypeField(e->EditPasmo, QString::fromUtf8(c.typed));
                EXPECT_EQ(e->EditPasmo->text(), QString::fromUtf8(c.typed));
                QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
                if (!c.stored) {
                    EXPECT_TRUE(e->isVisible());
                    EXPECT_EQ(e->EditPasmo->text(), QString::fromUtf8(c.typed));
                    QTest::mouseClick(e->AnulujBtn, Qt::LeftButton);
                }
            });
        if (c.stored) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(value(QStringLiteral("select GIF_PASMO from GrupyInterfejsow")),
                      QString::fromUtf8(c.stored));
        } else {
            ASSERT_EQ(messages().size(), 1);
            EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Pasmo radiowe: ")))
                << messages()[0].toStdString();
            EXPECT_EQ(value(QStringLiteral("select count(*) from GrupyInterfejsow")), QStringLiteral("0"));
        }
    }
}

TEST_F(GrupyInterfejsowDb, GroupThatDevicesUseIsNotDeleted)
{
    addNode(1, "WW", "Wezel_A");
    S()->ExecQuery(
        QStringLiteral("insert into GrupyInterfejsow (GIF_INDEX, GIF_INDEXWEZLA, GIF_IDENTYFIKATOR) values "
                       "(5, 1, 'G_uzywana'), (6, 1, 'G_wolna')"));
    S()->ExecQuery(QStringLiteral("insert into Infrastruktura set INF_NAZWA='AP', INF_INDEXGRINTERFEJSOW=5"));
    TFormWezly& w = list();
    ASSERT_TRUE(w.QGrupy()->Locate(QStringLiteral("GIF_INDEX"), 5));
    QTest::mouseClick(w.GrupaUsunBtn, Qt::LeftButton);
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Nie można usunąć grupy do której przypisane są interfejsy.")});
    ASSERT_TRUE(w.QGrupy()->Locate(QStringLiteral("GIF_INDEX"), 6));
    TMD::ClearRecorded();
    QTest::mouseClick(w.GrupaUsunBtn, Qt::LeftButton);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy usunąć wybraną grupę interfejsów?")});
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select GIF_IDENTYFIKATOR from GrupyInterfejsow")),
              QStringList{QStringLiteral("G_uzywana")});
    EXPECT_EQ(w.DBGrid2->model()->rowCount(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Usunięcie grupy interfejsów ID=6")), 1);
}

// ---------------------------------------------------------------- foreign entities

TEST_F(WezlyDb, ForeignEntityAndReportingEntityEditors)
{
    whileModal<TFormWezlyPodmiotDodaj>(
        [] { EditForeignEntity(0); },
        [](TFormWezlyPodmiotDodaj* e) {
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Dodawanie nowego podmiotu obcego"));
            EXPECT_FALSE(e->GroupKontakt->isVisible());
            EXPECT_EQ(e->height(), 280);
            RetypeField(qobject_cast<QLineEdit*>(e->Control(col::W_IDENTYFIKATOR)),
                        QStringLiteral("Łącz Net"));
            qobject_cast<QLineEdit*>(e->Control(col::W_EX_NAZWAPODMIOTU))
                ->setText(QStringLiteral("Łącz-Net"));
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
        });
    EXPECT_EQ(value(QStringLiteral("select concat_ws('|', W_TYPREKORDU, W_IDENTYFIKATOR, W_EX_NAZWAPODMIOTU, "
                                   "W_EX_CZYPOZAPL) from Wezly")),
              QStringLiteral("PO|LaczNet|Łącz-Net|0"));
    EXPECT_EQ(logLines(QStringLiteral("Dodanie nowego podmiotu obcego ID=")), 1);

    for (const char* name : {"Firma", "Firma2"}) {
        whileModal<TFormWezlyPodmiotDodaj>(
            [] { EditReportingEntity(); },
            [name](TFormWezlyPodmiotDodaj* e) {
                EXPECT_EQ(e->windowTitle(), QStringLiteral("Edycja danych podmiotu raportującego"));
                EXPECT_TRUE(e->GroupKontakt->isVisible());
                EXPECT_EQ(e->height(), 430);
                qobject_cast<QLineEdit*>(e->Control(col::W_IDENTYFIKATOR))->setText(QLatin1String(name));
                qobject_cast<QLineEdit*>(e->Control(col::W_EX_TELEFON))
                    ->setText(QStringLiteral("+48123456789"));
                QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
            });
    }
    // One reporting entity: the second run edited the first.
    EXPECT_EQ(
        S()->GetQueryValuesAsList(QStringLiteral("select concat_ws('|', W_IDENTYFIKATOR, W_EX_TELEFON) from "
                                                 "Wezly where W_TYPREKORDU='DP'")),
        QStringList{QStringLiteral("Firma2|+48123456789")});
    EXPECT_EQ(logLines(QStringLiteral("Edycja danych podmiotu raportującego SIIS")), 2);
}

// ---------------------------------------------------------------- the subscriber's TERYT codes

TEST_F(EdycjaDanychTerytDb, WritesTheJoinedCodesAndCancelWritesNothing)
{
    addUser(1, 1001, QStringLiteral("Kowalski"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_TER_JST='1261011 - 0950463', U_TER_SYM='0950463xx', "
                                  "U_TER_SYM_UL='0123456' where U_INDEX=1"));
    TFormEdycjaDanychTerytWezly form;
    form.RecordIndex = 1;
    QTimer::singleShot(0, [&form] {
        EXPECT_EQ(form.EditTerc->text(), QStringLiteral("1261011"));
        EXPECT_EQ(form.EditSimc->text(), QStringLiteral("0950463"));
        EXPECT_EQ(form.EditUlic->text(), QStringLiteral("01234"));
        form.EditTerc->setText(QStringLiteral("9999999"));
        QTest::mouseClick(form.AnulujBtn, Qt::LeftButton);
    });
    EXPECT_EQ(form.exec(), 2);
    EXPECT_EQ(value(QStringLiteral("select U_TER_JST from Userdb")), QStringLiteral("1261011 - 0950463"));
    QTimer::singleShot(0, [&form] {
        form.EditTerc->setText(QStringLiteral("1465011"));
        form.EditSimc->setText(QStringLiteral("0918123"));
        form.EditUlic->setText(QStringLiteral("12345"));
        QTest::mouseClick(form.ZapiszBtn, Qt::LeftButton);
    });
    EXPECT_EQ(form.exec(), 1);
    EXPECT_EQ(value(QStringLiteral("select concat_ws('|', U_TER_JST, U_TER_SYM, U_TER_SYM_UL) from Userdb")),
              QStringLiteral("1465011 - 0918123|0918123|12345"));
}

TEST_F(EdycjaDanychTerytDb, OpensFromTheCardsPanelAndTheCardRereads)
{
    addUser(1, 1001, QStringLiteral("Kowalski"));
    Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
    Data->QUserdb->Open();
    TFormUser card;
    card.UserIndex = 1;
    card.show();
    QApplication::processEvents();
    whileModal<TFormEdycjaDanychTerytWezly>([&card] { emit card.DanePodstawowe->TerytDoubleClicked(); },
                                            [](TFormEdycjaDanychTerytWezly* e) {
                                                EXPECT_EQ(e->windowTitle(),
                                                          QStringLiteral("Edycja danych TERYT"));
                                                e->EditTerc->setText(QStringLiteral("1465011"));
                                                e->EditSimc->setText(QStringLiteral("0918123"));
                                                QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
                                            });
    EXPECT_EQ(card.DanePodstawowe->Text(QStringLiteral("U_TER_JST"))->text(),
              QStringLiteral("1465011 - 0918123"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

// ---------------------------------------------------------------- the main window

TEST_F(WezlyDb, MenuOpensTheListAfterTheRightsCheckAndDeletesRefillTheNodeList)
{
    const TNetworkHooks network = NetworkHooks();
    const TMainWindowHooks mainWindow = MainWindowHooks();
    const TProgramHooks program = ProgramHooks();
    const auto restore = qScopeGuard([&] {
        NetworkHooks() = network;
        MainWindowHooks() = mainWindow;
        ProgramHooks() = program;
    });
    InstallProgramHooks();
    MainWindowHooks().askForCompanyName = nullptr;
    TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
    addNode(1, "PE", "Szafa_A");
    addNode(2, "WWP", "Maszt_B");
    TFormGlowny& main = form();
    auto* infra = qobject_cast<TGlownyInfraTab*>(main.TabInfrastruktura);
    ASSERT_NE(infra, nullptr);
    EXPECT_EQ(infra->WezlyListView->topLevelItemCount(), 2);
    QAction* command = main.MenuAction(QStringLiteral("B&aza infrastruktury/Węzły i punkty elastycznosci"));
    ASSERT_NE(command, nullptr);

    OperatorRightsLevel = 3;
    command->trigger();
    EXPECT_EQ(messages(), QStringList{RightDeniedMessage(2)});
    OperatorRightsLevel = 1;
    TMD::ClearRecorded();
    whileModal<TFormWezly>([command] { command->trigger(); },
                           [](TFormWezly* w) {
                               EXPECT_EQ(w->QWezlyLista()->RecordCount(), 2);
                               ASSERT_TRUE(w->QWezlyLista()->Locate(QStringLiteral("W_INDEX"), 1));
                               QTest::mouseClick(w->UsunBtn, Qt::LeftButton);
                               QTest::mouseClick(w->ZamknijBtn, Qt::LeftButton);
                           });
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy usunąć wybrnany węzeł sieci?")});
    EXPECT_EQ(infra->WezlyListView->topLevelItemCount(), 1);
}

// A coordinate its column cannot hold, typed with a new description: the
// node editor stays open with both texts, nothing is written, and the
// refusal names the field by the caption of its row, not by its column
// (the row holds both coordinates and a button under one caption).
TEST_F(WezlyDb, ARefusedCoordinateKeepsTheTypedTextsAndNamesTheField)
{
    addNode(3, "WW", "Wezel_C", QStringLiteral("W_OPIS='stary', W_GEO_SZEROKOSC=50.1"));
    list();
    TMD::ClearRecorded();
    whileModal<TFormWezlyDodaj>(
        [this] { list().Edytuj(); },
        [&](TFormWezlyDodaj* e) {
            e->Edit(col::W_OPIS)->setText(QStringLiteral("nowy opis"));
            RetypeField(e->Edit(col::W_GEO_SZEROKOSC), QStringLiteral("52,22971234"));
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(e->focusWidget(), e->Edit(col::W_GEO_SZEROKOSC));
            EXPECT_EQ(e->Edit(col::W_OPIS)->text(), QStringLiteral("nowy opis"));
            EXPECT_EQ(e->Edit(col::W_GEO_SZEROKOSC)->text(), QStringLiteral("52,22971234"));
            EXPECT_EQ(value(QStringLiteral("select concat_ws('|', W_OPIS, W_GEO_SZEROKOSC) "
                                           "from Wezly where W_INDEX=3")),
                      QStringLiteral("stary|50.1000000"));
            RetypeField(e->Edit(col::W_GEO_SZEROKOSC), QStringLiteral("52,2297123"));
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
        });
    EXPECT_EQ(messages(), QStringList{QStringLiteral(
                              "Szerokość geogr., Długość geogr.: '52,22971234' nie jest poprawną liczbą: "
                              "więcej niż 7 miejsc po przecinku")});
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', W_OPIS, W_GEO_SZEROKOSC) from Wezly where W_INDEX=3")),
        QStringLiteral("nowy opis|52.2297123"));
}

// An interface count that passes the field's validator but does not read
// ("80,5"), typed with the group's identifier: the editor stays open with
// both, nothing is written; mended, the group is saved with both.
TEST_F(GrupyInterfejsowDb, ARefusedCountKeepsTheTypedTextsAndWritesNothing)
{
    addNode(2, "PE", "Szafa_B");
    ASSERT_TRUE(list().QWezlyLista()->Locate(QStringLiteral("W_INDEX"), 2));
    TMD::ClearRecorded();
    whileModal<TFormGrupyInterfejsowDodaj>(
        [this] { list().DodajGrupe(); },
        [this](TFormGrupyInterfejsowDodaj* e) {
            RetypeField(e->EditIdentyfikator, QStringLiteral("Sektor"));
            auto* count = qobject_cast<QLineEdit*>(e->Control(col::GIF_LICZBAINTER));
            ASSERT_NE(count, nullptr);
            count->selectAll();
            count->insert(QStringLiteral("80,5")); // pasted: through the validator
            EXPECT_EQ(count->text(), QStringLiteral("80,5"));
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(e->focusWidget(), count);
            EXPECT_EQ(e->EditIdentyfikator->text(), QStringLiteral("Sektor"));
            EXPECT_EQ(value(QStringLiteral("select count(*) from GrupyInterfejsow")), QStringLiteral("0"));
            RetypeField(count, QStringLiteral("80"));
            QTest::mouseClick(e->ZapiszBtn, Qt::LeftButton);
        });
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Liczba interfejsów łącznie: „80,5” nie jest liczbą całkowitą")});
    EXPECT_EQ(value(QStringLiteral("select concat_ws('|', GIF_IDENTYFIKATOR, GIF_LICZBAINTER) from "
                                   "GrupyInterfejsow")),
              QStringLiteral("Sektor|80"));
}
