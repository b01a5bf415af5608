#include "payments/forms/ImportPlatnosciMasowych.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/SessionExchange.h"
#include "payments/ImportPm.h"
#include "payments/KsiegowaniePm.h"
#include "payments/NarzedziaPm.h"
#include "payments/OplatyVove.h"
#include "payments/forms/ZmienPrzypisaniePM.h"
#include "platform/CodePage.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/LaptopScreen.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RecordedRequests.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

namespace {

class PmWindowTest : public PmTest
{
protected:
    void SetUp() override
    {
        PmTest::SetUp();
        if (HasFatalFailure()) return;
        LoadDatabaseUniqueId();
        form = std::make_unique<TFormImportPlatnosciMasowych>();
    }
    void TearDown() override
    {
        form.reset();
        PmTest::TearDown();
    }
    void ImportFile(const QByteArray& content, const QString& name = QStringLiteral("w.txt"))
    {
        form->EditSciezka->setText(WriteFile(name, content));
        form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
        QTest::mouseClick(form->ButtonImportuj, Qt::LeftButton);
    }
    std::unique_ptr<TFormImportPlatnosciMasowych> form;
};

// The message line's counts: the records read are those imported, the lines
// skipped and the payments left out as booked before, each once; notRecords
// of the lines skipped are no record read (a line of another field count).
bool CountsAddUp(const QString& shown, int notRecords)
{
    const auto count = [&shown](const char* label) {
        const QRegularExpression re(QString::fromUtf8(label) + QStringLiteral(": (\\d+)"));
        const auto m = re.match(shown);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    const int read = count("Rekordów odczytanych");
    return read > 0 && read + notRecords == count("Zaimportowanych rekordów") + count("Pominięto wierszy") +
                                                count("Pominięto płatności zaimportowanych już wcześniej");
}

} // namespace

// Each import and posting is written at its click: no transaction waits with
// the window. "Anuluj" (the button or Esc) cannot take them back, so after a
// write it asks before closing, saying what stays; "No" keeps the window open.
TEST_F(PmWindowTest, CancelAfterAWriteAsksBeforeClosingAndEverythingDoneStays)
{
    AddUser(7, SubAccount(7));
    int asked = 0;
    int answer = mrNo;
    TMD::SetTestHook([&](const TMD::Shown& shown) -> int {
        if (!shown.text.startsWith(QStringLiteral("Zaksięgowane wpłaty pozostaną zapisane"))) return mrYes;
        ++asked;
        return answer;
    });
    const auto cancelBy = [&](bool escape) {
        if (escape)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(form->ButtonAnuluj, Qt::LeftButton);
    };

    form->show();
    cancelBy(false);
    EXPECT_EQ(asked, 0) << "nothing written: closed without a question";
    EXPECT_FALSE(form->isVisible());

    form->show();
    ASSERT_FALSE(S()->InTransaction()) << "the window holds no transaction while it waits";
    ImportFile(RawLine("20250301", SubAccount(7), "10000", "a", "b") +
               RawLine("20250301", SubAccount(9), "5000", "a", "b"));
    EXPECT_EQ(form->LabelCounter->text(), QStringLiteral("Niezaksiegowanych: 2  (150,00 zł)"));
    EXPECT_EQ(form->LabelMessage->text(),
              QStringLiteral("Rekordów odczytanych: 2   Zaimportowanych rekordów: 2"));
    EXPECT_EQ(form->GridPm->model()->rowCount(), 2);
    EXPECT_EQ(form->GridImports->model()->rowCount(), 1);
    for (const bool escape : {false, true}) {
        cancelBy(escape);
        EXPECT_TRUE(form->isVisible()) << "answered No, escape=" << escape;
    }
    EXPECT_EQ(asked, 2);
    answer = mrYes;
    cancelBy(true);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 1);

    form->show();
    ImportFile(RawLine("20250302", SubAccount(7), "2000", "a", "c"), QStringLiteral("x.txt"));
    QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
    EXPECT_FALSE(S()->InTransaction());
    asked = 0;
    cancelBy(false);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 2) << "both matched lines stay posted";

    // A fresh showing starts clean: nothing written yet, no question.
    form->show();
    asked = 0;
    cancelBy(false);
    EXPECT_EQ(asked, 0);
    form->show();
    QTest::mouseClick(form->ButtonZapisz, Qt::LeftButton);
    EXPECT_EQ(asked, 0) << "\"Zapisz\" closes without the question";
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("PMFormat"), QString()), QStringLiteral("RAW"));
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("PMRozszerzenie"), QString()), QStringLiteral(".txt"));
}

// Another workstation commits an invoice of 60,00 while the import window is
// open: the line of 100,00 posted in the window pays it once the window saves.
TEST_F(PmWindowTest, SavedPostingsMeetAnInvoiceCommittedWhileTheWindowWasOpen)
{
    const int u = AddUser(7, SubAccount(7));
    form->show();
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    const int fv = desk.CommitInvoice(u, Zl("60"));
    ImportFile(RawLine("20250301", SubAccount(7), "10000", "a", "b"));
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
    QTest::mouseClick(form->ButtonZapisz, Qt::LeftButton);
    TMD::ClearTestHook();
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Money(QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEX=:p1"), {fv}),
              Zl("0"));
    EXPECT_EQ(Money(QStringLiteral("select O_KWOTADOROZLICZENIA from Oplaty where O_INDEXUSER=:p1"), {u}),
              Zl("40"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u}), Zl("0"));
}

// With the bank number still "00000000" every generated number would be made
// up: both buttons refuse, naming the setting, before asking anything.
TEST_F(PmWindowTest, SubAccountsAreNotGeneratedFromTheDefaultBankNumber)
{
    const int user = AddUser(7, QString());
    const int kept = AddUser(8, QStringLiteral("stare"));
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("00000000"));
    form->show();
    const QString refusal = QStringLiteral(
        "Nie wygenerowano subkont: numer rozliczeniowy banku ma wartość domyślną 00000000.\r\nWpisz numer "
        "rozliczeniowy banku prowadzącego subkonta w Konfiguracja → Dane firmy → Subkonta dla płatności "
        "masowych → \"Numer rozliczeniowy banku (8 cyfr)\".");
    for (QPushButton* b : {form->ButtonWygeneruj, form->ButtonWygenerujPuste}) {
        SCOPED_TRACE(b->text().toStdString());
        const qsizetype before = Shown().size();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(Shown().mid(before), QStringList{refusal});
        EXPECT_EQ(Text(QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"), {user}),
                  QString());
        EXPECT_EQ(Text(QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"), {kept}),
                  QStringLiteral("stare"));
        EXPECT_EQ(form->Label3->text(), QString());
    }
    // Once the bank's number is set the same button writes the numbers.
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QTest::mouseClick(form->ButtonWygenerujPuste, Qt::LeftButton);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Zapisano 1 numerów subkont"));
    EXPECT_EQ(Text(QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"), {user}),
              SubAccount(7));
}

// Payer and title come from the bank statement, written by whoever paid.
TEST_F(PmWindowTest, PayerAndTitleShowAsPlainText)
{
    form->show();
    ImportFile(
        RawLine("20250301", SubAccount(9), "5000", "<b>Obcy</b>", "<img src=\"file:///etc/hosts\">Tytul"));
    ASSERT_EQ(form->GridPm->model()->rowCount(), 1);
    EXPECT_EQ(form->LabelDetails->textFormat(), Qt::PlainText);
    EXPECT_TRUE(form->LabelDetails->text().startsWith(
        QStringLiteral("<b>Obcy</b>\n<img src=\"file:///etc/hosts\">Tytul\n")))
        << form->LabelDetails->text().toStdString();
}

// The window opens with empty grids, fitted to their titles; a statement read
// by either button brings amounts and names wider than those titles, which
// the operator must read whole, not as "1234,...".
TEST_F(PmWindowTest, ImportedRowsShowWholeInTheirColumns)
{
    AddUser(123456, SubAccount(123456));
    const struct
    {
        const char* button;
        const char* file;
        const char* grosz;
    } cases[] = {{"Importuj", "a.txt", "123456789"}, {"Importuj wszystkie", "b.txt", "98765432"}};
    // The width the column's cells ask for, as the view measures them.
    const auto needed = [](QAbstractItemView* view, int column) { return view->sizeHintForColumn(column); };
    form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Laid out empty as the operator first sees it.
        QApplication::processEvents();
        const QString path =
            WriteFile(QString::fromLatin1(c.file), RawLine("20250301", SubAccount(123456),
                                                           QString::fromLatin1(c.grosz), "Jan", "Abonament"));
        form->EditSciezka->setText(path);
        form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
        QPushButton* b = QString::fromUtf8(c.button) == QLatin1String("Importuj")
                             ? form->ButtonImportuj
                             : form->ButtonImportujWszystkie;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_GE(form->GridPm->model()->rowCount(), 1);
        for (const char* title : {"Kwota", "Nr klienta"}) {
            int column = -1;
            for (int i = 0; i < form->GridPm->model()->columnCount(); ++i)
                if (form->GridPm->model()
                        ->headerData(i, Qt::Horizontal)
                        .toString()
                        .startsWith(QString::fromUtf8(title)))
                    column = i;
            ASSERT_GE(column, 0) << title;
            EXPECT_GE(form->GridPm->columnWidth(column), needed(form->GridPm, column))
                << title << ": " << form->GridPm->model()->index(0, column).data().toString().toStdString();
        }
        // The register names the file read: its path is shown whole too.
        EXPECT_GE(form->GridImports->columnWidth(2), needed(form->GridImports, 2));
    }
    // A line nobody's account matched, assigned by the row tool once the
    // subscriber is in: his name shows whole.
    ImportFile(RawLine("20250302", SubAccount(777), "100", "Anna", "Abonament"), QStringLiteral("c.txt"));
    AddUser(777, SubAccount(777));
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_NAZWISKO='Przedsiębiorstwo Usługowe' where U_NRKLIENTA=777"));
    QAction* assign = nullptr;
    for (QAction* a : form->PopupMenu->actions())
        if (a->text().startsWith(QStringLiteral("Przypisz użytkowników"))) assign = a;
    ASSERT_TRUE(assign);
    assign->trigger();
    QApplication::processEvents();
    const int user = 4; // "Użytkownik"
    ASSERT_EQ(form->GridPm->model()->headerData(user, Qt::Horizontal).toString(),
              QStringLiteral("Użytkownik"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEXUSER=0")), 0);
    EXPECT_GE(form->GridPm->columnWidth(user), needed(form->GridPm, user));
    form->reject();
}

// A statement no line of which the layout reads is refused naming every
// line; the window's message line shows the refusal's first line only (the
// box and the hint hold it all), so the window keeps its size on the screen.
TEST_F(PmWindowTest, ARefusedStatementOfManyLinesLeavesTheWindowOnTheScreen)
{
    form->show();
    QApplication::processEvents();
    const QSize before = form->size();
    QByteArray lines;
    for (int i = 1; i <= 60; ++i)
        lines += "wiersz " + QByteArray::number(i) + " bez pol\r\n";
    ImportFile(lines);
    QApplication::processEvents();
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_TRUE(Shown().at(0).contains(QStringLiteral("Pominięto wiersz 60:")))
        << Shown().at(0).toStdString();
    EXPECT_FALSE(form->LabelMessage->text().contains(QLatin1Char('\n')))
        << form->LabelMessage->text().toStdString();
    EXPECT_TRUE(form->LabelMessage->text().startsWith(QStringLiteral("Plik ")));
    EXPECT_TRUE(form->LabelMessage->toolTip().contains(QStringLiteral("Pominięto wiersz 60:")));
    EXPECT_EQ(form->size(), before);
    EXPECT_EQ(LaptopMisfit(form.get()), QString());
    form->reject();
}

TEST_F(PmWindowTest, SameFileTwiceIsRefusedAndDeletingAPostedRowNeedsUnposting)
{
    AddUser(7, SubAccount(7));
    form->show();
    const QByteArray content = RawLine("20250301", SubAccount(7), "10000", "a", "b");
    ImportFile(content);
    TMD::ClearRecorded();
    ImportFile(content);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(
        Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")));
    QTest::mouseClick(form->ButtonZaksieguj, Qt::LeftButton);
    form->CheckNiezaksiegowane->setChecked(false);
    ASSERT_EQ(form->GridPm->model()->rowCount(), 1);
    // Yes to deleting, No to unposting: the row and its payment stay.
    TMD::ClearRecorded();
    TMD::SetTestHook(
        [](const TMD::Shown& s) { return s.text.startsWith(QStringLiteral("Czy usunąć")) ? mrYes : mrNo; });
    QTest::mouseClick(form->ButtonUsun, Qt::LeftButton);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 1);
    EXPECT_TRUE(Shown().contains(
        QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania")));
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QTest::mouseClick(form->ButtonUsun, Qt::LeftButton);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    form->reject();
}

// The import list's "Usuń" lets the same file be read again, yet a transfer
// its first reading left in the rows (posted or not) is not stored a second
// time, so "Zaksięguj wszytkie" books each payment once; a transfer whose row
// was deleted meanwhile is stored again. The entry leaves the list.
TEST_F(PmWindowTest, AFileReadAgainAfterItsEntryIsDeletedBooksEachPaymentOnce)
{
    const int jan = AddUser(7, SubAccount(7));
    const int anna = AddUser(8, SubAccount(8));
    const QByteArray content = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament") +
                               RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const struct
    {
        const char* rule;
        bool postedFirst;
        const char* rowsDeleted; // before the entry goes
        int importedAgain;
    } cases[] = {
        {"the rows kept unposted", false, "0", 0},
        {"the rows kept and posted", true, "0", 0},
        {"one row deleted", false, "PM_INDEXUSER=%1", 1},
        {"every row deleted", false, "1", 2},
    };
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    form->show();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.rule);
        for (const char* table : {"Oplaty", "PlatnosciMasowe", "PmMD5"})
            S()->ExecQuery(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        form->Refresh();
        ImportFile(content);
        ASSERT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
        if (t.postedFirst) QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
        S()->ExecQuery(
            QStringLiteral("delete from PlatnosciMasowe where ") +
            QString::fromLatin1(t.rowsDeleted).replace(QStringLiteral("%1"), QString::number(anna)));
        form->Refresh();
        ASSERT_EQ(form->GridImports->model()->rowCount(), 1);
        QTest::mouseClick(form->ButtonUsunImport, Qt::LeftButton);
        EXPECT_EQ(form->GridImports->model()->rowCount(), 0);
        TMD::ClearRecorded();
        ImportFile(content);
        EXPECT_FALSE(Shown().join(u'|').contains(QStringLiteral("już wcześniej został zaimportowany")))
            << "the file may be read again";
        const int again = 2 - t.importedAgain;
        EXPECT_EQ(
            form->LabelMessage->text(),
            QStringLiteral("Rekordów odczytanych: 2   Zaimportowanych rekordów: %1").arg(t.importedAgain) +
                (again ? QStringLiteral("   Pominięto płatności zaimportowanych już wcześniej: %1").arg(again)
                       : QString()));
        const QString log =
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 order by PMMD5_INDEX desc limit 1"));
        EXPECT_EQ(log.count(QStringLiteral("w.txt (")), again) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral(", pozycja usunięta z listy importów)")), again)
            << log.toStdString();
        QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
        for (const int user : {jan, anna})
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {user}), 1)
                << "user " << user;
        EXPECT_EQ(form->GridImports->model()->rowCount(), 1);
    }
    form->reject();
}

// A deleted entry leaves the register's test whatever key another
// workstation's fill writes on it (the fill read it without one just before
// the deletion emptied it): its file is read again, its payments left out as
// booked before, never refused for an entry the list does not show.
TEST_F(PmWindowTest, ADeletedEntryKeyedMeanwhileDoesNotRegisterItsFile)
{
    const QByteArray content = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament") +
                               RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    form->show();
    ImportFile(content);
    const int entry = Int(QStringLiteral("select max(PMMD5_INDEX) from PmMD5"));
    DeletePmImport(entry);
    // Left for the fill as it found the entry; the next reading fills its key.
    S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_TEKSTMD5=null where PMMD5_INDEX=:p1"), {entry});
    TMD::ClearRecorded();
    ImportFile(content);
    ASSERT_FALSE(
        Text(QStringLiteral("select coalesce(PMMD5_TEKSTMD5, '') from PmMD5 where PMMD5_INDEX=:p1"), {entry})
            .isEmpty());
    EXPECT_FALSE(Shown().join(u'|').contains(QStringLiteral("już wcześniej został zaimportowany")))
        << Shown().join(u'|').toStdString();
    EXPECT_EQ(form->LabelMessage->text(),
              QStringLiteral("Rekordów odczytanych: 2   Zaimportowanych rekordów: 0   Pominięto płatności "
                             "zaimportowanych już wcześniej: 2"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
    EXPECT_EQ(form->GridImports->model()->rowCount(), 1);
    form->reject();
}

// Open: the file of a deleted entry read in another layout that reads it too
// stores its payments again: their rows differ in text from the first ones,
// so none is found booked before.
TEST_F(PmWindowTest, DISABLED_AFileReadInAnotherLayoutAfterItsEntryIsDeletedStoresNoPaymentTwice)
{
    QFile fixture(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/alior_bank.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    const TPmImportResult first =
        Import(WriteFile(QStringLiteral("1.txt"), bytes), QStringLiteral("Alior Bank"));
    ASSERT_EQ(first.imported, 1);
    ASSERT_TRUE(
        Import(WriteFile(QStringLiteral("1.txt"), bytes), QStringLiteral("Alior Bank (3)")).duplicate);
    DeletePmImport(first.registerId);
    Import(WriteFile(QStringLiteral("1.txt"), bytes), QStringLiteral("Alior Bank (3)"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 1);
}

// Open: an entry without its file's text (an early version kept none) names
// no record, so its file read again after the entry is deleted stores its
// payments again.
TEST_F(PmWindowTest, DISABLED_AFileOfAnEntryWithoutItsTextReadAgainAfterDeletionStoresNoPaymentTwice)
{
    const QByteArray content = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament") +
                               RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const TPmImportResult first = Import(WriteFile(QStringLiteral("c.txt"), content));
    ASSERT_EQ(first.imported, 2);
    S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_LOGIMPORTU='', PMMD5_TEKSTMD5=null"));
    DeletePmImport(first.registerId);
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("c.txt"), content)).ok);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
}

TEST_F(PmWindowTest, AmountTitleCyclesAscendingDescendingNone)
{
    form->show();
    ImportFile(RawLine("20250301", SubAccount(7), "300", "a", "b") +
               RawLine("20250302", SubAccount(7), "100", "a", "b") +
               RawLine("20250303", SubAccount(7), "200", "a", "b"));
    const int kwota = 2;
    auto amounts = [&] {
        QStringList out;
        for (int r = 0; r < 3; ++r)
            out.append(form->GridPm->model()->index(r, kwota).data().toString());
        return out;
    };
    const QStringList byBankDesc = amounts();
    QHeaderView* h = form->GridPm->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kwota) + 5, 5));
    EXPECT_EQ(form->GridPm->model()->headerData(kwota, Qt::Horizontal).toString(), QStringLiteral("Kwota+"));
    // The amounts as money, as every grid shows them.
    EXPECT_EQ(amounts(), (QStringList{"1,00", "2,00", "3,00"}));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kwota) + 5, 5));
    EXPECT_EQ(amounts(), (QStringList{"3,00", "2,00", "1,00"}));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(kwota) + 5, 5));
    EXPECT_EQ(form->GridPm->model()->headerData(kwota, Qt::Horizontal).toString(), QStringLiteral("Kwota"));
    EXPECT_EQ(form->SortState, 0);
    (void)byBankDesc;
    form->reject();
}

// The sorted column's title carries "+" or "-" and is red, from the window's
// first showing (by bank date, descending) through every title click.
TEST_F(PmWindowTest, TheSortedTitleIsMarkedAndRed)
{
    form->show();
    ImportFile(RawLine("20250301", SubAccount(7), "300", "a", "b"));
    const int bank = 1;
    const int kwota = 2;
    QHeaderView* h = form->GridPm->horizontalHeader();
    struct TStep
    {
        const char* rule;
        int click; // the title clicked first; -1: none
        int sorted;
        QString title;
    };
    const TStep steps[] = {
        {"as the window opens", -1, bank, QStringLiteral("Data bank-")},
        {"another title: ascending", kwota, kwota, QStringLiteral("Kwota+")},
        {"again: descending", kwota, kwota, QStringLiteral("Kwota-")},
        {"again: unsorted", kwota, -1, QString()},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.rule);
        if (s.click >= 0)
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(s.click) + 5, 5));
        QAbstractItemModel* m = form->GridPm->model();
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString title = m->headerData(c, Qt::Horizontal).toString();
            const QVariant colour = m->headerData(c, Qt::Horizontal, Qt::ForegroundRole);
            if (c == s.sorted) {
                EXPECT_EQ(title, s.title);
                EXPECT_EQ(colour.value<QColor>(), QColor(Qt::red)) << c;
            } else {
                EXPECT_FALSE(title.endsWith(QLatin1Char('+')) || title.endsWith(QLatin1Char('-')))
                    << title.toStdString();
                EXPECT_NE(colour.value<QColor>(), QColor(Qt::red)) << c;
            }
        }
    }
    form->reject();
}

TEST_F(PmWindowTest, TheOpenerNamesTheCompanyWhoseSettingsApply)
{
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_NAZWA1) values (2, 'Net', 'Net')"));
    TFormImportPlatnosciMasowych* shared = FormImportPlatnosciMasowych();
    auto openWith = [shared](int company) {
        QTimer::singleShot(0, shared, [shared] { shared->ButtonAnuluj->click(); });
        OpenImportPlatnosciMasowych(company);
    };
    openWith(2);
    EXPECT_EQ(CurrentPodmiotId, 2);
    EXPECT_EQ(shared->Podmiot, 2);
    openWith(0);
    EXPECT_EQ(CurrentPodmiotId, 2) << "no company named: the current one stays";
    // The main window's list may still hold a company deleted since it was filled.
    openWith(3);
    EXPECT_EQ(CurrentPodmiotId, 2) << "a company no longer stored: the current one stays";
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Net"));
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(PmWindowTest, SecondWorkstationIsRefusedByTheLock)
{
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                    {PmAutomatLockName()}),
              1);
    OpenImportPlatnosciMasowych();
    EXPECT_EQ(Shown(), QStringList{QStringLiteral(
                           "Obecnie możliwość rozliczania PM jest zablokowana przez inne stanowisko.")});
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(PmWindowTest, CorrectionDialogTakesOnlyAValidGroupedNumber)
{
    TFormZmienPrzypisaniePM dlg;
    dlg.show();
    dlg.Edit->setText(QString(SubAccount(7)).remove(QLatin1Char(' ')));
    QTest::mouseClick(dlg.ButtonZapisz, Qt::LeftButton);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Błędny numer rachunku")});
    EXPECT_TRUE(dlg.isVisible());
    dlg.Edit->setText(SubAccount(7));
    QTest::mouseClick(dlg.ButtonZapisz, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Desk A's import window shows a line unposted; desk B posts it from the
// subscriber's card meanwhile (the card takes no lock of the window). Each
// of desk A's row tools reads the line and its payment again under lock:
// none moves the line off the payment, pays it twice, deletes it or unlinks
// it, and desk A is told. "Odksięguj" then takes back 31's payment and
// recounts him, and "Zaksięguj" gives the money to 31 again.
TEST_F(PmWindowTest, RowToolsOnALineAnotherDeskPostedKeepItWithItsPayment)
{
    const int u31 = AddUser(31, SubAccount(31));
    const int u32 = AddUser(32, SubAccount(32));
    AddInvoice(u31, Zl("100"), QDate(2025, 2, 10));
    const auto popup = [this](const char* caption) {
        for (QAction* a : form->PopupMenu->actions())
            if (a->text() == QString::fromUtf8(caption)) return a;
        ADD_FAILURE() << caption;
        return static_cast<QAction*>(nullptr);
    };
    const auto kept = [](int pm, const char* what) { return PmRowChangedText(pm, QString::fromUtf8(what)); };
    const struct
    {
        const char* tool;
        std::function<void()> click;
        std::function<QString(int pm)> told;
    } cases[] = {
        {"Koryguj docelowy nr rachunku dla wpłaty",
         [&] {
             WhileModal<TFormZmienPrzypisaniePM>(
                 [&] { popup("Koryguj docelowy nr rachunku dla wpłaty")->trigger(); },
                 [](TFormZmienPrzypisaniePM* dlg) {
                     dlg->Edit->clear();
                     QTest::keyClicks(dlg->Edit, SubAccount(32));
                     QTest::mouseClick(dlg->ButtonZapisz, Qt::LeftButton);
                 });
         },
         [&](int pm) { return kept(pm, "Nie zmieniono jej rachunku"); }},
        {"Zaksięguj", [&] { QTest::mouseClick(form->ButtonZaksieguj, Qt::LeftButton); },
         [](int pm) {
             return QStringLiteral(
                        "Zaksięgowano pozycji: 0. Nie zaksięgowano pozycji: 1.\r\nPozycja płatności "
                        "masowych ID=%1 została już zaksięgowana.")
                 .arg(pm);
         }},
        {"Usuń", [&] { QTest::mouseClick(form->ButtonUsun, Qt::LeftButton); },
         [](int) {
             return QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania");
         }},
        {"Oznacz jako zaksięgowaną ręcznie", [&] { popup("Oznacz jako zaksięgowaną ręcznie")->trigger(); },
         [](int) { return QString(); }},
    };
    form->show();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        form->CheckNiezaksiegowane->setChecked(true);
        ++n;
        ImportFile(RawLine("20250301", SubAccount(31), QString::number(10000 + n), "a", "b"),
                   QStringLiteral("w%1.txt").arg(n));
        const int pm = Int(QStringLiteral("select max(PM_INDEX) from PlatnosciMasowe"));
        ASSERT_EQ(form->GridPm->model()->rowCount(), 1) << "desk A shows the line unposted";
        {
            TOtherWorkstation deskB(QStringLiteral("ws2"), DatabaseName());
            TDedicatedSession* deskA = ExchangeGlobalSession(deskB.session.get());
            const TPmRowsPosting card = PostPmRows({pm});
            ExchangeGlobalSession(deskA);
            ASSERT_EQ(card.posted, 1);
        }
        const int oplata = Int(QStringLiteral("select O_INDEX from Oplaty where O_INDEX_PM=:p1"), {pm});
        TMD::ClearRecorded();
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        c.click();
        const QString told = c.told(pm);
        if (!told.isEmpty()) {
            EXPECT_TRUE(Shown().contains(told)) << Shown().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {pm}),
                  u31);
        EXPECT_EQ(
            Text(QStringLiteral("select PM_NUMERRACHUNKU from PlatnosciMasowe where PM_INDEX=:p1"), {pm}),
            SubAccount(31));
        EXPECT_EQ(Int(QStringLiteral("select PM_INDEXOPLATA from PlatnosciMasowe where PM_INDEX=:p1"), {pm}),
                  oplata);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1 and O_INDEXUSER=:p2"),
                      {pm, u31}),
                  1);

        // Desk A's "Odksięguj" of the line its list now shows posted.
        form->CheckNiezaksiegowane->setChecked(false);
        form->GridPm->selectRow(0);
        ASSERT_EQ(form->QPm->FieldByName(QStringLiteral("PM_INDEX"))->AsInteger(), pm);
        QTest::mouseClick(form->ButtonOdksieguj, Qt::LeftButton);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
        EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u31}), Zl("-100"))
            << "the payment's subscriber is recounted";
        EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u32}), Zl("0"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
    }
    form->reject();
}

// A statement read once is known again however its lines end: the register
// keeps the MD5 of the lines as the import reads them.
TEST_F(PmWindowTest, AStatementOfferedAgainIsRefusedWhateverItsLineEnds)
{
    AddUser(7, SubAccount(7));
    form->show();
    const QByteArray line = RawLine("20250301", SubAccount(7), "10000", "a", "b");
    const QByteArray second = RawLine("20250302", SubAccount(7), "2000", "c", "d");
    const struct
    {
        const char* rule;
        QByteArray content;
    } cases[] = {
        {"no line break after the last line", line + second.chopped(2)},
        {"LF alone", QByteArray(line).replace("\r\n", "\n") + QByteArray(second).replace("\r\n", "\n")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString name = QStringLiteral("s%1.txt").arg(++n);
        TMD::ClearRecorded();
        ImportFile(c.content, name);
        EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        ImportFile(c.content, name);
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_TRUE(
            Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
            << Shown().at(0).toStdString();
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    }
    form->reject();
}

// The same statement saved again under another name, its line ends, empty
// lines, a closing Ctrl-Z or the spaces at its line ends changed, is the
// statement read already: its transfers are not posted a second time. Its
// lines in another order are another statement, whose records were booked
// already (each is left out, named).
TEST_F(PmWindowTest, AStatementSavedAgainDifferentlyIsKnownByItsLines)
{
    AddUser(7, SubAccount(7));
    form->show();
    const QByteArray l1 = RawLine("20250301", SubAccount(7), "10000", "a", "b");
    const QByteArray l2 = RawLine("20250302", SubAccount(7), "2000", "c", "d");
    const QByteArray lines = l1 + l2;
    const QByteArray lf = QByteArray(lines).replace("\r\n", "\n");
    const struct
    {
        const char* rule;
        QByteArray first, again;
        bool known = true; // false: another statement, read
        int rows = 2;      // in the table afterwards
    } cases[] = {
        {"CR LF, then LF", lines, lf},
        {"LF, then CR LF", lf, lines},
        {"an empty line added at the end", lines, lines + "\r\n"},
        {"empty lines taken off the end", lines + "\r\n\r\n", lines},
        {"LF with an empty line, then CR LF", lf + "\n", lines},
        // An editor's save: a UTF-8 BOM, blanks or a tab left at line ends.
        {"a UTF-8 BOM added", lines, "\xEF\xBB\xBF" + lines},
        {"the UTF-8 BOM taken off", "\xEF\xBB\xBF" + lines, lines},
        {"blanks at line ends", lines, QByteArray(lines).replace("\r\n", "  \r\n")},
        {"a tab at line ends", lines, QByteArray(lines).replace("\r\n", "\t\r\n")},
        {"blanks taken off line ends", QByteArray(lf).replace("\n", " \t \n"), lines},
        {"a BOM, LF and blanks at the last line", lines, "\xEF\xBB\xBF" + QByteArray(lf).chopped(1) + "   "},
        {"CR alone", lines, QByteArray(lines).replace("\r\n", "\r")},
        // A converter run twice, a double-spaced copy, an empty first line:
        // empty lines anywhere.
        {"CR CR LF", lines, QByteArray(lines).replace("\r\n", "\r\r\n")},
        {"double-spaced", lines, QByteArray(lines).replace("\r\n", "\r\n\r\n")},
        {"an empty first line", lines, "\r\n" + lines},
        {"an empty line taken out", l1 + "\r\n" + l2, lines},
        {"Ctrl-Z at the end", lines, lines + "\x1A"},
        {"Ctrl-Z right after the last line", lines, lines.chopped(2) + "\x1A"},
        // DOS `copy /a` or block padding: more than one Ctrl-Z.
        {"two Ctrl-Z at the end", lines, lines + "\x1A\x1A"},
        {"three Ctrl-Z right after the last line", lines, lines.chopped(2) + "\x1A\x1A\x1A"},
        {"Ctrl-Z, a blank and a line end between, Ctrl-Z", lines, lines.chopped(2) + "\x1A \r\n\x1A"},
        {"one Ctrl-Z, then two", lines + "\x1A", lines + "\x1A\x1A"},
        {"no-break spaces at line ends (UTF-8)", lines, QByteArray(lines).replace("\r\n", "\xC2\xA0\r\n")},
        {"no-break spaces at line ends (CP1250)", lines, QByteArray(lines).replace("\r\n", " \xA0\r\n")},
        {"lines reordered", lines, l2 + l1, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        TMD::ClearRecorded();
        ImportFile(c.first, QStringLiteral("pierwszy.txt"));
        EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        ImportFile(c.again, QStringLiteral("drugi.txt"));
        if (c.known) {
            ASSERT_EQ(Shown().size(), 1);
            EXPECT_TRUE(
                Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
                << Shown().at(0).toStdString();
        } else {
            EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PlatnosciMasowe")),
                  c.rows);
    }
    // Registered by an older version by the MD5 of all its lines as read
    // (empty ones at the end too, or blanks at line ends and a BOM kept), a
    // statement read again as it was is known still.
    // Registered before empty lines inside were passed over, by the MD5 of
    // all its lines, the empty one between them too.
    const QByteArray blanks = "\xEF\xBB\xBF" + QByteArray(lines).replace("\r\n", " \r\n");
    for (const QByteArray& older : {lines + "\r\n", blanks, l1 + "\r\n" + l2}) {
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(
            QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_DATAIMPORTU) values "
                           "(:p1, 'RAW', 'OK', now())"),
            {QString::fromLatin1(
                QCryptographicHash::hash(JoinPmLines(NormalisePmLines(older)), QCryptographicHash::Md5)
                    .toHex()
                    .toUpper())});
        TMD::ClearRecorded();
        ImportFile(older, QStringLiteral("stary.txt"));
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_TRUE(
            Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
            << Shown().at(0).toStdString();
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
    }
    // Registered when only the last Ctrl-Z was taken off: the one before it
    // stayed in the content registered.
    S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
    S()->ExecQuery(
        QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_DATAIMPORTU) values "
                       "(:p1, 'RAW', 'OK', now())"),
        {QString::fromLatin1(
            QCryptographicHash::hash(lines + "\x1A\r\n", QCryptographicHash::Md5).toHex().toUpper())});
    TMD::ClearRecorded();
    ImportFile(lines + "\x1A\x1A", QStringLiteral("stary.txt"));
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
        << Shown().at(0).toStdString();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
    form->reject();
}

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QByteArray recoded(const QByteArray& cp1250, const char* code)
{
    return IconvConvert(Cp1250Charset, code, cp1250, false);
}

} // namespace

// A statement saved again in another encoding is the statement read already,
// and whatever it was saved in, its rows carry its letters as they are.
TEST_F(PmWindowTest, AStatementSavedInAnotherEncodingIsKnownByItsText)
{
    AddUser(7, SubAccount(7));
    form->show();
    const QString payer = QStringLiteral("Zażółć Gęślą Jaźń");
    const QString title = QStringLiteral("Opłata za wrzesień, ŚĄŹ");
    const QByteArray cp = RawLine("20250301", SubAccount(7), "10000", payer, title) +
                          RawLine("20250302", SubAccount(7), "2000", payer, QStringLiteral("Opłata"));
    const QByteArray utf8 = recoded(cp, "UTF-8");
    const QByteArray iso = recoded(cp, "ISO-8859-2");
    const QByteArray otherTitle =
        recoded(RawLine("20250301", SubAccount(7), "10000", payer, QStringLiteral("Opłata za październik")) +
                    RawLine("20250302", SubAccount(7), "2000", payer, QStringLiteral("Opłata")),
                "UTF-8");
    // A letter code page 1250 lacks is '?' in the text an entry keeps: "ñ"
    // and "å" there are one text, but two statements.
    const auto lacking = [&](const QString& letter) {
        return recoded(RawLine("20250301", SubAccount(7), "10000", payer, title), "UTF-8") +
               Cp1250ToString(RawLine("20250302", SubAccount(7), "2000", payer, QStringLiteral("Mu#oz")))
                   .replace(QLatin1Char('#'), letter)
                   .toUtf8();
    };
    const struct
    {
        const char* rule;
        QByteArray first, again;
        bool known = true; // false: another statement, read
        int rows = 2;      // in the table afterwards: a record booked already is left out
    } cases[] = {
        {"code page 1250, then UTF-8", cp, utf8},
        {"code page 1250, then UTF-8 with a BOM", cp, kUtf8Bom + utf8},
        {"ISO-8859-2, then UTF-8", iso, utf8},
        {"ISO-8859-2, then UTF-8 with a BOM", iso, kUtf8Bom + utf8},
        {"UTF-8, then code page 1250", utf8, cp},
        {"UTF-8 with a BOM, then ISO-8859-2", kUtf8Bom + utf8, iso},
        {"ISO-8859-2, then code page 1250", iso, cp},
        {"UTF-8 with LF, then code page 1250 with CR LF", QByteArray(utf8).replace("\r\n", "\n"), cp},
        {"one title changed, in UTF-8", cp, otherTitle, false, 3},
        {"UTF-8 with ñ, then UTF-8 with å there", lacking(QStringLiteral("ñ")), lacking(QStringLiteral("å")),
         false, 2},
        {"UTF-8 with ñ, then the same with a BOM", lacking(QStringLiteral("ñ")),
         kUtf8Bom + lacking(QStringLiteral("ñ"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        TMD::ClearRecorded();
        ImportFile(c.first, QStringLiteral("pierwszy.txt"));
        EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Text(QStringLiteral("select PM_TYTUL from PlatnosciMasowe order by PM_INDEX limit 1")),
                  title);
        EXPECT_EQ(Text(QStringLiteral("select PM_ADRESWPLACAJACEGO from PlatnosciMasowe order by PM_INDEX "
                                      "limit 1")),
                  payer);
        ImportFile(c.again, QStringLiteral("drugi.txt"));
        if (c.known) {
            ASSERT_EQ(Shown().size(), 1);
            EXPECT_TRUE(
                Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
                << Shown().at(0).toStdString();
        } else {
            EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), c.rows);
    }
    form->reject();
}

// Letters the byte alone does not tell: a code page 1250 statement whose only
// byte where that page and ISO-8859-2 differ is a Slovak "Ľ" (ISO's "ź"), an
// ISO-8859-2 one whose only such byte is "ź", and a letter code page 1250
// lacks, which an editor saved as "?". Whichever encoding came first, the
// statement saved again is known, and a code page 1250 file keeps its letters.
TEST_F(PmWindowTest, AStatementWhoseEncodingItsBytesDoNotTellIsKnownInEveryEncoding)
{
    AddUser(7, SubAccount(7));
    form->show();
    const auto utf8Lines = [](const QString& payer) {
        const QString title = QStringLiteral("Opłata za luty");
        return QStringList{QStringLiteral("20250301"), SubAccount(7), QStringLiteral("10000"), payer, title}
                   .join(QLatin1Char('|'))
                   .toUtf8() +
               "\r\n" +
               QStringList{QStringLiteral("20250302"), SubAccount(7), QStringLiteral("2000"), payer, title}
                   .join(QLatin1Char('|'))
                   .toUtf8() +
               "\r\n";
    };
    const QString slovak = QStringLiteral("Ľubomír Kováč, Łódka");
    const QString kuzma = QStringLiteral("Józef Kuźma");
    const QString spanish = QStringLiteral("José Muñoz, Łódź");
    const QString marked = QStringLiteral("José Mu?oz, Łódź");
    const QByteArray slovakCp = StringToCp1250(QString::fromUtf8(utf8Lines(slovak)));
    const QByteArray slovakUtf8 = utf8Lines(slovak);
    const QByteArray kuzmaIso = IconvConvert("UTF-8", "ISO-8859-2", utf8Lines(kuzma), false);
    const QByteArray kuzmaUtf8 = utf8Lines(kuzma);
    const QByteArray spanishUtf8 = utf8Lines(spanish);
    const QByteArray markedCp = StringToCp1250(QString::fromUtf8(utf8Lines(marked)));
    const struct
    {
        const char* rule;
        QByteArray first, again;
        QString stored; // the payer as the first file's rows keep it; empty: not judged
    } cases[] = {
        {"code page 1250 with Ľ, then UTF-8", slovakCp, slovakUtf8, slovak},
        {"code page 1250 with Ľ, then UTF-8 with a BOM", slovakCp, kUtf8Bom + slovakUtf8, slovak},
        {"UTF-8 with Ľ, then code page 1250", slovakUtf8, slovakCp, slovak},
        {"ISO-8859-2 with ź alone, then UTF-8", kuzmaIso, kuzmaUtf8, QString()},
        {"UTF-8 with ź, then ISO-8859-2 with ź alone", kuzmaUtf8, kuzmaIso, kuzma},
        {"code page 1250 with '?', then UTF-8 with ñ", markedCp, spanishUtf8, marked},
        {"code page 1250 with '?', then UTF-8 with ñ and a BOM", markedCp, kUtf8Bom + spanishUtf8, marked},
        {"UTF-8 with ñ, then code page 1250 with '?'", spanishUtf8, markedCp, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        TMD::ClearRecorded();
        ImportFile(c.first, QStringLiteral("pierwszy.txt"));
        EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(
                Text(QStringLiteral("select PM_ADRESWPLACAJACEGO from PlatnosciMasowe order by PM_INDEX "
                                    "limit 1")),
                c.stored);
        }
        ImportFile(c.again, QStringLiteral("drugi.txt"));
        const QString shown = Shown().join(QLatin1Char('|'));
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
            << shown.toStdString();
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2) << "booked twice";
    }
    form->reject();
}

// An earlier version registered a statement by the MD5 of its bytes as read
// and kept its text, each line as read in code page 1250, at the head of the
// entry's log. Saved again without the empty line, the Ctrl-Z or the
// no-break spaces it had, or in another encoding, it has none of those MD5s:
// the entry's text knows it. A statement with a line of its own is new.
TEST_F(PmWindowTest, AStatementAnEarlierVersionRegisteredByOtherBytesIsKnownByTheTextItKept)
{
    AddUser(7, SubAccount(7));
    form->show();
    const QByteArray l1 = RawLine("20250301", SubAccount(7), "10000", "a", "b");
    const QByteArray l2 = RawLine("20250302", SubAccount(7), "2000", "c", "d");
    const QByteArray l3 = RawLine("20250303", SubAccount(7), "3000", "e", "f");
    const QByteArray lines = l1 + l2;
    const QByteArray foreign =
        RawLine("20250304", SubAccount(7).replace(18, 4, QStringLiteral("1111")), "4000", "g", "h");
    const QByteArray polish = RawLine("20250301", SubAccount(7), "10000", QStringLiteral("Gęślą Jaźń"),
                                      QStringLiteral("Opłata za wrzesień")) +
                              l2;
    // In UTF-8 "Ł", "Ń" and "Ę" end in bytes code page 1250 has no character
    // for: the text the earlier version kept of them is "Ĺ", "Ĺ" and "Ä".
    const auto capitals = [&l2](const QString& payer) {
        return RawLine("20250301", SubAccount(7), "10000", payer, QStringLiteral("OPŁATA ZA ŁĄCZE MICHAŁ")) +
               l2;
    };
    const QByteArray michal = capitals(QStringLiteral("WĘGRZYN MICHAŁ"));
    const QByteArray michan = capitals(QStringLiteral("WĘGRZYN MICHAŃ"));
    const struct
    {
        const char* rule;
        QByteArray earlier; // the file the earlier version read
        const char* code;   // its encoding
        QByteArray again;
        bool known = true;
        bool removeForeign = false; // "Przy imporcie usuń rekordy z obcym prefixem"
    } cases[] = {
        {"an empty line inside, saved without it", l1 + "\r\n" + l2, Cp1250Charset, lines},
        // Its text holds the two empty lines that end a statement's text too.
        {"two empty lines inside, saved without them", l1 + "\r\n\r\n" + l2, Cp1250Charset, lines},
        {"two empty lines inside, in UTF-8, saved without them in ISO-8859-2",
         recoded(l1 + "\r\n\r\n", "UTF-8") + recoded(polish, "UTF-8"), "UTF-8",
         l1 + recoded(polish, "ISO-8859-2")},
        {"empty lines at the end, saved without them", lines + "\r\n\r\n", Cp1250Charset, lines},
        {"an empty first line, saved without it", "\r\n" + lines, Cp1250Charset, lines},
        {"a Ctrl-Z at the end, saved without it", lines + "\x1A", Cp1250Charset, lines},
        {"two Ctrl-Z, saved without them", lines.chopped(2) + "\x1A\x1A", Cp1250Charset, lines},
        {"no-break spaces at line ends (CP1250), saved without them",
         QByteArray(lines).replace("\r\n", "\xA0\r\n"), Cp1250Charset, lines},
        {"no-break spaces at line ends (UTF-8), saved without them",
         QByteArray(lines).replace("\r\n", "\xC2\xA0\r\n"), "UTF-8", lines},
        {"UTF-8, saved in code page 1250", recoded(polish, "UTF-8"), "UTF-8", polish},
        {"UTF-8 with a Ctrl-Z, saved in ISO-8859-2", recoded(polish, "UTF-8") + "\x1A", "UTF-8",
         recoded(polish, "ISO-8859-2")},
        {"ISO-8859-2 with an empty line, saved in UTF-8", recoded(polish, "ISO-8859-2") + "\r\n",
         "ISO-8859-2", recoded(polish, "UTF-8")},
        {"a Ctrl-Z at the end, saved with a line more", lines + "\x1A", Cp1250Charset, lines + l3, false},
        {"an empty line inside, saved with the same line twice", l1 + "\r\n" + l2, Cp1250Charset, lines + l2,
         false},
        {"no-break spaces, saved with an amount changed", QByteArray(lines).replace("\r\n", "\xA0\r\n"),
         Cp1250Charset, RawLine("20250301", SubAccount(7), "10001", "a", "b") + l2, false},
        // Its entry's text closes with the note of the rows removed.
        {"a foreign prefix's row removed, a Ctrl-Z, saved without it", lines + foreign + "\x1A",
         Cp1250Charset, lines + foreign, true, true},
        {"UTF-8 with Ł and Ę, saved in code page 1250", recoded(michal, "UTF-8"), "UTF-8", michal},
        {"UTF-8 with a BOM, Ł and Ę, saved in ISO-8859-2 with a Ctrl-Z", kUtf8Bom + recoded(michal, "UTF-8"),
         "UTF-8", recoded(michal, "ISO-8859-2") + "\x1A"},
        // Its text holds two empty lines before the ones that end it, and
        // letters that lost a byte: the MD5 cannot tell where it ends.
        {"two empty lines inside, UTF-8 with Ł and Ę after them, saved without them in code page 1250",
         recoded(l1 + "\r\n\r\n", "UTF-8") + recoded(michal, "UTF-8"), "UTF-8", l1 + michal},
        {"UTF-8 with Ł and Ę, two empty lines after them, saved without them in ISO-8859-2",
         recoded(michal + "\r\n\r\n" + l3, "UTF-8"), "UTF-8", recoded(michal + l3, "ISO-8859-2")},
        {"UTF-8 with Ł, another statement with Ń there, in code page 1250", recoded(michal, "UTF-8"), "UTF-8",
         michan, false},
        {"UTF-8 with Ł, another statement with Ń there, in UTF-8 with a Ctrl-Z", recoded(michal, "UTF-8"),
         "UTF-8", recoded(michan, "UTF-8") + "\x1A", false},
        // "ą" and "ć" in UTF-8 keep both their bytes in the text.
        {"UTF-8 with ą, another statement with ć there, in UTF-8",
         recoded(RawLine("20250301", SubAccount(7), "10000", QStringLiteral("Mą"), "b") + l2, "UTF-8"),
         "UTF-8",
         recoded(RawLine("20250301", SubAccount(7), "10000", QStringLiteral("Mć"), "b") + l2, "UTF-8"),
         false},
        {"UTF-8 with Ę alone, another statement with Ä there, in code page 1250",
         recoded(RawLine("20250301", SubAccount(7), "10000", QStringLiteral("WĘGRZYN"), "b") + l2, "UTF-8"),
         "UTF-8", RawLine("20250301", SubAccount(7), "10000", QStringLiteral("WÄGRZYN"), "b") + l2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        TMD::ClearRecorded();
        form->CheckObcyPrefix->setChecked(c.removeForeign);
        ImportFile(c.earlier, QStringLiteral("pierwszy.txt"));
        ASSERT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        const int booked = Int(QStringLiteral("select count(*) from PlatnosciMasowe"));
        // The entry as the earlier version left it: its MD5 of all the lines
        // as read, and their text read in code page 1250 before the log.
        const QList<QByteArray> read = NormalisePmLines(c.earlier);
        QString before, now;
        for (qsizetype i = 0; i < read.size(); ++i) {
            QByteArray line = read.at(i);
            before += Cp1250ToString(line) + QStringLiteral("\r\n");
            if (i == 0 && line.startsWith(kUtf8Bom)) line.remove(0, kUtf8Bom.size());
            now += Cp1250ToString(IconvConvert(c.code, Cp1250Charset, line, false)) + QStringLiteral("\r\n");
        }
        const QString log = Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5"));
        ASSERT_TRUE(log.startsWith(now)) << log.toStdString();
        // Its text's key is taken at the first check after the upgrade.
        S()->ExecQuery(
            QStringLiteral("update PmMD5 set PMMD5_MD5=:p1, PMMD5_LOGIMPORTU=:p2, PMMD5_TEKSTMD5=NULL"),
            {QString::fromLatin1(
                 QCryptographicHash::hash(JoinPmLines(read), QCryptographicHash::Md5).toHex().toUpper()),
             before + log.mid(now.size())});
        ImportFile(c.again, QStringLiteral("drugi.txt"));
        if (c.known) {
            ASSERT_EQ(Shown().size(), 1);
            EXPECT_TRUE(
                Shown().at(0).startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
                << Shown().at(0).toStdString();
            EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), booked);
        } else {
            EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
            EXPECT_GT(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), booked);
        }
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5 where PMMD5_TEKSTMD5 is null")), 0);
    }
    form->reject();
}

// An earlier version's register: more entries without their text's key than
// one batch takes, one with no text and one cut in its first line, the
// statement's own entry the last. The statement saved again without its
// empty line is known at its first import.
TEST_F(PmWindowTest, AStatementIsKnownByAnEarlierEntryBehindABatchOfEntriesWithoutTheirKey)
{
    AddUser(7, SubAccount(7));
    form->show();
    const auto md5 = [](const QByteArray& file) {
        return QString::fromLatin1(
            QCryptographicHash::hash(JoinPmLines(NormalisePmLines(file)), QCryptographicHash::Md5)
                .toHex()
                .toUpper());
    };
    const QString insert =
        QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_LOGIMPORTU, "
                       "PMMD5_DATAIMPORTU) values (:p1, 'RAW', 'OK', :p2, now())");
    const QString log = QStringLiteral("\r\n\r\n.... Zakończono");
    for (int i = 0; i < 60; ++i) {
        const QByteArray other = RawLine("20250201", SubAccount(7), QString::number(100 + i), "x", "y");
        S()->ExecQuery(insert, {md5(other), Cp1250ToString(other) + log});
    }
    const QByteArray l1 = RawLine("20250301", SubAccount(7), "10000", "a", "b");
    const QByteArray l2 = RawLine("20250302", SubAccount(7), "2000", "c", "d");
    S()->ExecQuery(insert, {md5("x"), QString()});
    S()->ExecQuery(insert, {md5(l1.left(9)), Cp1250ToString(l1.left(9))});
    const QByteArray earlier = l1 + "\r\n" + l2;
    S()->ExecQuery(insert, {md5(earlier), Cp1250ToString(earlier) + log});
    ImportFile(l1 + l2);
    const QString shown = Shown().join(QLatin1Char('|'));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
        << shown.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5 where PMMD5_TEKSTMD5 is null")), 0);
    form->reject();
}

// A statement with bytes code page 1250 has no character for, registered by
// an earlier version whose entry keeps its text without them: the check reads
// past them and knows the statement saved again, and a new statement with
// them is booked.
TEST_F(PmWindowTest, BytesCodePage1250HasNoCharacterForAreReadPast)
{
    const QByteArray lost =
        RawLine("20250301", SubAccount(7), "10000", "a", "b").replace("|a|", "|a\x81\x98|") +
        RawLine("20250302", SubAccount(7), "2000", "c\x90", "d");
    const QByteArray md5 =
        QCryptographicHash::hash(JoinPmLines(NormalisePmLines(lost)), QCryptographicHash::Md5)
            .toHex()
            .toUpper();
    S()->ExecQuery(
        QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_LOGIMPORTU, "
                       "PMMD5_DATAIMPORTU) values (:p1, 'RAW', 'OK', :p2, now())"),
        {QString::fromLatin1(md5), Cp1250ToString(lost) + QStringLiteral("\r\n\r\n.... Zakończono")});
    form->show();
    ImportFile(lost + "\x1A", QStringLiteral("znowu.txt"));
    const QString shown = Shown().join(QLatin1Char('|'));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
        << shown.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
    TMD::ClearRecorded();
    ImportFile(lost + RawLine("20250303", SubAccount(7), "3000", "e\x83", "f"), QStringLiteral("nowy.txt"));
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 3);
    form->reject();
}

// An earlier version still running on another workstation registers a
// statement while this one's check fills the keys of the entries before it
// (the fill waits on an entry a third workstation holds): the check finds
// that entry by the MD5 it was registered by.
TEST_F(PmWindowTest, AnEntryAnEarlierVersionCommitsWhileTheKeysAreFilledIsFound)
{
    const QByteArray file = RawLine("20250301", SubAccount(7), "10000", "a", "b") +
                            RawLine("20250302", SubAccount(7), "2000", "c", "d");
    const QByteArray other = RawLine("20250201", SubAccount(7), "500", "x", "y");
    const auto md5 = [](const QByteArray& f) {
        return QString::fromLatin1(
            QCryptographicHash::hash(JoinPmLines(NormalisePmLines(f)), QCryptographicHash::Md5)
                .toHex()
                .toUpper());
    };
    const QString insert =
        QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_SCIEZKA, PMMD5_OPERATORID, "
                       "PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, "
                       "PMMD5_DATAIMPORTU) values (:p1, 'RAW', 'OK', 'w.txt', 1, 1, 1, :p2, now())");
    const QString log = QStringLiteral("\r\n\r\n.... Zakończono");
    S()->ExecQuery(insert, {md5(other), Cp1250ToString(other) + log});
    const int held = Int(QStringLiteral("select max(PMMD5_INDEX) from PmMD5"));
    TOtherWorkstation holder(QStringLiteral("desk2"), DatabaseName());
    TOtherWorkstation earlier(QStringLiteral("desk3"), DatabaseName());
    TTransactionGuard hold(holder.session.get());
    holder.session->OpenQuery(
        QStringLiteral("select PMMD5_INDEX from PmMD5 where PMMD5_INDEX=:p1 for update"), {held});
    std::jthread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        earlier.session->ExecQuery(insert, {md5(file), Cp1250ToString(file) + log});
        hold.rollback();
    });
    const TPmRegistration r =
        PmStatementRegistration(WriteFile(QStringLiteral("w.txt"), file), QStringLiteral("RAW"));
    commit.join();
    EXPECT_TRUE(r.registered);
}

// The keys of an earlier version's entries are filled before a reading
// takes the lock every statement's reading holds: a fill waiting on an entry
// another workstation holds keeps no other desk from reading its statement.
TEST_F(PmWindowTest, FillingTheKeysOfEarlierEntriesKeepsNoOtherDeskWaiting)
{
    const QByteArray file = RawLine("20250301", SubAccount(7), "10000", "a", "b");
    const QByteArray other = RawLine("20250201", SubAccount(7), "500", "x", "y");
    S()->ExecQuery(
        QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_SCIEZKA, PMMD5_OPERATORID, "
                       "PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, "
                       "PMMD5_DATAIMPORTU) values (:p1, 'RAW', 'OK', 'x.txt', 1, 1, 1, :p2, now())"),
        {QString::fromLatin1(QCryptographicHash::hash(other, QCryptographicHash::Md5).toHex().toUpper()),
         Cp1250ToString(other) + QStringLiteral("\r\n\r\n.... Zakończono")});
    const int held = Int(QStringLiteral("select max(PMMD5_INDEX) from PmMD5"));
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 1);
    TOtherWorkstation holder(QStringLiteral("desk2"), DatabaseName());
    TOtherWorkstation deskB(QStringLiteral("desk3"), DatabaseName());
    TTransactionGuard hold(holder.session.get());
    holder.session->OpenQuery(
        QStringLiteral("select PMMD5_INDEX from PmMD5 where PMMD5_INDEX=:p1 for update"), {held});
    bool took = false;
    QString refused;
    std::jthread desk([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        try {
            const TPmStatementLock reading(deskB.session.get());
            took = true;
        } catch (const EDatabaseError& e) {
            refused = e.Message();
        }
        hold.rollback();
    });
    const TPmImportResult r = Import(WriteFile(QStringLiteral("w.txt"), file));
    desk.join();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(took) << refused.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5 where PMMD5_TEKSTMD5 is null")), 0);
}

// Two statements in UTF-8 whose only difference is a letter code page 1250
// lacks ('?' in both there) hold one lock: the other workstation reads one
// of them while this one is given the other. This one waits, and books its
// own statement; the same statement is booked once.
TEST_F(PmWindowTest, StatementsWithOneTextInCodePage1250ReadAtOnceOnTwoWorkstations)
{
    AddUser(7, SubAccount(7));
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 3);
    const QString line = QStringLiteral("20250301|%1|10000|José Mu%2oz|Opłata\r\n").arg(SubAccount(7));
    const struct
    {
        const char* rule;
        const char* letter; // of the statement read elsewhere; this one has "ñ"
        bool known;
    } cases[] = {
        {"another statement, å where this one has ñ", "å", false},
        {"the same statement", "ñ", true},
    };
    form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        TMD::ClearRecorded();
        const QString marked =
            WriteFile(QStringLiteral("znak.txt"), StringToCp1250(line.arg(QLatin1Char('?'))));
        const QString elsewhere =
            WriteFile(QStringLiteral("tam.txt"), line.arg(QString::fromUtf8(c.letter)).toUtf8());
        TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
        TDedicatedSession* other = desk.session.get();
        std::optional<TPmStatementLock> reading;
        reading.emplace(other, PmStatementMd5(marked));
        TTransactionGuard read(other);
        other->ExecQuery(
            QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                           "PM_DATAIMPORTU, PM_NUMERRACHUNKU, PM_DATAKSIEGOWANIA) values (0, 100, "
                           "CURDATE(), CURDATE(), :p1, '0000-00-00')"),
            {SubAccount(7)});
        // Its entry as it keeps it: the text in code page 1250, then the log.
        other->ExecQuery(
            QStringLiteral(
                "insert PmMD5(PMMD5_MD5, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_OPERATORID, PMMD5_FORMAT, "
                "PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, "
                "PMMD5_DATAIMPORTU) values (:p1, 'tam.txt', 'OK', 1, 'RAW', 1, 1, :p2, now())"),
            {PmStatementMd5(elsewhere),
             line.arg(QLatin1Char('?')) + QStringLiteral("\r\n\r\n.... Zakończono")});
        std::jthread done([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            read.commit();
            reading.reset();
        });
        ImportFile(line.arg(QStringLiteral("ñ")).toUtf8(), QStringLiteral("tu.txt"));
        done.join();
        const QString shown = Shown().join(QLatin1Char('|'));
        EXPECT_EQ(shown.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")),
                  c.known)
            << shown.toStdString();
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), c.known ? 1 : 2);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), c.known ? 1 : 2);
    }
    form->reject();
}

// "Importuj wszystkie" over a folder: a file over 512,000 bytes and one read
// before under another format are passed over, the caption counts what was
// examined; "Anuluj" does not close the window while the run goes on, and
// clicked after it leaves every file read with its register entry.
TEST_F(PmWindowTest, ImportAllSkipsBigAndKnownFilesAndEachFileStaysWithItsEntry)
{
    AddUser(7, SubAccount(7));
    const QString folder = m_dir->filePath(QStringLiteral("wyciagi"));
    QDir().mkpath(folder);
    const auto write = [&](const char* name, const QByteArray& content) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write("a.txt", RawLine("20250301", SubAccount(7), "10000", "a", "b"));
    QByteArray big;
    while (big.size() <= kPmMaxFileSize)
        big += RawLine("20250301", SubAccount(7), "100", "duzy", "plik");
    write("b.txt", big);
    const QByteArray known = RawLine("20250303", SubAccount(7), "3000", "c", "d");
    write("c.txt", known);
    write("d.txt", QByteArray(RawLine("20250304", SubAccount(7), "4000", "e", "f")).replace("\r\n", "\n"));
    form->show();
    S()->ExecQuery(
        QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_FORMAT, PMMD5_STATUS, PMMD5_DATAIMPORTU) values "
                       "(:p1, 'INNY', 'OK', now())"),
        {PmStatementMd5(QDir(folder).filePath(QStringLiteral("c.txt")))});

    form->EditSciezka->setText(folder);
    form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
    bool clickedDuringTheRun = false;
    QTimer::singleShot(0, form.get(), [&] {
        clickedDuringTheRun = true;
        QTest::mouseClick(form->ButtonAnuluj, Qt::LeftButton);
    });
    QTest::mouseClick(form->ButtonImportujWszystkie, Qt::LeftButton);
    ASSERT_TRUE(clickedDuringTheRun);
    EXPECT_TRUE(form->isVisible()) << "the window stays open while the run goes on";
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(form->ButtonImportujWszystkie->text(), QStringLiteral("Importuj wszystkie (3)"));
    EXPECT_EQ(form->LabelMessage->text(), QStringLiteral("Przeszukano plików: 3"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_TYTUL='d' or "
                                 "PM_TYTUL='plik'")),
              0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 3);

    QTest::mouseClick(form->ButtonAnuluj, Qt::LeftButton);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 3);
}

// "Importuj wszystkie" with no folder typed is refused: the listing would
// otherwise read every file of the program's own working folder.
TEST_F(PmWindowTest, ImportAllWithoutAFolderReadsNothing)
{
    AddUser(7, SubAccount(7));
    const QString here = m_dir->filePath(QStringLiteral("roboczy"));
    QDir().mkpath(here);
    {
        QFile f(QDir(here).filePath(QStringLiteral("w.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RawLine("20250301", SubAccount(7), "10000", "a", "b"));
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    form->show();
    for (const char* path : {"", "   "}) {
        SCOPED_TRACE(path);
        TMD::ClearRecorded();
        form->EditSciezka->setText(QString::fromLatin1(path));
        form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
        QTest::mouseClick(form->ButtonImportujWszystkie, Qt::LeftButton);
        EXPECT_EQ(Shown(), QStringList{QStringLiteral("Proszę wskazać katalog z plikami importu: pole "
                                                      "ścieżki jest puste.")});
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
        EXPECT_EQ(form->ButtonImportujWszystkie->text(), QStringLiteral("Importuj wszystkie"));
    }
    form->reject();
}

TEST_F(PmWindowTest, SmsToThePayerOpensTheSmsWindowOnHisFirstPhone)
{
    const int u = AddUser(7, SubAccount(7));
    S()->ExecQuery(QStringLiteral("update Userdb set U_TEL1='601602603' where U_INDEX=:p1"), {u});
    RecordedRequests<TSmsRequest> asked(ProgramHooks().showSms);
    form->show();
    ImportFile(RawLine("20250301", SubAccount(7), "10000", "a", "b"));
    ASSERT_EQ(form->GridPm->model()->rowCount(), 1);
    QAction* sms = nullptr;
    for (QAction* a : form->findChildren<QAction*>())
        if (a->text() == QStringLiteral("Wyślij SMS do wpłacjącego")) sms = a;
    ASSERT_NE(sms, nullptr);
    sms->trigger();
    ASSERT_EQ(asked.Asked.size(), 1u);
    EXPECT_EQ(asked.Asked[0].RecipientKind, QStringLiteral("U"));
    EXPECT_EQ(asked.Asked[0].UserIndex, u);
    EXPECT_EQ(asked.Asked[0].Phone1, QStringLiteral("601602603"));
}

// While the window waits (after a posting, and with a question open) another
// workstation writes the subscriber, his payment and the bank lines at once:
// the window holds no row between the operator's clicks.
TEST_F(PmWindowTest, AnotherWorkstationWritesWithoutWaitingWhileTheWindowWaits)
{
    const int u = AddUser(7, SubAccount(7));
    form->show();
    ImportFile(RawLine("20250301", SubAccount(7), "10000", "a", "b") +
               RawLine("20250301", SubAccount(9), "5000", "a", "b"));
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
    ASSERT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {u}), 1);

    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(1);
    const auto writeElsewhere = [&] {
        TDedicatedSession* other = desk.session.get();
        other->ExecQuery(QStringLiteral("update Userdb set U_UWAGI='z biura' where U_INDEX=:p1"), {u});
        other->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_ZAZNACZONA=1"));
        other->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_STATUS=PMMD5_STATUS"));
        other->ExecQuery(
            QStringLiteral("update Oplaty set O_UWAGI=concat(O_UWAGI, '.') where O_INDEXUSER=:p1"), {u});
    };
    EXPECT_NO_THROW(writeElsewhere()) << "after the posting";
    EXPECT_NO_THROW(desk.CommitPayment(u, Zl("5")));

    // The question of a delete waits for the operator: the other workstation goes on meanwhile.
    form->CheckNiezaksiegowane->setChecked(true);
    bool asked = false;
    TMD::SetTestHook([&](const TMD::Shown& shown) {
        if (!shown.text.startsWith(QStringLiteral("Czy usunąć"))) return mrNo;
        asked = true;
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_NO_THROW(writeElsewhere()) << "with the question open";
        return mrNo;
    });
    QTest::mouseClick(form->ButtonUsun, Qt::LeftButton);
    EXPECT_TRUE(asked);
    // Closing over the writes: yes to the question saying they stay.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QTest::mouseClick(form->ButtonAnuluj, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM>0")), 1);
}

// The same statement read on two workstations at once: while the other one's
// read is on its way (its entry not committed yet) this one waits for it and
// then finds the file registered, or, when the other takes too long, refuses
// saying so; the file's lines are never there twice. The file is held by its
// bytes: chosen here under another layout it waits all the same.
TEST_F(PmWindowTest, StatementReadOnAnotherWorkstationAtTheSameTimeIsReadOnce)
{
    AddUser(7, SubAccount(7));
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 1);
    struct Case
    {
        const char* rule;
        int otherCommitsAfterMs;
        const char* told;
        int lines;          // in the table afterwards
        const char* layout; // chosen here; the other reads it as "RAW"
    };
    const Case cases[] = {
        {"the other commits while this one waits", 300, "Wskazany plik już wcześniej został zaimportowany.",
         1, "RAW"},
        {"the other is still reading", 2500, "Ten plik jest właśnie importowany na innym stanowisku.", 1,
         "RAW"},
        {"the other is still reading, this one under another layout", 2500,
         "Ten plik jest właśnie importowany na innym stanowisku.", 1, "BS (9)"},
    };
    QStringList told;
    TMD::SetTestHook([&told](const TMD::Shown& s) {
        told << s.text;
        return mrOk;
    });
    form->show();
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const QString path =
            WriteFile(QStringLiteral("w.txt"),
                      RawLine(QStringLiteral("2025030%1").arg(++day), SubAccount(7), "10000", "a", "b"));
        const QString md5 = PmStatementMd5(path);
        TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
        TDedicatedSession* other = desk.session.get();
        std::optional<TPmStatementLock> reading;
        reading.emplace(other, md5);
        TTransactionGuard read(other);
        other->ExecQuery(
            QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                           "PM_DATAIMPORTU, PM_NUMERRACHUNKU, PM_DATAKSIEGOWANIA) values (0, 100, "
                           "CURDATE(), CURDATE(), :p1, '0000-00-00')"),
            {SubAccount(7)});
        other->ExecQuery(
            QStringLiteral(
                "insert PmMD5(PMMD5_MD5, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_OPERATORID, PMMD5_FORMAT, "
                "PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, "
                "PMMD5_DATAIMPORTU) values (:p1, 'w.txt', 'OK', 1, 'RAW', 1, 1, '', now())"),
            {md5});
        std::jthread done([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.otherCommitsAfterMs));
            read.commit();
            reading.reset();
        });
        told.clear();
        form->EditSciezka->setText(path);
        form->ComboFormat->setCurrentText(QString::fromUtf8(c.layout));
        ASSERT_EQ(form->ComboFormat->currentText(), QString::fromUtf8(c.layout));
        QTest::mouseClick(form->ButtonImportuj, Qt::LeftButton);
        done.join();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.first().startsWith(QString::fromUtf8(c.told))) << told.join(u'|').toStdString();
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), c.lines);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 1);
    }
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    form->reject();
}

// The other workstation reads the statement an editor saved in code page
// 1250, '?' for a letter that page lacks, while this one is given its UTF-8
// file: this one waits for it as for the same file, and it is booked once.
TEST_F(PmWindowTest, AStatementReadElsewhereInAnotherEncodingAtTheSameTimeIsReadOnce)
{
    AddUser(7, SubAccount(7));
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 3);
    const QString line = QStringLiteral("20250301|%1|10000|José Mu%2oz|Opłata\r\n").arg(SubAccount(7));
    const QString elsewhere =
        WriteFile(QStringLiteral("tam.txt"), StringToCp1250(line.arg(QLatin1Char('?'))));
    form->show();
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    TDedicatedSession* other = desk.session.get();
    std::optional<TPmStatementLock> reading;
    reading.emplace(other, PmStatementMd5(elsewhere));
    TTransactionGuard read(other);
    other->ExecQuery(QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                                    "PM_DATAIMPORTU, PM_NUMERRACHUNKU, PM_DATAKSIEGOWANIA) values (0, 100, "
                                    "CURDATE(), CURDATE(), :p1, '0000-00-00')"),
                     {SubAccount(7)});
    other->ExecQuery(QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_OPERATORID, "
                                    "PMMD5_FORMAT, PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, "
                                    "PMMD5_LOGIMPORTU, PMMD5_DATAIMPORTU) values (:p1, 'tam.txt', 'OK', 1, "
                                    "'RAW', 1, 1, '', now())"),
                     {PmStatementMd5(elsewhere)});
    std::jthread done([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        read.commit();
        reading.reset();
    });
    ImportFile(line.arg(QStringLiteral("ñ")).toUtf8(), QStringLiteral("tu.txt"));
    done.join();
    const QString shown = Shown().join(QLatin1Char('|'));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
        << shown.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 1) << "booked twice";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 1);
    form->reject();
}

// The workstation reading the same statement dies in the middle of its read
// (its connection cut, its read not committed): this one, waiting for the
// file, gets it when the server lets the dead one go and reads it whole, once.
TEST_F(PmWindowTest, StatementHeldByAWorkstationThatDiesIsReadOnceByTheOneWaiting)
{
    AddUser(7, SubAccount(7));
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 3);
    const QString path =
        WriteFile(QStringLiteral("w.txt"), RawLine("20250301", SubAccount(7), "10000", "a", "b"));
    const QString md5 = PmStatementMd5(path);
    QStringList told;
    TMD::SetTestHook([&told](const TMD::Shown& s) {
        told << s.text;
        return mrOk;
    });
    form->show();
    TOtherWorkstation killer(QStringLiteral("desk3"), DatabaseName());
    {
        TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
        TDedicatedSession* other = desk.session.get();
        const qint64 id = other->GetQueryValueAsInteger(QStringLiteral("select connection_id()"));
        std::optional<TPmStatementLock> reading;
        reading.emplace(other, md5);
        other->ExecQuery(QStringLiteral("start transaction"));
        other->ExecQuery(
            QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                           "PM_DATAIMPORTU, PM_NUMERRACHUNKU, PM_DATAKSIEGOWANIA) values (0, 100, "
                           "CURDATE(), CURDATE(), :p1, '0000-00-00')"),
            {SubAccount(7)});
        std::jthread dies([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            killer.session->ExecQueryNoParamCheck(QStringLiteral("KILL CONNECTION %1").arg(id));
        });
        form->EditSciezka->setText(path);
        form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
        QTest::mouseClick(form->ButtonImportuj, Qt::LeftButton);
        dies.join();
        reading.reset();
    }
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 1)
        << told.join(u'|').toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEXUSER>0")), 1)
        << "the line read here is matched";
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    form->reject();
}

// "Importuj wszystkie" passes over a file read under any layout. Another
// workstation reading it under another layout at the same time holds it by
// its bytes: this one waits, then finds that read and does not read it again.
TEST_F(PmWindowTest, ImportAllWaitsForTheSameFileReadElsewhereUnderAnotherLayout)
{
    AddUser(7, SubAccount(7));
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 2);
    const QString path =
        WriteFile(QStringLiteral("w.txt"), RawLine("20250301", SubAccount(7), "10000", "a", "b"));
    const QString md5 = PmStatementMd5(path);
    form->show();
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    TDedicatedSession* other = desk.session.get();
    std::optional<TPmStatementLock> reading;
    reading.emplace(other, md5);
    TTransactionGuard read(other);
    other->ExecQuery(QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                                    "PM_DATAIMPORTU, PM_NUMERRACHUNKU, PM_DATAKSIEGOWANIA) values (0, 100, "
                                    "CURDATE(), CURDATE(), :p1, '0000-00-00')"),
                     {SubAccount(7)});
    other->ExecQuery(QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_OPERATORID, "
                                    "PMMD5_FORMAT, PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, "
                                    "PMMD5_LOGIMPORTU, PMMD5_DATAIMPORTU) values (:p1, 'w.txt', 'OK', 1, "
                                    "'BS (9)', 1, 1, '', now())"),
                     {md5});
    std::jthread done([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        read.commit();
        reading.reset();
    });
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    form->EditSciezka->setText(path);
    form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
    QTest::mouseClick(form->ButtonImportujWszystkie, Qt::LeftButton);
    done.join();
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 1)
        << "the file's line is there once";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 1);
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    form->reject();
}

// A subscriber deleted on another workstation between the statement's read
// (his line matched to him) and "Zaksięguj wszytkie": his line stays unposted
// and the operator is told which and why, with what was posted; the other
// subscriber's line is posted.
TEST_F(PmWindowTest, PostAllTellsOfALineWhoseSubscriberWasDeletedSinceTheRead)
{
    const int kept = AddUser(7, SubAccount(7));
    const int gone = AddUser(8, SubAccount(8));
    form->show();
    ImportFile(RawLine("20250301", SubAccount(7), "10000", "a", "b") +
               RawLine("20250301", SubAccount(8), "5000", "a", "b"));
    const int line =
        Int(QStringLiteral("select PM_INDEX from PlatnosciMasowe where PM_INDEXUSER=:p1"), {gone});
    ASSERT_GT(line, 0);
    {
        TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
        TTransactionGuard deleting(desk.session.get());
        DeleteUserUncommitted(desk.session.get(), gone);
        // His delete did not see the line being read: it still names him.
        desk.session->ExecQuery(
            QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=:p1 where PM_INDEX=:p2"), {gone, line});
        deleting.commit();
    }
    QStringList told;
    TMD::SetTestHook([&told](const TMD::Shown& s) {
        told << s.text;
        return mrYes;
    });
    QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
    EXPECT_FALSE(S()->InTransaction());
    const QString summary = told.isEmpty() ? QString() : told.last();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Zaksięgowano pozycji: 1. Nie zaksięgowano pozycji: 1.")))
        << told.join(u'|').toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("ID=%1 nie została zaksięgowana").arg(line)))
        << summary.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {kept}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {line}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEX=:p1 and "
                                 "PM_DATAKSIEGOWANIA='0000-00-00'"),
                  {line}),
              1)
        << "the line waits unposted";
    form->reject();
}

// "Zaksięguj wszytkie" paints its progress only now and then, yet the last
// line is always shown whole before the bar goes, and timers still get their
// turn during the run; a run over nothing left (all posted) changes nothing.
TEST_F(PmWindowTest, PostAllShowsItsLastLineAndLetsTimersRun)
{
    struct Case
    {
        int lines;
        bool again; // "Zaksięguj wszytkie" once more over lines all posted
    };
    int customer = 10;
    for (const Case c : {Case{1, false}, Case{7, false}, Case{2, true}}) {
        SCOPED_TRACE(c.lines);
        form->show();
        form->CheckNiezaksiegowane->setChecked(false);
        QByteArray file;
        for (int i = 0; i < c.lines; ++i) {
            ++customer;
            AddUser(customer, SubAccount(customer));
            file += RawLine("20250301", SubAccount(customer), "1000", "a", QString::number(customer));
        }
        ImportFile(file, QStringLiteral("r%1.txt").arg(customer));
        const int before = Int(QStringLiteral("select count(*) from Oplaty"));
        if (c.again) QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);

        int lastPainted = -1, maxPainted = -1, ticksInRun = 0;
        struct PaintSpy : QObject
        {
            std::function<void()> seen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint) seen();
                return false;
            }
        } spy;
        spy.seen = [&] {
            lastPainted = form->Gauge->value();
            maxPainted = form->Gauge->maximum();
        };
        form->Gauge->installEventFilter(&spy);
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (form->Gauge->isVisible()) ++ticksInRun;
        });
        tick.start();
        QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
        tick.stop();
        form->Gauge->removeEventFilter(&spy);

        EXPECT_FALSE(form->Gauge->isVisible());
        EXPECT_EQ(form->LabelCounter->text(), QStringLiteral("Niezaksiegowanych: 0  (0,00 zł)"));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), before + c.lines);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from (select O_INDEX_PM from Oplaty group by "
                                     "O_INDEX_PM having count(*)>1) d")),
                  0)
            << "no line paid twice";
        if (c.again) {
            EXPECT_EQ(ticksInRun, 0) << "nothing to post: no run to wait for";
        } else {
            EXPECT_GE(ticksInRun, 1) << "a timer due during the run fires before its end";
            EXPECT_EQ(maxPainted, c.lines);
            EXPECT_EQ(lastPainted, c.lines) << "the last line is shown";
        }
        form->reject();
    }
}

// While "Zaksięguj wszytkie" runs, the main window's timers still tick: the
// portal payments' posting stays off while the window holds the bank lock,
// and a subscriber deleted on another workstation at such a tick keeps his
// line unposted and named, the other lines posted once.
TEST_F(PmWindowTest, TicksDuringPostAllNeitherPostPortalPaymentsNorLoseADeletedSubscriber)
{
    const int first = AddUser(7, SubAccount(7));
    const int middle = AddUser(8, SubAccount(8));
    const int last = AddUser(9, SubAccount(9));
    S()->ExecQuery(QStringLiteral("insert into OplatyVove (O_INDEXUSER, O_KWOTA, O_DATAWPLATY, O_OPERATORID, "
                                  "O_DATADODANIA, O_CZYZAKSIEGOWANA, O_OPISPLATNOSCI) values (:p1, 20, "
                                  "'2025-03-01', 0, CURDATE(), 0, '')"),
                   {middle});
    QStringList told;
    TMD::SetTestHook([&told](const TMD::Shown& s) {
        told << s.text;
        return mrYes;
    });
    ASSERT_TRUE(RunUnderPmLock([&] {
        form->show();
        ImportFile(RawLine("20250301", SubAccount(7), "10000", "a", "b") +
                   RawLine("20250301", SubAccount(8), "5000", "a", "b") +
                   RawLine("20250301", SubAccount(9), "3000", "a", "b"));
        const int line =
            Int(QStringLiteral("select PM_INDEX from PlatnosciMasowe where PM_INDEXUSER=:p1"), {last});
        std::optional<bool> portalRan;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!form->Gauge->isVisible() || portalRan) return;
            portalRan = PostVoveOplaty(0);
            TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
            TTransactionGuard deleting(desk.session.get());
            DeleteUserUncommitted(desk.session.get(), last);
            deleting.commit();
        });
        tick.start();
        QTest::mouseClick(form->ButtonZaksiegujWszystkie, Qt::LeftButton);
        tick.stop();
        ASSERT_TRUE(portalRan.has_value()) << "the tick came during the run";
        EXPECT_FALSE(*portalRan) << "portal payments wait for the bank window";
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {middle}), 1);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {first}), 1);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {line}), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEX=:p1 and "
                                     "PM_DATAKSIEGOWANIA='0000-00-00'"),
                      {line}),
                  1);
        const QString summary = told.isEmpty() ? QString() : told.last();
        EXPECT_TRUE(
            summary.startsWith(QStringLiteral("Zaksięgowano pozycji: 2. Nie zaksięgowano pozycji: 1.")))
            << told.join(u'|').toStdString();
        form->reject();
    }));
    // The window closed, the bank lock let go: the portal payment is posted now, once.
    ASSERT_TRUE(PostVoveOplaty(0));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {middle}), 2);
}

// An intraday statement fetched twice: the morning's file is a part of the
// evening's, or the evening's came first. The records the other file booked
// are not booked again, each named in the skipped list with that file;
// equal payments within one file are each booked.
TEST_F(PmWindowTest, AStatementFetchedAgainBooksOnlyTheRecordsNotBookedBefore)
{
    const QByteArray a = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec");
    const QByteArray b = RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const QByteArray c = RawLine("20250301", SubAccount(9), "3000", "Ewa Lis", "Abonament marzec");
    QFile fixture(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/mbank.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray statement = fixture.readAll();
    // A UTF-8 export whose title holds a letter code page 1250 lacks.
    const QByteArray foreign =
        (QStringList{QStringLiteral("20250301"), SubAccount(7), QStringLiteral("10000"),
                     QStringLiteral("Jan Nowak"), QStringLiteral("Opłata ☺ Łódź €")}
             .join(QLatin1Char('|')) +
         QStringLiteral("\r\n"))
            .toUtf8();
    // The morning's export holds its first payment; the evening's one more,
    // and its own closing balance.
    const qsizetype start = statement.indexOf(":61:");
    const QByteArray head = statement.left(start);
    const QByteArray paid = statement.mid(start, statement.indexOf(":61:", start + 1) - start);
    const QByteArray morning = head + paid + ":62F:C240531PLN150,00\r\n:64:C240531PLN150,00\r\n";
    const QByteArray evening = head + paid +
                               ":61:2405310531CN20,00NTRFNONREF\r\n911-TRANSAKCJA IPH\r\n:86:911 TRANSAKCJA; "
                               "ID IPH: XX000000000008; OD: ANNA KOS; TYT.: ABONAMENT MAJ; TNR: 2\r\n"
                               ":62F:C240531PLN170,00\r\n:64:C240531PLN170,00\r\n";
    const struct
    {
        const char* rule;
        QByteArray first, second;
        const char* format;
        int booked;               // rows after both
        int bookedBefore;         // records of the second file left out
        QList<qsizetype> skipped; // and their lines, where the layout reads by line
    } cases[] = {
        {"the morning's file, then the evening's holding it and more", a + b, a + b + c, "RAW", 3, 2, {1, 2}},
        {"the evening's file, then the morning's cut from it", a + b + c, a + b, "RAW", 3, 2, {1, 2}},
        {"the first file's records in another order, and one more", a + b, c + b + a, "RAW", 3, 2, {2, 3}},
        {"two equal payments in one file, a third in the next", a + a, a + a + a + c, "RAW", 4, 2, {1, 2}},
        {"equal but for the title",
         a,
         RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament kwiecień"),
         "RAW",
         2,
         0,
         {}},
        {"equal but for the bank date",
         a,
         RawLine("20250302", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec"),
         "RAW",
         2,
         0,
         {}},
        {"equal but for the payer",
         a,
         RawLine("20250301", SubAccount(7), "10000", "Jan Nowak-Kos", "Abonament marzec"),
         "RAW",
         2,
         0,
         {}},
        {"mBank: the morning's statement, then the evening's", morning, evening, "mBank", 2, 1, {}},
        {"a title holding letters code page 1250 lacks", foreign, foreign + c, "RAW", 2, 1, {1}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        const QString firstPath = WriteFile(QStringLiteral("rano.txt"), t.first);
        const TPmImportResult first = Import(firstPath, QString::fromUtf8(t.format));
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(first.imported, first.read) << "a file's own equal payments are each booked";
        const TPmImportResult second =
            Import(WriteFile(QStringLiteral("wieczor.txt"), t.second), QString::fromUtf8(t.format));
        ASSERT_TRUE(second.ok);
        EXPECT_FALSE(second.duplicate);
        EXPECT_EQ(second.skipped, t.skipped);
        EXPECT_EQ(second.bookedBefore, t.bookedBefore);
        EXPECT_EQ(second.imported, second.read - t.bookedBefore);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), t.booked);
        const QString log = Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"),
                                 {second.registerId});
        EXPECT_EQ(log.count(QStringLiteral("została już zaimportowana z pliku ") + firstPath), t.bookedBefore)
            << log.toStdString();
        for (const qsizetype line : t.skipped) {
            const qsizetype at = log.indexOf(QStringLiteral("Pominięto wiersz %1: ").arg(line));
            ASSERT_GE(at, 0) << log.toStdString();
            const QString why = log.mid(at, log.indexOf(QLatin1Char('\r'), at) - at);
            EXPECT_TRUE(why.contains(QStringLiteral("z pliku ") + firstPath)) << why.toStdString();
        }
    }
}

// Two desks read the morning's and the evening's file of one statement at
// once. Whichever comes second either finds the other's rows or is told to
// try again; either way each payment is booked once.
TEST_F(PmWindowTest, TwoDesksReadingTheMorningAndTheEveningFileAtOnceBookEachPaymentOnce)
{
    const QByteArray a = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec");
    const QByteArray b = RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const QByteArray c = RawLine("20250301", SubAccount(9), "3000", "Ewa Lis", "Abonament marzec");
    const QString evening = WriteFile(QStringLiteral("wieczor.txt"), a + b + c);
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 1);
    std::optional<TPmImportResult> deskB;
    TPmImportRequest rq;
    rq.path = WriteFile(QStringLiteral("rano.txt"), a + b);
    rq.format = QStringLiteral("RAW");
    rq.operatorTalk = MessageBoxCallbacks();
    // Desk B reads the evening's file while desk A's reading is not yet
    // committed. Desk B going on would wait for desk A's rows, which here
    // wait for desk B: its wait is cut short and told as its failure.
    QString deskBFailed;
    rq.showMessage = [&](const QString&) {
        if (deskB || !deskBFailed.isEmpty()) return;
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        other.WaitForLocksAtMost(1);
        TDedicatedSession* own = ExchangeGlobalSession(other.session.get());
        const auto back = qScopeGuard([own] { ExchangeGlobalSession(own); });
        try {
            deskB = Import(evening);
        } catch (const std::exception& e) {
            deskBFailed = QString::fromUtf8(e.what());
        }
    };
    const TPmImportResult deskA = ImportStatementFile(rq);
    ASSERT_TRUE(deskA.ok);
    ASSERT_TRUE(deskB.has_value()) << "desk B went on reading beside desk A: " << deskBFailed.toStdString();
    if (!deskB->ok) {
        EXPECT_FALSE(deskB->refused.isEmpty()) << "desk B is told why nothing was read";
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
        // Tried again once desk A is done.
        deskB = Import(evening);
        ASSERT_TRUE(deskB->ok);
    }
    EXPECT_EQ(deskB->bookedBefore, 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct PM_NUMERRACHUNKU) from PlatnosciMasowe")), 3);
}

// "Importuj wszystkie" over the morning's and the evening's file of one
// statement: the message line left after the run tells the payments left
// out as booked before, which otherwise only each file's log names.
TEST_F(PmWindowTest, ImportAllTellsThePaymentsLeftOutAsBookedBefore)
{
    const QByteArray a = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec");
    const QByteArray b = RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const QByteArray c = RawLine("20250301", SubAccount(9), "3000", "Ewa Lis", "Abonament marzec");
    const QString folder = m_dir->filePath(QStringLiteral("wyciagi"));
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : {std::pair{"rano.txt", a + b}, std::pair{"wieczor.txt", a + b + c}}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    form->show();
    form->EditSciezka->setText(folder);
    form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
    QTest::mouseClick(form->ButtonImportujWszystkie, Qt::LeftButton);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 3);
    EXPECT_EQ(form->LabelMessage->text(),
              QStringLiteral("Przeszukano plików: 2   Pominięto płatności zaimportowanych już wcześniej: 2"));
}

// The message line counts a line once: a payment left out as booked before
// is told by its own count, not again among the lines skipped, so what was
// imported, skipped and left out adds up to the lines of the file.
TEST_F(PmWindowTest, TheMessageLineCountsEachLineOnce)
{
    const QByteArray a = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec");
    const QByteArray b = RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const QByteArray c = RawLine("20250301", SubAccount(9), "3000", "Ewa Lis", "Abonament marzec");
    const QByteArray unread = "20250301|2000\r\n";
    const QByteArray noDay = RawLine("20250231", SubAccount(9), "500", "Ewa Lis", "Zwrot");
    const QString before = QStringLiteral("Pominięto płatności zaimportowanych już wcześniej: 2");
    const struct
    {
        const char* rule;
        QByteArray second; // read after a + b
        QString shown;
        QString skipped; // the log's count of the lines skipped; empty: none
        int notRecords;  // of those, lines that are no record read
    } cases[] = {
        {"payments booked before only", a + b + c,
         QStringLiteral("Rekordów odczytanych: 3   Zaimportowanych rekordów: 1   ") + before, QString(), 0},
        {"and a line the layout cannot read", a + unread + b + c,
         QStringLiteral(
             "Rekordów odczytanych: 3   Zaimportowanych rekordów: 1   Pominięto wierszy: 1 (2)   ") +
             before,
         QStringLiteral("Pominięto wierszy: 1 (2)"), 1},
        {"and a record read but refused", c + a + noDay + b,
         QStringLiteral(
             "Rekordów odczytanych: 4   Zaimportowanych rekordów: 1   Pominięto wierszy: 1 (3)   ") +
             before,
         QStringLiteral("Pominięto wierszy: 1 (3)"), 0},
    };
    form->show();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.rule);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        ImportFile(a + b, QStringLiteral("rano.txt"));
        ImportFile(t.second, QStringLiteral("wieczor.txt"));
        EXPECT_EQ(form->LabelMessage->text(), t.shown);
        EXPECT_TRUE(CountsAddUp(form->LabelMessage->text(), t.notRecords))
            << form->LabelMessage->text().toStdString();
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 3);
        const QString log =
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 order by PMMD5_INDEX desc "
                                "limit 1"));
        EXPECT_TRUE(log.contains(before)) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Pominięto wierszy: ")), t.skipped.isEmpty() ? 0 : 1)
            << log.toStdString();
        EXPECT_TRUE(t.skipped.isEmpty() || log.contains(t.skipped + QStringLiteral("\r\n")))
            << log.toStdString();
    }
    form->reject();
}

// "Importuj wszystkie" over a folder holding a statement fetched twice and
// copies of it grown through the day: a payment one file of the run booked
// is known to the later ones, each is booked once, and the message line left
// after the run counts each one left out once.
TEST_F(PmWindowTest, ImportAllOfAStatementFetchedTwiceAndGrownBooksEachPaymentOnce)
{
    const QByteArray a = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec");
    const QByteArray b = RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const QByteArray c = RawLine("20250301", SubAccount(9), "3000", "Ewa Lis", "Abonament marzec");
    const QString folder = m_dir->filePath(QStringLiteral("wyciagi"));
    QDir().mkpath(folder);
    // Read by name: b is booked by 2a.txt of this very run when 3.txt comes.
    for (const auto& [name, bytes] : {std::pair{"1.txt", a}, std::pair{"2a.txt", a + b},
                                      std::pair{"2b.txt", a + b}, std::pair{"3.txt", a + b + c}}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    form->show();
    form->EditSciezka->setText(folder);
    form->ComboFormat->setCurrentText(QStringLiteral("RAW"));
    QTest::mouseClick(form->ButtonImportujWszystkie, Qt::LeftButton);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct PM_NUMERRACHUNKU) from PlatnosciMasowe")), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 3)
        << "the same statement again is passed over";
    EXPECT_EQ(form->LabelMessage->text(),
              QStringLiteral("Przeszukano plików: 4   Pominięto płatności zaimportowanych już wcześniej: 3"));
    const QString log = Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_SCIEZKA=:p1"),
                             {QDir(folder).filePath(QStringLiteral("3.txt"))});
    EXPECT_EQ(log.count(QStringLiteral("została już zaimportowana z pliku ") +
                        QDir(folder).filePath(QStringLiteral("2a.txt"))),
              1)
        << log.toStdString();
    form->reject();
}

namespace {

// The mBank fixture's first payment alone, as the statement of the account given.
QByteArray MbankStatementOfAccount(const char* account)
{
    QFile fixture(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/mbank.txt"));
    if (!fixture.open(QIODevice::ReadOnly)) return {};
    const QByteArray statement = fixture.readAll();
    const qsizetype start = statement.indexOf(":61:");
    const qsizetype header = statement.indexOf(":60F:");
    const QByteArray paid = statement.mid(start, statement.indexOf(":61:", start + 1) - start);
    return statement.left(header) + ":25:" + account + "\r\n" + statement.mid(header, start - header) + paid +
           ":62F:C240531PLN150,00\r\n:64:C240531PLN150,00\r\n";
}

} // namespace

// An equal record on the statement of another of the office's accounts
// (another ":25:") is another payment.
TEST_F(PmWindowTest, AnotherAccountsStatementBooksItsEqualRecord)
{
    const auto ofAccount = [](const char* account) { return MbankStatementOfAccount(account); };
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("a.txt"), ofAccount("PL61109010140000071219812874")),
                       QStringLiteral("mBank"))
                    .ok);
    const TPmImportResult other =
        Import(WriteFile(QStringLiteral("b.txt"), ofAccount("PL27114020040000300201355387")),
               QStringLiteral("mBank"));
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(other.bookedBefore, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
}

// A record booked on two days, first from another account's statement:
// the day of its own account's file is found all the same, and the record
// read again is left out, not booked a third time.
TEST_F(PmWindowTest, ARecordBookedOnTwoDaysIsFoundInItsOwnAccountsFile)
{
    const auto ofAccount = [](const char* account) { return MbankStatementOfAccount(account); };
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("b.txt"), ofAccount("PL27114020040000300201355387")),
                       QStringLiteral("mBank"))
                    .ok);
    S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_DATAIMPORTU=PMMD5_DATAIMPORTU - interval 1 day"));
    S()->ExecQuery(
        QStringLiteral("update PlatnosciMasowe set PM_DATAIMPORTU=PM_DATAIMPORTU - interval 1 day"));
    const QByteArray own = ofAccount("PL61109010140000071219812874");
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("a.txt"), own), QStringLiteral("mBank")).ok);
    ASSERT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
    // The same statement saved again under an entry that no longer names it.
    S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_MD5='X', PMMD5_TEKSTMD5='X'"));
    const TPmImportResult again = Import(WriteFile(QStringLiteral("a2.txt"), own), QStringLiteral("mBank"));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.bookedBefore, 1);
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 2);
}

// A run of "Importuj wszystkie" compares each file's records with the day's
// entries as they stand when that file is read: an entry another workstation
// committed while the run went on joins, one it removed leaves, and a file
// the run refused leaves none. Each file decides as it would read alone.
TEST_F(PmWindowTest, ARunSeesTheEntriesAnotherWorkstationCommitsOrRemovesMeanwhile)
{
    const QByteArray a = RawLine("20250301", SubAccount(7), "10000", "Jan Nowak", "Abonament marzec");
    const QByteArray b = RawLine("20250301", SubAccount(8), "2000", "Anna Kos", "Zwrot");
    const QByteArray c = RawLine("20250301", SubAccount(9), "3000", "Ewa Lis", "Abonament marzec");
    const QByteArray d = RawLine("20250301", SubAccount(10), "4000", "Olga Wit", "Abonament marzec");
    enum class Meanwhile
    {
        Nothing,
        BooksC,
        RemovesEntry,
        RemovesEntryAndRows,
        RefusedFile,
        GivesDItsText
    };
    const struct
    {
        const char* rule;
        Meanwhile meanwhile;
        int bookedBefore;  // of the last file, a + b + c + d
        const char* aFrom; // the file named for its line 1; none: booked
        bool pTheDayBefore = false;
    } cases[] = {
        {"nothing", Meanwhile::Nothing, 2, "p.txt"},
        {"another workstation books c", Meanwhile::BooksC, 3, "p.txt"},
        {"the first entry removed, its rows kept", Meanwhile::RemovesEntry, 2, "r1.txt"},
        {"the first entry and its rows removed", Meanwhile::RemovesEntryAndRows, 1, nullptr},
        {"a file the run refused", Meanwhile::RefusedFile, 2, "p.txt"},
        {"the first file read the day before", Meanwhile::Nothing, 2, "p.txt", true},
        {"an entry read without its text, the text written since", Meanwhile::GivesDItsText, 3, "p.txt"},
    };
    for (const auto& t : cases)
        for (const bool inRun : {true, false}) {
            SCOPED_TRACE(std::string(t.rule) + (inRun ? " (in a run)" : " (each file alone)"));
            S()->ExecQuery(QStringLiteral("delete from PmMD5"));
            S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
            const std::shared_ptr<TPmEarlierFiles> run = inRun ? PmImportRun() : nullptr;
            const auto import = [&](const char* name, const QByteArray& bytes, bool ofRun) {
                TPmImportRequest rq;
                rq.path = WriteFile(QString::fromLatin1(name), bytes);
                rq.format = QStringLiteral("RAW");
                rq.operatorTalk = MessageBoxCallbacks();
                if (ofRun) rq.run = run;
                return ImportStatementFile(rq);
            };
            const TPmImportResult p = import("p.txt", a, false);
            ASSERT_TRUE(p.ok);
            if (t.pTheDayBefore) {
                S()->ExecQuery(
                    QStringLiteral("update PmMD5 set PMMD5_DATAIMPORTU=PMMD5_DATAIMPORTU - interval 1 "
                                   "day"));
                S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_DATAIMPORTU=PM_DATAIMPORTU - "
                                              "interval 1 day"));
            }
            // An earlier version's entry committed before its text, d's row with it.
            int entryOfD = 0;
            if (t.meanwhile == Meanwhile::GivesDItsText) {
                const TPmImportResult o = import("o.txt", d, false);
                ASSERT_TRUE(o.ok);
                entryOfD = o.registerId;
                S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_LOGIMPORTU='' where PMMD5_INDEX=:p1"),
                               {entryOfD});
            }
            const TPmImportResult r1 = import("r1.txt", a + b, true);
            ASSERT_TRUE(r1.ok);
            ASSERT_EQ(r1.bookedBefore, 1);
            switch (t.meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::BooksC:
                ASSERT_TRUE(import("o.txt", c, false).ok);
                break;
            case Meanwhile::RemovesEntryAndRows:
                S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe where PM_NUMERRACHUNKU=:p1"),
                               {SubAccount(7)});
                [[fallthrough]];
            case Meanwhile::RemovesEntry:
                DeletePmImport(p.registerId);
                break;
            case Meanwhile::RefusedFile:
                EXPECT_FALSE(import("r2.txt", "nic tu nie ma\r\n", true).ok);
                break;
            case Meanwhile::GivesDItsText:
                S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_LOGIMPORTU=:p1 where PMMD5_INDEX=:p2"),
                               {QString::fromLatin1(d), entryOfD});
                break;
            }
            const TPmImportResult last = import("r3.txt", a + b + c + d, true);
            ASSERT_TRUE(last.ok);
            EXPECT_EQ(last.bookedBefore, t.bookedBefore);
            EXPECT_EQ(last.imported, 4 - t.bookedBefore);
            EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 4);
            const QString log =
                Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"),
                     {last.registerId});
            const qsizetype at = log.indexOf(QStringLiteral("Pominięto wiersz 1: "));
            if (!t.aFrom) {
                EXPECT_LT(at, 0) << log.toStdString();
                continue;
            }
            ASSERT_GE(at, 0) << log.toStdString();
            EXPECT_TRUE(
                log.mid(at, log.indexOf(QLatin1Char('\r'), at) - at)
                    .contains(QStringLiteral("z pliku ") + m_dir->filePath(QString::fromLatin1(t.aFrom))))
                << log.toStdString();
        }
}

// Every layout: a statement booked before under an entry that no longer
// names it (its MD5 and key another's) is read again. Its payments are each
// left out and counted once; the message line counts the lines the layout
// could not read as the first reading did, not those payments again.
TEST_F(PmWindowTest, EveryLayoutCountsAPaymentLeftOutOnceAndNotAmongTheLinesSkipped)
{
    for (const TPmStatementFixture& fx : PmStatementFixtures()) {
        SCOPED_TRACE(fx.format);
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        QFile fixture(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromLatin1(fx.file));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QByteArray bytes = fixture.readAll();
        const TPmImportResult first =
            Import(WriteFile(QStringLiteral("1.txt"), bytes), QString::fromUtf8(fx.format));
        ASSERT_TRUE(first.ok);
        ASSERT_GT(first.imported, 0);
        // Each record read is imported or named among the lines skipped;
        // a line named skipped that is no record is not counted read.
        EXPECT_EQ(first.read, first.imported + first.skippedRecords);
        EXPECT_LE(first.skippedRecords, first.skipped.size());
        S()->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_MD5='X', PMMD5_TEKSTMD5='X'"));
        QString shown;
        TPmImportRequest rq;
        rq.path = WriteFile(QStringLiteral("2.txt"), bytes);
        rq.format = QString::fromUtf8(fx.format);
        rq.operatorTalk = MessageBoxCallbacks();
        rq.showMessage = [&shown](const QString& t) { shown = t; };
        const TPmImportResult second = ImportStatementFile(rq);
        ASSERT_TRUE(second.ok);
        EXPECT_EQ(second.read, first.read);
        EXPECT_EQ(second.imported, 0);
        EXPECT_EQ(second.bookedBefore, first.imported);
        const QString notRead = first.skipped.isEmpty()
                                    ? QString()
                                    : QStringLiteral("   Pominięto wierszy: %1 (").arg(first.skipped.size());
        EXPECT_TRUE(shown.startsWith(
            QStringLiteral("Rekordów odczytanych: %1   Zaimportowanych rekordów: 0").arg(first.read) +
            notRead))
            << shown.toStdString();
        EXPECT_EQ(shown.count(QStringLiteral("Pominięto wierszy")), notRead.isEmpty() ? 0 : 1)
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(
            QStringLiteral("   Pominięto płatności zaimportowanych już wcześniej: %1").arg(first.imported)))
            << shown.toStdString();
        EXPECT_EQ(second.read, second.imported + second.skippedRecords + second.bookedBefore);
        EXPECT_EQ(second.skippedRecords, first.skippedRecords);
        EXPECT_TRUE(CountsAddUp(shown, int(first.skipped.size()) - first.skippedRecords))
            << shown.toStdString();
    }
}
