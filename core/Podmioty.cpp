#include "core/Podmioty.h"

#include "core/ActivityLog.h"
#include "core/ColumnText.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/KonfiguracjaKlucze.h"
#include "core/Query.h"

#include <QDateTime>

int CurrentPodmiotId = 0;

namespace {

const QString kVar = QStringLiteral("Var");

// The company columns of row 1 from the real global settings.
void writeRowOne(TDedicatedSession* s)
{
    auto q = s->OpenLiveQuery(QStringLiteral("select * from Podmioty where P_INDEX=1"));
    s->ExecQueryNoParamCheck(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS INI"));
    TTransactionGuard tx(s);
    if (q->IsEmpty())
        q->Insert();
    else
        q->Edit();
    q->FieldByName(col::P_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    q->FieldByName(col::P_INDEX)->SetAsInteger(1);
    for (const TPodmiotSetting& m : PodmiotSettings()) {
        TField* f = q->FieldByName(m.Column);
        const QString key = QString::fromLatin1(m.Key);
        if (m.Integer) {
            f->SetAsInteger(ReadIniInteger(0, key, QString::fromLatin1(m.Default).toInt()));
            continue;
        }
        const QString value = ReadIniString(0, key, QString::fromUtf8(m.Default));
        if (!IsNumericFieldType(f->DataType)) {
            f->SetAsString(value);
            continue;
        }
        // A number kept with the decimal comma, read by the program: a
        // setting that does not read is named, never stored as another amount.
        const TKonfKey* setting = FindKonfiguracjaKey(key);
        const TColumnText read =
            ReadColumnText(*f, setting && !setting->Caption.isEmpty() ? setting->Caption : key, value);
        if (!read.reason.isEmpty())
            throw EDatabaseError(QStringLiteral("Ustawienie programu nie jest poprawne. ") + read.reason);
        f->SetAsString(read.sql);
    }
    q->FieldByName(col::P_CZYAKTYWNY)->SetAsInteger(1);
    q->Post();
    tx.commit();
}

// A fresh copy of the real settings for this connection, filled with the company's data.
void writeOverlay(TDedicatedSession* s, int id)
{
    s->ExecQueryNoParamCheck(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS INI"));
    TTransactionGuard tx(s);
    s->ExecQueryNoParamCheck(
        QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS INI ENGINE = InnoDB COLLATE "
                       "utf8_polish_ci SELECT INI.* FROM `INI` WHERE 1 "));
    auto q = s->OpenQuery(QStringLiteral("select * from Podmioty where P_INDEX=:p1"), {id});
    // The overlay belongs to this session alone, so the rule that keeps
    // operators above level 1 from changing global settings does not apply:
    // without these writes the seller would stay company 1 for them.
    TDbIni global(QStringLiteral("app"), 0);
    for (const TPodmiotSetting& m : PodmiotSettings()) {
        const QString key = QString::fromLatin1(m.Key);
        TField* f = q->IsEmpty() ? nullptr : q->FieldByName(m.Column);
        if (m.Integer)
            global.WriteInteger(kVar, key, f ? f->AsInteger() : 0);
        else
            global.WriteString(kVar, key, f ? f->AsString() : QString());
    }
    tx.commit();
}

} // namespace

const std::vector<TPodmiotSetting>& PodmiotSettings()
{
    static const std::vector<TPodmiotSetting> map = {
        {col::P_NAZWA1, "U_Nazwa1", "", false},
        {col::P_NAZWA2, "U_Nazwa2", "", false},
        {col::P_ULICA, "U_Ulica", "", false},
        {col::P_NRDOMU, "U_NrDomu", "", false},
        {col::P_NRLOKALU, "U_NrLokalu", "", false},
        {col::P_KODPOCZTOWY, "U_KodPocztowy", "", false},
        {col::P_MIEJSCOWOSC, "U_Miejscowosc", "", false},
        {col::P_POCZTA, "U_Poczta", "", false},
        {col::P_NIP, "U_NIP", "", false},
        {col::P_REGON, "U_REGON", "", false},
        {col::P_BANK, "U_NazwaBanku", "", false},
        {col::P_NRKONTA, "U_NrKonta", "", false},
        {col::P_BANKSUBKONTA, "U_NazwaBankuSubkonta", "", false},
        {col::P_SUBNUMERBANKU, "U_Sub_NrBanku", "00000000", false},
        {col::P_SUBNUMERKLIENTA, "U_Sub_NrKlienta", "0000", false},
        {col::P_SUBPREFIX, "U_Sub_Prefix", "0000", false},
        {col::P_TELEFONEMAIL, "U_TelefonEmail", "", false},
        {col::P_WWW, "U_Www", "", false},
        {col::P_IBOKWWW, "U_WwwVove", "", false},
        {col::P_NAZWASKR1, "U_Nazwa1Skr", "", false},
        {col::P_NAZWASKR2, "U_Nazwa2Skr", "", false},
        {col::P_WOJEWODZTWO, "U_Wojewodztwo", "", false},
        {col::P_POWIAT, "U_Powiat", "", false},
        {col::P_GMINA, "U_Gmina", "", false},
        {col::P_EMAILJPK, "U_EmailJPK", "", false},
        {col::P_KODUS, "U_KodUS", "0000", false},
        {col::P_SKROT, "U_Skrot", "", false},
        {col::P_DRUKUJZWOLNIENIEVAT, "DrukujZwolnienieVat", "0", true},
        {col::P_LIMITKWOTY, "LimitKwoty", "0", false},
    };
    return map;
}

bool SetCurrentPodmiot(int id)
{
    if (id == CurrentPodmiotId) return false;
    StopwatchStart();
    TDedicatedSession* s = GlobalSession();
    try {
        if (id == 1)
            writeRowOne(s);
        else if (id > 1)
            writeOverlay(s, id);
    } catch (...) {
        if (id > 1) {
            // A half-filled copy would swallow every setting written after
            // this, and the copy of the previous company is gone already.
            try {
                s->ExecQueryNoParamCheck(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS INI"));
            } catch (...) {
            }
        }
        if (CurrentPodmiotId > 1) CurrentPodmiotId = 0;
        throw;
    }
    if (id >= 1) {
        ShowStepInStatus();
        CurrentPodmiotId = id;
    }
    LogElapsedTime(QStringLiteral("tZmianaPodm"));
    return true;
}

int PodmiotIndexBySkrot(const QString& shortName)
{
    return GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select P_INDEX from Podmioty where P_SKROT=:p1 limit 1"), {shortName});
}
