/*
 * Supplies a node's interface-group editor with its fixed choice lists and its SQL, and runs the
 * steps around writing a group. FillNewGrupa fills a row in insert state, StampGrupa normalises
 * the row before each post, and GrupyChanged re-reads the data module's two group queries after
 * writes. GrupaDeleteRefusal has to be asked before DeleteGrupa, because DeleteGrupa checks
 * nothing itself. The lists are built again from literals at each call.
 */
#include "network/GrupyInterfejsowDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QDateTime>

namespace {

// Each literal is read as UTF-8, which keeps the Polish letters in the media and technology names
// intact.
QStringList grupyUtf8List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

} // namespace

QStringList GrupyMedia()
{
    return grupyUtf8List(
        {"światłowodowe", "kablowe współosiowe miedziane", "kablowe parowe miedziane", "radiowe"});
}

QStringList GrupyTechnologie(const QString& medium)
{
    // The medium is compared as exact text, so these strings must match GrupyMedia character for
    // character. Any difference in case or spacing falls through to the empty list.
    if (medium == GrupaMediumRadiowe)
        return grupyUtf8List({"WiFi 2,4 i 5 GHz", "WiFi - 5 GHz", "WiFi - 2,4 GHz", "LTE", "MC-HSPA+",
                              "DC-HSPA+", "HSPA+", "HSPA", "UMTS", "EDGE", "GPRS", "CDMA", "WiMAx", "LMDS",
                              "DMS", "FWA"});
    if (medium == QStringLiteral("kablowe parowe miedziane"))
        return grupyUtf8List({"10 Mb/s Ethernet", "100 Mb/s Fast Ethernet", "1 Gigabit Ethernet",
                              "10 Gigabit Ethernet", "VDSL2", "VDSL", "ADSL2+", "ADSL2", "ADSL", "HDSL",
                              "PDH", "POTS/ISDN"});
    if (medium == QStringLiteral("kablowe współosiowe miedziane"))
        return grupyUtf8List(
            {"(EURO)DOCSIS 3.x", "(EURO)DOCSIS 2.x", "(EURO)DOCSIS 1.x", "10 Mb/s Ethernet", "ATV"});
    if (medium == QStringLiteral("światłowodowe"))
        return grupyUtf8List({"10 Mb/s Ethernet", "100 Mb/s Fast Ethernet", "1 Gigabit Ethernet",
                              "10 Gigabit Ethernet", "40 Gigabit Ethernet", "100 Gigabit Ethernet", "GPON",
                              "EPON", "DWDM", "CWDM", "SDH", "ATM", "PDH", "(EURO)DOCSIS 3.x",
                              "(EURO)DOCSIS 2.x", "(EURO)DOCSIS 1.x", "ATV"});
    // Any other text, including an empty medium, offers no technology.
    return {};
}

bool GrupaMaPasmo(const QString& medium)
{
    return medium == GrupaMediumRadiowe;
}

QList<int> GrupyPrzepustowosci()
{
    // The values are ascending and start at 0.
    return {0, 1, 2, 4, 6, 8, 10, 20, 30, 40, 60, 80, 100, 120, 150, 250, 500, 1000, 2500, 10000};
}

QString GrupaIdentyfikator(const QString& typed)
{
    // Polish letters are stripped first, then every plain space is removed, so "Grupa 1" becomes
    // "Grupa1". Tabs and other whitespace stay.
    QString s = StripPolishLetters(typed);
    s.remove(QLatin1Char(' '));
    return s;
}

QString GrupyWezlaSql()
{
    // This statement uses the named parameter :W_INDEX instead of the :pN style, so the caller
    // binds it by that name.
    return QStringLiteral(
        "select * from GrupyInterfejsow where GIF_INDEXWEZLA=:W_INDEX order by GIF_IDENTYFIKATOR");
}

QString GrupaRowSql()
{
    return QStringLiteral("select * from GrupyInterfejsow where GIF_INDEX=:p1");
}

void FillNewGrupa(TQuery& q, int wIndex)
{
    // The four flag columns are set to 0 explicitly, so a new group starts with each of them off
    // instead of unset.
    q.FieldByName(col::GIF_INDEXWEZLA)->SetAsInteger(wIndex);
    for (const TDbColumn& flag : {col::GIF_CZYSZKIELETOWA, col::GIF_CZYDYSTRYBUCYJNA, col::GIF_CZYDOSTEPOWA,
                                  col::GIF_CZYMOZLIWOSCUDOSTINT})
        q.FieldByName(flag)->SetAsInteger(0);
}

void StampGrupa(TQuery& q)
{
    TField* id = q.FieldByName(col::GIF_IDENTYFIKATOR);
    const QString clean = GrupaIdentyfikator(id->AsString());
    // The field is written back only when cleaning changed it, so an identifier that is already
    // clean is left alone.
    if (clean != id->AsString()) id->SetAsString(clean);
    TField* band = q.FieldByName(col::GIF_PASMO);
    // A band left over from an earlier radio medium is cleared once the medium has no band. A
    // radio group keeps whatever band it has, even an empty one.
    if (!GrupaMaPasmo(q.FieldByName(col::GIF_MEDIUM)->AsString()) && !band->AsString().isEmpty())
        band->SetAsString(QString());
    // Operator and time are overwritten on every post, so they always name the last writer.
    q.FieldByName(col::GIF_OPERATORID)->SetAsInteger(OperatorId);
    q.FieldByName(col::GIF_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
}

void GrupyChanged()
{
    // When the data module does not exist, there is nothing to refresh.
    if (!Data) return;
    // Both the editing query and the lookup query are re-read, so anything reading either one sees
    // new, renamed or deleted groups.
    RefreshQuery(Data->QGrupyInterfejsow.get(), col::GIF_INDEX);
    RefreshQuery(Data->QGrupyInterfejsowLookup.get(), col::GIF_INDEX);
}

QString GrupaDeleteRefusal(int gifIndex)
{
    // Any Infrastruktura row whose INF_INDEXGRINTERFEJSOW holds this key blocks the delete. Only
    // an empty result gives the empty refusal that allows it.
    if (GlobalSession()->IsQueryEmpty(
            QStringLiteral("select (1) from Infrastruktura where INF_INDEXGRINTERFEJSOW=:p1"), {gifIndex}))
        return QString();
    return QStringLiteral("Nie można usunąć grupy do której przypisane są interfejsy.");
}

void DeleteGrupa(int gifIndex)
{
    // The event is logged before the delete runs, so a delete that fails still leaves its log
    // line.
    LogEvent(QStringLiteral("Usunięcie grupy interfejsów ID=") + QString::number(gifIndex));
    GlobalSession()->ExecQuery(QStringLiteral("delete from GrupyInterfejsow where GIF_INDEX=:p1"),
                               {gifIndex});
}
