#include "billing/forms/FvkKorygujPozycje.h"

#include "billing/FvKorektaDane.h"
#include "billing/Pozycje.h"
#include "billing/forms/DodajUslugeZListy.h"
#include "billing/forms/DokumentRamka.h"
#include "billing/forms/PozycjaDokumentu.h"
#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/OkCancelRow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace DokumentRamka;

TFormFvkKorygujPozycje::TFormFvkKorygujPozycje(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormFvkKorygujPozycje"));
    setWindowTitle(QStringLiteral("Korekta pozycji"));
    auto* naglowek = new QLabel(QStringLiteral("Pozycja faktury"), this);
    naglowek->setFont(BoldFont(naglowek->font(), 1.15));
    NumerDokumentu = new QLabel(this);
    NumerDokumentu->setFont(naglowek->font());
    auto* head = new QHBoxLayout;
    head->addWidget(naglowek);
    head->addWidget(NumerDokumentu);
    head->addStretch();

    QWidget* before = buildSide(Przed, QStringLiteral("Przed korektą"), true);
    QWidget* after = buildSide(Po, QStringLiteral("Po korekcie"), false);
    QWidget* buttons = BuildSaveCancelRow(this, &ZapiszBtn, &AnulujBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(before);
    layout->addWidget(after);
    layout->addWidget(buttons);

    setTabOrder(Po.Nazwa, Po.Ilosc);
    setTabOrder(Po.Ilosc, Po.StawkaVat);
    setTabOrder(Po.StawkaVat, Po.JednostkaMiary);
    setTabOrder(Po.JednostkaMiary, Po.Symbol);
    setTabOrder(Po.Symbol, Po.CenaBrutto);
    setTabOrder(Po.CenaBrutto, Po.Rabat);
    setTabOrder(Po.Rabat, ZapiszBtn);
    connect(Po.Rabat, &QLineEdit::editingFinished, this, [this] {
        const QString clamped = ClampDiscountText(Po.Rabat->text());
        if (clamped != Po.Rabat->text()) Po.Rabat->setText(clamped);
    });
    connect(ZListyBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { pickService(); }); });
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Zapisz(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { reject(); });
}

QWidget* TFormFvkKorygujPozycje::buildSide(TSide& side, const QString& title, bool readOnly)
{
    auto* box = new QGroupBox(title, this);
    side.Nazwa = new QLineEdit(box);
    side.Nazwa->setMaxLength(255);
    side.Nazwa->setMinimumWidth(420);
    side.Ilosc = new QLineEdit(box);
    side.StawkaVat = new QComboBox(box);
    side.JednostkaMiary = new QLineEdit(box);
    side.JednostkaMiary->setMaxLength(30);
    side.Symbol = new QLineEdit(box);
    side.Symbol->setMaxLength(30);
    side.CenaBrutto = new QLineEdit(box);
    side.Rabat = new QLineEdit(box);
    side.CenaPoRabacie = new QLabel(box);
    side.CenaPoRabacie->setFont(BoldFont(side.CenaPoRabacie->font()));
    side.CenaPoRabacie->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    side.CenaPoRabacie->setMinimumWidth(
        side.CenaPoRabacie->fontMetrics().horizontalAdvance(QStringLiteral("999 999,99 zł")));
    for (QLineEdit* e : {side.Ilosc, side.CenaBrutto, side.Rabat})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(10);
    auto* name = new QHBoxLayout;
    name->setSpacing(4);
    name->addWidget(side.Nazwa, 1);
    if (!readOnly) {
        ZListyBtn = new QToolButton(box);
        ZListyBtn->setText(QStringLiteral("..."));
        ZListyBtn->setToolTip(QStringLiteral("Dodaj usługę z listy"));
        name->addWidget(ZListyBtn);
    }
    grid->addWidget(new QLabel(QStringLiteral("Nazwa"), box), 0, 0);
    grid->addLayout(name, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Ilość"), box), 1, 0);
    grid->addWidget(side.Ilosc, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Stawka VAT"), box), 1, 2);
    grid->addWidget(side.StawkaVat, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Jednostka miary"), box), 2, 0);
    grid->addWidget(side.JednostkaMiary, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Symbol"), box), 2, 2);
    grid->addWidget(side.Symbol, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Cena brutto"), box), 3, 0);
    grid->addWidget(side.CenaBrutto, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rabat"), box), 3, 2);
    grid->addWidget(side.Rabat, 3, 3);
    auto* afterDiscount = new QHBoxLayout;
    afterDiscount->addStretch();
    afterDiscount->addWidget(new QLabel(QStringLiteral("Cena brutto po rabacie:"), box));
    afterDiscount->addWidget(side.CenaPoRabacie);
    grid->addLayout(afterDiscount, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    if (readOnly) {
        // Shown for reference only: no typing and no stop for the Tab key.
        for (QLineEdit* e :
             {side.Nazwa, side.Ilosc, side.JednostkaMiary, side.Symbol, side.CenaBrutto, side.Rabat}) {
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        side.StawkaVat->setEnabled(false);
        side.StawkaVat->setFocusPolicy(Qt::NoFocus);
    } else {
        for (QLineEdit* e : {side.Nazwa, side.JednostkaMiary, side.Symbol, side.CenaBrutto})
            new TFieldKeyFilter(e, TFieldKeyFilter::Mode::EnterMovesOn);
        new TFieldKeyFilter(side.Ilosc, TFieldKeyFilter::Mode::Number);
        new TFieldKeyFilter(side.Rabat, TFieldKeyFilter::Mode::Number);
        new TFieldKeyFilter(side.StawkaVat, TFieldKeyFilter::Mode::NoTyping);
    }
    auto update = [&side] {
        const std::optional<Amount4> price = PreviewAmount(side.CenaBrutto->text());
        const std::optional<Amount4> discount = PreviewAmount(side.Rabat->text());
        side.CenaPoRabacie->setText(price && discount ? MoneyText(PriceAfterDiscount(*price, *discount))
                                                      : QString());
    };
    connect(side.CenaBrutto, &QLineEdit::textChanged, this, update);
    connect(side.Rabat, &QLineEdit::textChanged, this, update);
    return box;
}

void TFormFvkKorygujPozycje::loadSide(TSide& side, const QString& suffix)
{
    // The line before or, with "_PO", after the correction.
    auto f = [&](TInvoiceLineColumn name) {
        return Lines->FieldByName(DocumentKind('K').LineCol(name) + suffix);
    };
    side.Nazwa->setText(f(invlinecol::NAZWAUSLUGI)->AsString());
    side.Ilosc->setText(AmountEditText(f(invlinecol::ILOSC)->AsCurrency(), 3));
    side.Rabat->setText(AmountEditText(f(invlinecol::RABAT)->AsCurrency(), 2));
    side.CenaBrutto->setText(MoneyEditText(f(invlinecol::CENABRUTTO)->AsCurrency()));
    side.JednostkaMiary->setText(f(invlinecol::JEDNMIARY)->AsString());
    side.Symbol->setText(f(invlinecol::SYMBOL)->AsString());
    const QString rate = f(invlinecol::STAWKAVAT_TXT)->AsString();
    side.StawkaVat->clear();
    side.StawkaVat->addItems(CorrectionRateTexts());
    if (side.StawkaVat->findText(rate) < 0) side.StawkaVat->addItem(rate);
    side.StawkaVat->setCurrentIndex(side.StawkaVat->findText(rate));
}

void TFormFvkKorygujPozycje::storeAfter()
{
    auto f = [&](const TDbColumn& name) { return Lines->FieldByName(name); };
    f(col::FVKP_NAZWAUSLUGI_PO)->SetAsString(Po.Nazwa->text());
    // Only what reads: "Zapisz" refused the rest naming its field.
    TLineNumbers n;
    if (ReadLineNumbers({Po.Nazwa->text(), Po.Ilosc->text(), Po.CenaBrutto->text(), Po.Rabat->text()}, n)
            .isEmpty()) {
        f(col::FVKP_ILOSC_PO)->SetAsCurrency(n.quantity);
        f(col::FVKP_RABAT_PO)->SetAsCurrency(n.discount);
        f(col::FVKP_CENABRUTTO_PO)->SetAsCurrency(n.price);
    }
    f(col::FVKP_JEDNMIARY_PO)->SetAsString(Po.JednostkaMiary->text());
    f(col::FVKP_SYMBOL_PO)->SetAsString(Po.Symbol->text());
    f(col::FVKP_STAWKAVAT_TXT_PO)->SetAsString(Po.StawkaVat->currentText());
}

void TFormFvkKorygujPozycje::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    m_okPressed = false;
    RunGuarded([this] {
        NumerDokumentu->setText(Header && Header->Active() && !Header->IsEmpty()
                                    ? Header->FieldByName(col::FVK_NUMERTXT)->AsString()
                                    : QString());
        if (Lines && Lines->Active() && !Lines->IsEmpty()) {
            loadSide(Przed, QString());
            loadSide(Po, QStringLiteral("_PO"));
        }
        Po.CenaBrutto->setFocus();
        Po.CenaBrutto->selectAll();
    });
}

void TFormFvkKorygujPozycje::pickService()
{
    if (!Lines) return;
    storeAfter();
    TFormDodajUslugeZListy* picker = FormDodajUslugeZListy();
    picker->TargetKind = QStringLiteral("K");
    picker->Target = Lines;
    picker->TargetUserIndex = 0;
    picker->exec();
    loadSide(Po, QStringLiteral("_PO"));
}

void TFormFvkKorygujPozycje::Zapisz()
{
    m_okPressed = true;
    done(Accepted);
}

void TFormFvkKorygujPozycje::done(int r)
{
    if (r == Accepted && m_okPressed) {
        const QString refused = CheckCorrectionLineInput(
            {Po.Nazwa->text(), Po.Ilosc->text(), Po.CenaBrutto->text(), Po.Rabat->text()});
        if (!refused.isEmpty()) {
            TMD::MessageDlg(refused, mtError, mbOK);
            m_okPressed = false;
            return;
        }
        if (Lines) storeAfter();
    } else if (r == Accepted) {
        return;
    }
    m_okPressed = false;
    TFormEx::done(r);
}
