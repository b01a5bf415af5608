#include "registers/RaportSiisDane.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Session.h"

#include <QStringList>
#include <algorithm>

namespace {

const QString kSiisDateFormat = QStringLiteral("yyyy-MM-dd");

QDate readSettingDate(const char* key, const QDate& def)
{
    const QDate d = QDate::fromString(
        ReadIniString(OperatorId, QLatin1String(key), def.toString(kSiisDateFormat)), kSiisDateFormat);
    return d.isValid() ? d : def;
}

} // namespace

QDate LastYearEnd(const QDate& today)
{
    return QDate(today.year() - 1, 12, 31);
}

TRaportSiisSettings ReadRaportSiisSettings(const QDate& today)
{
    TRaportSiisSettings s;
    s.Aggregate = ReadIniBool(0, QStringLiteral("TFormRaportSIISCheckBox17"), true);
    s.Prefix = ReadIniString(0, QStringLiteral("TFormRaportSIISEdit2"), QString());
    s.Source = ReadIniInteger(OperatorId, QStringLiteral("TFormRaportSIISComboBox2"), 0);
    s.SiisDate = readSettingDate("TFormRaportSIISDateTimePicker1", LastYearEnd(today));
    s.PitDate = readSettingDate("TFormRaportSIISDateTimePicker2", LastYearEnd(today));
    return s;
}

void WriteRaportSiisSettings(const TRaportSiisSettings& s)
{
    WriteIniBool(0, QStringLiteral("TFormRaportSIISCheckBox17"), s.Aggregate);
    WriteIniString(0, QStringLiteral("TFormRaportSIISEdit2"), s.Prefix);
    WriteIniInteger(OperatorId, QStringLiteral("TFormRaportSIISComboBox2"), s.Source);
    WriteIniString(OperatorId, QStringLiteral("TFormRaportSIISDateTimePicker1"),
                   s.SiisDate.toString(kSiisDateFormat));
    WriteIniString(OperatorId, QStringLiteral("TFormRaportSIISDateTimePicker2"),
                   s.PitDate.toString(kSiisDateFormat));
}

QStringList ReservedPercentItems()
{
    QStringList items;
    for (int v : {0, 1, 2, 3, 5, 10, 15, 20, 25, 30, 50, 75, 90, 100})
        items << QString::number(v);
    return items;
}

QString NormalizedPercentText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("0");
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok && v > 100) return QStringLiteral("100");
    return t;
}

int ReservedPercent(const QString& comboText, bool voip, bool iptv)
{
    if (!voip && !iptv) return 0;
    bool ok = false;
    const int v = NormalizedPercentText(comboText).toInt(&ok);
    return ok ? std::clamp(v, 0, 100) : 0;
}

QString ForeignEntitiesSql()
{
    return QStringLiteral("select * from vWezly where W_TYPREKORDU='PO' order by W_IDENTYFIKATOR");
}

QString ForeignEntityDeleteRefusal(int wIndex)
{
    if (GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Wezly where W_INDEXPODMIOTUOBCEGO=:p1"),
                                      {wIndex}))
        return QString();
    return QStringLiteral("Nie można usunąć podmiotu obcego do którego przypisane są węzły.");
}

void DeleteForeignEntity(int wIndex)
{
    LogEvent(QStringLiteral("Usunięcie podmiotu obcego ID=") + QString::number(wIndex));
    GlobalSession()->ExecQuery(QStringLiteral("delete from Wezly where W_INDEX=:p1"), {wIndex});
}
