#include "core/RowsRead.h"

#include "core/Query.h"

namespace {

// The rows of one select as one text: NULL apart from the empty text.
QString rowsText(const QString& sql, const TArgs& args, bool* none)
{
    auto q = GlobalSession()->OpenQuery(sql, args);
    if (none) *none = q->IsEmpty();
    QStringList parts;
    for (; !q->Eof(); q->Next()) {
        for (int i = 0; i < q->FieldCount(); ++i)
            parts << (q->Fields(i)->IsNull() ? QStringLiteral("\\N") : q->Fields(i)->AsString());
        parts << QStringLiteral("\\n");
    }
    return parts.join(QChar(0x1f));
}

QString refusal(const QString& name, TRowsRead::TGender g, bool deleted, const QString& notWritten)
{
    const char* const was[] = {"został", "została", "zostało"};
    const char* const changed[] = {"zmieniony", "zmieniona", "zmienione"};
    const char* const gone[] = {"usunięty", "usunięta", "usunięte"};
    const int i = int(g);
    return QStringLiteral("%1 %2 w międzyczasie %3 na innym stanowisku. %4")
        .arg(name, QString::fromUtf8(was[i]), QString::fromUtf8(deleted ? gone[i] : changed[i]), notWritten)
        .trimmed();
}

} // namespace

void TRowsRead::Watch(const QString& name, TGender gender, const QStringList& selects, const TArgs& args)
{
    TRow row{name, gender, selects, args, {}};
    for (const QString& sql : selects)
        row.seen << rowsText(sql, args, nullptr);
    m_rows.push_back(std::move(row));
}

void TRowsRead::Recheck(const QString& notWritten) const
{
    for (const TRow& row : m_rows) {
        for (int i = 0; i < row.selects.size(); ++i) {
            bool none = false;
            const QString now = rowsText(row.selects[i] + QStringLiteral(" for update"), row.args, &none);
            // Gone now: deleted meanwhile, also when it went before the
            // window opened on a list that still showed it (the window was
            // then built from nothing, and would write for nobody).
            if (i == 0 && none) throw ERowsChanged(refusal(row.name, row.gender, true, notWritten));
            if (now != row.seen[i]) throw ERowsChanged(refusal(row.name, row.gender, false, notWritten));
        }
    }
}
