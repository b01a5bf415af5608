/*
 * Turns the bulk-edit options into checks and statements over the subscribers that a WHERE clause
 * picks. BulkEditRefusal and BulkEditMisfit vet the options, the first without the session and the
 * second with it, and BulkLoginClash looks for portal logins that would collide. BulkEditUpdate
 * builds one UPDATE with every value bound through TBinder. BulkTemplateLine and
 * BulkTemplateInsert turn a service from the dictionary into one template row per subscriber.
 * RunBulkEdit looks up the group and the service, runs every check before any data changes, then
 * executes the UPDATE and the INSERT inside one transaction.
 */
#include "mainwindow/EdycjaMasowaUserRules.h"

#include "core/VatRates.h"

#include "billing/KasaVendra.h"
#include "core/ColumnFit.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"

#include <optional>

// Indexed like TBulkEditOptions::bandwidth and kBandwidthColumns; the refusal and misfit messages
// name the offending option by this caption.
const std::array<const char*, 4> BulkBandwidthCaptions = {"Pasmo Download Dzień", "Pasmo Upload Dzień",
                                                          "Pasmo Download Noc", "Pasmo Upload Noc"};

namespace {

// The number and text columns of each bandwidth, in the order of the options.
struct TBandwidthColumns
{
    TDbColumn number;
    TDbColumn text;
};
// Same index as BulkBandwidthCaptions: entry i pairs the integer column that the conditions
// compare with the text column the operator typed.
const std::array<TBandwidthColumns, 4> kBandwidthColumns = {
    {{col::U_PASMODOWNLOADDZIEN, col::U_PASMODOWNLOADDZIENTXT},
     {col::U_PASMOUPLOADDZIEN, col::U_PASMOUPLOADDZIENTXT},
     {col::U_PASMODOWNLOADNOC, col::U_PASMODOWNLOADNOCTXT},
     {col::U_PASMOUPLOADNOC, col::U_PASMOUPLOADNOCTXT}}};

// The number of a bandwidth text; false when it gives none (an empty text included).
bool bandwidthNumber(const QString& text, int& number)
{
    qint64 bits = 0;
    // The trim check turns away an all-blank text before parsing, whatever BandwidthTextValue
    // would make of it.
    if (text.trimmed().isEmpty() || !BandwidthTextValue(text, bits)) return false;
    number = int(bits);
    return true;
}

QString bandwidthRefusal(const char* caption, const QString& text)
{
    return BandwidthRefusal(text, QString::fromUtf8(caption));
}

// Appends values to the statement and hands back their placeholders.
struct TBinder
{
    // Held by reference, so a binder must not outlive the statement it fills.
    TBulkStatement& st;
    QString operator()(const TArg& v)
    {
        st.args.push_back(v);
        // Numbering is 1-based and follows call order: the first value bound becomes :p1, so bind
        // calls must come in the order their placeholders appear in the SQL text.
        return QStringLiteral(":p") + QString::number(st.args.size());
    }
};

} // namespace

QString BulkEditRefusal(const TBulkEditOptions& o)
{
    // Each enabled row needs a parseable new text, and with onlyIf also a parseable old text,
    // because BulkEditUpdate compares the number column with it; the first failing text is
    // reported.
    for (size_t i = 0; i < o.bandwidth.size(); ++i) {
        const TBulkBandwidth& b = o.bandwidth[i];
        if (!b.on) continue;
        int n = 0;
        if (!bandwidthNumber(b.newText, n)) return bandwidthRefusal(BulkBandwidthCaptions[i], b.newText);
        if (b.onlyIf && !bandwidthNumber(b.oldText, n))
            return bandwidthRefusal(BulkBandwidthCaptions[i], b.oldText);
    }
    // -1 is the default and means that no print kind was chosen.
    if (o.printKind && o.printKindIndex < 0)
        return QStringLiteral("Proszę wybrać rodzaj wydruku dokumentów użytkownika.");
    return QString();
}

QString BulkEditMisfit(TDedicatedSession* s, const TBulkEditOptions& o)
{
    // Only the text columns are checked; the number columns take the int that BulkEditRefusal
    // already required.
    const TColumnFit fit(s, QStringLiteral("Userdb"));
    for (size_t i = 0; i < o.bandwidth.size(); ++i) {
        const TBulkBandwidth& b = o.bandwidth[i];
        if (!b.on) continue;
        TArgs v{b.newText};
        const QString misfit = fit.FirstMisfit({kBandwidthColumns[i].text}, v);
        if (!misfit.isEmpty())
            return QStringLiteral("Opcja \"%1\", %2.")
                .arg(QString::fromUtf8(BulkBandwidthCaptions[i]), misfit);
    }
    return QString();
}

TBulkStatement BulkEditUpdate(const TBulkEditOptions& o, int operatorId, int groupIndex, const QString& where)
{
    TBulkStatement st;
    TBinder bind{st};
    // U_OPERATORID is always set first, so every optional part below can begin with a comma.
    QString sql = QStringLiteral("update Userdb set U_OPERATORID=") + bind(operatorId) + QLatin1Char(' ');
    // The database evaluates the assignments left to right, each seeing the
    // ones before it: the order below is what the conditions rely on.
    for (size_t i = 0; i < o.bandwidth.size(); ++i) {
        const TBulkBandwidth& b = o.bandwidth[i];
        if (!b.on) continue;
        const QString num = kBandwidthColumns[i].number;
        const QString txt = kBandwidthColumns[i].text;
        int n = 0, old = 0;
        bandwidthNumber(b.newText, n);
        // Placeholders are taken one statement at a time: they number in the order of the text.
        if (!b.onlyIf) {
            // Binding inside a single arg(...) call would leave the order to the compiler, since
            // C++ does not fix the order in which arguments are evaluated.
            const QString pn = bind(n);
            const QString pt = bind(b.newText);
            sql += QStringLiteral(", %1=%2, %3=%4 ").arg(num, pn, txt, pt);
            continue;
        }
        // The old text parses, as BulkEditRefusal required; only rows whose number equals it
        // change.
        bandwidthNumber(b.oldText, old);
        // The text first, while the number still holds the old value.
        const QString po1 = bind(old);
        const QString pt = bind(b.newText);
        // Example: the old text gives 10 and the new one 20. A row holding 10 gets the new text
        // here and 20 below, while a row holding 5 keeps both. Writing the number first would make
        // this comparison see 20 and skip the text.
        sql += QStringLiteral(", %1=(select if(%2=%3, %4, %1)) ").arg(txt, num, po1, pt);
        // The old value is bound a second time instead of reusing po1, keeping one placeholder for
        // each occurrence.
        const QString po2 = bind(old);
        const QString pn = bind(n);
        sql += QStringLiteral(", %1=(select if(%1=%2, %3, %1)) ").arg(num, po2, pn);
    }
    // With the email condition, a subscriber without an email keeps his current flag instead of
    // being set to 0.
    if (o.mailing)
        sql += o.mailingOnlyWithEmail
                   ? QStringLiteral(
                         ", U_CZYKORESPSERYJNA=(select if(length(U_EMAIL)>0, 1, U_CZYKORESPSERYJNA)) ")
                   : QStringLiteral(", U_CZYKORESPSERYJNA=1 ");
    if (o.invoiceDocument)
        sql += QStringLiteral(", U_AUTOMATYCZNEFAKTURY=") + bind(o.invoiceDocumentKind) + QLatin1Char(' ');
    if (o.clearIndividualTerm) sql += QStringLiteral(", U_CZYINDYWTERMINPLATNOSCI=0 ");
    // The password is six characters of the text of rand(), taken from its fourth character on.
    // With portalOnlyMissing, login and password are each replaced only where empty, independently
    // of each other.
    if (o.portalAccess)
        sql += o.portalOnlyMissing
                   ? QStringLiteral(
                         ", U_LOGIN=if(length(U_LOGIN)=0, %1, U_LOGIN), U_HASLO=if(length(U_HASLO)=0, "
                         "substring(rand(), 4, 6), U_HASLO) ")
                         .arg(QLatin1String(kNumberLogin))
                   : QStringLiteral(", U_LOGIN=%1, U_HASLO=substring(rand(), 4, 6) ")
                         .arg(QLatin1String(kNumberLogin));
    if (o.printKind) sql += QStringLiteral(", U_RODZAJWYDRUKUFV=") + bind(o.printKindIndex);
    // groupIndex 0 means the name was empty or not found, and the group option then changes
    // nothing.
    if (o.group && groupIndex > 0) {
        for (int k = 1; k <= 10; ++k) {
            const QString slot = QStringLiteral("U_GRUPA") + QString::number(k);
            if (o.groupRemove) {
                // Removal clears every slot that holds the group, so a membership recorded twice
                // goes too.
                sql += QStringLiteral("\r\n, %1=(select if(%1=%2, 0, %1)) ").arg(slot, bind(groupIndex));
                continue;
            }
            // Into the first empty slot of a subscriber who is not in the group yet.
            QString notMember;
            // Each comparison binds its own copy of the group index: eleven placeholders per slot,
            // 110 over the ten slots.
            for (int j = 1; j <= 10; ++j)
                notMember += QStringLiteral("(U_GRUPA%1<>%2) and ").arg(j).arg(bind(groupIndex));
            const QString pg = bind(groupIndex);
            // Because later assignments see earlier ones, only the first empty slot takes the
            // group. Example: U_GRUPA1=3, U_GRUPA2=7, the rest 0, group 5. U_GRUPA3 becomes 5,
            // then U_GRUPA4 sees U_GRUPA3=5, fails the test and stays 0. A subscriber with no
            // empty slot is left as he is.
            sql += QStringLiteral("\r\n, %1=(select if(%2(%1=0), %3, %1)) ").arg(slot, notMember, pg);
        }
    }
    if (o.tv) sql += o.tvClear ? QStringLiteral(", U_USL_TV=0 ") : QStringLiteral(", U_USL_TV=1 ");
    if (o.phone)
        sql += o.phoneClear ? QStringLiteral(", U_USL_TELEFON=0 ") : QStringLiteral(", U_USL_TELEFON=1 ");
    // where is appended as given, so it must bring its own leading blank and WHERE keyword.
    st.sql = sql + where;
    return st;
}

TBulkTemplateLine BulkTemplateLine(const QString& name, const QString& unit, const QString& rateText,
                                   Amount4 discount, Amount4 grossPrice)
{
    TBulkTemplateLine l;
    l.name = name;
    l.unit = unit;
    l.rateText = rateText;
    l.discount = discount;
    l.grossPrice = grossPrice;
    // The dictionary keeps the rate as text only: the factor comes from it, as
    // on the card; a service whose rate the program lacks adds no item.
    const TVatRateText rate = ReadVatRateText(rateText);
    if (!rate.Ok())
        throw EDatabaseError(
            QStringLiteral("Usługa \"%1\" nie może zostać dodana do szablonów: %2.").arg(name, rate.Reason));
    // The text that ReadVatRateText gives back replaces the dictionary's, so the stored text and
    // the factor agree.
    l.rateText = rate.Text;
    l.factor = VatRateFactor(rate.Text);
    // Quantity 1: the amounts are those of a single unit at the dictionary's gross price and
    // discount.
    const TGrossLineAmounts a = GrossLineAmounts(grossPrice, Amount4::fromInt(1), discount, l.factor);
    l.netPrice = a.NetPrice;
    l.grossValue = a.GrossValue;
    l.netValue = a.NetValue;
    l.vatAmount = a.VatAmount;
    l.discountAmount = a.DiscountAmount;
    return l;
}

TBulkStatement BulkTemplateInsert(const TBulkTemplateLine& l, int operatorId, const QString& where)
{
    TBulkStatement st;
    TBinder bind{st};
    // insert ... select yields one template row for each subscriber the WHERE clause matches, with
    // U_INDEX filling UFV_INDEXUSER.
    QString sql = QStringLiteral(
        "insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_JEDNMIARY, UFV_RABAT, UFV_ILOSC, "
        "UFV_STAWKAVAT, UFV_STAWKAVAT_TXT, UFV_CENABRUTTO, UFV_WARTOSCBRUTTO, UFV_OPERATORID, UFV_CENANETTO, "
        "UFV_WARTOSCNETTO, UFV_KWOTAVAT, UFV_RABATKWOTA) select U_INDEX");
    // The thirteen values follow the column list after UFV_INDEXUSER position by position, so a
    // new column needs its value at the same place. Amounts go as SQL text and the quantity as the
    // integer 1.
    for (const TArg& v :
         TArgs{l.name, l.unit, l.discount.toSqlText(), 1, l.factor.toSqlText(), l.rateText,
               l.grossPrice.toSqlText(), l.grossValue.toSqlText(), operatorId, l.netPrice.toSqlText(),
               l.netValue.toSqlText(), l.vatAmount.toSqlText(), l.discountAmount.toSqlText()})
        sql += QStringLiteral(", ") + bind(v);
    st.sql = sql + QStringLiteral(" from Userdb ") + where;
    return st;
}

QString BulkLoginClash(TDedicatedSession* s, const TBulkEditOptions& o, const QString& where)
{
    // Without the portal option no login is written, so nothing can clash.
    if (!o.portalAccess) return QString();
    // A renumbered subscriber keeps the login of his old number: the number's
    // login is then his, and another's portal must not open with it.
    const QStringList held = s->GetQueryValuesAsList(
        QStringLiteral("select concat(x.nr, :p1, x.login, :p2, h.U_NRKLIENTA, :p3, trim(concat(h.U_NAZWISKO, "
                       ":p4, h.U_IMIE)), :p5) from (select U_INDEX as idx, U_NRKLIENTA as nr, U_LOGIN as "
                       "now, %1 as login from Userdb %2) x join Userdb h on h.U_LOGIN=x.login and "
                       "h.U_INDEX<>x.idx where x.now<>x.login and (:p6=0 or length(x.now)=0) order by x.nr")
            .arg(QLatin1String(kNumberLogin), where),
        {QStringLiteral(": login "), QStringLiteral(" ma już klient nr "), QStringLiteral(" ("),
         QStringLiteral(" "), QStringLiteral(")"), o.portalOnlyMissing ? 1 : 0});
    // Two subscribers of one number (an older version let that in) would
    // both get its login.
    const QStringList twice = s->GetQueryValuesAsList(
        QStringLiteral(
            "select concat(x.login, :p1, group_concat(concat(:p2, x.nr, :p3, x.who, :p4) order by "
            "x.idx separator :p5)) from (select U_INDEX as idx, U_NRKLIENTA as nr, U_LOGIN as now, "
            "trim(concat(U_NAZWISKO, :p6, U_IMIE)) as who, %1 as login from Userdb %2) x where "
            "(:p7=0 or length(x.now)=0) group by x.login having count(*)>1 order by x.login")
            .arg(QLatin1String(kNumberLogin), where),
        {QStringLiteral(": ten sam login dostaliby klienci "), QStringLiteral("nr "), QStringLiteral(" ("),
         QStringLiteral(")"), QStringLiteral(", "), QStringLiteral(" "), o.portalOnlyMissing ? 1 : 0});
    // A held login is reported in preference to duplicates, and each list is cut to its first 20
    // lines.
    if (held.isEmpty() && twice.isEmpty()) return QString();
    if (held.isEmpty())
        return QStringLiteral("Nie zmieniono danych: klienci o tym samym numerze dostaliby ten sam login do "
                              "portalu.\r\n") +
               twice.mid(0, 20).join(QStringLiteral("\r\n"));
    return QStringLiteral("Nie zmieniono danych: login do portalu, który dostaliby klienci, ma już inny "
                          "klient.\r\n") +
           held.mid(0, 20).join(QStringLiteral("\r\n"));
}

void RunBulkEdit(TDedicatedSession* s, const TBulkEditOptions& o, int operatorId, const QString& where)
{
    int group = 0;
    // Group and service are looked up before any check, so an unknown service stops the run with
    // nothing written.
    if (o.group && !o.groupName.isEmpty())
        group = s->GetQueryValueAsInteger(QStringLiteral("select GR_INDEX from Grupy where GR_NAZWA=:p1"),
                                          {o.groupName});
    std::optional<TBulkTemplateLine> line;
    if (o.templateItem && !o.serviceName.isEmpty()) {
        // LIKE with limit 1 takes the first match; a name holding % or _ matches as a pattern.
        auto q = s->OpenQuery(
            QStringLiteral("select USL_NAZWAUSLUGI, USL_JEDNMIARY, USL_STAWKAVAT_TXT, USL_RABAT, "
                           "USL_CENABRUTTO from Uslugi where USL_NAZWAUSLUGI like :p1 limit 1"),
            {o.serviceName});
        if (q->IsEmpty())
            throw EDatabaseError(
                QStringLiteral("Nie znaleziono usługi \"%1\" w słowniku usług.").arg(o.serviceName));
        const auto f = [&q](const TDbColumn& name) { return q->FieldByName(name); };
        line = BulkTemplateLine(f(col::USL_NAZWAUSLUGI)->AsString(), f(col::USL_JEDNMIARY)->AsString(),
                                f(col::USL_STAWKAVAT_TXT)->AsString(), f(col::USL_RABAT)->AsCurrency(),
                                f(col::USL_CENABRUTTO)->AsCurrency());
    }
    // The session's empty SQL mode would cut a value that does not fit.
    const QString misfit = BulkEditMisfit(s, o);
    if (!misfit.isEmpty()) throw EDatabaseError(misfit);
    // Both checks run before the transaction and throw on failure, so a refusal leaves the data
    // untouched.
    const QString clash = BulkLoginClash(s, o, where);
    if (!clash.isEmpty()) throw EDatabaseError(clash);
    const TBulkStatement update = BulkEditUpdate(o, operatorId, group, where);
    // If the UPDATE or the INSERT throws, the commit below is not reached.
    TTransactionGuard tx(s);
    s->ExecQuery(update.sql, update.args);
    if (line) {
        // Uses the same where as the UPDATE; since that selects by U_INDEX, which the UPDATE does
        // not change, the same subscribers get the line.
        const TBulkStatement insert = BulkTemplateInsert(*line, operatorId, where);
        s->ExecQuery(insert.sql, insert.args);
    }
    tx.commit();
}
