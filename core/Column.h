#pragma once
// A column of the schema as the code names it: its name, spelled once in the
// generated core/Columns.h, and the table it belongs to. It reads as the
// QString of its name without copying, so calls that take a name take it.
#include <QString>

struct TDbColumn
{
    const char16_t* Name;
    qsizetype Size;
    const char* Table;

    template <qsizetype N>
    constexpr TDbColumn(const char16_t (&name)[N], const char* table) : Name(name), Size(N - 1), Table(table)
    {
    }
    // The name over the static text: no allocation, as a string literal.
    QString Text() const { return QString::fromRawData(reinterpret_cast<const QChar*>(Name), Size); }
    operator QString() const { return Text(); }
    QStringView View() const { return QStringView(Name, Size); }
    QByteArray Latin1() const { return Text().toLatin1(); }
};

inline bool operator==(const QString& a, const TDbColumn& b)
{
    return QStringView(a) == b.View();
}
inline bool operator==(const TDbColumn& a, const QString& b)
{
    return b == a;
}
inline bool operator==(const TDbColumn& a, const TDbColumn& b)
{
    return a.View() == b.View();
}
inline QString operator+(const QString& a, const TDbColumn& b)
{
    return QString(a).append(b.View());
}
inline QString operator+(const TDbColumn& a, const QString& b)
{
    return a.Text() + b;
}

// A column the tables of a family of documents share after their prefix:
// "FORMAPLATNOSCI" of FV_, FVK_ and PZ_. Each family is a type of its own, so
// a suffix of one family is no column of another; only the family's owner
// (TDocumentKind, the KSeF rows) turns it into a column of one table.
template <int Family> struct TFamilyColumn
{
    const char16_t* Suffix;
    qsizetype Size;

    template <qsizetype N>
    constexpr explicit TFamilyColumn(const char16_t (&suffix)[N]) : Suffix(suffix), Size(N - 1)
    {
    }
    QStringView View() const { return QStringView(Suffix, Size); }
    // The column under a table's prefix.
    QString With(const char* prefix) const { return QString(QLatin1String(prefix)).append(View()); }
    QString With(const QString& prefix) const { return QString(prefix).append(View()); }
};
// Every sales document (Fv, Fvk, Pz) and its lines.
using TDocColumn = TFamilyColumn<0>;
using TDocLineColumn = TFamilyColumn<1>;
// The documents that go to KSeF (Fv, Fvk) and their lines.
using TInvoiceColumn = TFamilyColumn<2>;
using TInvoiceLineColumn = TFamilyColumn<3>;
// The KSeF rows of those documents (FvKsef, FvkKsef).
using TKsefColumn = TFamilyColumn<4>;
