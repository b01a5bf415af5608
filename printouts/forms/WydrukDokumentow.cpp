/*
 * Gathers the criteria for a bulk run over invoices, payment demands or corrections, and keeps a
 * built query and a found count current as they change. On start it writes a package, an
 * electronic copy or printouts (to a printer, to the PDF printer side by side, or as one previewed
 * job). It can then mail or store the PDFs. RefreshCriteria sets Sql and FoundCount, which every
 * later step reads. LastRun gathers counts and messages, and showSummary shows them when the run
 * ends. m_refreshing keeps changes made by code from starting refreshes, and m_runNumber ties a
 * late preview print to its own run.
 */
#include "printouts/forms/WydrukDokumentow.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DateVariables.h"
#include "core/DbIni.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TextVariables.h"
#include "core/forms/DateEdit.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/UkladySiatek.h"
#include "output/Email.h"
#include "platform/PlatformContext.h"
#include "platform/QrCodeFile.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukFv.h"
#include "printouts/DrukFvDane.h"
#include "printouts/DrukFvKorekta.h"
#include "printouts/DrukPz.h"
#include "printouts/Envelo.h"
#include "printouts/KopiaElektroniczna.h"
#include "printouts/PaczkaKsef.h"
#include "printouts/WydrukDokumentowPula.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <utility>

namespace {

// Button ids are the list positions, which is what Index and SetIndex work with; the first item
// starts checked, so items must not be empty.
QGroupBox* RadioGroup(QWidget* parent, const QString& caption, const QStringList& items, QButtonGroup*& group)
{
    auto* box = new QGroupBox(caption, parent);
    auto* l = new QVBoxLayout(box);
    l->setSpacing(2);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        l->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return box;
}

int Index(const QButtonGroup* g)
{
    // checkedId is -1 when no button is checked; qMax turns that into the first position.
    return qMax(0, g->checkedId());
}

void SetIndex(QButtonGroup* g, int i)
{
    // An id with no button is ignored.
    if (QAbstractButton* b = g->button(i)) b->setChecked(true);
}

// The number edits take digits, "," and backspace; anything else beeps.
class TNumberKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only key presses are filtered; every other event goes on to the edit.
        if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Returning false lets the key reach the edit. Keys with no text (modifiers, function
        // keys), paste, arrows, Delete and Tab pass as well.
        if (k->key() == Qt::Key_Backspace || t.isEmpty() || t[0].isDigit() || t == QLatin1String(",") ||
            k->matches(QKeySequence::Paste) || k->key() == Qt::Key_Left || k->key() == Qt::Key_Right ||
            k->key() == Qt::Key_Delete || k->key() == Qt::Key_Tab)
            return false;
        BeepAsync();
        return true;
    }
};

void ProcessMessages()
{
    // Handed to each run as its ProcessMessages, so events such as the abort click are handled
    // while a run loops.
    QCoreApplication::processEvents();
}

QString Today(int days = 0)
{
    // Today(-1) is yesterday, as "yyyy-MM-dd", which SetPeriod reads back as an ISO date.
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

// The correction printout reads its QR pictures as "K" + id.
void MakeFvkQrCodes(int id, const QString& nrKsef, const QString& linkOffline, const QString& linkCertOffline)
{
    // With a number, one picture "K12" (for id 12) is made from the offline link, or from the
    // number when there is no link. Without a number but with a certificate link, it makes
    // "K12_certoff" and "K12_off". With neither, no picture is made.
    const QString base = QStringLiteral("K") + QString::number(id);
    if (!nrKsef.isEmpty())
        MakeQrCodeFile(linkOffline.isEmpty() ? nrKsef : linkOffline, base);
    else if (!linkCertOffline.isEmpty()) {
        MakeQrCodeFile(linkCertOffline, base + QStringLiteral("_certoff"));
        MakeQrCodeFile(linkOffline, base + QStringLiteral("_off"));
    }
}

// What a failure raised, for the operator and the log.
QString ExceptionText(const std::exception_ptr& failure)
{
    try {
        // Rethrown to reach the exception's type; a failure not derived from std::exception gets
        // the fixed text below.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("nieznany błąd");
}

// ":p1,:p2,..." for the noted ids, their values appended to args.
QString IdMarks(const QList<int>& ids, TArgs& args)
{
    // Each mark takes the args' size after its push, so it follows any args already there. With
    // two args present, ids {7, 9} give ":p3,:p4".
    QStringList marks;
    for (int id : ids) {
        args.push_back(id);
        marks << QStringLiteral(":p%1").arg(args.size());
    }
    return marks.join(QLatin1Char(','));
}

void MakeQrCodes(int kind, const TQuery& q, int id)
{
    // Payment demands get no QR pictures.
    if (kind == bkDemand) return;
    const TBulkKind& k = BulkKind(kind);
    auto f = [&](TKsefColumn column) {
        // A column the query lacks reads as an empty string.
        const TField* field = q.FindField(k.KsefCol(column));
        return field ? field->AsString() : QString();
    };
    // Invoices go to MakeFvQrCodes and every other kind to the "K" pictures.
    if (kind == bkInvoice)
        MakeFvQrCodes(id, f(ksefcol::NRKSEF), f(ksefcol::LINKOFFLINE), f(ksefcol::LINKCERTOFFLINE));
    else
        MakeFvkQrCodes(id, f(ksefcol::NRKSEF), f(ksefcol::LINKOFFLINE), f(ksefcol::LINKCERTOFFLINE));
}

} // namespace

// Mails, DocIds, FailedLines and MissingLines are parallel: planMails adds one entry to each per
// row, and entry i of each belongs to mail i. reportMails and pdfsOnWorkers read them by that
// index.
struct TFormWydrukDokumentow::TMailPlan
{
    TMailSettings Settings;
    std::vector<TBulkMail> Mails; // in the order the run reports them
    QList<int> DocIds;            // each mail's document
    QStringList FailedLines, MissingLines;
    TMailRunReport Report; // the refusals of the run, told once
};

// buildUi comes first because the steps below use its widgets. SetPeriod needs a database session
// already, since it reads the first day of the month from the server; the form is not visible yet,
// so no count query runs here.
TFormWydrukDokumentow::TFormWydrukDokumentow(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Wydruk i wysyłka dokumetów"));
    buildUi();
    AbortRequested = false;
    SetPeriod(0);
    ComboBox1->clear();
    Label6->clear();
    Label7->clear();
    Label9->clear();
    SetIndex(RadioGroup4, 0);
}

TFormWydrukDokumentow::~TFormWydrukDokumentow() = default;

void TFormWydrukDokumentow::buildUi()
{
    // Outputs, criteria and the run column side by side, with the criteria taking the spare width.
    auto* top = new QHBoxLayout(this);
    top->addWidget(buildOutputs());
    top->addWidget(buildCriteria(), 1);
    top->addWidget(buildRun());
}

QWidget* TFormWydrukDokumentow::buildOutputs()
{
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // The code compares this group's position with the bo* constants, so the item order and theirs
    // must agree.
    l->addWidget(RadioGroup(
        w, QStringLiteral("Drukarka / System"),
        {QStringLiteral("domyślna systemowa"), QStringLiteral("wydruków papierowych"),
         QStringLiteral("wydruków PDF"), QStringLiteral("pomiń zadanie wydruku"),
         QStringLiteral("kopia elektroniczna (EJ)"), EnveloWebAddress + QStringLiteral(" (Neofaktura)"),
         EnveloWebAddress + QStringLiteral(" (Neolist)"), QStringLiteral("KSeF (xml/zip)")},
        RadioGroup1));
    // Positions are compared with the bk* constants (SetIndex(RadioGroup2, bkInvoice)), so the
    // order must match them.
    l->addWidget(RadioGroup(w, QStringLiteral("Rodzaj dokumentu"),
                            {QStringLiteral("Faktura"), QStringLiteral("Polecenie zapłaty"),
                             QStringLiteral("Faktura korygująca")},
                            RadioGroup2));
    // Positions 1 (mail) and 2 (store) are tested as plain numbers in RefreshCriteria and
    // RunBulkOutput.
    l->addWidget(
        RadioGroup(w, QStringLiteral("Po wydruku"),
                   {QStringLiteral("Nie rób nic"), QStringLiteral("Wyślij dokumenty na email użytkowników"),
                    QStringLiteral("Zapisz PDFy do bazy")},
                   RadioGroup4));
    l->addStretch();
    // Any click reruns the criteria unless code is changing them.
    for (QButtonGroup* g : {RadioGroup1, RadioGroup2, RadioGroup4})
        connect(g, &QButtonGroup::idClicked, this, [this] { criteriaChanged(); });
    return w;
}

QWidget* TFormWydrukDokumentow::buildCriteria()
{
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);

    auto* dates = new QGroupBox(QStringLiteral("Data wystawienia"), w);
    auto* dl = new QGridLayout(dates);
    DateTimePicker1 = new TDateTimePicker(dates);
    DateTimePicker2 = new TDateTimePicker(dates);
    // Both dates start ticked; an unticked picker leaves that end of the period open.
    for (TDateTimePicker* p : {DateTimePicker1, DateTimePicker2}) {
        p->SetShowCheckbox(true);
        p->SetChecked(true);
        connect(p, &TDateTimePicker::Changed, this, [this] { criteriaChanged(); });
    }
    dl->addWidget(new QLabel(QStringLiteral("od"), dates), 0, 0);
    dl->addWidget(DateTimePicker1, 0, 1);
    dl->addWidget(new QLabel(QStringLiteral("do"), dates), 0, 2);
    dl->addWidget(DateTimePicker2, 0, 3);
    const char* const periods[] = {"Aktualny m-c", "Poprzedni m-c", "Wczorajsze", "Dzisiejsze",
                                   "Poprzedni rok"};
    auto* pl = new QHBoxLayout();
    // The button's position goes to SetPeriod: 0 to 3 are its named cases, and the fifth falls to
    // its default, the previous year.
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(periods[i]), dates);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { RunGuarded([this, i] { SetPeriod(i); }); });
        pl->addWidget(b);
    }
    dl->addLayout(pl, 1, 0, 1, 4);
    l->addWidget(dates);

    auto* numbers = new QHBoxLayout();
    CheckBox4 = new QCheckBox(QStringLiteral("Tylko dokumenty z numerem od"), w);
    Edit1 = new QLineEdit(QStringLiteral("1"), w);
    Edit2 = new QLineEdit(QStringLiteral("100"), w);
    // One filter, owned by the form, serves both edits.
    auto* keys = new TNumberKeys(this);
    numbers->addWidget(CheckBox4);
    numbers->addWidget(Edit1);
    numbers->addWidget(new QLabel(QStringLiteral("do"), w));
    numbers->addWidget(Edit2);
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->installEventFilter(keys);
        e->setMaximumWidth(90);
        connect(e, &QLineEdit::textChanged, this, [this] { criteriaChanged(); });
    }
    l->addLayout(numbers);

    auto* company = new QHBoxLayout();
    company->addWidget(new QLabel(QStringLiteral("Podmiot"), w));
    ComboBox2 = new QComboBox(w);
    ComboBox2->setEditable(false);
    // Two companies may show one short name: the item, not the text, changes.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { criteriaChanged(); });
    company->addWidget(ComboBox2, 1);
    l->addLayout(company);

    l->addWidget(
        RadioGroup(w, QStringLiteral("Według oznaczenia klientów"),
                   {QStringLiteral("wszytkie"), QStringLiteral("wysyłane na email"),
                    QStringLiteral("niewysyłane na email"), QStringLiteral("z korespondencją seryjną"),
                    QStringLiteral("bez korespondencji seryjnej")},
                   RadioGroup3));
    connect(RadioGroup3, &QButtonGroup::idClicked, this, [this] { criteriaChanged(); });

    CheckBox3 = new QCheckBox(QStringLiteral("Tylko dokumenty użytkowników widocznych w tabeli głównej"), w);
    auto* firma = new QHBoxLayout();
    CheckBox5 = new QCheckBox(w);
    CheckBox6 = new QCheckBox(QStringLiteral("!"), w);
    CheckBox6->setToolTip(QStringLiteral("Negacja"));
    firma->addWidget(CheckBox5, 1);
    firma->addWidget(CheckBox6);
    CheckBox1 = new QCheckBox(
        QStringLiteral("Drukuj jako oddzielne zadania (każda faktura jako osobne zadanie/plik PDF)"), w);
    l->addWidget(CheckBox3);
    l->addLayout(firma);
    l->addWidget(CheckBox1);
    // RefreshCriteria itself ticks CheckBox1 and CheckBox3 while m_refreshing is set, so these
    // signals do not recurse.
    for (QCheckBox* c : {CheckBox1, CheckBox3, CheckBox4, CheckBox5, CheckBox6})
        connect(c, &QCheckBox::toggled, this, [this] { criteriaChanged(); });

    auto* mail = new QHBoxLayout();
    ComboBox1 = new QComboBox(w);
    ComboBox1->setEditable(false);
    auto* plus = new QPushButton(QStringLiteral("+"), w);
    plus->setAutoDefault(false);
    plus->setMaximumWidth(28);
    // Opens the definitions at page 3 when that hook is set, then reloads the templates either
    // way, keeping the choice by name.
    connect(plus, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (ProgramHooks().showDefinicje) ProgramHooks().showDefinicje(3);
            LoadTemplates();
        });
    });
    mail->addWidget(new QLabel(QStringLiteral("Szablon email"), w));
    mail->addWidget(ComboBox1, 1);
    mail->addWidget(plus);
    l->addLayout(mail);
    auto* pause = new QHBoxLayout();
    CheckBox2 = new QCheckBox(QStringLiteral("Zrób przerwę pomiędzy zadaniami wysylki na email (sek.)"), w);
    SpinEdit1 = new QSpinBox(w);
    SpinEdit1->setRange(1, 60);
    SpinEdit1->setValue(1);
    pause->addWidget(CheckBox2);
    pause->addWidget(SpinEdit1);
    l->addLayout(pause);
    Label1 = new QLabel(w);
    l->addWidget(Label1);
    l->addStretch();
    return w;
}

QWidget* TFormWydrukDokumentow::buildRun()
{
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    GroupBox2 = new QGroupBox(QStringLiteral("Podsumowanie"), w);
    auto* g = new QGridLayout(GroupBox2);
    Label9 = new QLabel(GroupBox2);
    Label6 = new QLabel(GroupBox2);
    Label7 = new QLabel(GroupBox2);
    Label10 = new QLabel(GroupBox2);
    // Label10 carries the summary's notes, one per line.
    Label10->setWordWrap(true);
    g->addWidget(new QLabel(QStringLiteral("Znaleziono dokumentów:"), GroupBox2), 0, 0);
    g->addWidget(Label9, 0, 1);
    Label4 = new QLabel(QStringLiteral("Dokumentów wydrukowanych:"), GroupBox2);
    g->addWidget(Label4, 1, 0);
    g->addWidget(Label6, 1, 1);
    Label8 = new QLabel(QStringLiteral("Dokumentów wysłanych:"), GroupBox2);
    g->addWidget(Label8, 2, 0);
    g->addWidget(Label7, 2, 1);
    g->addWidget(Label10, 3, 0, 1, 2);
    l->addWidget(GroupBox2);
    // Hidden until a run starts; showSummary hides it again.
    Gauge1 = new QProgressBar(w);
    Gauge1->hide();
    l->addWidget(Gauge1);
    l->addStretch();
    StartButton = new QPushButton(QStringLiteral("Rozpocznij wydruk"), w);
    AbortButton = new QPushButton(QStringLiteral("Przerwij wydruk"), w);
    StartButton->setAutoDefault(false);
    AbortButton->setAutoDefault(false);
    connect(StartButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { RunBulkOutput(); }); });
    // Abort only sets a flag; the loops read it between documents, so the stop lands at the next
    // check.
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortRequested = true; });
    l->addWidget(StartButton);
    l->addWidget(AbortButton);
    w->setMinimumWidth(240);
    return w;
}

void TFormWydrukDokumentow::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // The form is refreshed on each show, not only once.
    RunGuarded([this] { formShow(); });
}

void TFormWydrukDokumentow::formShow()
{
    Gauge1->hide();
    // Set while the company combo is filled, so each index change does not start its own count
    // query; the single RefreshCriteria at the end counts once.
    m_refreshing = true;
    FillPodmiotyCombo(ComboBox2);
    ChoosePodmiot(ComboBox2, 1);
    m_refreshing = false;
    LoadTemplates();
    // The buttons return to their idle state in case the form was hidden during a run.
    StartButton->setEnabled(true);
    AbortButton->setEnabled(false);
    RefreshCriteria();
}

void TFormWydrukDokumentow::SetPeriod(int button)
{
    TDedicatedSession* s = GlobalSession();
    // The server's first day of the month: on the 15th it subtracts 14 days.
    const QString first = QStringLiteral("DATE_SUB(CURDATE(), INTERVAL (dayofmonth(CURDATE()) - 1) DAY)");
    auto date = [&](const QString& expr) {
        return s->GetQueryValueAsString(QStringLiteral("select ") + expr);
    };
    QString from, to;
    switch (button) {
    case 0:
        // The current month runs from its first day to today.
        from = date(first), to = Today();
        break;
    case 1:
        from = date(QStringLiteral("DATE_SUB(%1, INTERVAL 1 MONTH)").arg(first));
        // Today minus its day of the month is the last day of the previous month. On March 15 the
        // case gives February 1 to the end of February.
        to = date(QStringLiteral("DATE_SUB(CURDATE(), INTERVAL dayofmonth(CURDATE()) DAY)"));
        break;
    case 2:
        from = to = Today(-1);
        break;
    case 3:
        from = to = Today();
        break;
    // Any other button gives the previous calendar year: in year Y, Y-1-01-01 to Y-1-12-31.
    default: {
        const int year = QDate::currentDate().year() - 1;
        from = QStringLiteral("%1-01-01").arg(year), to = QStringLiteral("%1-12-31").arg(year);
    }
    }
    // Both SetDate calls would each fire Changed; the flag holds them back, so at most one refresh
    // follows.
    m_refreshing = true;
    DateTimePicker1->SetDate(QDate::fromString(from, Qt::ISODate));
    DateTimePicker2->SetDate(QDate::fromString(to, Qt::ISODate));
    m_refreshing = false;
    if (isVisible()) RefreshCriteria();
}

void TFormWydrukDokumentow::LoadTemplates()
{
    // Only the "E" kind of template is listed.
    const QStringList names = GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select SZ_NAZWA from Szablony where SZ_RODZAJ=:p1"), {QStringLiteral("E")}, true,
        false);
    const QString current = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->addItems(names);
    // When the previous name is gone, index -1 leaves no template chosen. openMails then finds no
    // row, and each mail falls back to the file name as its body.
    ComboBox1->setCurrentIndex(names.indexOf(current));
}

void TFormWydrukDokumentow::criteriaChanged()
{
    // Ignored while code changes the controls (SetPeriod, formShow, RefreshCriteria), so refreshes
    // never nest.
    if (m_refreshing) return;
    RunGuarded([this] { RefreshCriteria(); });
}

TBulkCriteria TFormWydrukDokumentow::criteria() const
{
    TBulkCriteria c;
    c.Output = Index(RadioGroup1);
    c.Kind = Index(RadioGroup2);
    c.Mark = Index(RadioGroup3);
    c.FromOn = DateTimePicker1->Checked();
    c.From = DateTimePicker1->Date();
    c.ToOn = DateTimePicker2->Checked();
    c.To = DateTimePicker2->Date();
    c.NumbersOn = CheckBox4->isChecked();
    c.NumberFrom = Edit1->text();
    c.NumberTo = Edit2->text();
    c.MainGridOnly = CheckBox3->isChecked();
    // An empty list is replaced by the fixed " in (0) " fragment, so the built SQL always has a
    // list.
    c.MainUserIds = MainUserIdList.trimmed().isEmpty() ? QStringLiteral(" in (0) ") : MainUserIdList;
    c.CompanyMarked = CheckBox5->isChecked();
    c.CompanyMarkNegated = CheckBox6->isChecked();
    return c;
}

void TFormWydrukDokumentow::RefreshCriteria()
{
    m_refreshing = true;
    const int output = Index(RadioGroup1);
    // The electronic copy forces invoices, the first mark and no after-step, with separate jobs on
    // and main-grid-only off.
    if (output == boElectronicCopy) {
        SetIndex(RadioGroup2, bkInvoice);
        SetIndex(RadioGroup3, 0);
        SetIndex(RadioGroup4, 0);
        CheckBox1->setChecked(true);
        CheckBox3->setChecked(false);
    } else if (output == boNeofaktura || output == boNeolist) {
        SetIndex(RadioGroup4, 0);
        CheckBox1->setChecked(true);
        CheckBox2->setChecked(false);
    }
    const int after = Index(RadioGroup4);
    // The pause, template and seconds only matter when mailing or storing.
    for (QWidget* c : std::initializer_list<QWidget*>{CheckBox2, ComboBox1, SpinEdit1})
        c->setEnabled(after == 1 || after == 2);
    CheckBox5->setText(CheckBox6->isChecked()
                           ? QStringLiteral("Tylko dokumenty użytkowników nieoznaczonych jako FIRMA")
                           : QStringLiteral("Tylko dokumenty użytkowników oznaczonych jako FIRMA"));
    // Mailing and storing look up one PDF per document, so they force separate jobs.
    if (after == 1 || after == 2) CheckBox1->setChecked(true);
    m_refreshing = false;

    // The company is added here, not in criteria(), since it comes from the combo's chosen item.
    TBulkCriteria c = criteria();
    c.Company = ChosenPodmiot(ComboBox2);
    m_criteriaError.clear();
    // A criteria error is kept with a zero count, and RunBulkOutput shows it instead of running;
    // any other exception goes on to the caller's RunGuarded.
    try {
        Sql = BuildBulkSql(c);
        FoundCount = CountBulkDocuments(GlobalSession(), Sql);
    } catch (const EBulkCriteriaError& e) {
        m_criteriaError = e.Message();
        FoundCount = 0;
    }
    Label1->setText(QStringLiteral("Znaleziono dokumentów : %1").arg(FoundCount));
}

namespace {
TFormDrukFv* kindForm(int kind)
{
    // The printouts returned are shared, so what is set on them (printer, query, callbacks) stays
    // for later prints.
    return kind == bkDemand       ? FormDrukPz()
           : kind == bkCorrection ? static_cast<TFormDrukFv*>(FormDrukFvKorekta())
                                  : FormDrukFv();
}
} // namespace

bool TFormWydrukDokumentow::printDocuments(int kind, const QString& printer, const QString& sql,
                                           const TArgs& args, bool preview, QString* why, int count)
{
    TFormDrukFv* form = kindForm(kind);
    form->PrinterName = printer;
    form->QFv()->SetSQL(sql);
    form->QFv()->BindArgs(args);
    // A preview returns true at once, and count is the number the callback credits if the operator
    // prints.
    if (preview) {
        // Printed only once the operator prints the preview: the summary counts them then.
        // The preview stays open while later runs start: its print counts in its own run only.
        QPointer<TFormWydrukDokumentow> self(this);
        // The run number is copied, so a preview opened in run 3 and printed during run 4 changes
        // nothing; the QPointer covers a form already deleted.
        form->OnPreviewPrinted = [self, count, run = m_runNumber] {
            if (!self || self->m_runNumber != run) return;
            self->LastRun.DoneCount = count;
            self->Label6->setText(QString::number(count));
        };
        form->PrintPreview();
        return true;
    }
    // The run tells every refusal in one message at its end. The printout is
    // shared: a refused document (thrown) must not leave it silent for the
    // next print someone makes of it.
    const bool tell = std::exchange(form->TellRefusal, false);
    const auto tellAgain = qScopeGuard([form, tell] { form->TellRefusal = tell; });
    const bool printed = form->PrintDirect();
    if (why) *why = form->LastRefusal;
    return printed;
}

void TFormWydrukDokumentow::RunBulkOutput()
{
    if (!ConfirmDateFields(this)) return;
    AbortRequested = false;
    // Clearing the saved answer lets notMailedBefore ask its question at most once per run.
    m_mailAgain.reset();
    StartButton->setEnabled(false);
    AbortButton->setEnabled(true);
    // The summary of the previous run is cleared and the run number bumped before anything can
    // return.
    LastRun = TBulkRun();
    ++m_runNumber;
    // However the run ends, the buttons come back and the summary shows.
    struct TClose
    {
        TFormWydrukDokumentow* w;
        ~TClose() { w->showSummary(); }
    } close{this};

    // Rerun at the start, so Sql and FoundCount match the screen as it is now.
    RefreshCriteria();
    if (!m_criteriaError.isEmpty()) {
        TMD::MessageDlg(m_criteriaError, mtError, mbOK);
        return;
    }
    if (FoundCount == 0) {
        TMD::MessageDlg(QStringLiteral("Nie znaleziono w bazie dokumentów spełniających zadane kryteria"),
                        mtInformation, mbOK);
        return;
    }
    TBulkRun& run = LastRun;
    run.FoundCount = FoundCount;
    // A negative maximum becomes 0, and a step never passes the maximum.
    run.GaugeStart = [this](int max) {
        Gauge1->setRange(0, qMax(0, max));
        Gauge1->setValue(0);
        Gauge1->show();
    };
    run.GaugeStep = [this] { Gauge1->setValue(qMin(Gauge1->maximum(), Gauge1->value() + 1)); };
    run.AbortRequested = [this] { return AbortRequested; };
    run.ProcessMessages = ProcessMessages;
    const int company = ChosenPodmiot(ComboBox2);
    const int output = Index(RadioGroup1);
    TKopiaElektroniczna ej;
    // A criteria error ends the run with its message; any other failure shows a box and is
    // rethrown to RunGuarded.
    try {
        if (output == boKsef) BuildKsefPackage(GlobalSession(), Sql, company, run);
    } catch (const EBulkCriteriaError& e) {
        TMD::MessageDlg(e.Message(), mtError, mbOK);
        return;
    } catch (...) {
        TMD::MessageDlg(QStringLiteral("Błąd podczas generowania paczki dla KSeF"), mtError, mbOK);
        throw;
    }
    try {
        // Any package failure is shown and rethrown.
        if (output == boNeofaktura || output == boNeolist)
            BuildEnveloPackages(GlobalSession(), Sql, output == boNeofaktura, run);
    } catch (...) {
        TMD::MessageDlg(QStringLiteral("Błąd podczas generowania paczki dla envelo"), mtError, mbOK);
        throw;
    }
    if (AbortRequested) return;
    if (output == boElectronicCopy) ej.PrepareSeller(company);

    // Only the paper and PDF outputs name a printer; the others leave it empty.
    QString printer;
    if (output == boPaperPrinter)
        printer = ReadIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString());
    else if (output == boPdfPrinter)
        printer = OperatorPrinter(true);

    QList<int> ids;
    const int after = Index(RadioGroup4);
    bool mailed = false;
    // Runs for every output; an output above boNoPrint other than boElectronicCopy takes no branch
    // in its loop and only steps the gauge.
    documentLoop(output, printer, ej, ids, after == 1, mailed);
    if (AbortRequested) return;
    if (output == boElectronicCopy) LastRun.SavedFiles << ej.Save(QDateTime::currentDateTime());
    // Only a printing run makes the PDFs its "after printing" step takes: after
    // a package or a copy, the PDFs in the export folder are an earlier run's,
    // mailed or stored already.
    if (output > boNoPrint) return;
    // mailed is true when pdfsOnWorkers already sent the mails beside the printing; otherwise they
    // go now.
    if (after == 1 && !mailed) mailDocuments(ids);
    if (after == 2) storeDocuments(ids);
}

void TFormWydrukDokumentow::documentLoop(int output, const QString& printer, TKopiaElektroniczna& ej,
                                         QList<int>& ids, bool mailAfter, bool& mailed)
{
    TBulkRun& run = LastRun;
    const int kind = Sql.Kind;
    const TBulkKind& k = BulkKind(kind);
    // boNoPrint does not print, but its ids are still noted below, so mailing or storing can
    // follow on PDFs already there.
    const bool prints = output <= boPdfPrinter;
    // Selects one document by its index, for a print per document.
    const QString single =
        QStringLiteral("select * from %1 where %2=:p1").arg(QLatin1String(k.ListView), k.Col(doccol::INDEX));
    auto q = GlobalSession()->OpenQuery(Sql.FullQuery(), Sql.Args);
    run.StartGauge(FoundCount);
    // The PDF printer writes files, not a printer's queue: the documents are
    // printed side by side.
    if (CheckBox1->isChecked() && output == boPdfPrinter && IsPdfPrinter(printer)) {
        pdfsOnWorkers(*q, printer, ids, mailAfter, mailed);
        Gauge1->hide();
        return;
    }
    int n = 0;
    for (; !q->Eof(); q->Next()) {
        const int id = q->FieldByName(k.Col(doccol::INDEX))->AsInteger();
        if (CheckBox1->isChecked() && prints) {
            // The printout reads its QR pictures while it prints, so they are made first.
            MakeQrCodes(kind, *q, id);
            // A PDF left from an earlier run must not be mailed in place of this one.
            const QString pdf =
                ExportFolder + BulkPdfFileName(kind, q->FieldByName(k.Col(doccol::NUMERTXT))->AsString());
            // Only the PDF printer writes a file here.
            if (output == boPdfPrinter) QFile::remove(pdf);
            try {
                QString why;
                // Counted only once printed or written; nor mailed otherwise.
                if (!printDocuments(kind, printer, single + Sql.Order, {id}, false, &why))
                    run.Refused << QStringLiteral("Dokument %1: %2")
                                       .arg(q->FieldByName(k.Col(doccol::NUMERTXT))->AsString(), why);
                else if (output == boPdfPrinter && !QFileInfo::exists(pdf))
                    run.Skip(QStringLiteral("Nie powstał plik %1").arg(QFileInfo(pdf).fileName()));
                else {
                    ++run.DoneCount;
                    ids << id;
                }
            } catch (const EDocumentPrintRefused& e) {
                // This document only: the others of the run are printed.
                run.Refused << QString::fromUtf8(e.what());
            }
        } else if (output == boElectronicCopy) {
            // Every row is added to the copy and counted at once.
            ej.AddInvoice(GlobalSession(), *q);
            ++run.DoneCount;
        } else if (output <= boNoPrint) {
            // Noted now, counted once printed.
            ids << id;
        }
        run.StepGauge();
        // Checked after each document's gauge step.
        if (AbortRequested) {
            Gauge1->hide();
            // What was refused before the stop is not printed either.
            tellRefused();
            return;
        }
        run.Breathe(++n);
    }
    q->Close();
    Gauge1->hide();
    // Without separate jobs, the noted documents go as one job, selected by id in the run's order.
    if (!CheckBox1->isChecked() && prints && !ids.isEmpty()) {
        auto selectOf = [&](TArgs& args) {
            const QString marks = IdMarks(ids, args);
            return QStringLiteral("select * from %1 where %2 in (%3)")
                       .arg(QLatin1String(k.ListView), k.Col(doccol::INDEX), marks) +
                   Sql.Order;
        };
        // A refused document would stop the whole job: it is left out, named.
        {
            TArgs args;
            TFormDrukFv* form = kindForm(kind);
            form->QFv()->SetSQL(selectOf(args));
            form->QFv()->BindArgs(args);
            // The printout checks every noted document first. Each refused one is named and
            // removed from ids, so neither the job nor a later mail or store includes it.
            const QList<TFormDrukFv::TRefusal> refused = form->RefusedDocuments();
            form->QFv()->Close();
            for (const TFormDrukFv::TRefusal& r : refused) {
                run.Refused << r.Text;
                ids.removeAll(r.Id);
            }
        }
        if (!ids.isEmpty()) {
            TArgs args;
            const QString all = selectOf(args);
            auto docs = GlobalSession()->OpenQuery(all, args);
            for (; !docs->Eof(); docs->Next())
                MakeQrCodes(kind, *docs, docs->FieldByName(k.Col(doccol::INDEX))->AsInteger());
            // The preview returns at once; DoneCount stays 0 until the operator prints it, and
            // then becomes ids.size().
            printDocuments(kind, printer, all, args, true, nullptr, int(ids.size()));
        }
    }
    tellRefused();
}

void TFormWydrukDokumentow::tellRefused()
{
    // Nothing is shown when no document was refused.
    if (LastRun.Refused.isEmpty()) return;
    // A run without its printer refuses every document: the box stays on the
    // screen, the event log keeps each line.
    TMD::MessageDlg(LastRun.RefusedText(AbortRequested), mtError, mbOK);
}

// The workers' count of finished documents as the gauge's steps; true asks
// them to stop.
std::function<bool(int)> TFormWydrukDokumentow::workersProgress(int& stepped)
{
    // stepped is the caller's counter, held by reference, so it must outlive the workers. If
    // workers report done 5 while stepped is 2, the gauge steps 3 times and stepped becomes 5. The
    // abort flag is read after the events are handled, so a click there stops the workers at their
    // next report.
    return [this, &stepped](int done) {
        for (; stepped < done; ++stepped)
            LastRun.StepGauge();
        if (LastRun.ProcessMessages) LastRun.ProcessMessages();
        return AbortRequested;
    };
}

void TFormWydrukDokumentow::pdfsOnWorkers(TQuery& q, const QString& printer, QList<int>& ids, bool mailAfter,
                                          bool& mailed)
{
    TBulkRun& run = LastRun;
    const int kind = Sql.Kind;
    const TBulkKind& k = BulkKind(kind);
    std::vector<TBulkPdf> docs;
    QStringList files;
    int n = 0;
    // This pass only gathers ids and file names, makes the QR pictures and removes old files;
    // docs[i] and files[i] are one document. An abort here returns before anything is printed or
    // counted.
    for (; !q.Eof(); q.Next()) {
        const int id = q.FieldByName(k.Col(doccol::INDEX))->AsInteger();
        MakeQrCodes(kind, q, id);
        // A PDF left from an earlier run must not be mailed in place of this one.
        files << ExportFolder + BulkPdfFileName(kind, q.FieldByName(k.Col(doccol::NUMERTXT))->AsString());
        QFile::remove(files.last());
        docs.emplace_back().Id = id;
        if (AbortRequested) return;
        run.Breathe(++n);
    }
    q.Close();
    // With no documents found there is nothing to plan or print.
    if (docs.empty()) return;
    // Each document's mail goes as soon as its PDF is written.
    TMailPlan plan;
    QList<int> printed;
    // Documents mailed before are dropped per the run's one answer, which mailDocuments reuses if
    // it mails later.
    if (mailAfter) {
        for (const TBulkPdf& d : docs)
            printed << d.Id;
        printed = notMailedBefore(printed);
    }
    if (!printed.isEmpty()) {
        std::function<TMailArgs(TQuery&)> args;
        const auto rows = openMails(printed, plan.Settings, args);
        // When the mails cannot go on workers (a pause or no direct server), mailed stays false
        // and RunBulkOutput mails after printing.
        if (mailsOnWorkers(plan.Settings)) {
            planMails(*rows, args, plan);
            if (AbortRequested) return;
            QHash<int, int> docOf;
            // docOf gives a document id's position. plan.DocIds[m] is mail m's document, so each
            // document learns its mail's index. Documents without an e-mail get none, since
            // openMails skips them.
            for (size_t i = 0; i < docs.size(); ++i)
                docOf.insert(docs[i].Id, int(i));
            for (int m = 0; m < plan.DocIds.size(); ++m)
                docs[size_t(docOf.value(plan.DocIds[m]))].Mail = m;
            mailed = true;
        }
    }
    // The company's settings as each printout reads them for itself.
    SetCurrentPodmiot(Sql.Company);
    // Read after the company is set, so the run's company supplies them.
    const auto settings = TFormDrukFv::ReadRunSettings();
    const QString single =
        QStringLiteral("select * from %1 where %2=:p1").arg(QLatin1String(k.ListView), k.Col(doccol::INDEX));
    int stepped = 0;
    std::exception_ptr failure;
    // The failure is kept so the per-document results below are still counted and reported.
    try {
        WriteBulkPdfs(kind, single + Sql.Order, printer, PlatformContext().ExportFolder(), settings, docs,
                      mailed ? &plan.Mails : nullptr, plan.Settings, workersProgress(stepped), &plan.Report);
    } catch (...) {
        failure = std::current_exception();
    }
    // The operator's own stop, read before a failed document below stops the run.
    const bool stopped = AbortRequested;
    // In the order of the documents, as one print after another reported them.
    // A failed document stops the run, but what went before it (the mails
    // the server accepted above all) is counted and logged all the same.
    QString failedDocument;
    QStringList refusals;
    for (size_t i = 0; i < docs.size(); ++i) {
        const TBulkPdf& d = docs[i];
        // Documents the workers never reached are neither counted nor reported.
        if (!d.Reached) continue;
        if (!d.Refused.isEmpty()) {
            run.Refused << d.Refused;
            continue;
        }
        const QString name = QFileInfo(files[int(i)]).fileName();
        if (d.Failure) {
            const QString text =
                QStringLiteral("Błąd wydruku dokumentu %1: %2").arg(name, ExceptionText(d.Failure));
            run.Problems << text;
            // Only the first failure becomes the headline; each one is in Problems.
            if (failedDocument.isEmpty()) failedDocument = text;
            continue;
        }
        // No file written: neither printed nor to be mailed.
        if (!d.Refusal.isEmpty()) {
            refusals << d.Refusal;
            continue;
        }
        if (!QFileInfo::exists(files[int(i)])) {
            run.Skip(QStringLiteral("Nie powstał plik %1").arg(name));
            continue;
        }
        ++run.DoneCount;
        ids << d.Id;
    }
    // Mails are counted from the plan only when they went with the printing.
    if (mailed) reportMails(plan);
    run.Problems << refusals;
    // A failure with no failed document behind it gets a run-wide line.
    if (failure && failedDocument.isEmpty())
        failedDocument = QStringLiteral("Błąd wydruku: ") + ExceptionText(failure);
    const QStringList mailLines = mailed ? plan.Report.Lines() : QStringList();
    // A run with nothing to tell shows no box.
    if (failedDocument.isEmpty() && refusals.isEmpty() && mailLines.isEmpty() && run.Refused.isEmpty())
        return;
    // One message for the whole run, however many documents it concerns; each one is in the log.
    QStringList text;
    if (!failedDocument.isEmpty()) text << QStringLiteral("Wydruk przerwany. ") + failedDocument;
    if (!run.Refused.isEmpty()) text << run.RefusedText(stopped);
    if (!refusals.isEmpty())
        text << QStringLiteral("Nie zapisano plików PDF: %1. Pierwszy: %2")
                    .arg(refusals.size())
                    .arg(refusals.first());
    if (mailed) text << QStringLiteral("Dokumentów wysłanych e-mailem: %1").arg(run.SentCount);
    text << mailLines;
    // The log gets one line joined by "; ", while the box adds MailRunDetailsText and breaks
    // lines.
    LogEvent(text.join(QStringLiteral("; ")));
    text << MailRunDetailsText;
    TMD::MessageDlg(text.join(QStringLiteral("\r\n")), mtError, mbOK);
    // Set so RunBulkOutput returns before any later mail or store step.
    if (!failedDocument.isEmpty()) AbortRequested = true;
}

QList<int> TFormWydrukDokumentow::notMailedBefore(const QList<int>& ids)
{
    // An empty result passes every id through without a question.
    const QSet<int> before = BulkDocumentsMailedBefore(GlobalSession(), Sql.Kind, ids, ExportFolder);
    if (before.isEmpty()) return ids;
    // Asked once per run, and the answer is kept in m_mailAgain. With ids {1, 2, 3}, {2} mailed
    // before and the answer No, the result is {1, 3} and MailedBefore is 1.
    if (!m_mailAgain)
        m_mailAgain =
            TMD::MessageDlg(QStringLiteral("Dokumentów wysłanych już wcześniej e-mailem: %1. Czy wysłać "
                                           "je ponownie?")
                                .arg(before.size()),
                            mtConfirmation, mbYes | mbNo) == mrYes;
    if (*m_mailAgain) return ids;
    LastRun.MailedBefore = int(before.size());
    QList<int> out;
    for (int id : ids)
        if (!before.contains(id)) out << id;
    return out;
}

bool TFormWydrukDokumentow::mailsOnWorkers(const TMailSettings& mail) const
{
    // Straight to the SMTP server and with no pause asked for, the mails go
    // side by side, one login per worker.
    return !CheckBox2->isChecked() && mail.sendKind != 0;
}

void TFormWydrukDokumentow::planMails(TQuery& q, const std::function<TMailArgs(TQuery&)>& args,
                                      TMailPlan& plan)
{
    const TBulkKind& k = BulkKind(Sql.Kind);
    const QDate today = QDate::currentDate();
    int n = 0;
    for (; !q.Eof(); q.Next()) {
        // Each row adds one entry to each of the plan's parallel lists, so index i stays the same
        // mail in all of them.
        const QString email = q.FieldByName(col::U_EMAIL)->AsString();
        const QString name = BulkPdfFileName(Sql.Kind, q.FieldByName(k.Col(doccol::NUMERTXT))->AsString());
        plan.DocIds << q.FieldByName(k.Col(doccol::INDEX))->AsInteger();
        plan.MissingLines << QStringLiteral("Brak pliku %1 dla %2").arg(name, email);
        plan.FailedLines << QStringLiteral("Błąd wysyłki faktury: %1 (%2)")
                                .arg(email, q.FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString());
        plan.Mails.emplace_back().Mail = PrepareMail(args(q), plan.Settings, today);
        // An abort leaves a partial plan; each caller checks AbortRequested before sending.
        if (AbortRequested) return;
        LastRun.Breathe(++n);
    }
}

void TFormWydrukDokumentow::reportMails(const TMailPlan& plan)
{
    TBulkRun& run = LastRun;
    for (size_t i = 0; i < plan.Mails.size(); ++i) {
        const TBulkMail& m = plan.Mails[i];
        // Mails the workers never reached are neither counted nor logged.
        if (!m.Reached) continue;
        if (m.FileMissing) {
            run.Skip(plan.MissingLines[int(i)]);
            continue;
        }
        for (const QString& line : m.Outcome.LogLines)
            LogEvent(line);
        // The run's refusals are told once, by its report.
        for (const QString& text : m.Outcome.Errors)
            LogEvent(text);
        // Anything but MailSent counts as not sent and names the recipient in Problems.
        if (m.Outcome.Result == MailSent) {
            ++run.SentCount;
        } else {
            ++run.NotSent;
            run.Problems << plan.FailedLines[int(i)];
        }
    }
}

std::unique_ptr<TQuery> TFormWydrukDokumentow::openMails(const QList<int>& ids, TMailSettings& mail,
                                                         std::function<TMailArgs(TQuery&)>& argsOf)
{
    const TBulkKind& k = BulkKind(Sql.Kind);
    TArgs args;
    // The marks are built first, so the final query's :p1, :p2 ... bind these args.
    const QString marks = IdMarks(ids, args);
    mail = ReadMailSettings();
    QString subjectTemplate, bodyTemplate;
    {
        auto t = GlobalSession()->OpenQuery(
            QStringLiteral("select * from Szablony where SZ_NAZWA=:p1 and SZ_NAZWA<>:p2"),
            {ComboBox1->currentText(), QString()});
        // With no template row, both templates stay empty; the subject is then the file name alone
        // and the body the name with "\r".
        if (!t->Eof()) {
            subjectTemplate = t->FieldByName(col::SZ_TEMAT)->AsString();
            bodyTemplate = t->FieldByName(col::SZ_TRESC)->AsString();
        }
    }
    // Date variables are expanded first; the user's text variables, which cost a query, only when
    // "<#" remains.
    auto expand = [](int user, const QString& text) {
        const QString dated = ExpandDateVariables(text, QDate::currentDate());
        // No variable left, nothing to read for the subscriber (a query per mail on this thread).
        if (!dated.contains(QLatin1String("<#"))) return dated;
        return ExpandTextVariables(QStringLiteral("User"), user, dated);
    };
    const int kind = Sql.Kind;
    // Templates and settings are copied into the callback, while k is held by reference to what
    // BulkKind returned, which must stay valid while argsOf is used.
    argsOf = [=, &k](TQuery& row) {
        const int user = row.FieldByName(col::U_INDEX)->AsInteger();
        const QString name = BulkPdfFileName(kind, row.FieldByName(k.Col(doccol::NUMERTXT))->AsString());
        return TMailArgs{row.FieldByName(col::U_EMAIL)->AsString(),
                         ExportFolder + name,
                         JoinedMailSubject({expand(user, subjectTemplate), name}),
                         bodyTemplate.isEmpty() ? name + QLatin1Char('\r') : expand(user, bodyTemplate),
                         mail.bcc,
                         mail.fromName,
                         mail.fromAddress,
                         mail.server,
                         mail.user,
                         mail.password,
                         mail.port,
                         mail.ssl ? QStringLiteral("T") : QStringLiteral("N"),
                         user};
    };
    // Only documents whose user has a non-empty e-mail are returned, in the run's order.
    return GlobalSession()->OpenQuery(
        QStringLiteral(
            "select %1.*, vUserdb.* from %1 left join vUserdb on U_INDEX=%2 where length(U_EMAIL)>0 and "
            "%3 in (%4) ")
                .arg(QLatin1String(k.Table), k.Col(doccol::INDEXUSER), k.Col(doccol::INDEX), marks) +
            Sql.Order,
        args);
}

void TFormWydrukDokumentow::mailDocuments(const QList<int>& all)
{
    const QList<int> ids = notMailedBefore(all);
    // With nothing left to mail, no gauge or report appears.
    if (ids.isEmpty()) return;
    TBulkRun& run = LastRun;
    const TBulkKind& k = BulkKind(Sql.Kind);
    TMailSettings mail;
    std::function<TMailArgs(TQuery&)> argsOf;
    const auto q = openMails(ids, mail, argsOf);
    run.StartGauge(FoundCount);
    if (mailsOnWorkers(mail)) {
        TMailPlan plan;
        plan.Settings = mail;
        planMails(*q, argsOf, plan);
        if (AbortRequested) return;
        int stepped = 0;
        std::exception_ptr failure;
        try {
            // The failure is held until the sent mails are counted and the report told, then
            // rethrown.
            SendBulkMails(mail, plan.Mails, workersProgress(stepped), &plan.Report);
        } catch (...) {
            failure = std::current_exception();
        }
        reportMails(plan);
        TellMailRun(plan.Report, MessageBoxCallbacks());
        if (failure) std::rethrow_exception(failure);
        return;
    }
    // One login for the whole run: a session per message made mailing four
    // times slower than printing. The refusals are told once, at the end.
    TMailRunReport report;
    {
        TMailBatch batch(&report); // QUIT before the box
        int n = 0;
        for (; !q->Eof(); q->Next()) {
            const QString name =
                BulkPdfFileName(Sql.Kind, q->FieldByName(k.Col(doccol::NUMERTXT))->AsString());
            // The pause runs before each mail, the first included.
            if (CheckBox2->isChecked()) WaitProcessingMessages(SpinEdit1->value() * 1000);
            // Our PDF printer has the file written when the print call returns: no waiting for it.
            if (!QFileInfo::exists(ExportFolder + name)) {
                // A missing file is skipped but still steps the gauge and honours an abort.
                run.Skip(QStringLiteral("Brak pliku %1 dla %2")
                             .arg(name, q->FieldByName(col::U_EMAIL)->AsString()));
                run.StepGauge();
                if (AbortRequested) break;
                run.Breathe(++n);
                continue;
            }
            const TMailArgs a = argsOf(*q);
            // A return of 0 means sent; any other value counts as not sent.
            if (SendEmail(a.recipients, a.attachments, a.subject, a.body, a.bcc, a.fromName, a.fromAddress,
                          a.server, a.user, a.password, a.port, a.ssl, a.userIndex,
                          MessageBoxCallbacks()) == 0) {
                ++run.SentCount;
            } else {
                ++run.NotSent;
                const QString line =
                    QStringLiteral("Błąd wysyłki faktury: %1 (%2)")
                        .arg(a.recipients, q->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString());
                run.Problems << line;
            }
            run.StepGauge();
            if (AbortRequested) break;
            run.Breathe(++n);
        }
    }
    // Told after the batch's scope has ended.
    TellMailRun(report, MessageBoxCallbacks());
}

void TFormWydrukDokumentow::storeDocuments(const QList<int>& ids)
{
    // With no documents, no gauge is started and no transaction opened.
    if (ids.isEmpty()) return;
    TBulkRun& run = LastRun;
    const TBulkKind& k = BulkKind(Sql.Kind);
    TArgs args;
    const QString marks = IdMarks(ids, args);
    auto q = GlobalSession()->OpenQuery(QStringLiteral("select * from %1 where %2 in (%3)")
                                                .arg(QLatin1String(k.Table), k.Col(doccol::INDEX), marks) +
                                            Sql.Order,
                                        args);
    run.StartGauge(FoundCount);
    // All stored or none: an abort rolls back what this run stored.
    TTransactionGuard guard(GlobalSession());
    int stored = 0;
    int n = 0;
    for (; !q->Eof(); q->Next()) {
        const QString name = BulkPdfFileName(Sql.Kind, q->FieldByName(k.Col(doccol::NUMERTXT))->AsString());
        const QString file = ExportFolder + name;
        if (CheckBox2->isChecked()) WaitProcessingMessages(SpinEdit1->value() * 1000);
        // A missing file is skipped and a failed store is counted as failed; neither keeps the
        // others from the commit.
        if (!QFileInfo::exists(file))
            run.Skip(QStringLiteral("Brak pliku %1").arg(name));
        else if (StoreDocumentFileBlob(name, file, QLatin1String(k.BlobKind),
                                       q->FieldByName(k.Col(doccol::INDEX))->AsInteger()))
            ++stored;
        else
            run.Fail(QStringLiteral("Nie zapisano pliku %1 w bazie").arg(name));
        run.StepGauge();
        // Returning here skips commit, so the guard rolls back what this run stored.
        if (AbortRequested) return;
        run.Breathe(++n);
    }
    guard.commit();
    // Stored files show on the summary's second count.
    run.SentCount += stored;
}

void TFormWydrukDokumentow::showSummary()
{
    StartButton->setEnabled(true);
    AbortButton->setEnabled(false);
    Gauge1->hide();
    GroupBox2->setTitle(QStringLiteral("Podsumowanie ") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    Label9->setText(QString::number(FoundCount));
    // What the run did with each document, in its own words: a package
    // output prints nothing.
    const int output = Index(RadioGroup1);
    // The first count's caption follows the output.
    Label4->setText(output == boElectronicCopy ? QStringLiteral("Dokumentów wyeksportowanych:")
                    : output == boKsef         ? QStringLiteral("Dokumentów zapisanych jako XML:")
                                               : QStringLiteral("Dokumentów wydrukowanych:"));
    Label6->setText(QString::number(LastRun.DoneCount));
    // A package is only written here; sending it is a later step.
    const bool saved = output == boKsef || output == boNeofaktura || output == boNeolist;
    Label8->setText(saved ? QStringLiteral("Dokumentów zapisanych:")
                          : QStringLiteral("Dokumentów wysłanych:"));
    // Package outputs show the saved count, and all others the sent count (mailed or stored).
    Label7->setText(QString::number(saved ? LastRun.SavedCount : LastRun.SentCount));
    QStringList notes;
    if (saved && !LastRun.SavedFiles.isEmpty()) {
        QStringList names;
        for (const QString& file : LastRun.SavedFiles)
            names << QFileInfo(file).fileName();
        // Names the folder of the first saved file and every file's name.
        notes << QStringLiteral("Paczka zapisana w katalogu %1 jako %2 (nie została wysłana do %3)")
                     .arg(QDir::toNativeSeparators(QFileInfo(LastRun.SavedFiles.first()).absolutePath()),
                          names.join(QStringLiteral(", ")),
                          output == boKsef ? QStringLiteral("KSeF") : QStringLiteral("envelo"));
    }
    if (output == boElectronicCopy && !LastRun.SavedFiles.isEmpty())
        notes << QStringLiteral("Kopia elektroniczna zapisana w pliku %1")
                     .arg(QDir::toNativeSeparators(LastRun.SavedFiles.first()));
    if (!LastRun.Refused.isEmpty())
        notes << QStringLiteral("Nie wydrukowano: %1").arg(LastRun.Refused.size());
    if (LastRun.NotSent) notes << QStringLiteral("Nie wysłano: %1").arg(LastRun.NotSent);
    if (LastRun.MailedBefore)
        notes << QStringLiteral("Pominięto dokumenty wysłane już wcześniej e-mailem: %1")
                     .arg(LastRun.MailedBefore);
    if (LastRun.SkippedFiles || LastRun.FailedFiles)
        notes << QStringLiteral("Pominięte pliki PDF: %1, pliki z błędem: %2")
                     .arg(LastRun.SkippedFiles)
                     .arg(LastRun.FailedFiles);
    // The package names each document it left out and why (found 23, saved 22).
    if (output == boKsef) notes << LastRun.Problems << LastRun.LeftOut;
    Label10->setText(notes.join(QLatin1Char('\n')));
    // Every problem, left-out and refused line goes to the event log, including those already told
    // in a box.
    for (const QString& line : LastRun.Problems + LastRun.LeftOut + LastRun.Refused)
        LogEvent(line);
}

TFormWydrukDokumentow* FormWydrukDokumentow()
{
    // One form at a time: the QPointer turns null when the form is destroyed, and the next call
    // makes a new one.
    static QPointer<TFormWydrukDokumentow> form;
    if (!form) form = new TFormWydrukDokumentow();
    return form;
}
