/*
 * Builds the sales-register dialog: a period-and-company group, two comment-and-print rows, and
 * six JPK buttons, each click run through RunGuarded. The two date pickers are kept in order by
 * fromChanged and toChanged, with m_adjusting set around every date the form sets itself so those
 * handlers stand aside. Printing fills a lazily made print form and a TRegisterRequest from the
 * same period, company and user filter, and previews only when the register is not empty. JPK
 * generation maps the button index to a writer table and reports the file name that writer
 * returns. Showing the dialog reloads the saved comments and the company list, and hiding it sets
 * the current company to 1.
 */
#include "registers/forms/EwidencjaSprzedazy.h"

#include "core/DateVariables.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/forms/DateEdit.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/Jpk.h"
#include "printouts/forms/PodgladRaportu.h"
#include "registers/DrukEwidencjaKorekt.h"
#include "registers/DrukEwidencjaSprzedazy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

// Holds the single dialog that ShowWindow creates on first use; it has no parent and stays alive
// for later calls.
TFormEwidencjaSprzedazy* FormEwidencjaSprzedazy = nullptr;

namespace {

const QString kHint =
    QStringLiteral("Zmienne: <#Y> - rok; <#M> - miesiąc cyfrą; <#m> - miesiąc słownie; <#D> - dzień "
                   "z pola \"Data początkowa\"");
const QString kFilterWarning =
    QStringLiteral("Przejęto filtrowanie dokumentów dla użytkowników aktualnie "
                   "widocznych w tabeli głównej. Zapisane dane mogą być niepełne.");
// Captions in the order generateJpk's table expects: the button's index 0..5 selects the writer at
// the same index, so both lists must be reordered together.
const char* const kJpkButtons[] = {"Generuj plik JPK_VAT(3)", "Generuj plik JPK_FA(4)",
                                   "Generuj plik JPK_V7M(2)", "Generuj plik JPK_V7K(2)",
                                   "Generuj plik JPK_V7M(3)", "Generuj plik JPK_V7K(3)"};

// Text of the information box shown before JPK_V7 files; with vatGroupLine true an extra sentence
// about members of a VAT group sits between the two points, and generateJpk passes true only for
// its Notice value 2.
QString notice(bool vatGroupLine)
{
    return QStringLiteral(
               "POUCZCZENIE\r\n\r\n  - w przypadku niewpłacenia w obowiązującym terminie podatku "
               "podlegającego wpłacie \r\ndo urzędu skarbowego lub wpłacenia go w niepełnej wysokości "
               "niniejsza deklaracja stanowi podstawę \r\ndo wystawienia tytułu wykonawczego, zgodnie z "
               "przepisami o postępowaniu egzekucyjnym w administracji;\r\n") +
           (vatGroupLine ? QStringLiteral("Niniejsza deklaracja stanowi podstawę do wystawienia tytułu "
                                          "wykonawczego również na członka grupy VAT.\r\n")
                         : QString()) +
           QStringLiteral("\r\n  - za podanie nieprawdy lub zatajenie prawdy i przez to narażenie podatku na "
                          "uszczuplenie grozi \r\nodpowiedzialność przewidziana w przepisach Kodeksu karnego "
                          "skarbowego.");
}

// Runs a one-value query and parses the answer as an ISO date, so the month buttons take the
// database server's date, not the workstation's; an answer not in that form gives an invalid
// QDate.
QDate serverDate(const char* sql)
{
    return QDate::fromString(GlobalSession()->GetQueryValueAsString(QLatin1String(sql)), Qt::ISODate);
}

} // namespace

TFormEwidencjaSprzedazy::TFormEwidencjaSprzedazy(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Ewidencja sprzedaży"));
    // The pickers must exist before setPreviousMonth writes to m_from and m_to.
    buildUi();
    setPreviousMonth();
}

TFormEwidencjaSprzedazy::~TFormEwidencjaSprzedazy() = default;

void TFormEwidencjaSprzedazy::ShowWindow()
{
    // Created once without a parent and reused, so the chosen dates and the lazily made print
    // forms survive between openings; exec blocks until the dialog is closed.
    if (!FormEwidencjaSprzedazy) FormEwidencjaSprzedazy = new TFormEwidencjaSprzedazy();
    FormEwidencjaSprzedazy->exec();
}

void TFormEwidencjaSprzedazy::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->addWidget(buildPeriod());
    root->addWidget(buildPrinting());
    root->addWidget(buildJpk());
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    bottom->addWidget(close);
    root->addLayout(bottom);
}

QGroupBox* TFormEwidencjaSprzedazy::buildPeriod()
{
    auto* box = new QGroupBox(QStringLiteral("Okres i podmiot"), this);
    auto* g = new QGridLayout(box);
    m_from = new TDateTimePicker(box);
    m_to = new TDateTimePicker(box);
    g->addWidget(new QLabel(QStringLiteral("Data początkowa:"), box), 0, 0);
    g->addWidget(m_from, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Data końcowa:"), box), 1, 0);
    g->addWidget(m_to, 1, 1);
    auto* current = new QPushButton(QStringLiteral("Aktualny miesiąc"), box);
    auto* previous = new QPushButton(QStringLiteral("Poprzedni miesiąc"), box);
    g->addWidget(current, 0, 2);
    g->addWidget(previous, 1, 2);
    m_podmioty = new QComboBox(box);
    m_podmioty->setEditable(false);
    g->addWidget(new QLabel(QStringLiteral("Podmiot:"), box), 2, 0);
    g->addWidget(m_podmioty, 2, 1);
    m_filter = new QCheckBox(QStringLiteral("Przejmij filtowanie tabeli głównej"), box);
    g->addWidget(m_filter, 3, 0, 1, 3);
    // Both month buttons ask the server for the date, unlike the constructor's setPreviousMonth,
    // which uses the local clock.
    connect(current, &QPushButton::clicked, this, [this] { RunGuarded([this] { currentMonth(); }); });
    connect(previous, &QPushButton::clicked, this, [this] { RunGuarded([this] { previousMonth(); }); });
    connect(m_from, &TDateTimePicker::Changed, this, &TFormEwidencjaSprzedazy::fromChanged);
    connect(m_to, &TDateTimePicker::Changed, this, &TFormEwidencjaSprzedazy::toChanged);
    return box;
}

QGroupBox* TFormEwidencjaSprzedazy::buildPrinting()
{
    auto* box = new QGroupBox(QStringLiteral("Wydruk ewidencji"), this);
    auto* g = new QGridLayout(box);
    m_commentInvoices = new QLineEdit(box);
    m_commentCorrections = new QLineEdit(box);
    m_commentInvoices->setMinimumWidth(300);
    m_commentCorrections->setMinimumWidth(300);
    int row = 0;
    // One pass per comment row: the edit, the button caption, and whether the row prints invoices
    // (true) or corrections (false).
    for (auto [edit, caption, invoices] :
         {std::tuple{m_commentInvoices, "Drukuj ewidencję faktur", true},
          std::tuple{m_commentCorrections, "Drukuj ewidencję korekt", false}}) {
        edit->setToolTip(kHint);
        g->addWidget(new QLabel(QStringLiteral("Komentarz"), box), row, 0);
        g->addWidget(edit, row, 1);
        auto* print = new QPushButton(QString::fromUtf8(caption), box);
        g->addWidget(print, row, 2);
        // Copied into a plain variable because a structured binding cannot be named in a lambda
        // capture before C++20.
        const bool inv = invoices;
        connect(print, &QPushButton::clicked, this,
                [this, inv] { RunGuarded([this, inv] { printRegister(inv); }); });
        ++row;
    }
    auto* hint = new QLabel(kHint, box);
    hint->setWordWrap(true);
    g->addWidget(hint, row, 0, 1, 3);
    g->setColumnStretch(1, 1);
    return box;
}

QGroupBox* TFormEwidencjaSprzedazy::buildJpk()
{
    auto* box = new QGroupBox(QStringLiteral("Jednolity Plik Kontrolny (JPK)"), this);
    auto* g = new QGridLayout(box);
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kJpkButtons[i]), box);
        // Two per row: index i goes to row i/2 and column i%2, so index 3 lands in row 1, column
        // 1, and the six buttons fill three rows.
        g->addWidget(b, i / 2, i % 2);
        connect(b, &QPushButton::clicked, this, [this, i] { RunGuarded([this, i] { generateJpk(i); }); });
    }
    return box;
}

// Searches all descendant buttons for an exact caption match and returns the first one found, or
// nullptr when no caption matches.
QPushButton* TFormEwidencjaSprzedazy::Button(const QString& caption) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

void TFormEwidencjaSprzedazy::setPreviousMonth()
{
    // Uses the workstation date: on day 15, addDays(1 - 15) steps back 14 days to day 1 of this
    // month, then addMonths(-1) gives day 1 of the previous month; the end date is that plus one
    // month minus one day, the previous month's last day.
    const QDate first = QDate::currentDate().addDays(1 - QDate::currentDate().day()).addMonths(-1);
    m_adjusting = true;
    m_from->SetDate(first);
    m_to->SetDate(first.addMonths(1).addDays(-1));
    m_adjusting = false;
}

void TFormEwidencjaSprzedazy::currentMonth()
{
    // On day 15 the server subtracts 14 days, giving the first of the current month; the end date
    // is then built on the client as that plus one month minus one day.
    const QDate from = serverDate("select DATE_SUB(CURDATE(), INTERVAL (dayofmonth(CURDATE()) - 1) DAY)");
    // The whole month, not up to today: a JPK_V7 file is one calendar
    // month's, and its writers refuse any other period.
    m_adjusting = true;
    m_from->SetDate(from);
    m_to->SetDate(from.addMonths(1).addDays(-1));
    m_adjusting = false;
}

void TFormEwidencjaSprzedazy::previousMonth()
{
    // The first of this month moved back one month, the same start that setPreviousMonth computes
    // locally.
    const QDate from = serverDate(
        "select DATE_SUB(DATE_SUB(CURDATE(), INTERVAL (dayofmonth(CURDATE()) - 1) DAY), INTERVAL 1 MONTH)");
    // Subtracting the whole day-of-month steps back past day 1 to the last day of the previous
    // month; on day 15 it subtracts 15 days.
    const QDate to = serverDate("select DATE_SUB(CURDATE(), INTERVAL dayofmonth(CURDATE()) DAY)");
    m_adjusting = true;
    m_from->SetDate(from);
    m_to->SetDate(to);
    m_adjusting = false;
}

void TFormEwidencjaSprzedazy::fromChanged()
{
    // Only a start date after the end date is acted on: the end is pulled up to the start, so the
    // period becomes that one day.
    if (m_adjusting || m_from->Date() <= m_to->Date()) return;
    m_adjusting = true;
    m_to->SetDate(m_from->Date());
    m_adjusting = false;
}

void TFormEwidencjaSprzedazy::toChanged()
{
    // The mirror of fromChanged: an end date before the start pulls the start down to it.
    if (m_adjusting || m_to->Date() >= m_from->Date()) return;
    m_adjusting = true;
    m_from->SetDate(m_to->Date());
    m_adjusting = false;
}

void TFormEwidencjaSprzedazy::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Each showing reloads both comments from the settings, falling back to the defaults given,
    // and refills the company list before selecting CurrentPodmiotId, so changes made elsewhere
    // since the last showing appear.
    RunGuarded([this] {
        m_commentInvoices->setText(ReadIniString(0, QStringLiteral("EwidencjaKomentarz"),
                                                 QStringLiteral("Faktury za internet (<#m> <#Y>)")));
        m_commentCorrections->setText(ReadIniString(0, QStringLiteral("EwidencjaKorektKomentarz"),
                                                    QStringLiteral("Korekty za internet (<#m> <#Y>)")));
        FillPodmiotyCombo(m_podmioty);
        ChoosePodmiot(m_podmioty, CurrentPodmiotId);
    });
}

void TFormEwidencjaSprzedazy::hideEvent(QHideEvent* e)
{
    // printRegister may call SetCurrentPodmiot for the chosen company; hiding sets the current
    // company to 1 before the base class handles the event.
    RunGuarded([] { SetCurrentPodmiot(1); });
    TFormEx::hideEvent(e);
}

int TFormEwidencjaSprzedazy::SelectedPodmiot() const
{
    return ChosenPodmiot(m_podmioty);
}

QString TFormEwidencjaSprzedazy::userIdList()
{
    // Unchecked gives an empty filter. Checked shows the warning on every call and returns
    // MainUserIdList, so generateJpk shows this warning after its notice.
    if (!m_filter->isChecked()) return QString();
    TMD::MessageDlg(kFilterWarning, mtWarning, mbOK);
    return MainUserIdList;
}

void TFormEwidencjaSprzedazy::printRegister(bool invoices)
{
    // A false answer from ConfirmDateFields stops before anything is built, printed or saved.
    if (!ConfirmDateFields(this)) return;
    const QString filter = userIdList();
    TFormDrukEwidencja* form = nullptr;
    if (invoices) {
        // Each print form is made on first use as a child of this dialog and reused afterwards;
        // invoices and corrections each keep their own.
        if (!m_printInvoices) m_printInvoices = new TFormDrukEwidencjaSprzedazy(this);
        form = m_printInvoices;
    } else {
        if (!m_printCorrections) m_printCorrections = new TFormDrukEwidencjaKorekt(this);
        form = m_printCorrections;
    }
    StoredReportMode = false;
    form->PodmiotIndex = SelectedPodmiot();
    form->DateFrom = m_from->Date();
    form->DateTo = m_to->Date();
    form->UserIdFilter = filter;
    QLineEdit* comment = invoices ? m_commentInvoices : m_commentCorrections;
    // Date variables in the comment are expanded against the start date, as kHint tells the
    // operator; the raw text, not the expansion, is what gets saved below.
    form->Komentarz = ExpandDateVariables(comment->text(), form->DateFrom);

    // The emptiness check gets the same kind, company, period and filter as the print form, so the
    // two must be kept in step when either changes.
    TRegisterRequest request;
    request.Kind = invoices ? TRegisterKind::Invoices : TRegisterKind::Corrections;
    request.PodmiotIndex = form->PodmiotIndex;
    request.DateFrom = form->DateFrom;
    request.DateTo = form->DateTo;
    request.UserIdFilter = filter;
    // 0 means no company was found for the list entry, and then the current company is left as it
    // is.
    if (form->PodmiotIndex > 0) SetCurrentPodmiot(form->PodmiotIndex);
    if (RegisterIsEmpty(request))
        TMD::MessageDlg(invoices ? QStringLiteral("Brak doumentów dla wskazanych warunków")
                                 : QStringLiteral("Brak dokumentów dla wskazanych warunków"),
                        mtInformation, mbOK);
    else
        form->PrintPreview();
    // The comment is saved whether or not anything was printed, under the same key that showEvent
    // reads it from.
    WriteIniString(
        0, invoices ? QStringLiteral("EwidencjaKomentarz") : QStringLiteral("EwidencjaKorektKomentarz"),
        comment->text());
    // Brings this dialog back to the front after the preview or the message.
    activateWindow();
}

void TFormEwidencjaSprzedazy::generateJpk(int which)
{
    if (!ConfirmDateFields(this)) return;
    using TWriter = void (*)(const QString&, int, QString&, const QDate&, const QDate&);
    struct TJpkButton
    {
        TWriter Writer;
        int Notice; // 0 none, 1 A, 2 B
        const char* Success;
    };
    static const TJpkButton buttons[] = {{WriteJpkVat3, 0, "Plik JPK_VAT został zapisany jako:   \r\n"},
                                         {WriteJpkFa4, 0, "Plik JPK_FA(4) został zapisany jako:   \r\n"},
                                         {WriteJpkV7M2, 1, "Plik JPK_V7M został zapisany jako:   \r\n"},
                                         {WriteJpkV7K2, 1, "Plik JPK_V7K został zapisany jako:   \r\n"},
                                         {WriteJpkV7M3, 2, "Plik JPK_V7M został zapisany jako:   \r\n"},
                                         {nullptr, 0, nullptr}};
    // which is the button index 0..5 from buildJpk; the table has six entries, one per caption.
    const TJpkButton& b = buttons[which];
    if (!b.Writer) return; // JPK_V7K(3) is not published for this program yet
    const int podmiot = SelectedPodmiot();
    // Notice 1 shows the text without the VAT group sentence and 2 with it; the notice comes
    // before the filter warning and before the writer runs.
    if (b.Notice) TMD::MessageDlg(notice(b.Notice == 2), mtInformation, mbOK);
    const QString filter = userIdList();
    // The writer replaces this with the saved file's name; a "0" left after the call, or set by
    // the std::exception handler, is treated as failure.
    QString fileName = QStringLiteral("0");
    try {
        b.Writer(filter, podmiot, fileName, m_from->Date(), m_to->Date());
    } catch (const EJpkRefused& e) {
        TMD::MessageDlg(e.Message(), mtError, mbOK);
        return;
    } catch (const std::exception&) {
        fileName = QStringLiteral("0");
    }
    if (fileName == QLatin1String("0"))
        TMD::MessageDlg(QStringLiteral("Błąd podczas generowania pliku JPK"), mtError, mbOK);
    else
        TMD::MessageDlg(QString::fromUtf8(b.Success) + fileName, mtInformation, mbOK);
}
