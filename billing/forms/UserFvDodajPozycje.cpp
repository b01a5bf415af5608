#include "billing/forms/UserFvDodajPozycje.h"

#include "core/MessageBox.h"

#include "billing/Pozycje.h"
#include "billing/forms/DodajUslugeZListy.h"
#include "billing/forms/PozycjaDokumentu.h"
#include "core/Columns.h"
#include "core/Query.h"
#include "core/VatRates.h"
#include "core/forms/DateTimePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr TServiceLineColumns kItemColumns{col::UFV_NAZWAUSLUGI,    col::UFV_ILOSC,     col::UFV_RABAT,
                                           col::UFV_CENABRUTTO,     col::UFV_JEDNMIARY, col::UFV_SYMBOL,
                                           &col::UFV_STAWKAVAT_TXT, &col::UFV_GTU};

TField* F(TQuery* q, const TDbColumn& name)
{
    return q->FieldByName(name);
}

} // namespace

TFormUserFvDodajPozycje::TFormUserFvDodajPozycje(QWidget* parent)
    : TFormEx(parent), m_user(std::make_unique<TQuery>()), m_item(std::make_unique<TQuery>())
{
    setObjectName(QStringLiteral("FormUserFvDodajPozycje"));
    m_item->RequestLive = true;
    m_item->OnNewRecord = [this](TQuery& q) {
        F(&q, col::UFV_ILOSC)->SetAsInteger(1);
        F(&q, col::UFV_CZYAKTYWNA)->SetAsInteger(1);
        F(&q, col::UFV_CZYJEDNORAZOWA)->SetAsInteger(0);
        F(&q, col::UFV_JEDNMIARY)->SetAsString(QStringLiteral("szt."));
        F(&q, col::UFV_RABAT)->SetAsInteger(0);
        F(&q, col::UFV_STAWKAVAT_TXT)->SetAsString(VatRateTexts().value(0));
        F(&q, col::UFV_GTU)->SetAsInteger(0);
        F(&q, col::UFV_GRUPAUSLUG)->SetAsInteger(0);
        F(&q, col::UFV_KOSZTBRUTTO)->SetAsInteger(0);
        F(&q, col::UFV_INDEXUSER)->SetAsInteger(userIndex());
    };
    buildUi();
}

TFormUserFvDodajPozycje::~TFormUserFvDodajPozycje() = default;

int TFormUserFvDodajPozycje::userIndex() const
{
    if (!m_user->Active() || m_user->IsEmpty()) return 0;
    return F(m_user.get(), col::U_INDEX)->AsInteger();
}

void TFormUserFvDodajPozycje::buildUi()
{
    const QFont bold = HeadingFont(font());
    Uzytkownik = new QLabel(this);
    Uzytkownik->setFont(bold);
    makeLineFields(this, 460, true, bold);
    AktywnaOd = new TDateTimePicker(this);
    AktywnaOd->SetShowCheckbox(true);
    AktywnaDo = new TDateTimePicker(this);
    AktywnaDo->SetShowCheckbox(true);
    Zawieszona = new QCheckBox(QStringLiteral("Zawieszona"), this);
    Jednorazowa = new QCheckBox(QStringLiteral("Jednorazowa"), this);
    Opis = new QLineEdit(this);
    Opis->setMaxLength(255);
    GrupaUslug = new QComboBox(this);
    GrupaUslug->addItems(ServiceGroupTexts());
    KosztBrutto = new QLineEdit(this);
    KosztBrutto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CenaPoKosztach = new QLabel(this);
    CenaPoKosztach->setFont(bold);
    CenaPoKosztach->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    using M = TFieldKeyFilter::Mode;
    new TFieldKeyFilter(Opis, M::EnterMovesOn);
    for (QLineEdit* e : {Ilosc, CenaBrutto, Rabat, KosztBrutto})
        new TFieldKeyFilter(e, M::Number);
    new TFieldKeyFilter(GrupaUslug, M::NoKeys);

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    int row = layOutLineFields(this, grid);
    grid->addWidget(label("Stawka VAT"), row, 2);
    grid->addWidget(StawkaVat, row++, 3);
    grid->addWidget(label("Koszt brutto"), row, 0);
    grid->addWidget(KosztBrutto, row, 1);
    grid->addWidget(label("Kod GTU"), row, 2);
    grid->addWidget(KodGtu, row++, 3);
    grid->addWidget(label("Grupa usług"), row, 2);
    grid->addWidget(GrupaUslug, row++, 3);
    auto* period = new QHBoxLayout;
    period->addWidget(AktywnaOd);
    period->addWidget(label("do"));
    period->addWidget(AktywnaDo);
    period->addStretch();
    grid->addWidget(label("Aktywna od"), row, 0);
    grid->addLayout(period, row++, 1, 1, 3);
    auto* flags = new QHBoxLayout;
    flags->addWidget(Zawieszona);
    flags->addSpacing(20);
    flags->addWidget(Jednorazowa);
    flags->addStretch();
    grid->addLayout(flags, row++, 1, 1, 3);
    grid->addWidget(label("Opis"), row, 0);
    grid->addWidget(Opis, row++, 1, 1, 3);

    auto* prices = new QGridLayout;
    prices->setColumnStretch(0, 1);
    prices->addWidget(label("Cena brutto po rabacie:"), 0, 1);
    prices->addWidget(CenaPoRabacie, 0, 2);
    prices->addWidget(label("Cena brutto pomniejszona o koszty:"), 1, 1);
    prices->addWidget(CenaPoKosztach, 1, 2);

    auto* head = new QHBoxLayout;
    head->addWidget(label("Użytkownik"));
    head->addWidget(Uzytkownik, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addLayout(prices);
    layout->addSpacing(6);
    layout->addLayout(saveCancelRow());

    for (QLineEdit* e : {CenaBrutto, Rabat, KosztBrutto})
        connect(e, &QLineEdit::textChanged, this, [this] { updatePrices(); });
    connect(Rabat, &QLineEdit::editingFinished, this, [this] { clampDiscount(); });
    connect(ZListyBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { pickService(); }); });
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Zapisz(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TFormUserFvDodajPozycje::loadFields()
{
    TQuery* q = m_item.get();
    loadLineFields(q, kItemColumns);
    KosztBrutto->setText(MoneyEditText(F(q, col::UFV_KOSZTBRUTTO)->AsCurrency()));
    Opis->setText(F(q, col::UFV_OPIS)->AsString());
    const int group = GrupaUslug->findText(QString::number(F(q, col::UFV_GRUPAUSLUG)->AsInteger()));
    GrupaUslug->setCurrentIndex(group < 0 ? 0 : group);
    Zawieszona->setChecked(F(q, col::UFV_CZYAKTYWNA)->AsInteger() == 0);
    Jednorazowa->setChecked(F(q, col::UFV_CZYJEDNORAZOWA)->AsInteger() != 0);
    // A missing date shows today, unticked.
    auto showDate = [](TDateTimePicker* picker, const QDate& d) {
        picker->SetDate(d.isValid() ? d : QDate::currentDate());
        picker->SetChecked(d.isValid());
    };
    showDate(AktywnaOd, F(q, col::UFV_DATASTART)->AsDate());
    showDate(AktywnaDo, F(q, col::UFV_DATAEND)->AsDate());
    updatePrices();
}

void TFormUserFvDodajPozycje::storeFields()
{
    TQuery* q = m_item.get();
    storeLineFields(q, kItemColumns);
    Amount4 cost;
    if (ReadTypedMoney(QStringLiteral("Koszt brutto"), KosztBrutto->text(), cost).isEmpty())
        F(q, col::UFV_KOSZTBRUTTO)->SetAsCurrency(cost);
    F(q, col::UFV_OPIS)->SetAsString(Opis->text());
    F(q, col::UFV_GRUPAUSLUG)->SetAsInteger(GrupaUslug->currentText().toInt());
    F(q, col::UFV_CZYAKTYWNA)->SetAsInteger(Zawieszona->isChecked() ? 0 : 1);
    F(q, col::UFV_CZYJEDNORAZOWA)->SetAsInteger(Jednorazowa->isChecked() ? 1 : 0);
    // No date is the empty date: the columns take no NULL.
    auto storeDate = [](TField* f, TDateTimePicker* picker) {
        f->SetAsDate(picker->Checked() ? picker->Date() : QDate());
    };
    storeDate(F(q, col::UFV_DATASTART), AktywnaOd);
    storeDate(F(q, col::UFV_DATAEND), AktywnaDo);
}

void TFormUserFvDodajPozycje::updatePrices()
{
    const Amount4 after = priceAfterDiscount();
    CenaPoRabacie->setText(MoneyText(after));
    const std::optional<Amount4> cost = PreviewAmount(KosztBrutto->text());
    CenaPoKosztach->setText(cost ? MoneyText(after - *cost) : QString());
}

void TFormUserFvDodajPozycje::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        SetVatRateTexts(QDate::currentDate());
        Uzytkownik->setText(m_user->Active() && !m_user->IsEmpty()
                                ? m_user->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString()
                                : QString());
        // One-off items matter only to the automatic invoicing.
        Jednorazowa->setEnabled(m_user->Active() && !m_user->IsEmpty() &&
                                F(m_user.get(), col::U_AUTOMATYCZNEFAKTURY)->AsInteger() != 0);
        if (m_item->Active() && (m_item->State() != dsBrowse || !m_item->IsEmpty())) loadFields();
        Nazwa->setFocus();
    });
}

void TFormUserFvDodajPozycje::hideEvent(QHideEvent* e)
{
    // After either button the row takes the dates and the suspension rule;
    // the card posts it on OK and cancels it otherwise.
    if (m_item->State() == dsInsert || m_item->State() == dsEdit)
        RunGuarded([this] {
            storeFields();
            if (TemplateItemSuspended(F(m_item.get(), col::UFV_CENABRUTTO)->AsCurrency(),
                                      F(m_item.get(), col::UFV_ILOSC)->AsCurrency()))
                F(m_item.get(), col::UFV_CZYAKTYWNA)->SetAsInteger(0);
        });
    TFormEx::hideEvent(e);
}

void TFormUserFvDodajPozycje::Zapisz()
{
    const QString refused = rateRefusal();
    if (!refused.isEmpty()) {
        TMD::MessageDlg(refused, mtError, mbOK);
        StawkaVat->setFocus();
        return;
    }
    for (QLineEdit* e : {Ilosc, Rabat})
        if (e->text().trimmed().isEmpty()) e->setText(QStringLiteral("0"));
    // A number that does not read is named, never stored as 0 (which would
    // also suspend the item) nor rounded.
    TLineNumbers n;
    Amount4 cost;
    QString unread = ReadLineNumbers({Nazwa->text(), Ilosc->text(), CenaBrutto->text(), Rabat->text()}, n);
    if (unread.isEmpty()) unread = ReadTypedMoney(QStringLiteral("Koszt brutto"), KosztBrutto->text(), cost);
    if (!unread.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Pozycja nie może zostać zapisana: ") + unread + QLatin1Char('.'),
                        mtError, mbOK);
        return;
    }
    accept();
}

void TFormUserFvDodajPozycje::pickService()
{
    if (m_item->State() != dsInsert && m_item->State() != dsEdit) return;
    storeFields();
    TFormDodajUslugeZListy* picker = FormDodajUslugeZListy();
    picker->TargetKind = QStringLiteral("S");
    picker->Target = m_item.get();
    picker->TargetUserIndex = userIndex();
    picker->exec();
    loadFields();
}
