#pragma once
// The additional companies (Podmioty rows 2 and up): the editor's fields with
// their captions and column lengths, the voivodeships, and the guard that
// keeps a company while documents, payments, contracts or subscribers name it.
#include "core/Column.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TPodmiotPole
{
    TDbColumn Column;
    const char* Caption;
    int Length;        // the column's characters; 0 for a number or a tick
    const char* Group; // the group box it stands in ("" none)
};
// In the editor's order; every control the editor has.
const std::vector<TPodmiotPole>& PodmiotyDodatkowePola();
// An empty entry and the 16 voivodeships.
QStringList Wojewodztwa();

// The rows that name company Id, by kind.
struct TPodmiotOdwolania
{
    int Dokumenty = 0;
    int Wplaty = 0;
    int Umowy = 0;
    int Uzytkownicy = 0;
    int Razem() const { return Dokumenty + Wplaty + Umowy + Uzytkownicy; }
};
TPodmiotOdwolania PodmiotOdwolania(int podmiotIndex);
// The refusal shown instead of deleting; empty when nothing names the company.
QString PodmiotUsuniecieOdmowa(const TPodmiotOdwolania& refs);

// A company's tax id and account as typed, read by their one readers: the
// forms the row stores (NIP digits, the grouped account), or why the editor
// cannot save them, each naming its field.
struct TPodmiotIdentyfikatory
{
    QString Nip, Konto; // "" when left empty
    QStringList Odmowy; // empty when both read
};
TPodmiotIdentyfikatory PodmiotIdentyfikatory(const QString& nip, const QString& account);
