#include "mainwindow/forms/UserDodaj.h"
#include "billing/OpenedRows.h"
#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/BandwidthKeyFilter.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/RunLocks.h"
#include "core/WholeNumberText.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/FerloHandOver.h"
#include "mainwindow/UserDodajRules.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/WezlyDane.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <optional>

namespace {

const TDbColumn kBandwidthFields[] = {col::U_PASMODOWNLOADDZIENTXT, col::U_PASMOUPLOADDZIENTXT,
                                      col::U_PASMODOWNLOADNOCTXT, col::U_PASMOUPLOADNOCTXT};

} // namespace

TFormUserDodaj::TFormUserDodaj(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormUserDodaj"));
    QUserdb = std::make_unique<TQuery>(); // on the shared session of the moment
    QUserdb->RequestLive = true;
    QUserdb->UpdateTableName = QStringLiteral("Userdb");
    QUserdb->KeyFieldNames = col::U_INDEX;
    QPodmioty = std::make_unique<TQuery>();
    QPodmioty->SetSQL(QStringLiteral("select * from vPodmioty where P_CZYAKTYWNY=1 order by P_SKROT"));
    buildUi();
    connectBehaviour();
}

TFormUserDodaj::~TFormUserDodaj() = default;

QLineEdit* TFormUserDodaj::Edit(const QString& field) const
{
    QWidget* w = Control(field);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

QComboBox* TFormUserDodaj::Combo(const QString& field) const
{
    return qobject_cast<QComboBox*>(Control(field));
}

QCheckBox* TFormUserDodaj::Check(const QString& field) const
{
    return qobject_cast<QCheckBox*>(Control(field));
}

int TFormUserDodaj::rowIndex() const
{
    if (!QUserdb->Active() || QUserdb->State() == dsInsert) return 0;
    return QUserdb->FieldByName(col::U_INDEX)->AsInteger();
}

void TFormUserDodaj::connectBehaviour()
{
    auto guarded = [this](std::function<void()> f) { return [this, f] { RunGuarded(f); }; };
    connect(BitBtnZapisz, &QPushButton::clicked, this, guarded([this] { saveClick(); }));
    connect(BitBtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit(col::U_NIP), &QLineEdit::editingFinished, this,
            guarded([this] { nipExit(col::U_NIP, true); }));
    connect(Edit(col::U_NIP2), &QLineEdit::editingFinished, this,
            guarded([this] { nipExit(col::U_NIP2, false); }));
    const TDbColumn towns[][2] = {{col::U_ADR_MIEJSCOWOSC, col::U_ADR_POCZTA},
                                  {col::U_LOK_MIEJSCOWOSC, col::U_LOK_POCZTA},
                                  {col::U_KOR_MIEJSCOWOSC, col::U_KOR_POCZTA}};
    for (const auto& pair : towns) {
        const QString town = pair[0];
        const QString post = pair[1];
        connect(Edit(town), &QLineEdit::editingFinished, this,
                [this, town, post] { townExit(town, post, true); });
        connect(Edit(post), &QLineEdit::editingFinished, this,
                [this, town, post] { townExit(town, post, false); });
    }
    for (const TDbColumn& field : {col::U_ADR_MIEJSCOWOSC, col::U_ADR_POCZTA})
        Edit(field)->installEventFilter(this);
    for (const TDbColumn& field : {col::U_CZYINDYWTERMINPLATNOSCI, col::U_CZYFIRMA})
        connect(Check(field), &QCheckBox::clicked, this, [this] { updatePaymentControls(); });
    for (const TDbColumn& field : {col::U_OPOZNIENIEBLOKADY, col::U_WYPRZEDZENIEPOWIADOMIEN})
        connect(Edit(field), &QLineEdit::textChanged, this, [this] { updateCorrections(); });
    connect(RadioNaliczanie, &QButtonGroup::idClicked, this,
            [this](int id) { RunGuarded([this, id] { billingModeClicked(id); }); });
    for (int i = 0; i < 10; ++i)
        connect(ButtonGrupaClear[i], &QToolButton::clicked, this,
                [this, i] { Combo(kGroupColumns[i])->setCurrentIndex(0); });
    connect(ButtonNotatka1Clear, &QToolButton::clicked, this, [this] { Edit(col::U_NOTATKA)->clear(); });
    connect(ButtonNotatka2Clear, &QToolButton::clicked, this, [this] { Edit(col::U_NOTATKA2)->clear(); });
    connect(ButtonTerminarzClear, &QToolButton::clicked, this, [this] {
        Edit(col::U_TERMINARZOPIS)->clear();
        DataTerminarza->SetChecked(false);
    });
    connect(ButtonKopiujAdres, &QPushButton::clicked, this, [this] { copyInstallAddress(); });
    connect(ButtonGeneruj, &QPushButton::clicked, this, guarded([this] {
                // The number as the save reads it: "12a" is no customer 0 nor 12.
                const TWholeNumber n = ReadCustomerNumber(Edit(col::U_NRKLIENTA)->text());
                if (!n.Ok()) {
                    TMD::MessageDlg(n.Reason, mtWarning, mbOK);
                    Edit(col::U_NRKLIENTA)->setFocus();
                    return;
                }
                Edit(col::U_NRRACHUNKU1)->setText(MakeVirtualAccountNrb(int(n.Value)));
            }));
    connect(ButtonSprawdz, &QPushButton::clicked, this, [this] {
        if (IsValidNrb(Edit(col::U_NRRACHUNKU1)->text()))
            TMD::MessageDlg(QStringLiteral("Podstawowy numer rachunku poprawny"), mtInformation, mbOK);
        else
            TMD::MessageDlg(QStringLiteral("Błędny numer rachunku"), mtError, mbOK);
    });
    connect(ButtonZamien, &QPushButton::clicked, this, [this] {
        QLineEdit* a = Edit(col::U_NRRACHUNKU1);
        QLineEdit* b = Edit(col::U_NRRACHUNKU2);
        const QString first = a->text();
        a->setText(b->text());
        b->setText(first);
    });
    connect(ButtonWklejWsp, &QPushButton::clicked, this, [this] { pasteCoordinates(); });
    connect(SpeedButtonNip, &QToolButton::clicked, this, guarded([this] { lookupCompany(true); }));
    connect(SpeedButtonNip2, &QToolButton::clicked, this, guarded([this] { lookupCompany(false); }));
    connect(ButtonPasmoPlus, &QToolButton::clicked, this, guarded([this] { openDefinitions(1); }));
    connect(ButtonGrupyPlus, &QToolButton::clicked, this, guarded([this] { openDefinitions(0); }));
    connect(ButtonTaryfa, &QToolButton::clicked, this, guarded([this] {
                if (!MainWindowHooks().pickTariff)
                    return ShowProgramPartMissing(QStringLiteral("Wybierz taryfę"));
                MainWindowHooks().pickTariff([this](const QString& column, const QString& text) {
                    if (QLineEdit* e = Edit(column)) e->setText(text);
                });
            }));
}

// ---------------------------------------------------------------- show and hide

void TFormUserDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    RunGuarded([this] { onShow(); });
}

void TFormUserDodaj::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    m_shown = false;
    if (QPodmioty) QPodmioty->Close();
}

void TFormUserDodaj::fillPodmioty()
{
    auto* c = Combo(col::U_PODMIOT);
    c->clear();
    QPodmioty->Close();
    QPodmioty->Open();
    for (QPodmioty->First(); !QPodmioty->Eof(); QPodmioty->Next())
        c->addItem(QPodmioty->FieldByName(QStringLiteral("P_NazwaPelna"))->AsString(),
                   QPodmioty->FieldByName(col::P_INDEX)->AsString());
    c->setEnabled(true);
    c->setMaxVisibleItems(
        qMax(1, GlobalSession()->GetQueryValueAsInteger(QStringLiteral("select count(1) from vPodmioty"))));
}

void TFormUserDodaj::fillGroupLists()
{
    auto groups = GlobalSession()->OpenQuery(QStringLiteral("select * from Grupy order by GR_NAZWA"));
    auto* forma = Combo(col::U_INDYWTERMINPLATNOSCIFORMA);
    forma->clear();
    for (const QString& name : GlobalSession()->GetQueryValuesAsList(
             QStringLiteral("select FP_NAZWA from FormyPlatnosci order by FP_NAZWA")))
        forma->addItem(name, name);
    for (const TDbColumn& group : kGroupColumns) {
        QComboBox* c = Combo(group);
        c->clear();
        c->addItem(QString(), QString()); // no group
        for (groups->First(); !groups->Eof(); groups->Next())
            c->addItem(groups->FieldByName(col::GR_NAZWA)->AsString(),
                       groups->FieldByName(col::GR_INDEX)->AsString());
    }
}

void TFormUserDodaj::onShow()
{
    SetDropShadow(true);
    TQuery& q = *QUserdb;
    GroupDaneAdresowe->setTitle(
        QStringLiteral("Parametry (ID:%1)").arg(q.FieldByName(col::U_INDEX)->AsString()));
    PageControl1->setCurrentIndex(0);
    Edit(col::U_NAZWISKO)->setFocus();
    fillPodmioty();
    fillGroupLists();
    // A stored payment method no longer among the methods still shows.
    auto* forma = Combo(col::U_INDYWTERMINPLATNOSCIFORMA);
    const QString method = q.FieldByName(col::U_INDYWTERMINPLATNOSCIFORMA)->AsString();
    if (forma->findData(method) < 0) forma->addItem(method, method);
    m_binder.Load(q);
    m_numberAtShow = Edit(col::U_NRKLIENTA)->text();
    LabelNaglowek->setText(QStringLiteral("Nr:klienta %1   %2 %3")
                               .arg(q.FieldByName(col::U_NRKLIENTA)->AsString(),
                                    q.FieldByName(col::U_NAZWISKO)->AsString(),
                                    q.FieldByName(col::U_IMIE)->AsString()));
    for (const TDatePickerField& p : datePickers()) {
        const QDate d = q.FieldByName(p.field)->AsDate();
        p.picker->SetDate(d.isValid() ? d : QDate::currentDate());
        if (p.picker->ShowCheckbox()) p.picker->SetChecked(d.isValid());
    }
    m_datesAtShow.clear();
    for (const TDatePickerField& p : datePickers())
        m_datesAtShow << pickedDate(p);
    const QStringList towns = GlobalSession()->GetQueryValuesAsList(QStringLiteral(
        "select distinct U_ADR_MIEJSCOWOSC from Userdb where length(U_ADR_MIEJSCOWOSC) > 0 order by "
        "U_ADR_MIEJSCOWOSC"));
    for (const TDbColumn& field : {col::U_ADR_MIEJSCOWOSC, col::U_ADR_POCZTA}) {
        QComboBox* c = Combo(field);
        const QString typed = c->currentText();
        c->clear();
        c->addItems(towns);
        c->setEditText(typed);
    }
    for (int i = 0; i < 7; ++i)
        ZmiennaOpis[i]->setText(ReadIniString(0, QStringLiteral("ZmiennaTxtOpis%1").arg(i + 1),
                                              QStringLiteral("Opis zmiennej %1").arg(i + 1)));
    auto t = [&](int i) { return Edit(kBandwidthFields[i])->text(); };
    BandwidthAtShow = BandwidthSummary(t(0), t(1), t(2), t(3));
    updatePaymentControls();
    updateCorrections();
    nipExit(col::U_NIP, true);
}

// ---------------------------------------------------------------- save

std::vector<TFormUserDodaj::TDatePickerField> TFormUserDodaj::datePickers() const
{
    return {{DataDodania, col::U_DATADODANIA, false},
            {DataAktywacji, col::U_DATAAKTYWACJI, true},
            {DataDeaktywacji, col::U_DATADEAKTYWACJI, true},
            {DataWykluczenia, col::U_DATAWYKLUCZENIAZBLOKAD, true},
            {DataTerminarza, col::U_TERMINARZDATA, true}};
}

QDate TFormUserDodaj::pickedDate(const TDatePickerField& p)
{
    // An unticked date is the empty date (the columns hold no NULL).
    return !p.tickable || p.picker->Checked() ? p.picker->Date() : QDate();
}

void TFormUserDodaj::storeDates()
{
    // Only the dates the operator changed are written: a save must not take
    // back what another workstation set meanwhile in a date left alone here.
    TQuery& q = *QUserdb;
    const std::vector<TDatePickerField> pickers = datePickers();
    for (size_t i = 0; i < pickers.size(); ++i) {
        const QDate d = pickedDate(pickers[i]);
        if (q.State() != dsInsert && i < size_t(m_datesAtShow.size()) && d == m_datesAtShow[qsizetype(i)])
            continue;
        q.FieldByName(pickers[i].field)->SetAsDate(d);
        if (pickers[i].picker == DataWykluczenia)
            q.FieldByName(col::U_ODKIEDYWYKLUCZONYZBLOKAD)
                ->SetAsDate(d.isValid() ? QDate::currentDate() : QDate());
    }
}

void TFormUserDodaj::saveClick()
{
    TQuery& q = *QUserdb;
    nipExit(col::U_NIP, true);
    nipExit(col::U_NIP2, false);
    // A day field that does not read is refused before anything is stored,
    // with the editor open and every other change kept.
    for (const TSubscriberDayField& f : SubscriberDayFields()) {
        QLineEdit* e = Edit(QString::fromUtf16(f.Column));
        // A field the form has switched off keeps what is stored and is not the operator's to mend.
        const QString refusal = e && e->isEnabled() ? SubscriberDayFieldRefusal(f, e->text()) : QString();
        if (refusal.isEmpty()) continue;
        TMD::MessageDlg(refusal, mtWarning, mbOK);
        for (QWidget* p = e->parentWidget(); p; p = p->parentWidget())
            if (PageControl1->indexOf(p) >= 0) PageControl1->setCurrentWidget(p);
        e->setFocus();
        return;
    }
    // The customer number typed is read here, once: a number below one is
    // refused, never stored for the save to renumber. An empty field is
    // asked for by the checks below; a stored number left alone stays.
    if (QLineEdit* e = Edit(col::U_NRKLIENTA);
        !e->text().trimmed().isEmpty() && (q.State() == dsInsert || e->text() != m_numberAtShow)) {
        if (const TWholeNumber n = ReadCustomerNumber(e->text()); !n.Ok()) {
            TMD::MessageDlg(n.Reason, mtWarning, mbOK);
            for (QWidget* p = e->parentWidget(); p; p = p->parentWidget())
                if (PageControl1->indexOf(p) >= 0) PageControl1->setCurrentWidget(p);
            e->setFocus();
            return;
        }
    }
    if (const QString refused = m_binder.Store(q); !refused.isEmpty()) {
        TMD::MessageDlg(refused, mtWarning, mbOK);
        if (QWidget* w = m_binder.RefusedControl()) {
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (PageControl1->indexOf(p) >= 0) PageControl1->setCurrentWidget(p);
            w->setFocus();
        }
        return;
    }
    const QString focus = CheckSubscriberBeforeSave(
        q, BandwidthAtShow, [](const QString& text, unsigned char kind, unsigned buttons) {
            return TMD::MessageDlg(text, kind, buttons);
        });
    if (!focus.isEmpty()) {
        if (QWidget* w = Control(focus)) {
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (PageControl1->indexOf(p) >= 0) PageControl1->setCurrentWidget(p);
            w->setFocus();
        }
        return;
    }
    storeDates();
    accept();
}

// ---------------------------------------------------------------- field behaviour

bool TFormUserDodaj::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString name = watched->objectName();
        if (!IsTypedCharacter(k)) return TFormEx::eventFilter(watched, e);
        if (name == col::U_KOR_ROLA) return true;
        if (name.startsWith(QLatin1String("U_PASMO"))) return BandwidthKeyRefused(k);
    } else if (e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() > 64 && k->key() < 0x01000000)
            if (auto* c = qobject_cast<QComboBox*>(static_cast<QWidget*>(watched)->parentWidget()))
                RunGuarded([this, c] { completeTowns(c); });
    }
    return TFormEx::eventFilter(watched, e);
}

void TFormUserDodaj::completeTowns(QComboBox* combo)
{
    const QString typed = combo->currentText();
    const QString like = typed + QLatin1Char('%');
    const QStringList towns = GlobalSession()->GetQueryValuesAsList(
        QStringLiteral(
            "(select distinct U_ADR_MIEJSCOWOSC from Userdb where length(U_ADR_MIEJSCOWOSC) > 0 and "
            "U_ADR_MIEJSCOWOSC like :p1) union (select distinct U_KOR_MIEJSCOWOSC from Userdb where "
            "length(U_KOR_MIEJSCOWOSC) > 0 and U_KOR_MIEJSCOWOSC like :p2) union (select distinct "
            "U_LOK_MIEJSCOWOSC from Userdb where length(U_LOK_MIEJSCOWOSC) > 0 and U_LOK_MIEJSCOWOSC "
            "like :p3) order by U_ADR_MIEJSCOWOSC"),
        {like, like, like});
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(towns);
    combo->setEditText(typed);
    combo->lineEdit()->setCursorPosition(int(typed.size()));
}

void TFormUserDodaj::townExit(const QString& town, const QString& post, bool fromTown)
{
    QLineEdit* from = Edit(fromTown ? town : post);
    QLineEdit* to = Edit(fromTown ? post : town);
    if (to->text().isEmpty()) to->setText(from->text());
}

void TFormUserDodaj::nipExit(const QString& field, bool duplicateCheck)
{
    QLineEdit* e = Edit(field);
    e->setStyleSheet(QString());
    // The text stays as typed: "Zapisz" reads it with the one tax-id reader.
    const QString text = e->text();
    if (text.isEmpty()) return;
    if (NipFieldWrong(text) || (duplicateCheck && NipTaken(text, rowIndex())))
        e->setStyleSheet(QStringLiteral("color: red"));
}

void TFormUserDodaj::updatePaymentControls()
{
    const bool own = Check(col::U_CZYINDYWTERMINPLATNOSCI)->isChecked();
    Combo(col::U_INDYWTERMINPLATNOSCIFORMA)->setEnabled(own);
    Edit(col::U_INDYWTERMINPLATNOSCI)->setEnabled(own);
}

void TFormUserDodaj::updateCorrections()
{
    const int block = ReadIniInteger(0, QStringLiteral("Blokady"), 14);
    const int notify = ReadIniInteger(0, QStringLiteral("Powiadomienia"), 7);
    BlokujZKorekta->setText(QString::number(Edit(col::U_OPOZNIENIEBLOKADY)->text().toInt() + block));
    PowiadamiajZKorekta->setText(
        QString::number(Edit(col::U_WYPRZEDZENIEPOWIADOMIEN)->text().toInt() + notify));
}

void TFormUserDodaj::billingModeClicked(int id)
{
    if (id != 3) return;
    if (!GlobalSession()->IsQueryEmpty(
            QStringLiteral("select (1) from UserFvPozycje where UFV_CZYJEDNORAZOWA=1 and "
                           "UFV_CZYAKTYWNA<>0 and UFV_INDEXUSER=:p1"),
            {rowIndex()}))
        TMD::MessageDlg(QStringLiteral("Użytkownik ma w szablonie aktywną pozycję jednorazową. Wyłaczenie "
                                       "fakturowania uniemożliwi jej automatyczne rozliczenie."),
                        mtWarning, mbOK);
}

void TFormUserDodaj::pasteCoordinates()
{
    // As the node editor takes them: the seven decimals the columns keep,
    // shown before the save (a map's fifteen would be refused by it).
    double latitude = 0, longitude = 0;
    if (!PastedCoordinates(QApplication::clipboard()->text(), &latitude, &longitude)) return;
    Edit(col::U_GEOLOK_SZEROKOSC)->setText(CoordinateText(latitude));
    Edit(col::U_GEOLOK_DLUGOSC)->setText(CoordinateText(longitude));
    Check(col::U_WSPGEORECZNIE)->setChecked(true);
}

void TFormUserDodaj::copyInstallAddress()
{
    const std::pair<TDbColumn, TDbColumn> parts[] = {
        {col::U_KOR_NAZWA, col::U_LOK_NAZWA},      {col::U_KOR_MIEJSCOWOSC, col::U_LOK_MIEJSCOWOSC},
        {col::U_KOR_KOD, col::U_LOK_KOD},          {col::U_KOR_POCZTA, col::U_LOK_POCZTA},
        {col::U_KOR_ULICA, col::U_LOK_ULICA},      {col::U_KOR_NRDOMU, col::U_LOK_NRDOMU},
        {col::U_KOR_NRLOKALU, col::U_LOK_NRLOKALU}};
    for (const auto& [correspondence, install] : parts)
        Edit(correspondence)->setText(Edit(install)->text());
}

void TFormUserDodaj::lookupCompany(bool subscriberNip)
{
    QToolButton* button = subscriberNip ? SpeedButtonNip : SpeedButtonNip2;
    button->setEnabled(false);
    const auto enable = qScopeGuard([button] { button->setEnabled(true); });
    TCompanyRecord c;
    QString problem;
    const TCompanyLookup result = LookupCompanyByNip(Edit(subscriberNip ? col::U_NIP : col::U_NIP2)->text(),
                                                     &c, WaitProcessingMessages, &problem);
    // The register may have answered: what stopped its answer on the way is
    // said, or the operator would take it for a register that is down.
    if (result == TCompanyLookup::HandOverFailed)
        TMD::MessageDlg(QStringLiteral("Nie udało się przekazać odpowiedzi rejestru:\r\n") + problem, mtError,
                        mbOK);
    if (result == TCompanyLookup::NotStarted) TMD::MessageDlg(problem, mtError, mbOK);
    if (result == TCompanyLookup::NotFound)
        TMD::MessageDlg(QStringLiteral("Numer NIP nie występuje w rejestrze FERLO"), mtInformation, mbOK);
    // The register may answer after the wait is over (its requests may take
    // longer): the operator is told instead of being left guessing.
    if (result == TCompanyLookup::NoAnswer)
        TMD::MessageDlg(QStringLiteral("Brak odpowiedzi rejestru"), mtWarning, mbOK);
    if (result != TCompanyLookup::Found) return;
    // The subscriber's own address or the correspondence address.
    struct TAddress
    {
        TDbColumn name, town, post, code, street, house, flat;
    };
    const TAddress a =
        subscriberNip ? TAddress{col::U_NAZWISKO,  col::U_ADR_MIEJSCOWOSC, col::U_ADR_POCZTA,  col::U_ADR_KOD,
                                 col::U_ADR_ULICA, col::U_ADR_NRDOMU,      col::U_ADR_NRLOKALU}
                      : TAddress{col::U_KOR_NAZWA, col::U_KOR_MIEJSCOWOSC, col::U_KOR_POCZTA,  col::U_KOR_KOD,
                                 col::U_KOR_ULICA, col::U_KOR_NRDOMU,      col::U_KOR_NRLOKALU};
    Edit(a.name)->setText(c.Name);
    Edit(a.town)->setText(c.Town);
    Edit(a.post)->setText(c.Town);
    Edit(a.code)->setText(c.PostalCode);
    Edit(a.street)->setText(c.Street);
    Edit(a.house)->setText(c.House);
    Edit(a.flat)->setText(c.Flat);
    if (subscriberNip && c.Regon.size() > 6) Check(col::U_CZYFIRMA)->setChecked(true);
}

void TFormUserDodaj::openDefinitions(int startPage)
{
    ShowDefinicje(startPage);
    // New groups and payment methods show at once, the choices kept.
    std::vector<std::pair<QComboBox*, QVariant>> kept;
    for (const TDbColumn& group : kGroupColumns)
        kept.emplace_back(Combo(group), Combo(group)->currentData());
    QComboBox* forma = Combo(col::U_INDYWTERMINPLATNOSCIFORMA);
    kept.emplace_back(forma, forma->currentData());
    fillGroupLists();
    for (const auto& [combo, data] : kept) {
        if (combo->findData(data) < 0) combo->addItem(data.toString(), data);
        combo->setCurrentIndex(combo->findData(data));
    }
}

// ---------------------------------------------------------------- openers

TFormUserDodaj* FormUserDodaj()
{
    static TFormUserDodaj* form = nullptr;
    if (!form) form = new TFormUserDodaj();
    return form;
}

bool EditUser(int userIndex)
{
    if (userIndex == 0 || RightDenied(3)) return false;
    TDedicatedSession* s = GlobalSession();
    LogEventDetailed(
        QStringLiteral("Próba edycji danych użytkownika nr: ") +
        s->GetQueryValueAsString(QStringLiteral("select concat(U_NRKLIENTA, :p1, left(vU_NazwiskoImie, "
                                                "50), :p2) from vUserdb where U_INDEX=:p3"),
                                 {" (", ") ", userIndex}));
    TFormUserDodaj* f = FormUserDodaj();
    TQuery& q = *f->QUserdb;
    const auto closeQuery = qScopeGuard([&q] {
        if (q.State() == dsEdit || q.State() == dsInsert) q.Cancel();
        q.Close();
    });
    f->setWindowTitle(QStringLiteral("Edycja danych użytkownika"));
    q.SetSQL(QStringLiteral("select * from Userdb where U_INDEX=:p1"));
    q.BindArgs({userIndex});
    q.Open();
    if (q.IsEmpty()) return false;
    // What his documents and money take from him, read again at "Zapisz".
    TRowsRead opened;
    WatchSubscriber(opened, userIndex);
    q.Edit();
    for (;;) {
        if (f->exec() != QDialog::Accepted) return false;
        const bool renumbered = q.CellChanged(q.FieldByName(col::U_NRKLIENTA)->Index());
        bool taken = false;
        try {
            // A number changed here is checked as a new subscriber's: under the
            // lock and past other workstations' transactions, where a copy open
            // in its editor keeps its number. Let go before anything is said.
            std::optional<TNumberingLock> numbering;
            if (renumbered) numbering.emplace(s, QString::fromLatin1(CustomerNumberingLock));
            taken = renumbered &&
                    CustomerNumberInUse(q.FieldByName(col::U_NRKLIENTA)->AsString().trimmed(), userIndex);
            if (!taken) {
                TTransactionGuard saving(s);
                opened.Recheck(QStringLiteral("Zmiany danych użytkownika nie zostały zapisane."));
                PrepareSubscriberPost(q);
                q.Post();
                saving.commit();
                break;
            }
        } catch (const ERowsChanged& e) {
            // Changed or deleted on another workstation while the editor was open.
            TMD::MessageDlg(e.Message(), mtError, mbOK);
            return false;
        } catch (const ENumberingBusy& e) {
            // Nothing was written: the editor opens again with what was typed.
            TMD::MessageDlg(e.Message(), mtWarning, mbOK);
            continue;
        } catch (const EDatabaseError& e) {
            // A value the server refuses: said, and the editor opens again
            // with every change typed, never closed on them.
            TMD::MessageDlg(QStringLiteral("Dane użytkownika nie zostały zapisane:\r\n") + e.Message(),
                            mtWarning, mbOK);
            continue;
        }
        TMD::MessageDlg(QStringLiteral("Klient o tym numerze jest już w bazie"), mtWarning, mbOK);
    }
    TSaldoBazy::Create(userIndex);
    LogEvent(QStringLiteral("Edycja danych użytkownika nr:") +
             s->GetQueryValueAsString(QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"),
                                      {userIndex}));
    if (FormGlowny) FormGlowny->UpdateButtonCounters();
    return true;
}

bool AddNewUser()
{
    if (RightDenied(4)) return false;
    TDedicatedSession* s = GlobalSession();
    TFormUserDodaj* f = FormUserDodaj();
    TQuery& q = *f->QUserdb;
    const auto closeQuery = qScopeGuard([&q] {
        if (q.State() == dsEdit || q.State() == dsInsert) q.Cancel();
        q.Close();
    });
    f->setWindowTitle(QStringLiteral("Dodawanie nowego użytkownika"));
    q.SetSQL(QStringLiteral("select * from Userdb where U_INDEX=0"));
    q.Open();
    q.Insert();
    FillNewSubscriberDefaults(q, FormGlowny && FormGlowny->RadioGroup1Index() == 3);
    TSettledNumber number;
    QString loginClash, accountClash;
    TVirtualAccount account = TVirtualAccount::Off;
    for (;;) {
        if (f->exec() != QDialog::Accepted) return false;
        if (TMD::MessageDlg(
                QStringLiteral(
                    "Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego użytkownika?"),
                mtConfirmation, mbYes | mbNo) != mrYes)
            return false;
        bool posted = false;
        try {
            // Let go before anything is said to the operator.
            const TNumberingLock numbering(s, QString::fromLatin1(CustomerNumberingLock));
            number = SettleCustomerNumber(q);
            PrepareSubscriberPost(q);
            q.Post();
            posted = true;
            // The login and account of the number are given under the lock
            // too: another workstation's new subscriber then sees them taken.
            const int posted = q.FieldByName(col::U_INDEX)->AsInteger();
            loginClash = GivePortalLogin(s, posted, false);
            account = GiveVirtualAccount(s, posted, &accountClash);
            break;
        } catch (const ENumberingBusy& e) {
            // Nothing was written: the editor opens again with what was typed.
            TMD::MessageDlg(e.Message(), mtWarning, mbOK);
        } catch (const EDatabaseError& e) {
            if (posted) throw;
            TMD::MessageDlg(QStringLiteral("Dane użytkownika nie zostały zapisane:\r\n") + e.Message(),
                            mtWarning, mbOK);
        }
    }
    if (number.Replaced()) TMD::MessageDlg(NumberReplacedMessage(number), mtInformation, mbOK);
    const int id = q.FieldByName(col::U_INDEX)->AsInteger();
    const int customer =
        s->GetQueryValueAsInteger(QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"), {id});
    if (Data && Data->QUserdb && Data->QUserdb->Active())
        RefreshQueryToLastInsert(Data->QUserdb.get(), col::U_INDEX);
    TSaldoBazy::Create(0);
    if (!loginClash.isEmpty()) TMD::MessageDlg(loginClash, mtWarning, mbOK);
    // Settings that cannot make the number (a short bank number, a long
    // prefix) leave the field as it was, and the operator is told.
    if (account == TVirtualAccount::Missing)
        TMD::MessageDlg(VirtualAccountMissingMessage({QString::number(customer)}), mtWarning, mbOK);
    if (account == TVirtualAccount::Held) TMD::MessageDlg(accountClash, mtWarning, mbOK);
    LogEvent(QStringLiteral("Dodanie nowego użytkownika nr:%1").arg(customer));
    if (FormGlowny) {
        FormGlowny->UpdateButtonCounters();
        FormGlowny->UpdateStatusBar();
    }
    return true;
}
