#include "billing/forms/KsiazeczkaOplat.h"

#include "billing/KsiazeczkaOplatDane.h"
#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateEdit.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/OkCancelRow.h"
#include "platform/ProgramyZewnetrzne.h"
#include "platform/ZipArchive.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukKsiazeczkaOplat.h"
#include "printouts/Envelo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kTitleKey = QStringLiteral("TFormKsiazeczkaOplatEdit1");
const QString kCommentKey = QStringLiteral("TFormKsiazeczkaOplatMemo1");
const QString kNoPeriodKey = QStringLiteral("TFormKsiazeczkaOplatCheckBox2");

// The PDF printer of the package: the operator's, else the program's own.
QString packagePrinter()
{
    const QString name = ReadIniString(OperatorId, QStringLiteral("DrukarkaPdf"), QString());
    return name.trimmed().isEmpty() ? ProgramPdfPrinterName : name;
}

} // namespace

QString PrintBookletPackage(int podmiot, bool oneUser, const QString& titleText, const QString& commentText,
                            const TOperatorCallbacks& op, const std::function<void()>& step)
{
    TDedicatedSession* s = GlobalSession();
    const QStringList users = s->GetQueryValuesAsList(
        QStringLiteral("select KO_INDEXUSER from KsiazeczkaOplat group by KO_INDEXUSER"));
    const QDir folder(ExportFolder);
    for (const QString& old : folder.entryList({QStringLiteral("KSIAZECZKA_OPLAT*.pdf")}, QDir::Files))
        QFile::remove(folder.filePath(old));
    TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
    form->Heading = QStringLiteral("KSIĄŻECZKA OPŁAT");
    form->TitleText = titleText;
    form->CommentText = commentText;
    form->PerUser = true;
    form->PrinterName = packagePrinter();
    form->PodmiotIndex = podmiot;
    int printed = 0;
    form->ReuseSettings = false;
    // Later runs read the settings afresh, however this one ends.
    const auto fresh = qScopeGuard([form] { form->ReuseSettings = false; });
    for (const QString& user : users) {
        form->UserSql =
            QStringLiteral("select * from vUserdb where U_INDEX=") + QString::number(user.toInt());
        form->PrintDirect();
        form->ReuseSettings = true;
        if (step) step();
        if (++printed % 5 == 0) QApplication::processEvents();
    }
    const QString number =
        oneUser && !users.isEmpty()
            ? s->GetQueryValueAsString(QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"),
                                       {users.first().toInt()})
            : QString();
    QElapsedTimer watch;
    watch.start();
    try {
        const QString package = BuildEnveloBookletPackage(s, number);
        op.Message(QStringLiteral("Plik \"") + QFileInfo(package).fileName() +
                       QStringLiteral("\" zapisany w katalogu ") + ExportFolder,
                   mtInformation, mbOK);
        return package;
    } catch (const std::exception&) {
        LogTempInsert(QStringLiteral("envelo_ksiazeczka - Błąd! (zip)"),
                      QStringLiteral("%1 ms").arg(watch.elapsed()));
        op.Message(QStringLiteral("Błąd podczas generowania paczki dla envelo"), mtError, mbOK);
        return QString();
    }
}

TFormKsiazeczkaOplat* FormKsiazeczkaOplat()
{
    static TFormKsiazeczkaOplat* form = nullptr;
    if (!form) form = new TFormKsiazeczkaOplat();
    return form;
}

void ShowKsiazeczkaOplat(int userIndex)
{
    // The subscriber's own company; the main grid's booklets choose theirs in the window.
    const int podmiotIndex =
        userIndex > 0 ? GlobalSession()->GetQueryValueAsInteger(
                            QStringLiteral("select U_PODMIOT from Userdb where U_INDEX=:p1"), {userIndex})
                      : 1;
    TFormKsiazeczkaOplat* form = FormKsiazeczkaOplat();
    form->ForOneUser = userIndex > 0 ? 1 : 0;
    form->UserIndex = userIndex;
    form->PodmiotIndex = podmiotIndex;
    form->exec();
}

TFormKsiazeczkaOplat::TFormKsiazeczkaOplat(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormKsiazeczkaOplat"));
    setWindowTitle(QStringLiteral("Wydruk książeczki opłat"));
    buildUi();
}

void TFormKsiazeczkaOplat::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    DateTimePicker1 = new TDateTimePicker(this);
    named(DateTimePicker1, "DateTimePicker1");
    SpinEdit1 = new QSpinBox(this);
    named(SpinEdit1, "SpinEdit1");
    SpinEdit1->setRange(1, 48);
    SpinEdit1->setValue(12);
    Edit1 = new QLineEdit(this);
    named(Edit1, "Edit1");
    Memo1 = new QPlainTextEdit(this);
    named(Memo1, "Memo1");
    Memo1->setFixedHeight(70);
    ComboBox1 = new QComboBox(this);
    named(ComboBox1, "ComboBox1");
    ComboBox1->installEventFilter(this);
    f->addRow(QStringLiteral("Data początkowa"), DateTimePicker1);
    f->addRow(QStringLiteral("Zakres miesięcy"), SpinEdit1);
    f->addRow(QStringLiteral("Tytuł wpłaty"), Edit1);
    f->addRow(QStringLiteral("Komentarz"), Memo1);
    f->addRow(QStringLiteral("Podmiot"), ComboBox1);
    layout->addLayout(f);
    m_form = f;
    CheckBox2 = new QCheckBox(QStringLiteral("Nie umieszczaj okresu w tytule wpłaty"), this);
    named(CheckBox2, "CheckBox2");
    CheckBox1 = new QCheckBox(QStringLiteral("Zbuduj paczkę zip dla envelo (Neolist)"), this);
    named(CheckBox1, "CheckBox1");
    ImageLogo = new QLabel(QStringLiteral("<a href=\"#\">envelo</a>"), this);
    named(ImageLogo, "ImageLogo");
    connect(ImageLogo, &QLabel::linkActivated, this, [] { OpenUrl(EnveloWebAddress); });
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox1);
    layout->addWidget(ImageLogo);
    Gauge1 = new QProgressBar(this);
    named(Gauge1, "Gauge1");
    Gauge1->hide();
    layout->addWidget(Gauge1);
    const TOkCancelRow row = AddOkCancelRow(this, layout, QStringLiteral("Drukuj"), [this] { OkBtnClick(); });
    OkBtn = row.ok;
    CancelBtn = row.cancel;
    setMinimumWidth(460);
}

bool TFormKsiazeczkaOplat::eventFilter(QObject* watched, QEvent* e)
{
    // The company is chosen from the list, never typed.
    if (watched == ComboBox1 && e->type() == QEvent::KeyPress) return true;
    return TFormEx::eventFilter(watched, e);
}

void TFormKsiazeczkaOplat::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        Gauge1->hide();
        FillPodmiotyCombo(ComboBox1);
        if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
        m_form->setRowVisible(ComboBox1, ForOneUser == 0);
        const QDate today = QDate::currentDate();
        DateTimePicker1->SetDate(today);
        Memo1->setPlainText(ReadIniString(0, kCommentKey, QString()));
        CheckBox2->setChecked(ReadIniBool(0, kNoPeriodKey, false));
        Edit1->setText(ReadIniString(0, kTitleKey, QStringLiteral("Zapłata zobowiązań")));
        if (ForOneUser == 0) return;
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral("select U_DATAKONCAUMOWY, U_DATAAKTYWACJI from Userdb where U_INDEX=:p1"),
            {UserIndex});
        const QDate end = q->IsEmpty() ? QDate() : q->Fields(0)->AsDate();
        const QDate activation = q->IsEmpty() ? QDate() : q->Fields(1)->AsDate();
        SpinEdit1->setValue(BookletMonthsForContract(end, today));
        DateTimePicker1->SetDate(BookletStartForActivation(end, activation, today));
    });
}

void TFormKsiazeczkaOplat::remember()
{
    WriteIniString(0, kCommentKey, Memo1->toPlainText());
    WriteIniBool(0, kNoPeriodKey, CheckBox2->isChecked());
    WriteIniString(0, kTitleKey, Edit1->text());
}

void TFormKsiazeczkaOplat::printPaper(int podmiot)
{
    TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
    form->Heading = QStringLiteral("KSIĄŻECZKA OPŁAT");
    form->CommentText = Memo1->toPlainText();
    form->TitleText = Edit1->text();
    form->PerUser = ForOneUser == 1;
    form->PrinterName = ReadIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString());
    form->UserSql = ForOneUser == 1
                        ? QStringLiteral("select * from vUserdb where U_INDEX=") + QString::number(UserIndex)
                        : QStringLiteral("select * from vUserdb where U_INDEX in (select KO_INDEXUSER "
                                         "from KsiazeczkaOplat) ") +
                              MainUserOrderBy;
    form->PodmiotIndex = podmiot;
    form->PrintPreview();
}

void TFormKsiazeczkaOplat::OkBtnClick()
{
    if (!ConfirmDateFields(this)) return;
    bool done = false;
    RunGuarded([this, &done] {
        TDedicatedSession* s = GlobalSession();
        // Without companies of its own the installation is company 1.
        const int podmiot = ForOneUser == 1           ? PodmiotIndex
                            : ComboBox1->count() == 0 ? 1
                                                      : ChosenPodmiot(ComboBox1);
        TBookletRequest r;
        r.start = DateTimePicker1->Date();
        r.months = SpinEdit1->value();
        r.noPeriod = CheckBox2->isChecked();
        r.userWhere =
            ForOneUser == 1 ? BookletOneUserWhere(UserIndex) : BookletMainGridWhere(MainUserWhere, podmiot);
        if (ForOneUser == 0 &&
            TMD::MessageDlg(
                QStringLiteral("Czy chcesz wygenerować książeczki opłat dla użytkowników widocznych w "
                               "tabeli głównej?\r\n\r\nŁączna ilość druków przelewu: ") +
                    QString::number(BookletFormCount(s, r.userWhere, r.months)) + QStringLiteral("\r\n"),
                mtConfirmation, mbYes | mbNo) != mrYes)
            return;
        Gauge1->setRange(0, 6);
        Gauge1->setValue(0);
        Gauge1->show();
        struct TAtEnd
        {
            TFormKsiazeczkaOplat* form;
            ~TAtEnd()
            {
                try {
                    DropBookletTable(GlobalSession());
                } catch (...) {
                }
                form->remember();
                form->Gauge1->hide();
            }
        } atEnd{this};
        FillBookletTable(s, r);
        if (!CheckBox1->isChecked()) {
            printPaper(podmiot);
        } else {
            const int rows =
                s->GetQueryValueAsInteger(QStringLiteral("select count(*) from KsiazeczkaOplat"));
            Gauge1->setRange(0, std::max(1, int(std::lround(2.0 * rows / std::max(1, r.months)))));
            Gauge1->setValue(0);
            PrintBookletPackage(
                podmiot, ForOneUser == 1, Edit1->text(), Memo1->toPlainText(), MessageBoxCallbacks(),
                [this] { Gauge1->setValue(std::min(Gauge1->maximum(), Gauge1->value() + 1)); });
        }
        done = true;
    });
    if (!done) return;
    ForOneUser = 0;
    accept();
}
