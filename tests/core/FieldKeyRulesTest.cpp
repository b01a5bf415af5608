// Every place where a window decides which typed keys reach a field, found
// in the sources: a validator, an input mask, a key filter. Each has a row
// saying what the field holds; a field bound to a number keeps every key (its
// reader refuses the text at the save), since a dropped key leaves another
// number shown ("80,5" becomes port 805). A place without a row fails, so a
// validator added to a number field is looked at before it ships.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

namespace {

struct TKeyRule
{
    const char* file;
    const char* call; // the text of the call up to its first argument's end
    const char* holds;
};

// clang-format off
const TKeyRule kRules[] = {
    // Number fields: every key stays; the save reads the text or refuses it naming the field.
    {"billing/forms/OplatyDodaj.cpp", "TFieldKeyFilter(Kwota, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/OplatyDodaj.cpp", "TFieldKeyFilter(Numer, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/UserFvDodajPozycje.cpp", "TFieldKeyFilter(e, M::Number", "number"},
    {"billing/forms/DokumentRamka.cpp", "TFieldKeyFilter(p.paid, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/FormDokument.cpp", "TFieldKeyFilter(Numer, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/FvkKorygujPozycje.cpp", "TFieldKeyFilter(side.Ilosc, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/FvkKorygujPozycje.cpp", "TFieldKeyFilter(side.Rabat, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/PozycjaDokumentu.cpp", "TFieldKeyFilter(Ilosc, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/PozycjaDokumentu.cpp", "TFieldKeyFilter(Rabat, TFieldKeyFilter::Mode::Number", "number"},
    {"billing/forms/RozliczDokumentKwota.cpp", "TFieldKeyFilter(Kwota, TFieldKeyFilter::Mode::Number", "number"},
    // Texts and lists: Enter moves on, or a list takes no typing.
    {"billing/forms/OplatyDodaj.cpp", "TFieldKeyFilter(FormaPlatnosci, TFieldKeyFilter::Mode::NoTyping", "list"},
    {"billing/forms/UserFvDodajPozycje.cpp", "TFieldKeyFilter(Opis, M::EnterMovesOn", "text"},
    {"billing/forms/UserFvDodajPozycje.cpp", "TFieldKeyFilter(GrupaUslug, M::NoKeys", "list"},
    {"billing/forms/FvkKorygujPozycje.cpp", "TFieldKeyFilter(e, TFieldKeyFilter::Mode::EnterMovesOn", "text"},
    {"billing/forms/FvkKorygujPozycje.cpp", "TFieldKeyFilter(side.StawkaVat, TFieldKeyFilter::Mode::NoTyping", "list"},
    {"billing/forms/PozycjaDokumentu.cpp", "TFieldKeyFilter(StawkaVat, TFieldKeyFilter::Mode::NoTyping", "list"},
    {"billing/forms/PozycjaDokumentu.cpp", "TFieldKeyFilter(KodGtu, TFieldKeyFilter::Mode::NoTyping", "list"},
    {"billing/forms/PozycjaDokumentu.cpp", "TFieldKeyFilter(e, TFieldKeyFilter::Mode::EnterMovesOn", "text"},
    {"billing/forms/PozycjaDokumentu.cpp", "TFieldKeyFilter(CenaBrutto, TFieldKeyFilter::Mode::EnterMovesOn", "number"},
    {"billing/forms/RozliczDokumentKwota.cpp", "TFieldKeyFilter(FormaPlatnosci, TFieldKeyFilter::Mode::NoTyping", "list"},
    {"billing/forms/RozliczDokumentKwota.cpp", "TFieldKeyFilter(FormaPlatnosci->lineEdit(), TFieldKeyFilter::Mode::NoTyping", "list"},
    // Text fields whose validator keeps out a character the text may not hold.
    {"registers/forms/RaportSiisPunkty.cpp", "Edit1->setValidator(", "text: no apostrophe"},
    {"registers/forms/RaportSiisStrony.cpp", "Edit2->setValidator(", "text: no slash"},
    {"network/forms/WezlyDodajUi.cpp", "id->setValidator(", "identifier: no blank"},
    {"network/forms/WezlyPodmiotDodaj.cpp", "id->setValidator(", "identifier: no blank"},
    {"network/forms/GrupyInterfejsowDodaj.cpp", "EditIdentyfikator->setValidator(", "identifier: no blank"},
    // Still dropping keys of a number stored as text: the settings and band
    // texts have no reader behind them yet, and without the validator the
    // server or the report would take the text as it stands.
    {"mainwindow/forms/EdycjaMasowaUser.cpp", "TBandwidthKeyFilter(this", "left: bulk bandwidth texts"},
    {"network/forms/DeviceEditorParts.cpp", "TBandwidthKeyFilter(e", "left: device bandwidth texts"},
    {"mainwindow/forms/UserDodaj.cpp", "BandwidthKeyRefused(k)", "left: subscriber bandwidth texts"},
    {"printouts/forms/WydrukDokumentow.cpp", "key dropped with a beep", "left: digits and comma of the printout window"},
};
// clang-format on

// Every call that decides a field's keys, as "file|call" (the call's text
// from its name to the end of its first argument).
QStringList callsInSources()
{
    static const QRegularExpression call(QStringLiteral(
        "(\\w+(?:->\\w+\\(\\))?->setValidator\\(|\\w+(?:->\\w+\\(\\))?->setInputMask\\(|"
        "TFieldKeyFilter\\([^,]+, [\\w:]+|TBandwidthKeyFilter\\(\\w+|BandwidthKeyRefused\\(\\w+\\))"));
    QStringList out;
    const QString root = QStringLiteral(ORLIX_SOURCE_DIR);
    for (const char* dir : {"core", "platform", "billing", "registers", "payments", "mainwindow", "network",
                            "ksef", "printouts", "output", "app"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(dir), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            const QString rel = QDir(root).relativeFilePath(path);
            // A window's own key filter: a key refused with a beep never reaches the field.
            static const QRegularExpression dropped(QStringLiteral("BeepAsync\\(\\);\\s*return true;"));
            if (dropped.match(text).hasMatch()) out << rel + QStringLiteral("|key dropped with a beep");
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QString c = m.next().captured(1);
                if (c.startsWith(QLatin1String("TFieldKeyFilter(QWidget")) ||
                    c.startsWith(QLatin1String("TBandwidthKeyFilter(QObject")))
                    continue;
                out << rel + QLatin1Char('|') + c;
            }
        }
    }
    return out;
}

} // namespace

TEST(FieldKeyRules, EveryPlaceThatDecidesAFieldsKeysHasARow)
{
    QSet<QString> rows;
    for (const TKeyRule& r : kRules)
        rows.insert(QString::fromUtf8(r.file) + QLatin1Char('|') + QString::fromUtf8(r.call));
    const QStringList found = callsInSources();
    QSet<QString> seen;
    for (const QString& c : found) {
        seen.insert(c);
        EXPECT_TRUE(rows.contains(c)) << "no row: " << c.toStdString();
    }
    for (const QString& r : std::as_const(rows))
        EXPECT_TRUE(seen.contains(r)) << "row without its place in the sources: " << r.toStdString();
}
