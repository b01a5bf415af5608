// The settings dialog and its key table: every key loaded and saved, the
// pages by rights level, one transaction from show to close, the file
// buttons and the column lists.
#include "mainwindow/forms/Konfiguracja.h"

#include "core/DaneFirmy.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/KonfiguracjaKlucze.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/ScrambleText.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/KonfiguracjaPola.h"
#include "mainwindow/forms/KonfiguracjaRouter.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "output/SmtpClient.h"
#include "tests/support/DeskSession.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowKeys.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>

namespace {

// Fixed workstation id written into HostId by SetUp and restored by TearDown. Because it is fixed,
// the "ID Stanowiska" label and the value a ResetSiatek save writes can be compared against a
// known string.
const QString kHost = QStringLiteral("00-1A-2B-3C-4D-5E");

// A value of the key's type that differs from its default.
QVariant otherValue(const TKonfKey& k, int salt)
{
    // IntCheck keys are tested before the type switch, so they never reach the Int branch. A
    // default of 1 gives 0 and any other default gives 1, which keeps the value inside the two
    // states such a check can hold.
    if (k.Special == TKonfSpecial::IntCheck) return k.Default.toInt() == 1 ? 0 : 1;
    // Bool is negated. Int adds 1 plus salt modulo 3, so it always differs from the default: a
    // default of 14 with salt 5 gives 14 + 1 + 2 = 17. String breaks out of the switch to the
    // shared return below.
    switch (k.Type) {
    case TKonfType::Bool:
        return !k.Default.toBool();
    case TKonfType::Int:
        return k.Default.toInt() + 1 + salt % 3;
    case TKonfType::String:
        break;
    }
    // The key name plus Polish letters plus the salt gives each string key a distinct value. It
    // also carries non-ASCII characters through the store and back.
    return k.Key + QStringLiteral(" zażółć ") + QString::number(salt);
}

} // namespace

// Every test starts on an upgraded schema, desk folders inside a fresh temporary directory, an
// admin session, the fixed HostId and a new TData. The dialog and the main window are created only
// when a test asks for them and are deleted in TearDown.
class KonfiguracjaTest : public DbTest
{
protected:
    // Order matters here. The database is set up before the schema loads. The temporary directory
    // must be valid before PrepareDesk and DeskFolders use its path. HostId is saved before it is
    // overwritten so TearDown can put it back.
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_TRUE(m_dir.isValid());
        PrepareDesk(m_dir.path());
        m_session.emplace(AdminSignedIn(), DeskFolders(m_dir.path()));
        m_savedHost = HostId;
        HostId = kHost;
        Data = new TData();
    }
    // Undoes SetUp in reverse. The dialog goes before the main window and the FormGlowny global.
    // The hooks and ChooseFile are cleared so a lambda set by one test does not reach the next.
    // The session is reset before DbTest::TearDown runs.
    void TearDown() override
    {
        delete m_form;
        m_form = nullptr;
        delete m_glowny;
        m_glowny = nullptr;
        FormGlowny = nullptr;
        MainWindowHooks().askForCompanyName = nullptr;
        MainWindowHooks().smsGatewayBalance = nullptr;
        TFormKonfiguracja::ChooseFile = nullptr;
        delete Data;
        Data = nullptr;
        HostId = m_savedHost;
        LeaveDesk();
        m_session.reset();
        DbTest::TearDown();
    }

    // The dialog is created once per test and reused. A reference taken from an earlier shown()
    // therefore stays valid after cancel() and another shown(), and several tests rely on that.
    TFormKonfiguracja& form()
    {
        if (!m_form) m_form = new TFormKonfiguracja();
        return *m_form;
    }
    // Shows the dialog as the main window does (modeless here, so the test can
    // drive it; the transaction is the same).
    TFormKonfiguracja& shown(int startPage = 0)
    {
        form().StartPage = startPage;
        form().show();
        QTest::qWait(10);
        return form();
    }
    // Looks the editor up by its key in the field table. qobject_cast yields nullptr when the key
    // is unknown or the widget has another type, which is why callers ASSERT_NE before typing.
    template <class T> T* field(const char* key)
    {
        return qobject_cast<T*>(form().Fields->Field(QString::fromLatin1(key)));
    }
    // OkBtn is "Zapisz". The wait lets the save, any message box the test hook records, and the
    // close all finish before the test checks the store.
    void save()
    {
        QTest::mouseClick(form().OkBtn, Qt::LeftButton);
        QTest::qWait(10);
    }
    void cancel()
    {
        QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
        QTest::qWait(10);
    }
    QString writeJpeg(const QString& name, Qt::GlobalColor colour)
    {
        // A 40×20 image in a single colour, so the pixel at (1, 1) is enough to tell which image
        // the dialog shows. It is saved as PNG whatever the extension says.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        image.save(path, "PNG"); // read by content, whatever the name says
        return path;
    }
    QByteArray storedBlob(const QString& name)
    {
        // Returns the MD5 of the shared (MB_PRIV=0) blob stored under that name. Comparing hashes
        // shows whether the content changed without loading it. A missing row gives an empty
        // array, which the file-button test expects.
        return S()
            ->GetQueryValueAsString(
                QStringLiteral("select md5(MB_PLIK) from MagazynBlob where MB_PRIV=0 and MB_NAZWA=:p1"),
                {name})
            .toLatin1();
    }

    QTemporaryDir m_dir;
    // Kept in an optional so TearDown can end the session before DbTest::TearDown, rather than at
    // fixture destruction.
    std::optional<TScopedSession> m_session;
    QString m_savedHost;
    TFormKonfiguracja* m_form = nullptr;
    TFormGlowny* m_glowny = nullptr;
};

// One walk over the whole table: every key reads its stored value, and every
// key "Zapisz" writes lands in its own scope with its own type.
TEST_F(KonfiguracjaTest, EveryKeyGoesThroughLoadAndSave)
{
    // Both loops bump salt once per key in the same order, so the second loop recomputes exactly
    // the value the first one stored.
    int salt = 0;
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        const QVariant v = otherValue(k, ++salt);
        const int scope = KonfScopeId(k.Scope);
        // Scrambled keys are written already scrambled, as the store keeps them. ResetSiatek
        // stores this workstation's HostId, which LoadKonfiguracja reads back as true rather than
        // as the text.
        if (k.Special == TKonfSpecial::Scrambled)
            WriteIniString(scope, k.Key, ScrambleText(v.toString()));
        else if (k.Special == TKonfSpecial::ResetSiatek)
            WriteIniString(scope, k.Key, HostId);
        else if (k.Type == TKonfType::Bool)
            WriteIniBool(scope, k.Key, v.toBool());
        else if (k.Type == TKonfType::Int)
            WriteIniInteger(scope, k.Key, v.toInt());
        else
            WriteIniString(scope, k.Key, v.toString());
    }
    // LoadKonfiguracja returns one entry per table key, ResetSiatek included.
    const TKonfValues loaded = LoadKonfiguracja();
    EXPECT_EQ(loaded.size(), int(KonfiguracjaKeys().size()));
    salt = 0;
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        const QVariant expected =
            k.Special == TKonfSpecial::ResetSiatek ? QVariant(true) : otherValue(k, ++salt);
        // The ResetSiatek branch above does not call otherValue. salt is still bumped here so the
        // later keys get the same salt as when they were written.
        if (k.Special == TKonfSpecial::ResetSiatek) ++salt;
        EXPECT_EQ(loaded.value(k.Key).toString(), expected.toString()) << k.Key.toStdString();
    }

    // Saving writes each key back; the ones the buttons own are left alone.
    TKonfValues edited = loaded;
    // Only string keys are edited. ResetSiatek is left out because its stored text is a host id
    // and not a dialog value; the check loop below skips the same set.
    for (const TKonfKey& k : KonfiguracjaKeys())
        if (k.Type == TKonfType::String && k.Special != TKonfSpecial::ResetSiatek)
            edited[k.Key] = QStringLiteral("nowe ") + k.Key;
    SaveKonfiguracja(edited);
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        if (k.Type != TKonfType::String || k.Special == TKonfSpecial::ResetSiatek) continue;
        const QString stored = ReadIniString(KonfScopeId(k.Scope), k.Key, QString());
        // NotSaved keys are loaded but SaveKonfiguracja does not write them, so the edited text
        // must not appear in the store.
        if (k.Special == TKonfSpecial::NotSaved)
            EXPECT_NE(stored, QStringLiteral("nowe ") + k.Key) << k.Key.toStdString();
        else if (k.Special == TKonfSpecial::Scrambled) {
            // The scrambled form is 4 characters per plain character plus 24, so a 10-character
            // text is stored as 64 characters. UnscrambleText must then return the text as typed.
            EXPECT_EQ(stored.size(), 4 * (QStringLiteral("nowe ") + k.Key).size() + 24);
            EXPECT_EQ(UnscrambleText(stored), QStringLiteral("nowe ") + k.Key);
        } else
            EXPECT_EQ(stored, QStringLiteral("nowe ") + k.Key) << k.Key.toStdString();
    }
    // A workstation key lands under this workstation and operator, a global one under "app".
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from INI where I_FILENAME=:p1 and I_OPERATOR=:p2 "
                                                  "and I_IDENT='KatalogArch' and I_VALUE='nowe KatalogArch'"),
                                   {HostId, OperatorId}));
    // Global keys go under file 'app' and operator 0, whoever saves them. The row checked before
    // this one shows a workstation key keyed by HostId and OperatorId.
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from INI where I_FILENAME='app' and I_OPERATOR=0 "
                                                  "and I_IDENT='U_NIP' and I_VALUE='nowe U_NIP'")));
}

TEST_F(KonfiguracjaTest, ResetSiatekIsNeverClearedByTheDialog)
{
    // A ResetSiatek value naming another host loads as false. Saving false must leave that host's
    // value untouched, and only true overwrites it with this HostId.
    WriteIniString(OperatorId, QStringLiteral("ResetSiatek"), QStringLiteral("inny-host"));
    TKonfValues v = LoadKonfiguracja();
    EXPECT_FALSE(v.value(QStringLiteral("ResetSiatek")).toBool());
    SaveKonfiguracja(v);
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("ResetSiatek"), QString()),
              QStringLiteral("inny-host"));
    v[QStringLiteral("ResetSiatek")] = true;
    SaveKonfiguracja(v);
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("ResetSiatek"), QString()), HostId);
}

TEST_F(KonfiguracjaTest, FreshDatabaseShowsTheDefaults)
{
    TFormKonfiguracja& f = shown();
    // The version in the title is part of what a fresh database shows.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Konfiguracja v6.14"));
    EXPECT_EQ(field<QLineEdit>("FormaPlatnosci")->text(), QStringLiteral("przelew"));
    EXPECT_EQ(field<QSpinBox>("TerminPlatnosci")->value(), 14);
    EXPECT_EQ(field<QSpinBox>("Powiadomienia")->value(), 7);
    EXPECT_EQ(field<QSpinBox>("Blokady")->value(), 14);
    EXPECT_TRUE(field<QCheckBox>("NumeracjaMiesieczna")->isChecked());
    EXPECT_EQ(field<QLineEdit>("U_Nazwa1")->text(), QString());
    // The instruction is a hint of the empty field, never a value saved.
    EXPECT_EQ(field<QLineEdit>("U_Nazwa2")->text(), QString());
    EXPECT_EQ(field<QLineEdit>("U_Nazwa2")->placeholderText(),
              QStringLiteral("Proszę wpisać swoją nazwę firmy"));
    EXPECT_EQ(f.Label144->text(), QStringLiteral("ID Stanowiska: ") + kHost);
    EXPECT_TRUE(f.Label152->text().startsWith(QStringLiteral("Podłączony do bazy jako ")));
    // No seller name yet: the dialog opens on "Dane firmy" whatever the start page.
    EXPECT_EQ(f.PageControl1->currentIndex(), kPageDaneFirmy);
    // The number masks' labels follow "Numeracja miesięczna" before anything is saved.
    EXPECT_EQ(f.Fields->AfterLabel(QStringLiteral("MaskaFvKoniec"))->text(), QStringLiteral("/Miesiąc/Rok"));
    // Unchecking the box changes the three mask labels at once. cancel() then writes nothing, and
    // reading with a default of true shows that no false was stored.
    field<QCheckBox>("NumeracjaMiesieczna")->click();
    for (const char* key : {"MaskaFvKoniec", "MaskaFvkKoniec", "MaskaUmowaKoniec"})
        EXPECT_EQ(f.Fields->AfterLabel(QString::fromLatin1(key))->text(), QStringLiteral("/Rok")) << key;
    cancel();
    EXPECT_TRUE(ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true));
}

TEST_F(KonfiguracjaTest, TransferPrintVariantIsStoredAsItemPlusOne)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    // Stored 3 selects the third radio button, index 2; the item index is the stored value minus
    // one. After save the 3 comes back unchanged.
    WriteIniInteger(0, QStringLiteral("RodzajWydrukuPrzelewu"), 3);
    shown();
    QButtonGroup* g = form().Fields->Radio(QStringLiteral("RodzajWydrukuPrzelewu"));
    ASSERT_NE(g->checkedButton(), nullptr);
    EXPECT_EQ(g->checkedButton()->text(), QStringLiteral("z lista nierozlliczonych"));
    save();
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("RodzajWydrukuPrzelewu"), 0), 3);
    shown();
    // g is still valid because the same dialog and field table are reused. Button 0 is stored as
    // 1.
    g->button(0)->click();
    save();
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("RodzajWydrukuPrzelewu"), 0), 1);
}

TEST_F(KonfiguracjaTest, PagesFollowTheRightsLevelAndGlobalsAreReadOnlyAboveOne)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    // The six pages that depend on the rights level. Level 1 sees all six, level 2 sees four, and
    // level 3 sees none. The tabs listed in the inner loop must stay visible at every level.
    const QStringList restricted{QStringLiteral("Dokumenty"), QStringLiteral("Intrux"),
                                 QStringLiteral("SMS"),       QStringLiteral("Dane firmy"),
                                 QStringLiteral("MikroTik"),  QStringLiteral("vOVE")};
    struct Case
    {
        int level;
        QStringList visible;
    } cases[] = {
        {1, restricted},
        {2,
         {QStringLiteral("Intrux"), QStringLiteral("SMS"), QStringLiteral("MikroTik"),
          QStringLiteral("vOVE")}},
        {3, {}},
    };
    for (const Case& c : cases) {
        // The level is a global read when the dialog is shown. The same dialog is shown again for
        // each case and closed with cancel() before the next.
        OperatorRightsLevel = c.level;
        TFormKonfiguracja& f = shown();
        QStringList visible;
        for (int i = 0; i < f.PageControl1->count(); ++i)
            if (restricted.contains(f.PageControl1->tabText(i)) && f.PageControl1->isTabVisible(i))
                visible << f.PageControl1->tabText(i);
        EXPECT_EQ(visible, c.visible) << "level " << c.level;
        for (const char* always :
             {"Ustawienia", "Programy zewnętrzne", "Poczta", "Grafika", "Inne", "KSeF"}) {
            int i = 0;
            while (i < f.PageControl1->count() && f.PageControl1->tabText(i) != QString::fromUtf8(always))
                ++i;
            EXPECT_TRUE(f.PageControl1->isTabVisible(i)) << always;
        }
        // A global field would be dropped by the store above level 1: it is shown read-only.
        EXPECT_EQ(field<QLineEdit>("SMSPodpis")->isReadOnly(), c.level > 1) << c.level;
        EXPECT_EQ(field<QCheckBox>("WeryfikujMACiIP")->isEnabled(), c.level == 1) << c.level;
        EXPECT_FALSE(field<QLineEdit>("KatalogArch")->isReadOnly()) << c.level;
        cancel();
    }
}

TEST_F(KonfiguracjaTest, LevelTwoSavesWorkstationKeysOnly)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    OperatorRightsLevel = 2;
    shown();
    // At level 2 the global SMSPodpis stays empty even though it was typed, while the workstation
    // key is saved under this operator.
    field<QLineEdit>("SMSPodpis")->setText(QStringLiteral("ignorowany"));
    field<QLineEdit>("KatalogArch")->setText(m_dir.path() + QStringLiteral("/arch2"));
    save();
    EXPECT_EQ(ReadIniString(0, QStringLiteral("SMSPodpis"), QString()), QString());
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("KatalogArch"), QString()),
              m_dir.path() + QStringLiteral("/arch2"));
}

TEST_F(KonfiguracjaTest, CancelUndoesANewLogoAndSaveKeepsIt)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    // Stored as the dialog stores it: from a file named "mojelogo.jpg".
    ASSERT_TRUE(
        StoreFileBlob(0, QStringLiteral("mojelogo.jpg"), writeJpeg(QStringLiteral("mojelogo.jpg"), Qt::red)));
    const QByteArray old = storedBlob(QStringLiteral("mojelogo.jpg"));
    ASSERT_FALSE(old.isEmpty());

    TFormKonfiguracja& f = shown(kPageGrafika);
    EXPECT_FALSE(f.Image1->pixmap().isNull());
    // StorePicture only stages the file. The blob hash stays the old one until "Zapisz", while
    // Image1 already shows the blue picture.
    f.StorePicture(QStringLiteral("mojelogo.jpg"), writeJpeg(QStringLiteral("nowe.jpg"), Qt::blue));
    EXPECT_EQ(storedBlob(QStringLiteral("mojelogo.jpg")), old) << "nothing is written before \"Zapisz\"";
    EXPECT_EQ(f.Image1->pixmap().toImage().pixelColor(1, 1), QColor(Qt::blue)) << "the chosen one is shown";
    cancel();
    EXPECT_EQ(storedBlob(QStringLiteral("mojelogo.jpg")), old);

    shown(kPageGrafika);
    // After the cancel the red logo from the store is shown again, so the staged blue picture was
    // dropped.
    EXPECT_EQ(form().Image1->pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    form().StorePicture(QStringLiteral("mojelogo.jpg"), writeJpeg(QStringLiteral("nowe.jpg"), Qt::blue));
    save();
    const QByteArray fresh = storedBlob(QStringLiteral("mojelogo.jpg"));
    EXPECT_NE(fresh, old);
    shown(kPageGrafika);
    EXPECT_EQ(form().Image1->pixmap().toImage().pixelColor(1, 1), QColor(Qt::blue));
    cancel();
    // A cancel after the save keeps the blue blob that the save wrote.
    EXPECT_EQ(storedBlob(QStringLiteral("mojelogo.jpg")), fresh);
}

TEST_F(KonfiguracjaTest, KsefCertificateChosenThenRemoved)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    const QString crt = m_dir.path() + QStringLiteral("/firma.crt");
    {
        QFile file(crt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    }
    // Checks whether the certificate exists as the shared blob "CrtOnline.crt", the name slot 0
    // stores it under.
    auto stored = [this] {
        return !S()->IsQueryEmpty(
            QStringLiteral("select 1 from MagazynBlob where MB_PRIV=0 and MB_NAZWA='CrtOnline.crt'"));
    };
    TFormKonfiguracja& f = shown(kPageKsef);
    EXPECT_TRUE(f.KsefIcon[0]->isHidden());
    // Staging shows the icon and the chosen file's own name, "firma.crt", in the label, but writes
    // no blob yet.
    f.StoreKsefFile(0, crt);
    EXPECT_FALSE(stored()) << "written by \"Zapisz\"";
    EXPECT_FALSE(f.KsefIcon[0]->isHidden());
    EXPECT_EQ(field<QLabel>("KSeF_CrtOnline.crt_Nazwa")->text(), QStringLiteral("firma.crt"));
    save();
    EXPECT_TRUE(stored());
    EXPECT_EQ(ReadIniString(0, QStringLiteral("KSeF_CrtOnline.crt_Nazwa"), QString()),
              QStringLiteral("firma.crt"));

    // Removed and cancelled: as it was before the dialog opened.
    shown(kPageKsef);
    // Removing only hides the icon; the stored blob stays until "Zapisz". After the cancel it is
    // still there.
    form().RemoveKsefFile(0);
    EXPECT_TRUE(form().KsefIcon[0]->isHidden());
    EXPECT_TRUE(stored());
    cancel();
    EXPECT_TRUE(stored());
    // Removed and saved: gone, its name empty.
    shown(kPageKsef);
    form().RemoveKsefFile(0);
    save();
    EXPECT_FALSE(stored());
    // The default "x" tells an absent key from an empty one. After a removal and save the name is
    // stored as an empty string.
    EXPECT_EQ(ReadIniString(0, QStringLiteral("KSeF_CrtOnline.crt_Nazwa"), QStringLiteral("x")), QString());
}

TEST_F(KonfiguracjaTest, KsefPasswordIsStoredScrambled)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    shown(kPageKsef);
    EXPECT_EQ(field<QLineEdit>("KSeF_HasloOnline")->echoMode(), QLineEdit::Password);
    field<QLineEdit>("KSeF_HasloOnline")->setText(QStringLiteral("Tajne@hasło"));
    save();
    const QString stored = ReadIniString(0, QStringLiteral("KSeF_HasloOnline"), QString());
    // "Tajne@hasło" has 11 characters, so the scrambled form is 4 × 11 + 24 = 68. Shown again, the
    // field holds the plain text.
    EXPECT_EQ(stored.size(), 4 * 11 + 24);
    EXPECT_EQ(UnscrambleText(stored), QStringLiteral("Tajne@hasło"));
    shown(kPageKsef);
    EXPECT_EQ(field<QLineEdit>("KSeF_HasloOnline")->text(), QStringLiteral("Tajne@hasło"));
    cancel();
}

TEST_F(KonfiguracjaTest, FailingSaveKeepsNothing)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    // The server refuses one key late in the table.
    S()->ExecQueryNoParamCheck(QStringLiteral(
        "CREATE TRIGGER IniRefuse BEFORE INSERT ON INI FOR EACH ROW BEGIN IF NEW.I_IDENT = 'XMailer' THEN "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
    TFormKonfiguracja& f = shown();
    field<QLineEdit>("FormaPlatnosci")->setText(QStringLiteral("gotówka"));
    field<QLineEdit>("XMailer")->setText(QStringLiteral("inny"));
    // Emptying the column list checks that KolumnyGrid1, too, is left out of the store when the
    // save fails.
    f.LVKolumnyGrid1->clear();
    save();
    // The failure shows one message and closes the dialog. FormaPlatnosci, saved earlier in the
    // same save, is rolled back, and no transaction stays open.
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Zapis konfiguracji nie powiódł się"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("brak")),
              QStringLiteral("brak"));
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from INI where I_IDENT='KolumnyGrid1'")));
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(KonfiguracjaTest, SmsBalanceAndTestEmail)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    TFormKonfiguracja& f = shown(kPageSms);
    // With no smsGatewayBalance hook set, the page shows the connection error. With the hook
    // returning "150", the count appears in the label.
    EXPECT_EQ(f.Label164->text(), QStringLiteral("Błąd połączenia z bramką SMS"));
    cancel();
    MainWindowHooks().smsGatewayBalance = [] { return QStringLiteral("150"); };
    shown(kPageSms);
    EXPECT_EQ(f.Label164->text(), QStringLiteral("Można wysłać 150 wiadomości SMS"));

    // The test message goes with the values as typed: here to a port nobody listens on.
    f.PageControl1->setCurrentIndex(kPagePoczta);
    // The test button is enabled only by the second choice of "RodzajWysylaniaMaili".
    EXPECT_FALSE(f.TestBtn->isEnabled());
    f.Fields->Radio(QStringLiteral("RodzajWysylaniaMaili"))->button(1)->click();
    EXPECT_TRUE(f.TestBtn->isEnabled());
    field<QLineEdit>("PocztaOrlixSerwer")->setText(QStringLiteral("127.0.0.1"));
    field<QSpinBox>("PocztaOrlixPort")->setValue(9);
    field<QLineEdit>("PocztaOrlixFromAdres")->setText(QStringLiteral("biuro@example.com"));
    field<QLineEdit>("PocztaOrlixUser")->setText(QStringLiteral("jan.kowalski"));
    f.TestBtn->click();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    // With the reason, in the operator's words: the server and port that did
    // not answer, not a login that was never tried.
    const QString told = TMD::Recorded()[0].text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Nie udało się wysłać wiadomości\r\n"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("nie można połączyć się z serwerem"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("serwerem poczty 127.0.0.1 (port 9)"))) << told.toStdString();
    // The typed user name must not appear in the message, because the failure comes before any
    // login.
    EXPECT_FALSE(told.contains(QStringLiteral("jan.kowalski"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("logowanie użytkownika"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QLatin1String("Couldn't"))) << told.toStdString();
    EXPECT_TRUE(f.TestBtn->isEnabled());
    cancel();
}

// The test message to a server that is not reached, or that takes the
// connection and never answers: the operator reads that of the server and
// its port, and so does the activity log, never of a login not tried.
TEST_F(KonfiguracjaTest, TestEmailToAServerThatIsNotReachedIsNotToldAsALogin)
{
    // Each case either starts a test SMTP server with the given arguments or points at one of the
    // unreachable ports. `full` picks the port whose connections time out rather than one that
    // refuses them.
    struct TCase
    {
        const char* rule;
        QStringList serverArgs; // empty: no server, the port is one of ports
        bool full;              // the port whose connections time out, else one nobody listens on
        QString told; // after "serwerem poczty 127.0.0.1 (port N)" or "Serwer poczty 127.0.0.1 (port N)"
    };
    const TCase cases[] = {
        {"nothing listens on the port", {}, false, QStringLiteral(": nie można połączyć się z serwerem")},
        {"the connection is never made",
         {},
         true,
         QStringLiteral(": serwer nie odpowiedział w wyznaczonym czasie. Logowania nie próbowano.")},
        {"the server closes the connection at once",
         {"--drop-at", "greeting"},
         false,
         QStringLiteral(" przyjął połączenie, ale zamknął je bez powitania: logowania nie próbowano.")},
        {"the server never answers",
         {"--stall-at", "greeting"},
         false,
         QStringLiteral(" przyjął połączenie, ale nie przywitał się w wyznaczonym czasie: logowania nie "
                        "próbowano.")},
    };
    // Shortens the connect timeout for this test and restores it on every exit from the scope,
    // including an ASSERT that ends the test early. The timeout case waits this long.
    struct TShortWait
    {
        int saved = SmtpConnectTimeoutMs;
        TShortWait() { SmtpConnectTimeoutMs = 1500; }
        ~TShortWait() { SmtpConnectTimeoutMs = saved; }
    } shortWait;
    const TUnreachablePorts ports;
    // Without a port whose connections time out, the second case cannot be run.
    ASSERT_GT(ports.Full(), 0);
    TFormKonfiguracja& f = shown(kPagePoczta);
    f.Fields->Radio(QStringLiteral("RodzajWysylaniaMaili"))->button(1)->click();
    field<QLineEdit>("PocztaOrlixSerwer")->setText(QStringLiteral("127.0.0.1"));
    field<QLineEdit>("PocztaOrlixFromAdres")->setText(QStringLiteral("biuro@example.com"));
    field<QLineEdit>("PocztaOrlixUser")->setText(QStringLiteral("jan.kowalski"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        std::optional<TSmtpTestServer> server;
        int port = c.full ? ports.Full() : ports.Closed();
        if (!c.serverArgs.isEmpty()) {
            // The server is per case. When it is emplaced, its own port replaces the unreachable
            // one, and it is destroyed at the end of the iteration.
            server.emplace(c.serverArgs);
            ASSERT_TRUE(server->Started()) << server->StartError().toStdString();
            port = server->Port();
        }
        field<QSpinBox>("PocztaOrlixPort")->setValue(port);
        // The Log and the recorded messages are cleared so each case is judged on exactly one
        // message and one "Mail B…" log entry.
        S()->ExecQuery(QStringLiteral("delete from Log"));
        TMD::ClearRecorded();
        f.TestBtn->click();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        const QString told = TMD::Recorded()[0].text;
        const QString where = QStringLiteral("127.0.0.1 (port %1)").arg(port);
        EXPECT_TRUE(told.startsWith(QStringLiteral("Nie udało się wysłać wiadomości\r\n")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(where + c.told)) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("logowanie użytkownika"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("jan.kowalski"))) << told.toStdString();
        const QStringList log = S()->GetQueryValuesAsList(
            QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1 order by LOG_INDEX"),
            {QStringLiteral("%Mail B%")});
        ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("Mail Błąd 2 (Serwer niedostępny): ")))
            << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(where)) << log[0].toStdString();
        EXPECT_FALSE(log[0].contains(QStringLiteral("jan.kowalski"))) << log[0].toStdString();
    }
    EXPECT_TRUE(f.TestBtn->isEnabled());
    cancel();
}

// The subscriber grid's column list: an unchecked column hides at once and
// "0" is stored at its place.
TEST_F(KonfiguracjaTest, UncheckedColumnHidesAtOnce)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    // The main window must be shown with its grid model for the dialog to list one item per grid
    // header column.
    m_glowny = new TFormGlowny();
    FormGlowny = m_glowny;
    ShowMainWindowStarted(*m_glowny);
    QTableView* grid = m_glowny->DBGrid1;
    ASSERT_NE(grid->model(), nullptr);
    TFormKonfiguracja& f = shown();
    ASSERT_EQ(f.LVKolumnyGrid1->count(), grid->horizontalHeader()->count());
    int column = -1;
    // Takes the first checked column after column 0, so column 0 is never the one unchecked.
    for (int i = 0; i < f.LVKolumnyGrid1->count(); ++i)
        if (f.LVKolumnyGrid1->item(i)->checkState() == Qt::Checked && i > 0) {
            column = i;
            break;
        }
    ASSERT_GT(column, 0);
    EXPECT_FALSE(grid->isColumnHidden(column));
    f.LVKolumnyGrid1->item(column)->setCheckState(Qt::Unchecked);
    save();
    EXPECT_TRUE(grid->isColumnHidden(column));
    // The mask holds one character per list item, and the unchecked column's place holds '0'. Here
    // the grid hides that column as soon as "Zapisz" is done.
    const QString mask = ReadIniString(OperatorId, QStringLiteral("KolumnyGrid1"), QString());
    ASSERT_EQ(mask.size(), f.LVKolumnyGrid1->count());
    EXPECT_EQ(mask.at(column), QLatin1Char('0'));
}

// At the main window's show: "ab" + "cd" is no name yet, "abc" + "de" is one.
TEST_F(KonfiguracjaTest, MainWindowAsksForTheCompanyNameAtTheShow)
{
    // The hook opens the dialog on "Dane firmy" only when CompanyNameMissing says so. The two
    // cases pin which name parts count as missing.
    MainWindowHooks().askForCompanyName = [] {
        if (CompanyNameMissing()) ShowKonfiguracja(kPageDaneFirmy);
    };
    struct Case
    {
        const char* nazwa1;
        const char* nazwa2;
        bool opens;
    } cases[] = {{"ab", "cd", true}, {"abc", "de", false}};
    for (const Case& c : cases) {
        WriteIniString(0, QStringLiteral("U_Nazwa1"), QString::fromLatin1(c.nazwa1));
        WriteIniString(0, QStringLiteral("U_Nazwa2"), QString::fromLatin1(c.nazwa2));
        QString opened;
        int page = -1;
        QTimer poll;
        // Opened by the main window, the dialog is modal, so the test cannot click it directly.
        // The timer finds it as the active modal widget, records its class and page, and clicks
        // "Anuluj" so it returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TFormKonfiguracja*>(QApplication::activeModalWidget())) {
                opened = QString::fromLatin1(d->metaObject()->className());
                page = d->PageControl1->currentIndex();
                d->BitBtn1->click();
            }
        });
        poll.start(20);
        auto* glowny = new TFormGlowny();
        FormGlowny = glowny;
        glowny->show();
        // 60 ms leaves the 20 ms poll enough turns to see and close the dialog before the main
        // window is deleted.
        QTest::qWait(60);
        poll.stop();
        EXPECT_EQ(!opened.isEmpty(), c.opens) << c.nazwa1 << c.nazwa2;
        if (c.opens) {
            EXPECT_EQ(page, kPageDaneFirmy);
        }
        delete glowny;
        FormGlowny = nullptr;
    }
}

TEST_F(KonfiguracjaTest, Screenshot)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    TFormKonfiguracja& f = shown();
    const QString dir = TestOutputDir(QStringLiteral("konfiguracja"));
    for (int page = 0; page < f.PageControl1->count(); ++page) {
        f.PageControl1->setCurrentIndex(page);
        QTest::qWait(5);
        // The page number is padded to two digits, so page 3 becomes "strona03.png".
        EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/strona%1.png").arg(page, 2, 10, QLatin1Char('0'))));
    }
    cancel();
}

// "Zapisz" refuses a masked field typed short, names it, keeps the dialog
// open and the stored value; the whole value then saves.
TEST_F(KonfiguracjaTest, IncompleteMaskedFieldIsRefusedAndNamed)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10901014"));
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0712"));
    struct
    {
        const char* key;
        const char* typed;
        const char* caption;
        const char* section;
    } cases[] = {
        {"U_Sub_NrBanku", "1234", "Numer rozliczeniowy banku (8 cyfr)", "Subkonta dla płatności masowych"},
        {"U_Sub_NrKlienta", "12", "Numer identyfikujący klienta w banku (4 cyfry)",
         "Subkonta dla płatności masowych"},
        // Every key stays in the field: a letter O or a comma is no digit
        // dropped to leave a shorter number shown.
        {"U_Sub_NrBanku", "1090101O", "Numer rozliczeniowy banku (8 cyfr)",
         "Subkonta dla płatności masowych"},
        {"U_Sub_NrKlienta", "07,2", "Numer identyfikujący klienta w banku (4 cyfry)",
         "Subkonta dla płatności masowych"},
        // A check digit no mask can test: the NIP would go onto invoices, KSeF and JPK.
        {"U_NIP", "1234567890", "NIP", "Firma"},
        // A letter among the digits is no NIP, whatever the digits say.
        {"U_NIP", "5261040828 x", "NIP", "Firma"},
        // Its label is no excuse for a wrong check digit.
        {"U_NIP", "NIP 526-104-08-29", "NIP", "Firma"},
        // The account goes onto every invoice and transfer form.
        {"U_NrKonta", "61 1090 1014 0000 0712 1981 2875", "Nr konta bankowego firmy", "Bank"},
    };
    // Each case types key by key so the field sees every key. The ASSERT on the text shows that no
    // key was dropped or changed before "Zapisz".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TFormKonfiguracja& f = shown();
        const QString before = ReadIniString(0, QString::fromLatin1(c.key), QString());
        QLineEdit* e = field<QLineEdit>(c.key);
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        ASSERT_EQ(e->text(), QString::fromLatin1(c.typed));
        TMD::ClearRecorded();
        save();
        // A refusal shows one message naming the caption, the "Dane firmy" tab, the section and
        // the text as typed. The dialog stays open on that page and the stored value is unchanged.
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(
            TMD::Recorded()[0].text,
            QStringLiteral("Pole \"%1\" na zakładce \"Dane firmy\", w sekcji \"%2\", nie jest "
                           "wypełnione poprawnie: \"%3\". Konfiguracja nie została zapisana.")
                .arg(QString::fromUtf8(c.caption), QString::fromUtf8(c.section), QString::fromUtf8(c.typed)));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.PageControl1->currentIndex(), int(kPageDaneFirmy));
        EXPECT_EQ(ReadIniString(0, QString::fromLatin1(c.key), QString()), before);
        cancel();
    }
    // Whole values save.
    shown();
    field<QLineEdit>("U_Sub_NrBanku")->setText(QStringLiteral("10201026"));
    field<QLineEdit>("U_NIP")->setText(QStringLiteral("526 000 12 46"));
    field<QLineEdit>("U_NrKonta")->setText(QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    TMD::ClearRecorded();
    save();
    // With whole values, "Zapisz" shows no message, and the bank number is stored as typed.
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Sub_NrBanku"), QString()), QStringLiteral("10201026"));
}

// The company's NIP and account typed as people write them are stored as
// their readers write them, so every invoice, KSeF and JPK file of the
// company takes them; the identity check of those files then finds nothing.
TEST_F(KonfiguracjaTest, CompanyNipAndAccountAreStoredAsTheirReadersWriteThem)
{
    const struct
    {
        const char* key;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"U_NIP", "NIP 526-104-08-28", "5261040828"},
        {"U_NIP", "PL 526 104 08 28", "5261040828"},
        {"U_NIP", "526-104-08-28", "5261040828"},
        {"U_NrKonta", "PL61 1090-1014-0000-0712-1981-2874", "61 1090 1014 0000 0712 1981 2874"},
        {"U_NrKonta", "61109010140000071219812874", "61 1090 1014 0000 0712 1981 2874"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Seeding "1" makes sure the stored result comes from the typed text and not from a value
        // left by an earlier case.
        WriteIniString(0, QString::fromLatin1(c.key), QStringLiteral("1"));
        shown();
        QLineEdit* e = field<QLineEdit>(c.key);
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        ASSERT_EQ(e->text(), QString::fromLatin1(c.typed));
        TMD::ClearRecorded();
        save();
        EXPECT_TRUE(TMD::Recorded().isEmpty());
        EXPECT_EQ(ReadIniString(0, QString::fromLatin1(c.key), QString()), QString::fromLatin1(c.stored));
    }
    // Once the last NIP case is stored, the company's identity check finds no fault in its NIP
    // part.
    EXPECT_EQ(CompanyIdentityFaults(ReadCompanyIdentity(), int(TCompanyPart::Nip)), QStringList());
}

// While the dialog waits, with a picture and a certificate chosen and a test
// message sent, another workstation saves settings and files without a lock
// wait; "Zapisz" then writes the operator's changes and keeps what the other
// workstation saved in the keys he left alone.
TEST_F(KonfiguracjaTest, OpenDialogHoldsNothingAndSaveKeepsWhatAnotherWorkstationSaved)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    WriteIniString(0, QStringLiteral("XMailer"), QStringLiteral("tutaj"));
    WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 0);
    ASSERT_TRUE(
        StoreFileBlob(0, QStringLiteral("mojelogo.jpg"), writeJpeg(QStringLiteral("mojelogo.jpg"), Qt::red)));
    const QByteArray red = storedBlob(QStringLiteral("mojelogo.jpg"));
    const QString crt = m_dir.path() + QStringLiteral("/firma.crt");
    {
        QFile file(crt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    }

    TFormKonfiguracja& f = shown(kPagePoczta);
    f.Fields->Radio(QStringLiteral("RodzajWysylaniaMaili"))->button(1)->click();
    field<QLineEdit>("PocztaOrlixSerwer")->setText(QStringLiteral("127.0.0.1"));
    field<QSpinBox>("PocztaOrlixPort")->setValue(9);
    field<QLineEdit>("PocztaOrlixFromAdres")->setText(QStringLiteral("biuro@example.com"));
    f.TestBtn->click();
    // The test message uses the values as typed; the stored choice stays 0 until "Zapisz".
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), -1), 0)
        << "the test message writes no setting";
    f.StorePicture(QStringLiteral("mojelogo.jpg"), writeJpeg(QStringLiteral("nowe.jpg"), Qt::blue));
    f.StoreKsefFile(0, crt);
    field<QLineEdit>("FormaPlatnosci")->setText(QStringLiteral("gotówka"));
    // The open dialog, with a picture and a certificate staged and a test message sent, holds no
    // transaction.
    EXPECT_FALSE(S()->InTransaction());

    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // The other session waits at most briefly for locks, so a lock held by this dialog would
    // surface as an error inside EXPECT_NO_THROW rather than as a hang.
    other.WaitForLocksAtMost(1);
    // Updates the shared (operator 0) row of a key from the second workstation.
    const auto setElsewhere = [&](const char* key, const QString& value) {
        other.session->ExecQuery(
            QStringLiteral("update INI set I_VALUE=:p1 where I_IDENT=:p2 and I_OPERATOR=0"),
            {value, QString::fromLatin1(key)});
    };
    EXPECT_NO_THROW(setElsewhere("XMailer", QStringLiteral("z biura")));
    EXPECT_NO_THROW(setElsewhere("RodzajWysylaniaMaili", QStringLiteral("0")));
    EXPECT_NO_THROW(other.session->ExecQuery(
        QStringLiteral("update MagazynBlob set MB_OPERATORID=MB_OPERATORID where MB_NAZWA='mojelogo.jpg'")));

    save();
    // XMailer was not touched here, so the other workstation's "z biura" stays.
    // RodzajWysylaniaMaili was changed here, so the 1 chosen in the dialog wins over the 0 written
    // elsewhere.
    EXPECT_EQ(ReadIniString(0, QStringLiteral("XMailer"), QString()), QStringLiteral("z biura"));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("FormaPlatnosci"), QString()), QStringLiteral("gotówka"));
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), -1), 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("KSeF_CrtOnline.crt_Nazwa"), QString()),
              QStringLiteral("firma.crt"));
    EXPECT_FALSE(S()->IsQueryEmpty(
        QStringLiteral("select 1 from MagazynBlob where MB_PRIV=0 and MB_NAZWA='CrtOnline.crt'")));
    EXPECT_NE(storedBlob(QStringLiteral("mojelogo.jpg")), red);
    EXPECT_FALSE(S()->InTransaction());
}

// A file chosen by a button and gone or grown past the stored limit by
// "Zapisz": the save is refused before anything is written, naming the file,
// the dialog stays open and nothing of the showing is stored, no name of a
// file that is not there.
TEST_F(KonfiguracjaTest, ChosenFileThatCannotBeStoredStopsTheSaveWithNothingWritten)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    struct Button
    {
        const char* rule;
        int page;
        std::function<void(TFormKonfiguracja&, const QString&)> choose;
        const char* stored; // MagazynBlob name
    };
    // One entry per file button. The operator's own file has no shared blob name, so only the
    // empty MagazynBlob table and the empty "DowolnyPlikBlob" key show that nothing was stored for
    // it.
    const Button buttons[] = {
        {"logo", kPageGrafika,
         [](TFormKonfiguracja& f, const QString& p) { f.StorePicture(QStringLiteral("mojelogo.jpg"), p); },
         "mojelogo.jpg"},
        {"KSeF certificate", kPageKsef, [](TFormKonfiguracja& f, const QString& p) { f.StoreKsefFile(0, p); },
         "CrtOnline.crt"},
        {"program", 0,
         [](TFormKonfiguracja& f, const QString& p) { f.StoreProgramFile(QStringLiteral("winbox.exe"), p); },
         "winbox.exe"},
        {"operator's file", 0, [](TFormKonfiguracja& f, const QString& p) { f.StoreUserFile(p); }, nullptr},
    };
    // 4096 bytes past the stored limit. The bytes come from the high byte of a linear congruential
    // sequence, so the file is not all zeros.
    QByteArray noise(int(MaxStoredFileSize) + 4096, '\0');
    quint32 x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    QStringList told;
    // The hook records each message text and answers mrOk, so the message does not block the test.
    TMD::SetTestHook([&told](const TMD::Shown& s) {
        told << s.text;
        return mrOk;
    });
    for (const Button& b : buttons) {
        for (const bool tooBig : {false, true}) {
            SCOPED_TRACE(std::string(b.rule) + (tooBig ? " too big" : " gone"));
            // The file is written again in every iteration because the previous one removed it.
            const QString path = writeJpeg(QStringLiteral("wybrany.png"), Qt::green);
            TFormKonfiguracja& f = shown(b.page);
            b.choose(f, path);
            field<QLineEdit>("FormaPlatnosci")->setText(QStringLiteral("gotówka"));
            // The file changes only after it is chosen, so the check has to happen at "Zapisz" and
            // not at the choice.
            if (tooBig) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(noise);
            } else {
                ASSERT_TRUE(QFile::remove(path));
            }
            told.clear();
            save();
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(path)) << told[0].toStdString();
            EXPECT_TRUE(told[0].endsWith(QStringLiteral("Konfiguracja nie została zapisana.")));
            EXPECT_TRUE(f.isVisible()) << "another file may be chosen, or \"Anuluj\"";
            EXPECT_FALSE(S()->InTransaction());
            if (b.stored) {
                EXPECT_EQ(storedBlob(QString::fromLatin1(b.stored)), QByteArray());
            }
            // No blob at all is stored, not only the chosen one, and the FormaPlatnosci text typed
            // with it is not saved either.
            EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from MagazynBlob")));
            EXPECT_EQ(ReadIniString(0, QStringLiteral("KSeF_CrtOnline.crt_Nazwa"), QString()), QString());
            EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("DowolnyPlikBlob"), QString()), QString());
            EXPECT_EQ(ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("brak")),
                      QStringLiteral("brak"));
            cancel();
            EXPECT_FALSE(f.isVisible());
            QFile::remove(path);
        }
    }
    TMD::ClearTestHook();
}

// The router pages' navigator only queues: "Zatwierdź" after an edit or an
// insert and "-" write nothing while the dialog waits; "Zapisz" writes them
// (an edited router with the fields changed here only, so a field another
// workstation changed meanwhile keeps its value), "Anuluj" drops them.
// A router's port, percentages, bandwidths and mask keep every typed key;
// "Zapisz" reads each as a number or a bandwidth RouterOS takes and refuses
// the rest naming the router and the field, writing nothing. Never another
// number: "1O0" is no 10 %, "2O48k" no 248k. A port is 1..65535 (no upload
// falls back to 21 for it); the public pool's mask is a CIDR prefix, 0..32,
// with its "/" dropped, no bandwidth. A bandwidth correction in % may exceed
// 100: it raises the bandwidth.
TEST_F(KonfiguracjaTest, RouterNumbersAndBandwidthsAreReadOrRefusedNamingTheField)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    // A null stored value means refused. The caption is what the refusal must name; cases that
    // save leave it empty.
    const struct
    {
        const char* field;
        const char* typed;
        const char* stored;  // nullptr: refused
        const char* caption; // named by the refusal
    } cases[] = {
        {"INTRUX_PORT", " 2222 ", "2222", ""},
        {"INTRUX_PORT", "65535", "65535", ""},
        {"INTRUX_PORT", "80,5", nullptr, "Port"},
        {"INTRUX_PORT", "8O", nullptr, "Port"},
        {"INTRUX_PORT", "0", nullptr, "Port"},
        {"INTRUX_PORT", "65536", nullptr, "Port"},
        {"INTRUX_PORT", "99999", nullptr, "Port"},
        {"MIKROTIK_PORT", "8728", "8728", ""},
        {"MIKROTIK_PORT", "0", nullptr, "Port"},
        {"MIKROTIK_PORT", "65536", nullptr, "Port"},
        {"INTRUX_KORPASMADOWN", "150", "150", ""},
        {"INTRUX_KORPASMADOWN", "1O0", nullptr, "Korekta pasma Down w [%]"},
        {"INTRUX_BLOKOWANIUP", "", "0", ""},
        {"INTRUX_BLOKOWANIUP", "6,4", nullptr, "Wartość pasma  dla blokowanych Up w [kbit/s]"},
        {"INTRUX_PASMOAWARIADOWN", "2048k", "2048k", ""},
        {"INTRUX_PASMOAWARIADOWN", "10M", "10M", ""},
        {"INTRUX_PASMOAWARIADOWN", "2O48k", nullptr, "Maksymane pasmo Down"},
        {"INTRUX_PASMOAWARIADOWN", "1,5M", nullptr, "Maksymane pasmo Down"},
        {"MIKROTIK_MASKAPUBIP", "24", "24", ""},
        {"MIKROTIK_MASKAPUBIP", "/24", "24", ""},
        {"MIKROTIK_MASKAPUBIP", "0", "0", ""},
        {"MIKROTIK_MASKAPUBIP", "32", "32", ""},
        {"MIKROTIK_MASKAPUBIP", "33", nullptr, "Maska sieci (CIDR) dla puli publicznych IP"},
        {"MIKROTIK_MASKAPUBIP", "150", nullptr, "Maska sieci (CIDR) dla puli publicznych IP"},
        {"MIKROTIK_MASKAPUBIP", "24k", nullptr, "Maska sieci (CIDR) dla puli publicznych IP"},
        {"MIKROTIK_MASKAPUBIP", "2048k", nullptr, "Maska sieci (CIDR) dla puli publicznych IP"},
        {"MIKROTIK_MASKAPUBIP", "10M", nullptr, "Maska sieci (CIDR) dla puli publicznych IP"},
        {"MIKROTIK_MASKAPUBIP", "//24", nullptr, "Maska sieci (CIDR) dla puli publicznych IP"},
    };
    // Refusals are answered mrOk through the hook and still recorded for the checks below.
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const bool mikrotik = QByteArray(c.field).startsWith("MIKROTIK_");
        const QString table = mikrotik ? QStringLiteral("MTRouter") : QStringLiteral("IntruxRouter");
        // Both tables are rebuilt with a single router "R1" each case, so the selected row and the
        // `before` value are known.
        S()->ExecQuery(QStringLiteral("delete from IntruxRouter"));
        S()->ExecQuery(QStringLiteral("delete from MTRouter"));
        S()->ExecQuery(QStringLiteral(
            "insert into IntruxRouter set INTRUX_NAZWA='R1', INTRUX_OPIS='opis', INTRUX_IP='10.0.0.1', "
            "INTRUX_PORT='22', INTRUX_LOGIN='admin', INTRUX_HASLO='x', INTRUX_WERSJA=10, "
            "INTRUX_CZASAUTOKONFIG=0, INTRUX_CZYBLOKADY=1, INTRUX_CZYDOLACZINFRA=0, INTRUX_CZYPUBIP=1, "
            "INTRUX_CZYWYMUSWANAWARIA=0, INTRUX_CZYWYSPRZYZAMYKANIU=0, INTRUX_INDEXWANAWARIA=0, "
            "INTRUX_KORPASMAUP=100, INTRUX_KORPASMADOWN=100, INTRUX_KORPASMANOCTERMINOWI=200, "
            "INTRUX_BLOKOWANIUP=16, INTRUX_BLOKOWANIDOWN=32, INTRUX_PASMOAWARIADOWN='1M', "
            "INTRUX_PASMOAWARIAUP='', INTRUX_OPERATORID=1, INTRUX_DATAMODYFIKACJI=now()"));
        S()->ExecQuery(QStringLiteral(
            "insert into MTRouter set MIKROTIK_NAZWA='R1', MIKROTIK_OPIS='opis', MIKROTIK_IP='10.0.0.2', "
            "MIKROTIK_PORT='21', MIKROTIK_LOGIN='admin', MIKROTIK_HASLO='x', MIKROTIK_WERSJA='6', "
            "MIKROTIK_PODKATALOG='', MIKROTIK_CZASAUTOKONFIG=0, MIKROTIK_CZYBLOKADY=1, "
            "MIKROTIK_CZYDOLACZINFRA=0, MIKROTIK_CZYPUBIP=1, MIKROTIK_CZYWYSPRZYZAMYKANIU=0, "
            "MIKROTIK_KORPASMAUP=100, MIKROTIK_KORPASMADOWN=100, MIKROTIK_KORPASMANOCTERMINOWI=100, "
            "MIKROTIK_MASKAPUBIP='29', MIKROTIK_SKRYPTADD='', MIKROTIK_OPERATORID=1, "
            "MIKROTIK_DATAMODYFIKACJI=now()"));
        const QString select = QStringLiteral("select %1 from %2").arg(QString::fromLatin1(c.field), table);
        const QString before = S()->GetQueryValueAsString(select);
        // The Intrux router page is opened by its index, 3, which the next test asserts.
        TFormKonfiguracja& f = shown(mikrotik ? kPageMikrotik : 3);
        TKonfRouterPage* page = mikrotik ? f.MikrotikPage : f.IntruxPage;
        auto* edit = qobject_cast<QLineEdit*>(page->Editor(QString::fromLatin1(c.field)));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        ASSERT_EQ(edit->text(), QString::fromUtf8(c.typed)) << "every key stays";
        // Nav[5] confirms the edited row into the page's queue; nothing reaches the table before
        // "Zapisz".
        page->Nav[5]->click();
        TMD::ClearRecorded();
        save();
        const QString stored = S()->GetQueryValueAsString(select);
        if (c.stored) {
            EXPECT_TRUE(TMD::Recorded().isEmpty());
            EXPECT_EQ(stored, QString::fromUtf8(c.stored));
            continue;
        }
        ASSERT_EQ(TMD::Recorded().size(), 1);
        const QString shownText = TMD::Recorded()[0].text;
        // A refusal starts with the router's name, names the field's caption and ends with the
        // no-save sentence. The stored value stays as `before`.
        EXPECT_TRUE(shownText.startsWith(QStringLiteral("Router „R1”: "))) << shownText.toStdString();
        EXPECT_TRUE(shownText.contains(QString::fromUtf8(c.caption))) << shownText.toStdString();
        EXPECT_TRUE(shownText.endsWith(QStringLiteral("Konfiguracja nie została zapisana.")));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(stored, before);
        cancel();
    }
}

TEST_F(KonfiguracjaTest, RouterPageWritesItsChangesAtSaveOnly)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    enum Action
    {
        Edit,
        Delete,
        Insert
    };
    struct Case
    {
        const char* rule;
        Action action;
        bool save;
    };
    const Case cases[] = {
        {"edited, confirmed, cancelled", Edit, false},
        {"edited, confirmed, saved", Edit, true},
        {"deleted, cancelled", Delete, false},
        {"deleted, saved", Delete, true},
        {"inserted, confirmed, cancelled", Insert, false},
        {"inserted, confirmed, saved", Insert, true},
    };
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    const auto text = [this](const QString& sql) { return S()->GetQueryValueAsString(sql); };
    // ASSERT_NE inside this lambda only leaves the lambda, not the test. selectAll followed by
    // keyClicks replaces the whole text.
    const auto type = [](QWidget* editor, const QString& value) {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, value);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from IntruxRouter"));
        S()->ExecQuery(QStringLiteral(
            "insert into IntruxRouter set INTRUX_NAZWA='R1', INTRUX_OPIS='opis', INTRUX_IP='10.0.0.1', "
            "INTRUX_PORT='22', INTRUX_LOGIN='admin', INTRUX_HASLO='x', INTRUX_WERSJA=10, "
            "INTRUX_CZASAUTOKONFIG=0, INTRUX_CZYBLOKADY=1, INTRUX_CZYDOLACZINFRA=0, INTRUX_CZYPUBIP=1, "
            "INTRUX_CZYWYMUSWANAWARIA=0, INTRUX_CZYWYSPRZYZAMYKANIU=0, INTRUX_INDEXWANAWARIA=0, "
            "INTRUX_KORPASMAUP=100, INTRUX_KORPASMADOWN=100, INTRUX_KORPASMANOCTERMINOWI=200, "
            "INTRUX_BLOKOWANIUP=16, INTRUX_BLOKOWANIDOWN=32, INTRUX_PASMOAWARIADOWN='', "
            "INTRUX_PASMOAWARIAUP='', INTRUX_OPERATORID=1, INTRUX_DATAMODYFIKACJI=now()"));
        TFormKonfiguracja& f = shown(3);
        TKonfRouterPage* page = f.IntruxPage;
        ASSERT_EQ(f.PageControl1->currentIndex(), 3);
        ASSERT_EQ(page->Grid->model()->rowCount(), 1);
        switch (c.action) {
        case Edit:
            type(page->Editor(QStringLiteral("INTRUX_IP")), QStringLiteral("10.0.0.9"));
            break;
        case Delete:
            // Nav[3] deletes the current row and Nav[2] inserts one. The grid shows the change at
            // once, while the table still holds R1 as it was.
            page->Nav[3]->click();
            EXPECT_EQ(page->Grid->model()->rowCount(), 0);
            break;
        case Insert:
            page->Nav[2]->click();
            type(page->Editor(QStringLiteral("INTRUX_NAZWA")), QStringLiteral("R2"));
            break;
        }
        page->Nav[5]->click();
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(text(QStringLiteral("select group_concat(concat(INTRUX_NAZWA, ' ', INTRUX_IP)) from "
                                      "IntruxRouter")),
                  QStringLiteral("R1 10.0.0.1"))
            << "nothing written while the dialog waits";
        {
            // While the changes are queued, another workstation changes R1's description. The
            // later checks show which fields a save writes over.
            TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
            other.WaitForLocksAtMost(1);
            EXPECT_NO_THROW(other.session->ExecQuery(
                QStringLiteral("update IntruxRouter set INTRUX_OPIS='z biura' where INTRUX_NAZWA='R1'")));
        }
        if (c.save)
            save();
        else
            cancel();
        EXPECT_FALSE(f.isVisible());
        // Saving an edit changes only the IP and keeps "z biura". The insert adds "R2" with an
        // empty IP and description, which concat renders as "R2  ".
        QString expected = QStringLiteral("R1 10.0.0.1 z biura");
        if (c.save && c.action == Edit) expected = QStringLiteral("R1 10.0.0.9 z biura");
        if (c.save && c.action == Delete) expected = QString();
        if (c.save && c.action == Insert) expected += QStringLiteral(",R2  ");
        EXPECT_EQ(text(QStringLiteral("select group_concat(concat(INTRUX_NAZWA, ' ', INTRUX_IP, ' ', "
                                      "INTRUX_OPIS) order by INTRUX_NAZWA) from IntruxRouter")),
                  expected);
        // Shown again, the page reads what is stored.
        shown(3);
        EXPECT_EQ(page->Grid->model()->rowCount(), expected.count(QLatin1Char(',')) + !expected.isEmpty());
        cancel();
    }
    TMD::ClearTestHook();
}

// Another workstation deletes the router this one is editing while the dialog
// waits: "Zapisz" fails whole and says so, nothing of the dialog is stored
// (neither a router inserted here before the failing one nor a setting), the
// other workstation's delete stays, and the dialog shown again reads what is
// stored.
TEST_F(KonfiguracjaTest, RouterDeletedElsewhereWhileEditedHereFailsTheWholeSave)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    S()->ExecQuery(QStringLiteral("insert into IntruxRouter set INTRUX_NAZWA='R1', INTRUX_IP='10.0.0.1', "
                                  "INTRUX_OPERATORID=1, INTRUX_DATAMODYFIKACJI=now()"));
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    TFormKonfiguracja& f = shown(3);
    TKonfRouterPage* page = f.IntruxPage;
    ASSERT_EQ(page->Grid->model()->rowCount(), 1);
    page->Nav[2]->click();
    auto* name = qobject_cast<QLineEdit*>(page->Editor(QStringLiteral("INTRUX_NAZWA")));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("R0"));
    page->Nav[5]->click();
    // Row 1 is R1, as the IP check below confirms, after the confirmed insert of R0.
    page->Grid->setCurrentIndex(page->Grid->model()->index(1, 0));
    auto* ip = qobject_cast<QLineEdit*>(page->Editor(QStringLiteral("INTRUX_IP")));
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(ip->text(), QStringLiteral("10.0.0.1"));
    ip->selectAll();
    QTest::keyClicks(ip, QStringLiteral("10.0.0.9"));
    page->Nav[5]->click();
    field<QLineEdit>("FormaPlatnosci")->setText(QStringLiteral("gotówka"));
    {
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        other.WaitForLocksAtMost(1);
        // The other workstation deletes every router before "Zapisz". The queued edit of R1 then
        // fails the save, and the R0 insert and FormaPlatnosci roll back with it.
        EXPECT_NO_THROW(other.session->ExecQuery(QStringLiteral("delete from IntruxRouter")));
    }
    TMD::ClearRecorded();
    save();
    ASSERT_EQ(TMD::Recorded().size(), 1u);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Zapis konfiguracji nie powiódł się"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from IntruxRouter")), 0)
        << "neither the router inserted here nor the edited one is stored";
    EXPECT_EQ(ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("brak")),
              QStringLiteral("brak"));
    shown(3);
    EXPECT_EQ(page->Grid->model()->rowCount(), 0);
    cancel();
    TMD::ClearTestHook();
}

// A router inserted and, without "Zatwierdź", left by a click on another
// router in the list: the router clicked is the one shown for editing (the new
// one, queued, moved the rows below it by one), and the new one is saved.
TEST_F(KonfiguracjaTest, RouterClickedAfterAnInsertIsTheOneShown)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma"));
    for (const char* name : {"R1", "R2", "R3"})
        S()->ExecQuery(QStringLiteral("insert into IntruxRouter set INTRUX_NAZWA=:p1, INTRUX_OPERATORID=1, "
                                      "INTRUX_DATAMODYFIKACJI=now()"),
                       {QString::fromLatin1(name)});
    TFormKonfiguracja& f = shown(3);
    TKonfRouterPage* page = f.IntruxPage;
    auto* name = qobject_cast<QLineEdit*>(page->Editor(QStringLiteral("INTRUX_NAZWA")));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(page->Grid->model()->rowCount(), 3);
    page->Nav[2]->click();
    // The new row is named but not confirmed with Nav[5] before the click on another router.
    QTest::keyClicks(name, QStringLiteral("R0"));
    QAbstractItemModel* model = page->Grid->model();
    // The rectangle is taken after the insert, and the ASSERT shows that row 1 then holds R2.
    const QRect r2 = page->Grid->visualRect(model->index(1, 0));
    ASSERT_EQ(model->index(1, 0).data().toString(), QStringLiteral("R2"));
    QTest::mouseClick(page->Grid->viewport(), Qt::LeftButton, {}, r2.center());
    EXPECT_EQ(name->text(), QStringLiteral("R2"));
    // The click shows R2 for editing, and the new row stays queued: 4 rows in the grid, and R0
    // saved with the others.
    EXPECT_EQ(page->Grid->model()->rowCount(), 4);
    const QModelIndex current = page->Grid->currentIndex();
    EXPECT_EQ(current.data().toString(), QStringLiteral("R2"));
    save();
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                  "select group_concat(INTRUX_NAZWA order by INTRUX_NAZWA) from IntruxRouter")),
              QStringLiteral("R0,R1,R2,R3"))
        << "the router left by the click is saved";
}

// A value an earlier version stored that its field now refuses (a port
// "abc" or "70000", a short bank number) keeps nobody from saving another
// setting: left as the window showed it, it stays as stored, and what uses it
// refuses it naming it; typed again, it is read as the field reads it.
TEST_F(KonfiguracjaTest, AValueStoredEarlierThatNoLongerReadsBlocksNoOtherSetting)
{
    const struct
    {
        const char* key;
        const char* stored;
    } cases[] = {
        {"vOVE_Port", "abc"},      {"vOVE_Port", "70000"},    {"MtPortDomyslny", "0"},
        {"MtPortDomyslny", "2 1"}, {"U_Sub_NrBanku", "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // An earlier stored value that its field now refuses. The field shows it unchanged, and
        // saving another field must not be blocked by it.
        WriteIniString(0, QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        // vOVE_Adres is emptied first, so the stored "ftp.example.pl" can only come from this
        // save.
        WriteIniString(0, QStringLiteral("vOVE_Adres"), QString());
        TFormKonfiguracja& f = shown();
        ASSERT_EQ(field<QLineEdit>(c.key)->text(), QString::fromLatin1(c.stored));
        QLineEdit* other = field<QLineEdit>("vOVE_Adres");
        ASSERT_NE(other, nullptr);
        QTest::keyClicks(other, QStringLiteral("ftp.example.pl"));
        TMD::ClearRecorded();
        save();
        EXPECT_TRUE(TMD::Recorded().isEmpty())
            << (TMD::Recorded().isEmpty() ? std::string() : TMD::Recorded()[0].text.toStdString());
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(ReadIniString(0, QStringLiteral("vOVE_Adres"), QString()),
                  QStringLiteral("ftp.example.pl"));
        EXPECT_EQ(ReadIniString(0, QString::fromLatin1(c.key), QString()), QString::fromLatin1(c.stored))
            << "left as stored";
        if (f.isVisible()) cancel();
    }
}

// The stored value left in its field is judged by what the field shows when
// "Zapisz" is pressed, not by the keys that led there: a key undone or the
// same text typed again leaves it as stored, another text is read as typed,
// and a wrong value typed elsewhere is the one named.
TEST_F(KonfiguracjaTest, AValueStoredEarlierIsReadOnlyWhenTheOperatorLeavesAnotherText)
{
    const QString nip =
        QStringLiteral("Pole \"NIP\" na zakładce \"Dane firmy\", w sekcji \"Firma\", nie jest "
                       "wypełnione poprawnie: \"1234567890\". Konfiguracja nie została zapisana.");
    const QString port =
        QStringLiteral("Pole \"Port\" na zakładce \"vOVE\", w sekcji \"Ustawienia konta FTP dla "
                       "usługi vOVE\", nie jest wypełnione poprawnie: \"abd\". Konfiguracja nie "
                       "została zapisana.");
    const struct
    {
        const char* name;
        std::function<void(QLineEdit* port, QLineEdit* nip)> keys;
        QString refusal; // empty: saved
    } cases[] = {
        {"a key undone with Ctrl+Z",
         [](QLineEdit* e, QLineEdit*) {
             QTest::keyClick(e, Qt::Key_End);
             QTest::keyClick(e, Qt::Key_1);
             QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
         },
         QString()},
        {"a key taken back with Backspace",
         [](QLineEdit* e, QLineEdit*) {
             QTest::keyClick(e, Qt::Key_End);
             QTest::keyClick(e, Qt::Key_1);
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         QString()},
        {"the same text typed again", [](QLineEdit* e, QLineEdit*) { RetypeField(e, QStringLiteral("abc")); },
         QString()},
        {"another wrong text", [](QLineEdit* e, QLineEdit*) { RetypeField(e, QStringLiteral("abd")); }, port},
        {"a wrong NIP beside it",
         [](QLineEdit*, QLineEdit* n) { RetypeField(n, QStringLiteral("1234567890")); }, nip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIniString(0, QStringLiteral("vOVE_Port"), QStringLiteral("abc"));
        WriteIniString(0, QStringLiteral("U_NIP"), QString());
        WriteIniString(0, QStringLiteral("vOVE_Adres"), QString());
        TFormKonfiguracja& f = shown();
        QLineEdit* e = field<QLineEdit>("vOVE_Port");
        ASSERT_NE(e, nullptr);
        e->setFocus();
        c.keys(e, field<QLineEdit>("U_NIP"));
        RetypeField(field<QLineEdit>("vOVE_Adres"), QStringLiteral("ftp.example.pl"));
        TMD::ClearRecorded();
        save();
        EXPECT_EQ(TMD::Recorded().isEmpty() ? QString() : TMD::Recorded()[0].text, c.refusal);
        EXPECT_EQ(f.isVisible(), !c.refusal.isEmpty());
        // On a refusal nothing is saved, so vOVE_Adres stays empty. The port stays "abc" in every
        // case.
        EXPECT_EQ(ReadIniString(0, QStringLiteral("vOVE_Adres"), QString()),
                  c.refusal.isEmpty() ? QStringLiteral("ftp.example.pl") : QString());
        EXPECT_EQ(ReadIniString(0, QStringLiteral("vOVE_Port"), QString()), QStringLiteral("abc"));
        if (f.isVisible()) cancel();
    }
}

// The ports of the portal's FTP account and of the routers' predefined
// scripts are read as the router pages read a port: 1..65535, an emptied
// field FTP's own 21; anything else is refused naming the field, its tab and
// section (both are "Port") and what was typed, and the stored value stays.
// The spin boxes of the other ports end at 65535.
TEST_F(KonfiguracjaTest, PortFieldsAreReadAsPorts)
{
    const struct
    {
        const char* key;
        const char* typed;  // UTF-8
        const char* stored; // nullptr: refused
    } cases[] = {
        {"vOVE_Port", "99999", nullptr},
        {"vOVE_Port", "2l", nullptr},
        {"vOVE_Port", "0", nullptr},
        {"vOVE_Port", "80,5", nullptr},
        {"vOVE_Port", "-21", nullptr},
        {"MtPortDomyslny", "99999", nullptr},
        {"MtPortDomyslny", "0", nullptr},
        {"vOVE_Port", " 2121 ", "2121"},
        {"vOVE_Port", "", "21"},
        {"MtPortDomyslny", "8021", "8021"},
        {"MtPortDomyslny", "", "21"},
        {"MtPortDomyslny", "65535", "65535"},
        {"vOVE_Port", "65536", nullptr},
        {"vOVE_Port", "021", "21"},
        {"vOVE_Port", " 21", "21"},
        {"MtPortDomyslny", "21 ", "21"},
        {"vOVE_Port", "2 1", nullptr},
        {"vOVE_Port", "+21", nullptr},
        {"vOVE_Port", "21.0", nullptr},
        {"vOVE_Port", "0x15", nullptr},
        {"MtPortDomyslny", "\xef\xbc\x92\xef\xbc\x91", nullptr}, // full-width "21"
        {"MtPortDomyslny", "\xd9\xa2\xd9\xa1", nullptr},         // Arabic-Indic "21"
        {"vOVE_Port",
         "8\xc2\xa0"
         "080",
         nullptr}, // a no-break space between thousands
        {"vOVE_Port", "21\xc2\xa0", "21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " '" + c.typed + "'");
        // Seeding "2100" before each case lets a refusal be seen as the store keeping 2100.
        WriteIniString(0, QString::fromLatin1(c.key), QStringLiteral("2100"));
        TFormKonfiguracja& f = shown();
        QLineEdit* e = field<QLineEdit>(c.key);
        ASSERT_NE(e, nullptr);
        RetypeField(e, QString::fromUtf8(c.typed));
        ASSERT_EQ(e->text(), QString::fromUtf8(c.typed));
        TMD::ClearRecorded();
        save();
        if (c.stored) {
            EXPECT_TRUE(TMD::Recorded().isEmpty());
            EXPECT_EQ(ReadIniString(0, QString::fromLatin1(c.key), QString()), QString::fromLatin1(c.stored));
            continue;
        }
        ASSERT_EQ(TMD::Recorded().size(), 1);
        // The refusal names the tab and section by key: vOVE_Port sits on the "vOVE" tab,
        // MtPortDomyslny on "Inne" under the predefined scripts section.
        const bool vove = c.key == std::string("vOVE_Port");
        EXPECT_EQ(
            TMD::Recorded()[0].text,
            QStringLiteral("Pole \"Port\" na zakładce \"%1\", w sekcji \"%2\", nie jest wypełnione "
                           "poprawnie: \"%3\". Konfiguracja nie została zapisana.")
                .arg(vove ? QStringLiteral("vOVE") : QStringLiteral("Inne"),
                     vove ? QStringLiteral("Ustawienia konta FTP dla usługi vOVE")
                          : QStringLiteral("Parametry połączenia FTP dla predefiniowanych skryptów MikroTik"),
                     QString::fromUtf8(c.typed)));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(ReadIniString(0, QString::fromLatin1(c.key), QString()), QStringLiteral("2100"));
        cancel();
    }
    for (const char* key : {"PuttyPort", "PocztaOrlixPort"}) {
        SCOPED_TRACE(key);
        // The key's scope decides where the spin box value is read back from after the save.
        const TKonfKey* k = FindKonfiguracjaKey(QString::fromLatin1(key));
        ASSERT_NE(k, nullptr);
        shown();
        QSpinBox* s = field<QSpinBox>(key);
        ASSERT_NE(s, nullptr);
        s->setFocus();
        s->selectAll();
        // "66000" is typed into the spin box. Whatever it keeps of those keys, the stored value
        // must lie within 1 to 65535.
        QTest::keyClicks(s, QStringLiteral("66000"));
        save();
        const int stored = ReadIniInteger(KonfScopeId(k->Scope), QString::fromLatin1(key), -1);
        EXPECT_GE(stored, 1);
        EXPECT_LE(stored, 65535) << "no port past 65535";
    }
}
