#include "billing/forms/PzDodajPozycje.h"

#include "core/Columns.h"
#include "core/Query.h"

namespace {

constexpr TServiceLineColumns kLineColumns{
    col::PZP_NAZWAUSLUGI, col::PZP_ILOSC,  col::PZP_RABAT, col::PZP_CENABRUTTO,
    col::PZP_JEDNMIARY,   col::PZP_SYMBOL, nullptr,        nullptr};

} // namespace

TFormPzDodajPozycje::TFormPzDodajPozycje(QWidget* parent)
    : TFormPozycjaDokumentu(kLineColumns, 'P', false, parent)
{
    setObjectName(QStringLiteral("FormPzDodajPozycje"));
}

QString TFormPzDodajPozycje::documentNumberText() const
{
    if (!Header || !Header->Active()) return QString();
    return Header->FieldByName(col::PZ_NUMER)->AsString();
}
