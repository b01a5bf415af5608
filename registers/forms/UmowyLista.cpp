/*
 * Builds the contract list window on the shared register list base. The constructor sets the
 * default date range, the sort slots, the extra filter controls and the command buttons, and gives
 * the grid a row colour rule. On each refresh ListSql turns the controls into a filter through
 * CurrentFilter and UmowyListWhere, and caches the WHERE text and its values in LastWhere and
 * LastWhereArgs. CountSql and the bulk e-mail reuse that cache, so they follow the last listed
 * query rather than the controls as they stand now. The window is one instance, created lazily and
 * shown modally after a rights check.
 */
#include "registers/forms/UmowyLista.h"

#include "billing/forms/BillingHooks.h"
#include "billing/forms/ListyDruk.h"
#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Korespondencja.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/CardGrid.h"
#include "core/forms/DateTimePicker.h"
#include "registers/forms/DrukUmowa.h"
#include "registers/forms/RegistersHooks.h"
#include "registers/forms/UmowaDodaj.h"

#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {
// The grid columns in display order, with their captions; index 3 (Numer) is the column that
// NumberColumn reports.
std::vector<TQueryColumn> columns()
{
    return {{col::UM_DATAZAWARCIA, QStringLiteral("Data zaw.")},
            {col::UM_DATASTART, QStringLiteral("Początek")},
            {col::UM_DATAKONIEC, QStringLiteral("Koniec")},
            {col::UM_NUMERTXT, QStringLiteral("Numer")},
            {QStringLiteral("UM_CzyAneksTyp"), QStringLiteral("Typ")},
            {QStringLiteral("UM_User"), QStringLiteral("Użytkownik")},
            {col::UM_CZYPODPISANA, QStringLiteral("Podp.")},
            {col::UM_CZYNAIBOKU, QStringLiteral("vOVE")},
            {col::UM_DATAMODYFIKACJI, QStringLiteral("Data modyfikacji/zapisu")}};
}
} // namespace

// Annexes green, protocols blue; ended, inactive and carried-over documents grey.
QVariant UmowaRowColour(const TQuery& q, int row)
{
    // Returns an empty text when the view has no such column, so a missing field reads as an
    // invalid date or as 0 instead of failing.
    const auto cell = [&q, row](const QString& name) {
        const TField* f = q.FindField(name);
        return f ? q.CellText(row, f->Index()) : QString();
    };
    const QDate end = QDate::fromString(cell(col::UM_DATAKONIEC), QStringLiteral("yyyy-MM-dd"));
    // Grey is checked before kind, so an annex that ended today or earlier, is flagged inactive or
    // has a negative UM_INDEX still shows grey.
    if ((end.isValid() && end <= QDate::currentDate()) || cell(col::UM_CZYNIEAKTYWNA).toInt() == 1 ||
        cell(col::UM_INDEX).toInt() < 0)
        return QColor(Qt::gray);
    const int kind = cell(col::UM_CZYANEKS).toInt();
    if (kind == ukAneks) return QColor(Qt::darkGreen);
    if (kind == ukPzo) return QColor(Qt::blue);
    // An empty value leaves the grid's default text colour.
    return {};
}

TFormUmowyLista::TFormUmowyLista(QWidget* parent)
    : TFormRejestrLista(QStringLiteral("Umowy - lista"), col::UM_INDEX, columns(), parent)
{
    setObjectName(QStringLiteral("FormUmowyLista"));
    // The start of the range comes from the database server's clock, 36 months before its current
    // date; both ends start enabled.
    const double from = GlobalSession()->GetQueryValueAsDateTime(
        QStringLiteral("select date_add(CURDATE(), interval -36 month)"));
    DataOd->SetDate(DoubleToDateTime(from).date());
    DataOd->SetChecked(true);
    DataDo->SetChecked(true);
    // Slot 0 sorts by conclusion date and slot 4 by number; the list opens sorted on slot 0.
    Sort.Slots[0] = col::UM_DATAZAWARCIA;
    Sort.Slots[4] = col::UM_NUMER;
    Sort.Column = 0;
    Sort.Direction = 2;

    CheckNiepodpisane = new QCheckBox(QStringLiteral("Tylko niepodpisane"), this);
    CheckTabelaGlowna = new QCheckBox(QStringLiteral("Filtrowanie wg tableli głównej"), this);
    CheckKonczace = new QCheckBox(QStringLiteral("Kończące się w okresie [dni]"), this);
    SpinDni = new QSpinBox(this);
    SpinDni->setRange(0, 999);
    SpinDni->setValue(30);
    for (QWidget* w : {static_cast<QWidget*>(CheckNiepodpisane), static_cast<QWidget*>(CheckTabelaGlowna),
                       static_cast<QWidget*>(CheckKonczace), static_cast<QWidget*>(SpinDni)})
        FilterBar2->addWidget(w);
    FilterBar2->addStretch(1);
    // Every filter control refreshes the list as soon as it changes.
    for (QCheckBox* c : {CheckNiepodpisane, CheckTabelaGlowna, CheckKonczace})
        connect(c, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    connect(SpinDni, &QSpinBox::valueChanged, this, [this] { FilterChanged(); });

    AddButton(QStringLiteral("Edytuj"), [this] { EditUmowa(CurrentKey()); });
    AddButton(QStringLiteral("Usuń"), [this] { DeleteUmowa(CurrentKey()); });
    AddButton(QStringLiteral("Odśwież"), [] {});
    AddButton(
        QStringLiteral("Pokaż kartę"),
        [this] {
            // Key 0 means there is no current row, so the subscriber field is not read from the
            // query.
            if (CurrentKey() != 0) ShowUserCardOrSay(Query->FieldByName(col::UM_INDEXUSER)->AsInteger());
        },
        false);
    AddButton(
        QStringLiteral("Drukuj"), [this] { PrintUmowaDocument(CurrentKey(), 1); }, false);
    AddButton(
        QStringLiteral("Drukuj PDF"), [this] { PrintUmowaPdfCommand(CurrentKey()); }, false);
    AddButton(
        QStringLiteral("Wyślij na email"), [this] { SendUmowaByEmail(CurrentKey()); }, false);
    QPushButton* vove = AddButton(QStringLiteral("vOVE"), [this] { SendUmowaToVove(CurrentKey()); });
    vove->setToolTip(QStringLiteral("Wyślij na vIDId5 do podpisu"));
    QPushButton* all = AddButton(
        QStringLiteral("All"), [this] { bulkMail(); }, false);
    all->setToolTip(QStringLiteral("Wyślij wiadomość do wszystkich"));
    AddButton(
        QStringLiteral("Zamknij"), [this] { close(); }, false);

    // Only the foreground role is coloured; every other role returns an empty value.
    Grid->SetRowStyle([](const TQuery& q, int row, int role) -> QVariant {
        return role == Qt::ForegroundRole ? UmowaRowColour(q, row) : QVariant();
    });
}

TUmowyListFilter TFormUmowyLista::CurrentFilter() const
{
    TUmowyListFilter f;
    f.SearchText = EditSzukaj->text();
    f.OnlyUnsigned = CheckNiepodpisane->isChecked();
    if (IsDatePickerChecked(DataOd)) f.From = DataOd->Date();
    if (IsDatePickerChecked(DataDo)) f.To = DataDo->Date();
    // With main-table filtering on and no id list, " in (0) " keeps the filter in force, limited
    // to id 0, instead of dropping it and listing everyone.
    if (CheckTabelaGlowna->isChecked())
        f.MainUserIdList = MainUserIdList.isEmpty() ? QStringLiteral(" in (0) ") : MainUserIdList;
    if (CheckKonczace->isChecked()) f.EndingWithinDays = SpinDni->value();
    // The reference day for the where builder is taken from the client clock, unlike the server
    // date used for the default range.
    f.Today = QDate::currentDate();
    return f;
}

QString TFormUmowyLista::ListSql(TArgs& args)
{
    // Caches the WHERE text and its values so that the count and the bulk mail match this listing.
    LastWhere = UmowyListWhere(CurrentFilter(), LastWhereArgs);
    args = LastWhereArgs;
    return QStringLiteral("select * from vUmowyLista ") + LastWhere +
           Sort.OrderBy(QStringLiteral(", UM_User"));
}

QString TFormUmowyLista::CountSql(TArgs& args)
{
    // Depends on ListSql having run first; before that LastWhere is empty and the count covers the
    // whole view.
    args = LastWhereArgs;
    return QStringLiteral("select count(*) from vUmowyLista ") + LastWhere;
}

void TFormUmowyLista::EditCurrent()
{
    EditUmowa(CurrentKey());
}

QStringList TFormUmowyLista::NumberSortKeys() const
{
    // The Numer column sorts by year, then month, then number, not by the number text.
    return {QStringLiteral("UM_Year"), QStringLiteral("UM_Month"), col::UM_NUMER};
}

void TFormUmowyLista::bulkMail()
{
    if (RightDenied(2)) return;
    // Narrows the last listing to rows with an e-mail longer than 5 characters whose UM_CZYANEKS
    // is not 2.
    const QString tail = QStringLiteral(" and Length(U_EMAIL) > 5 and UM_CZYANEKS<>2 ");
    TEmailRequest r;
    r.BulkMode = true;
    // Both queries share the cached WHERE text and values, so the mail goes to the contracts last
    // listed.
    r.BulkCountSql = QStringLiteral("select count(*) from vUmowyLista ") + LastWhere + tail;
    r.BulkListSql = QStringLiteral("select U_INDEX, U_EMAIL from vUmowyLista ") + LastWhere + tail;
    r.BulkArgs = LastWhereArgs;
    r.BulkDescription = QStringLiteral("Użytkownicy widoczni na liście umów ze znanym adresem email");
    ComposeEmail(r);
}

TFormUmowyLista* FormUmowyLista()
{
    // One instance is created on first use and never deleted, so its filters stay set between
    // openings.
    static TFormUmowyLista* form = nullptr;
    if (!form) form = new TFormUmowyLista();
    return form;
}

void ShowUmowyLista()
{
    if (RightDenied(2)) return;
    FormUmowyLista()->exec();
}
