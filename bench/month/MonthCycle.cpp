#include "bench/month/MonthCycle.h"

#include "bench/common/GeneratorBilling.h"
#include "billing/FvAutomatDane.h"
#include "billing/FvKorektaWystaw.h"
#include "billing/FvkKorygujPozycje.h"
#include "billing/PzDodajPozycje.h"
#include "billing/PzWystaw.h"
#include "core/DbError.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefWsad.h"
#include "ksef/KsefWspolne.h"
#include "printouts/PaczkaKsef.h"
#include "printouts/WydrukDokumentowDane.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>

namespace {

const QString kSent = QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: ");
const QString kUpoSaved = QStringLiteral("Zapisano UPO: ");

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// The run's invoices by issuing company, in key order.
std::map<int, QList<int>> byCompany(const QList<int>& invoices)
{
    std::map<int, QList<int>> out;
    TDedicatedSession* s = GlobalSession();
    for (int fv : invoices)
        out[s->GetQueryValueAsInteger(QStringLiteral("select FV_PODMIOT from Fv where FV_INDEX=:p1"), {fv})]
            << fv;
    return out;
}

bool numbered(char kind, int index)
{
    const QString sql =
        kind == 'F' ? QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1")
                    : QStringLiteral("select FVK_KSEF_NRKSEF from FvkKsef where FVK_KSEF_IDFAKTURY=:p1");
    return GlobalSession()->GetQueryValueAsString(sql, {index}).trimmed().size() > 15;
}

// The bulk output's KSeF package of the company's invoices of the month.
QString buildPackage(int company, const QDate& issue, TMonthKsefResult& r)
{
    TBulkCriteria c;
    c.Output = boKsef;
    c.Kind = bkInvoice;
    c.FromOn = c.ToOn = true;
    c.From = issue;
    c.To = QDate(issue.year(), issue.month(), issue.daysInMonth());
    c.Company = company;
    const TBulkSql sql = BuildBulkSql(c);
    TBulkRun run;
    run.FoundCount = CountBulkDocuments(GlobalSession(), sql);
    const QString path = BuildKsefPackage(GlobalSession(), sql, company, run);
    r.problems << run.Problems;
    r.batched += run.SentCount;
    return path;
}

// A modal dialog's script runs once the dialog is up; whatever it leaves open is cancelled.
void whenShown(QWidget* dialog, QPushButton* cancel, const std::function<void()>& steps)
{
    QTimer::singleShot(0, dialog, [dialog, cancel, steps] {
        steps();
        if (dialog->isVisible()) cancel->click();
    });
}

// "Koryguj" on the editor's current line with the after-values set by `fill`, then "Zapisz".
int correctFirstLine(int fv, const std::function<void(TFormFvkKorygujPozycje*)>& fill)
{
    TFormFvKorektaWystaw* ed = FormFvKorektaWystaw();
    whenShown(ed, ed->AnulujBtn, [ed, fill] {
        TFormFvkKorygujPozycje* dlg = ed->LineDialog();
        whenShown(dlg, dlg->AnulujBtn, [dlg, fill] {
            fill(dlg);
            dlg->ZapiszBtn->click();
        });
        ed->Koryguj();
        ed->ZapiszBtn->click();
    });
    return StartFvCorrection(fv, false);
}

} // namespace

QDate MonthIssueDate(const QDate& today)
{
    return QDate(today.year(), today.month(), 1).addMonths(-1);
}

TMonthRun MonthInvoicingRun(const QDate& issue)
{
    TMonthRun out;
    TDedicatedSession* s = GlobalSession();
    for (const QString& podmiot : s->GetQueryValuesAsList(
             QStringLiteral("select P_SKROT from Podmioty where P_CZYAKTYWNY=1 order by P_INDEX"))) {
        TFvAutomatCallbacks cb;
        cb.ask = [](const QString&) { return true; };
        cb.error = [](const QString& text) { throw EDatabaseError(text); };
        const TFvAutomatResult r = RunFvAutomat(BenchRunInput(issue, podmiot), cb);
        if (!r.committed) continue;
        // The run's keys lie between its first and last, not every key between them is used.
        for (const QString& fv : s->GetQueryValuesAsList(
                 QStringLiteral(
                     "select FV_INDEX from Fv where FV_INDEX between :p1 and :p2 order by FV_INDEX"),
                 {r.f1, r.f2}))
            out.invoices << fv.toInt();
        for (const QString& pz : s->GetQueryValuesAsList(
                 QStringLiteral(
                     "select PZ_INDEX from Pz where PZ_INDEX between :p1 and :p2 order by PZ_INDEX"),
                 {r.p1, r.p2}))
            out.demands << pz.toInt();
        out.lines += r.lines;
    }
    return out;
}

TMonthKsefResult MonthSendInvoicesToKsef(const QList<int>& invoices, const QDate& issue,
                                         const TMonthKsefOptions& o)
{
    TMonthKsefResult r;
    // The batch window's pauses are for the operator's eyes.
    const TKsefBatchWaits waits = KsefBatchWaits();
    KsefBatchWaits() = TKsefBatchWaits{0, 0};
    const auto companies = byCompany(invoices);
    bool first = true;
    for (const auto& [company, docs] : companies) {
        QString text;
        // Two invoices registered offline (KSeF unreachable at the desk), sent with the singles.
        const int offline = first ? std::min<int>(o.offline, int(docs.size())) : 0;
        first = false;
        for (int i = 0; i < offline; ++i) {
            KsefSendFvOffline(docs[i], text);
            if (text != QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE"))
                r.problems << QStringLiteral("offline %1: %2").arg(docs[i]).arg(text);
            else
                ++r.offline;
        }
        const int singles = std::min<int>(offline + o.onlinePerCompany, int(docs.size()));
        KsefInit(1, company, text);
        KsefInSession([&] {
            for (int i = 0; i < singles; ++i) {
                KsefSendFv(docs[i], text);
                if (!text.startsWith(kSent)) {
                    r.problems << QStringLiteral("online %1: %2").arg(docs[i]).arg(text);
                    continue;
                }
                ++r.online;
                KsefCheckFvStatus(docs[i], text);
            }
        });
        // The rest as the office sends them: the bulk output's package, sent from the batch window.
        const QString package = buildPackage(company, issue, r);
        if (!package.isEmpty()) {
            r.packageFiles << package;
            const TKsefSendOutcome sent = KsefSendPackageFile(package);
            if (sent.LogIndex == 0) {
                r.problems << QStringLiteral("package not sent: ") + package;
            } else {
                ++r.packages;
                for (int round = 0; round < o.statusRounds; ++round) {
                    KsefReadLogRowStatuses(sent.LogIndex);
                    if (std::all_of(docs.begin(), docs.end(), [](int fv) { return numbered('F', fv); }))
                        break;
                }
            }
        }
        // Singles still without a number (KSeF was slow) get their status read again.
        for (int i = 0; i < singles; ++i)
            if (!numbered('F', docs[i])) {
                KsefInit(1, company, text);
                KsefInSession([&] { KsefCheckFvStatus(docs[i], text); });
            }
        KsefInit(1, company, text);
        for (int fv : docs) {
            text.clear();
            KsefGetFvUpo(fv, text);
            if (text.startsWith(kUpoSaved))
                r.upoFiles[fv] = text.mid(kUpoSaved.size());
            else
                r.problems << QStringLiteral("UPO %1: %2").arg(fv).arg(text);
        }
    }
    KsefBatchWaits() = waits;
    return r;
}

TMonthCorrections MonthCorrectAndDemand(const QList<int>& invoices, const QDate& issue)
{
    TMonthCorrections r;
    TDedicatedSession* s = GlobalSession();
    // The first two invoices of the run whose first line is one unit at 23%.
    for (int fv : invoices) {
        const QString first = s->GetQueryValueAsString(
            QStringLiteral("select concat(FVP_ILOSC, '|', FVP_STAWKAVAT_TXT) from FvPozycje where "
                           "FVP_INDEXFAKTURA=:p1 order by FVP_INDEX limit 1"),
            {fv});
        if (first != QStringLiteral("1.000|23%")) continue;
        if (!r.quantityInvoice)
            r.quantityInvoice = fv;
        else if (!r.rateInvoice) {
            r.rateInvoice = fv;
            break;
        }
    }
    if (!r.rateInvoice) {
        r.problems << QStringLiteral("no invoices to correct");
        return r;
    }
    r.quantity = correctFirstLine(
        r.quantityInvoice, [](TFormFvkKorygujPozycje* d) { d->Po.Ilosc->setText(QStringLiteral("0,5")); });
    r.rate = correctFirstLine(r.rateInvoice, [](TFormFvkKorygujPozycje* d) {
        d->Po.StawkaVat->setCurrentIndex(d->Po.StawkaVat->findText(QStringLiteral("8%")));
    });
    for (int k : {r.quantity, r.rate}) {
        if (k == 0) {
            r.problems << QStringLiteral("correction not saved");
            continue;
        }
        const int company =
            s->GetQueryValueAsInteger(QStringLiteral("select FVK_PODMIOT from Fvk where FVK_INDEX=:p1"), {k});
        QString text;
        KsefInit(1, company, text);
        KsefInSession([&] {
            KsefSendFvk(k, text);
            if (!text.startsWith(kSent)) r.problems << QStringLiteral("correction %1: %2").arg(k).arg(text);
            KsefCheckFvkStatus(k, text);
        });
        text.clear();
        KsefGetFvkUpo(k, text);
        if (text.startsWith(kUpoSaved))
            r.upoFiles[k] = text.mid(kUpoSaved.size());
        else
            r.problems << QStringLiteral("UPO of correction %1: %2").arg(k).arg(text);
    }

    // A payment demand by hand: the installation of a second socket for a subscriber billed by demands.
    const int user = s->GetQueryValueAsInteger(
        QStringLiteral("select PZ_INDEXUSER from Pz where PZ_DATAWYSTAWIENIA=:p1 order by PZ_INDEX limit 1"),
        {iso(issue)});
    if (user == 0) {
        r.problems << QStringLiteral("no subscriber billed by payment demands");
        return r;
    }
    TFormPzWystaw* ed = FormPzWystaw();
    whenShown(ed, ed->AnulujBtn, [ed] {
        TFormPzDodajPozycje* dlg = ed->LineDialog();
        whenShown(dlg, dlg->AnulujBtn, [dlg] {
            dlg->Nazwa->setText(QStringLiteral("Instalacja dodatkowego gniazda"));
            dlg->Ilosc->setText(QStringLiteral("1"));
            dlg->CenaBrutto->setText(QStringLiteral("50,00"));
            dlg->Rabat->setText(QStringLiteral("0"));
            dlg->ZapiszBtn->click();
        });
        ed->DodajBtn->click();
        ed->ZapiszBtn->click();
    });
    r.demand = IssueNewPz(user);
    if (r.demand == 0) r.problems << QStringLiteral("payment demand not saved");
    return r;
}
