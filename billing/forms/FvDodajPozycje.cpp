#include "billing/forms/FvDodajPozycje.h"

#include "core/Columns.h"
#include "core/Query.h"

namespace {

constexpr TServiceLineColumns kLineColumns{col::FVP_NAZWAUSLUGI,    col::FVP_ILOSC,     col::FVP_RABAT,
                                           col::FVP_CENABRUTTO,     col::FVP_JEDNMIARY, col::FVP_SYMBOL,
                                           &col::FVP_STAWKAVAT_TXT, &col::FVP_GTU};

} // namespace

TFormFvDodajPozycje::TFormFvDodajPozycje(QWidget* parent)
    : TFormPozycjaDokumentu(kLineColumns, 'F', true, parent)
{
    setObjectName(QStringLiteral("FormFvDodajPozycje"));
}

QString TFormFvDodajPozycje::documentNumberText() const
{
    if (!Header || !Header->Active()) return QString();
    return Header->FieldByName(col::FV_NUMERTXT)->AsString();
}
