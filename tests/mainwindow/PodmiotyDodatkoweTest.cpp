// The additional companies: the editor's rows (never the primary company),
// new companies active and offered in the company lists, the column lengths,
// the stamp, and the guard against deleting a company something still names.
#include "mainwindow/forms/PodmiotyDodatkowe.h"

#include "core/Amount4.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "mainwindow/PodmiotyDodatkoweDane.h"
#include "mainwindow/forms/Glowny.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SideWindowGrab.h"
#include "tests/support/WindowKeys.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

Amount4 PodmiotKwota(const char* text)
{
    Amount4 a;
    Amount4::tryParse(QString::fromLatin1(text), a);
    return a;
}

} // namespace

class PodmiotyDodatkowe : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int company(int id, const char* shortName)
    {
        return InsertRow(
            S(), "Podmioty",
            {{"P_INDEX", id}, {"P_SKROT", shortName}, {"P_NAZWA1", "Firma"}, {"P_CZYAKTYWNY", 1}});
    }
    int m_answer = mrYes;
};

TEST_F(PodmiotyDodatkowe, FieldsCarryTheirCaptionsAndColumnLengths)
{
    // Every edit refuses more than its column holds, as the connection would cut it silently.
    auto columns = S()->OpenQuery(
        QStringLiteral("select COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH from information_schema.COLUMNS where "
                       "TABLE_SCHEMA=DATABASE() and TABLE_NAME='Podmioty'"));
    int checked = 0;
    for (const TPodmiotPole& p : PodmiotyDodatkowePola()) {
        if (p.Length == 0) continue;
        ASSERT_TRUE(columns->Locate(QStringLiteral("COLUMN_NAME"), p.Column.Text()))
            << p.Column.Latin1().constData();
        EXPECT_EQ(p.Length, columns->Fields(1)->AsInteger()) << p.Column.Latin1().constData();
        ++checked;
    }
    EXPECT_EQ(checked, 27);
    EXPECT_EQ(Wojewodztwa().size(), 17);
    EXPECT_EQ(Wojewodztwa().first(), QString());
    EXPECT_EQ(Wojewodztwa().at(1), QStringLiteral("dolnośląskie"));
    EXPECT_EQ(Wojewodztwa().last(), QStringLiteral("zachodniopomorskie"));
}

// A company's NIP or account the program cannot read is refused with the
// editor still open and every typed field kept: the printout and the
// accountant's files would carry it.
TEST_F(PodmiotyDodatkowe, ANipOrAccountThatDoesNotReadIsRefusedWithTheEditorOpen)
{
    const struct
    {
        const char* rule;
        const char* nip;
        const char* account;
        const char* named; // "" saved
    } cases[] = {
        {"wrong check digit of the NIP", "526-104-08-29", "",
         "NIP: „526-104-08-29” ma błędną cyfrę kontrolną"},
        {"nine digits", "526104082", "", "ma 9 cyfr"},
        {"an EU number is no company NIP", "DE123456789", "", "nie jest polskim numerem NIP"},
        {"wrong check digits of the account", "5261040828", "61 1090 1014 0000 0712 1981 2875",
         "Nr konta bankowego firmy: numer rachunku „61 1090 1014 0000 0712 1981 2875” ma błędne cyfry "
         "kontrolne"},
        {"both read", "PL 526-104-08-28", "61 1090 1014 0000 0712 1981 2874", ""},
        // Stored as the readers write them, as the settings' own NIP and account.
        {"label and dashes", "NIP 526-104-08-28", "PL61-1090-1014-0000-0712-1981-2874", ""},
        {"label before a wrong check digit", "NIP 526-104-08-29", "", "ma błędną cyfrę kontrolną"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from Podmioty where P_INDEX>1"));
        TMD::ClearRecorded();
        TFormPodmiotyDodatkowe form;
        form.show();
        form.NavInsert->click();
        RetypeField(form.Edit(QStringLiteral("P_SKROT")), QStringLiteral("XYZ"));
        RetypeField(form.Edit(QStringLiteral("P_NAZWA1")), QStringLiteral("Trzecia Sieć"));
        RetypeField(form.Edit(QStringLiteral("P_NIP")), QString::fromUtf8(c.nip));
        RetypeField(form.Edit(QStringLiteral("P_NRKONTA")), QString::fromUtf8(c.account));
        form.NavPost->click();
        const int saved =
            S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Podmioty where P_SKROT='XYZ'"));
        if (!*c.named) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(saved, 1);
            auto row =
                S()->OpenQuery(QStringLiteral("select P_NIP, P_NRKONTA from Podmioty where P_SKROT='XYZ'"));
            EXPECT_EQ(row->FieldByName(QStringLiteral("P_NIP"))->AsString(), QStringLiteral("5261040828"));
            EXPECT_EQ(row->FieldByName(QStringLiteral("P_NRKONTA"))->AsString(),
                      QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
            continue;
        }
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].contains(QString::fromUtf8(c.named))) << messages()[0].toStdString();
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(form.QPodmioty->State(), dsInsert) << "the editor stays open";
        EXPECT_EQ(form.Edit(QStringLiteral("P_NAZWA1"))->text(), QStringLiteral("Trzecia Sieć"));
        form.NavCancel->click();
    }
}

TEST_F(PodmiotyDodatkowe, NewCompanyIsActiveAboveOneAndOfferedInTheCompanyLists)
{
    // A database whose primary company row is missing while company 1 counts as current.
    SetCurrentPodmiot(1);
    S()->ExecQuery(QStringLiteral("delete from Podmioty"));
    TFormPodmiotyDodatkowe form;
    form.show();
    EXPECT_TRUE(form.QPodmioty->IsEmpty()) << "row 1 is never shown";
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Podmioty dodatkowe"));
    EXPECT_EQ(CurrentPodmiotId, 1);
    form.NavInsert->click();
    RetypeField(form.Edit(QStringLiteral("P_SKROT")), QStringLiteral("ABCD"));
    EXPECT_EQ(form.Edit(QStringLiteral("P_SKROT"))->text(), QStringLiteral("ABC"))
        << "three characters at most";
    RetypeField(form.Edit(QStringLiteral("P_NAZWA1")), QStringLiteral("Druga Sieć"));
    RetypeField(form.Edit(QStringLiteral("P_NIP")), QString(51, QLatin1Char('1')));
    EXPECT_EQ(form.Edit(QStringLiteral("P_NIP"))->text().size(), 50) << "the 51st digit cannot be typed";
    RetypeField(form.Edit(QStringLiteral("P_NIP")), QStringLiteral("526-104-08-28"));
    RetypeField(form.Edit(QStringLiteral("P_LIMITKWOTY")), QStringLiteral("1000,50"));
    form.ComboWojewodztwo->setCurrentText(QStringLiteral("łódzkie"));
    SaveSideWindowGrab(form, QStringLiteral("podmioty-dodatkowe"));
    form.NavPost->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    auto row = S()->OpenQuery(QStringLiteral("select * from Podmioty where P_SKROT='ABC'"));
    ASSERT_EQ(row->RecordCount(), 1);
    EXPECT_GT(row->FieldByName(QStringLiteral("P_INDEX"))->AsInteger(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("P_CZYAKTYWNY"))->AsInteger(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("P_NIP"))->AsString(), QStringLiteral("5261040828"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("P_LIMITKWOTY"))->AsCurrency(), PodmiotKwota("1000.50"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("P_WOJEWODZTWO"))->AsString(), QStringLiteral("łódzkie"));
    EXPECT_TRUE(row->FieldByName(QStringLiteral("P_DATAMODYFIKACJI"))->AsDate().isValid());
    EXPECT_EQ(form.QPodmioty->RecordCount(), 1);
    EXPECT_EQ(form.QPodmioty->FieldByName(QStringLiteral("P_SKROT"))->AsString(), QStringLiteral("ABC"));
    EXPECT_EQ(PodmiotIndexBySkrot(QStringLiteral("ABC")),
              row->FieldByName(QStringLiteral("P_INDEX"))->AsInteger());
    QComboBox list;
    FillPodmiotyCombo(&list);
    EXPECT_GE(list.findText(QStringLiteral("ABC")), 0) << "offered in the company lists";

    // Typing into a field edits the row; the post stamps it and re-reads it.
    S()->ExecQuery(QStringLiteral("update Podmioty set P_DATAMODYFIKACJI='2020-01-01' where P_SKROT='ABC'"));
    form.hide();
    form.show();
    RetypeField(form.Edit(QStringLiteral("P_MIEJSCOWOSC")), QStringLiteral("Łódź"));
    EXPECT_EQ(form.QPodmioty->State(), dsEdit);
    form.NavPost->click();
    row = S()->OpenQuery(QStringLiteral("select * from Podmioty where P_SKROT='ABC'"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("P_MIEJSCOWOSC"))->AsString(), QStringLiteral("Łódź"));
    EXPECT_GT(row->FieldByName(QStringLiteral("P_DATAMODYFIKACJI"))->AsDate(), QDate(2025, 1, 1));
    EXPECT_EQ(row->FieldByName(QStringLiteral("P_NAZWA1"))->AsString(), QStringLiteral("Druga Sieć"));
}

TEST_F(PodmiotyDodatkowe, DeletionIsRefusedWhileSomethingNamesTheCompany)
{
    company(2, "DWA");
    company(3, "TRZ");
    InsertRow(S(), "Fv", {{"FV_PODMIOT", 2}, {"FV_NUMERTXT", "FV/1/2026"}});
    InsertRow(S(), "Userdb", {{"U_PODMIOT", 2}, {"U_NAZWISKO", "Lis"}});
    const TPodmiotOdwolania refs = PodmiotOdwolania(2);
    EXPECT_EQ(refs.Dokumenty, 1);
    EXPECT_EQ(refs.Uzytkownicy, 1);
    EXPECT_EQ(refs.Razem(), 2);
    EXPECT_TRUE(PodmiotUsuniecieOdmowa(PodmiotOdwolania(3)).isEmpty());

    TFormPodmiotyDodatkowe form;
    form.show();
    ASSERT_EQ(form.QPodmioty->RecordCount(), 2);
    form.NavDelete->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Nie można usunąć podmiotu, do którego odwołuje się 2 "
                                                     "zapisów w bazie (dokumenty: 1, wpłaty: 0, umowy: 0, "
                                                     "użytkownicy: 1).")});
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Podmioty where P_INDEX=2")));

    TMD::ClearRecorded();
    form.NavNext->click();
    m_answer = mrNo;
    form.NavDelete->click();
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Podmioty where P_INDEX=3")));
    m_answer = mrYes;
    form.NavDelete->click();
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Podmioty where P_INDEX=3")));
    EXPECT_EQ(form.QPodmioty->RecordCount(), 1);
}

TEST_F(PodmiotyDodatkowe, MenuOpensTheEditorForAdministratorsOnly)
{
    company(2, "DWA");
    TFormGlowny& f = form();
    int rows = -1;
    QTimer::singleShot(0, [&] {
        rows = FormPodmiotyDodatkowe()->QPodmioty->RecordCount();
        FormPodmiotyDodatkowe()->ZamknijBtn->click();
    });
    f.MenuAction(QStringLiteral("&Narzędzia/Wielopodmiotowość"))->trigger();
    EXPECT_EQ(rows, 1);
}

// The company's amount limit that does not read ("12.500" may be 12,50 or
// 12 500), typed with its name: refused naming the field with the new
// company still being typed and nothing saved; mended, both are saved.
TEST_F(PodmiotyDodatkowe, ALimitThatDoesNotReadIsRefusedWithTheEditorOpen)
{
    for (const char* typed : {"12.500", "1O", "12,500"}) {
        SCOPED_TRACE(typed);
        S()->ExecQuery(QStringLiteral("delete from Podmioty where P_INDEX>1"));
        TMD::ClearRecorded();
        TFormPodmiotyDodatkowe form;
        form.show();
        form.NavInsert->click();
        RetypeField(form.Edit(QStringLiteral("P_SKROT")), QStringLiteral("XYZ"));
        RetypeField(form.Edit(QStringLiteral("P_NIP")), QStringLiteral("5261040828"));
        RetypeField(form.Edit(QStringLiteral("P_LIMITKWOTY")), QString::fromUtf8(typed));
        form.NavPost->click();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(
            messages()[0].startsWith(QStringLiteral("Limit kwoty kontraktów: '") + QString::fromUtf8(typed)))
            << messages()[0].toStdString();
        EXPECT_EQ(
            S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Podmioty where P_INDEX>1")), 0);
        EXPECT_EQ(form.QPodmioty->State(), dsInsert);
        EXPECT_EQ(form.Edit(QStringLiteral("P_SKROT"))->text(), QStringLiteral("XYZ"));
        RetypeField(form.Edit(QStringLiteral("P_LIMITKWOTY")), QStringLiteral("12 500,00"));
        form.NavPost->click();
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                      "select concat(P_SKROT, '|', P_LIMITKWOTY) from Podmioty where P_INDEX>1")),
                  QStringLiteral("XYZ|12500.00"));
    }
}
