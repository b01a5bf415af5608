#include "network/SkryptyBuduj.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TextVariables.h"
#include "network/NetworkHooks.h"
#include "network/SmokePingCacti.h"
#include "platform/FtpClient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// A company value bound into an expression (read once per build).
enum class TCompanyValue
{
    None,
    NrKonta,
    BankSubkonta,
    Bank,
    Nazwa,
    Adres,
    Regon,
    Nip
};

struct TSkryptToken
{
    const char* Token;
    // SQL over the joined device, subscriber, authorisation and connection
    // point; its placeholders take the company values listed, in their order.
    QString Expression;
    std::vector<TCompanyValue> Values = {};
};

using CV = TCompanyValue;

const std::vector<TSkryptToken>& skryptTokens()
{
    static const std::vector<TSkryptToken> tokens = {
        {"<#ID>", col::M_INDEX},
        {"<#MAC_LOGIN>", col::M_LOGIN},
        {"<#MAC_HASLO>", col::M_HASLO},
        {"<#MAC_AUTORYZACJA>", col::AUT_NAZWA},
        {"<#PASMOUPDZIENUSERTXT>", col::U_PASMOUPLOADDZIENTXT},
        {"<#PASMODOWNDZIENUSERTXT>", col::U_PASMODOWNLOADDZIENTXT},
        {"<#PASMOUPNOCUSERTXT>", col::U_PASMOUPLOADNOCTXT},
        {"<#PASMODOWNNOCUSERTXT>", col::U_PASMODOWNLOADNOCTXT},
        {"<#USERNAZWA>", "vU_NazwiskoImie"},
        {"<#IP>", col::M_IP},
        {"<#MAC_INFRA>", "coalesce(INF_MAC, '')"},
        {"<#IP_INFRA>", "coalesce(INF_IP, '')"},
        {"<#NAZWA_INFRA>", "coalesce(INF_NAZWA, '')"},
        {"<#PORT_INFRA>", "coalesce(INF_PORT, '')"},
        {"<#MAC>", col::M_MAC},
        {"<#PORTPODLACZENIA_INFRA>", col::M_PORTPODLACZENIADOINFRA},
        {"<#IP_PORT>", "if(M_PORT=0, 80, M_PORT)"},
        {"<#ID_URZADZENIA>", col::M_INDEX},
        {"<#PUBIP>", col::M_PUBIP},
        {"<#PASMODOWNDZIEN>", col::M_PASMODOWNLOADDZIEN},
        {"<#PASMOUPDZIEN>", col::M_PASMOUPLOADDZIEN},
        {"<#PASMODOWNNOC>", col::M_PASMODOWNLOADNOC},
        {"<#PASMOUPNOC>", col::M_PASMOUPLOADNOC},
        {"<#PASMODOWNDZIENTXT>", col::M_PASMODOWNLOADDZIENTXT},
        {"<#PASMOUPDZIENTXT>", col::M_PASMOUPLOADDZIENTXT},
        {"<#PASMODOWNNOCTXT>", col::M_PASMODOWNLOADNOCTXT},
        {"<#PASMOUPNOCTXT>", col::M_PASMOUPLOADNOCTXT},
        {"<#AKTUALNADATA>", "CURDATE()"},
        {"<#AKTUALNYCZAS>", "CURTIME()"},
        {"<#SALDO>", col::U_SALDO},
        {"<#SALDOZALEGLE>", col::U_SALDOZALEGLE},
        {"<#BLOKUJ>", col::U_BLOKUJ},
        {"<#POWIADAMIAJ>", col::U_POWIADAMIAJ},
        {"<#NUMERRACHUNKU>", "if(U_NRRACHUNKU1<>'', U_NRRACHUNKU1, :p2)", {CV::NrKonta}},
        {"<#DATAKONCAUMOWY>", "if(U_DATAKONCAUMOWY='0000-00-00', 'CZAS NIEOKREŚLONY', U_DATAKONCAUMOWY)"},
        {"<#NRKLIENTA>", col::U_NRKLIENTA},
        {"<#ADRES>", "vU_ADR_Adres"},
        {"<#ADRESKORESP>", "if(U_CZYADRESDOKORESP=0, vU_ADR_Adres, vU_KOR_Adres2)"},
        {"<#ADRESINSTAL>", "if(U_CZYINNALOKALIZACJA=0, vU_ADR_Adres, vU_LOK_Adres)"},
        {"<#TELEFONY>", "concat(U_TEL1, '  ', U_TEL2)"},
        {"<#NRDOWODU>", col::U_NRDOWODU},
        {"<#PESEL>", col::U_PESEL},
        {"<#NIP>", col::U_NIP},
        {"<#BANK>",
         "if(U_NRRACHUNKU1<>'' and :p2<>'', :p3, :p4)",
         {CV::BankSubkonta, CV::BankSubkonta, CV::Bank}},
        {"<#LOGIN>", col::U_LOGIN},
        {"<#HASLO>", col::U_HASLO},
        {"<#PASMOUPDZIENUSER>", col::U_PASMOUPLOADDZIEN},
        {"<#PASMODOWNDZIENUSER>", col::U_PASMODOWNLOADDZIEN},
        {"<#ABONAMENT>", col::U_KWOTAABONAMENTU},
        {"<#FIRMANAZWA>", ":p2", {CV::Nazwa}},
        {"<#FIRMAADRES>", ":p2", {CV::Adres}},
        {"<#FIRMAREGON>", ":p2", {CV::Regon}},
        {"<#FIRMANIP>", ":p2", {CV::Nip}},
        {"<#PASMOUPNOCUSER>", col::U_PASMOUPLOADNOC},
        {"<#PASMODOWNNOCUSER>", col::U_PASMODOWNLOADNOC},
        {"<#NOTATKA>", col::U_NOTATKA},
        {"<#NOTATKA2>", col::U_NOTATKA2},
        {"<#MAC_PROFIL>", "(select PROFIL_NAZWA from Profil where PROFIL_INDEX=M_INDEXPROFIL)"},
        {"<#MAC_INTERFACE>",
         "(select INTERFACE_NAZWA from Interface where INTERFACE_INDEX=M_INDEXINTERFACE)"},
        {"<#ZMIENNAUZYTKOWNIKA_1>", col::U_ZMIENNATXT1},
        {"<#ZMIENNAUZYTKOWNIKA_2>", col::U_ZMIENNATXT2},
        {"<#ZMIENNAUZYTKOWNIKA_3>", col::U_ZMIENNATXT3},
        {"<#ZMIENNAUZYTKOWNIKA_4>", col::U_ZMIENNATXT4},
        {"<#ZMIENNAUZYTKOWNIKA_5>", col::U_ZMIENNATXT5},
        {"<#ZMIENNAUZYTKOWNIKA_6>", col::U_ZMIENNATXT6},
        {"<#ZMIENNAUZYTKOWNIKA_7>", col::U_ZMIENNATXT7},
        {"<#ADRESINSTAL_SKR>", "alphanum_skr(if(U_CZYINNALOKALIZACJA=0, vU_ADR_Adres, vU_LOK_Adres))"},
        {"<#PASMODOWNDZIENK>", "Round(M_PASMODOWNLOADDZIEN/1024, 0)"},
        {"<#PASMOUPDZIENK>", "Round(M_PASMOUPLOADDZIEN/1024, 0)"},
        {"<#PASMODOWNNOCK>", "Round(M_PASMODOWNLOADNOC/1024, 0)"},
        {"<#PASMOUPNOCK>", "Round(M_PASMOUPLOADNOC/1024, 0)"},
        {"<#PASMOUPDZIENUSERK>", "Round(U_PASMOUPLOADDZIEN/1024, 0)"},
        {"<#PASMODOWNDZIENUSERK>", "Round(U_PASMODOWNLOADDZIEN/1024, 0)"},
        {"<#PASMOUPNOCUSERK>", "Round(U_PASMOUPLOADNOC/1024, 0)"},
        {"<#PASMODOWNNOCUSERK>", "Round(U_PASMODOWNLOADNOC/1024, 0)"},
        {"<#IDTXT>", "if(U_CZYINNALOKALIZACJA=1 and char_length(vU_LOK_Adres)>5, concat(M_INDEX, '-', "
                     "alphanum(vU_LOK_Google)), "
                     "concat(M_INDEX, '-', alphanum(vU_ADR_Adres)))"},
        {"<#ZAZNACZ>", col::U_ZAZNACZ},
        {"<#ZAWIESZONE>", col::M_CZYZAWIESZONE},
        {"<#BLOKUJTXT>", "if(U_BLOKUJ=1, 'blokowani', if(U_POWIADAMIAJ=1, 'powiadamiani', 'oplaceni'))"},
    };
    return tokens;
}

const char* const kAlphanum =
    "CREATE FUNCTION alphanum( str VARCHAR(128) ) RETURNS VARCHAR(128) BEGIN DECLARE i, len SMALLINT DEFAULT "
    "1; "
    "DECLARE ret CHAR(128) DEFAULT ' '; DECLARE c CHAR(1); SET len = CHAR_LENGTH( str );  SET "
    "str=Replace(str, "
    "' ', '-'); SET str=Replace(str, '/', '-'); REPEAT BEGIN SET c = MID( str, i, 1 ); IF c REGEXP '[A-Z 0-9 "
    "-]' "
    "THEN SET ret=CONCAT(ret,c); END IF; SET i = i + 1; END; UNTIL i > len END REPEAT;  RETURN Replace(ret, "
    "'--', '-'); END;";

const char* const kAlphanumSkr =
    "CREATE FUNCTION alphanum_skr( str VARCHAR(128) ) RETURNS VARCHAR(128) BEGIN DECLARE i, len SMALLINT "
    "DEFAULT "
    "1; DECLARE ret CHAR(128) DEFAULT ' '; DECLARE c CHAR(1); SET len = CHAR_LENGTH( str );  SET "
    "str=Replace(str, 'Ż', 'Z');  SET str=Replace(str, 'Ó', 'O');  SET str=Replace(str, 'Ś', 'S');  SET "
    "str=Replace(str, 'Ć', 'C');  SET str=Replace(str, 'ą', 'a');  SET str=Replace(str, 'ó', 'o');  SET "
    "str=Replace(str, 'ę', 'e');  SET str=Replace(str, 'ś', 's');  SET str=Replace(str, 'ć', 'c');  SET "
    "str=Replace(str, 'ź', 'z');  SET str=Replace(str, 'ż', 'z');  SET str=Replace(str, 'ń', 'n');  SET "
    "str=Replace(str, 'Ń', 'N');  SET str=Replace(str, 'Ą', 'A');  SET str=Replace(str, 'Ę', 'E');  SET "
    "str=Replace(str, 'ł', 'l');  SET str=Replace(str, 'Ł', 'L');  SET str=Replace(str, ' ', '_'); SET "
    "str=Replace(str, '/', '_'); REPEAT BEGIN SET c = MID( str, i, 1 ); IF c REGEXP '[A-Z 0-9 _]' THEN SET "
    "ret=CONCAT(ret,c); END IF; SET i = i + 1; END; UNTIL i > len END REPEAT;  RETURN Replace(ret, '__', "
    "'_'); "
    "END;";

// Which devices take part: flagged for scripts, connected, with an active subscriber.
const char* const kDevicesWhere =
    " from Mac left join Userdb on U_INDEX=M_INDEXUSER where M_CZYDODACDOSKRYPTOW=1 and  (U_DATADEAKTYWACJI "
    "> "
    "CURDATE() or U_DATADEAKTYWACJI=:p3) and (U_DATAAKTYWACJI <= CURDATE() and U_DATAAKTYWACJI<>:p4) and  "
    "(M_DATAPODLACZENIA<=CURDATE() and M_DATAPODLACZENIA<>:p5) ";

#define ORLIX_SKRYPT_JOIN                                                                                    \
    "Skrypt left join Autoryzacja on AUT_INDEX=SKRT_INDEXAUTORYZACJA left join Mac on M_INDEX=SKRT_INDEX "   \
    "left join vUserdb on U_INDEX=M_INDEXUSER left join Infrastruktura on "                                  \
    "INF_INDEX=M_INDEXMIEJSCEPODLACZENIA "
const char* const kReplaceJoin = "update " ORLIX_SKRYPT_JOIN "set ";
const char* const kSelectJoin = " from " ORLIX_SKRYPT_JOIN;
#undef ORLIX_SKRYPT_JOIN

// Where a value stands in the template: what the text before it left open.
enum class TQuote
{
    None,
    Double,
    Single,
    HereDoc,       // the body of a shell here-document: "$", "`" and "\" still act
    HereDocLiteral // one whose delimiter was quoted: nothing acts
};

// Where a value stands in a shell script, read with the shell's grammar over
// everything before it (the header too): quotes, here-documents (quoted or
// not, "<<-" too), "$( )" and backticks at any depth, comments.
struct TShellPlace
{
    TQuote Quote = TQuote::None;
    QString Refused;     // why no value can be written here (inside backticks, ...)
    QString HereEnd;     // in a here-document: its delimiter
    QString HereCommand; // in a here-document: the command line that reads it
    bool HereTabs = false;
    QString LineBefore;     // in a here-document: the line's text before the value
    QString Signature;      // the whole state, to compare two places
    bool InComment = false; // in a comment of the file's own shell: no reader gets the value
    // The command lines reading the here-documents round the value, one a line
    // ("$( )" in a document: its output is the document's text).
    QString OuterHereCommands;
    // Where the outermost quote, "$( )" or here-document round the value
    // begins (its "<<"); -1 when the value stands in none.
    qsizetype OuterStart = -1;
    // The text ends inside a command a next line would continue: after "\"
    // and a line break, after | && || and a line break, or on a line not
    // ended yet.
    bool MidCommand = false;
};

TShellPlace shellPlaceAt(QStringView text)
{
    enum class K
    {
        Top,
        CmdSubst,
        Double,
        Single,
        Backtick,
        Param,
        Arith,
        Here,
        HereLiteral
    };
    struct TFrame
    {
        TFrame(K kind, qsizetype start = 0, QString end = QString(), bool tabs = false)
            : Kind(kind), Start(start), End(std::move(end)), Tabs(tabs)
        {
        }
        K Kind;
        qsizetype Start; // where it opens
        int Parens = 0;
        int Cases = 0; // open "case ... esac": a pattern's ")" closes nothing
        QString End;
        bool Tabs = false;
        QString Command;
    };
    struct TPending
    {
        QString End;
        bool Literal = false, Tabs = false;
        QString Command;
        qsizetype At = 0, From = 0; // its "<<", and where its command's line begins
    };
    std::vector<TFrame> frames{TFrame(K::Top)};
    std::vector<TPending> pending;
    bool lineStart = true;
    // A spelling shells read differently: every value after it is refused.
    QString unsure;
    // The text ends in a backslash that would take the value's first character.
    bool escapeAtEnd = false;
    bool commentAtEnd = false;
    const auto underDouble = [&] {
        for (const TFrame& fr : frames)
            if (fr.Kind == K::Double) return true;
        return false;
    };
    const auto wordAt = [&](qsizetype i, QStringView word) {
        const qsizetype end = i + word.size();
        return text.mid(i).startsWith(word) &&
               (i == 0 || QStringLiteral(" \t\r\n;&|(").contains(text[i - 1])) &&
               (end >= text.size() || QStringLiteral(" \t\r\n;&|)").contains(text[end]));
    };
    const auto startHere = [&] {
        const TPending h = pending.front();
        pending.erase(pending.begin());
        frames.emplace_back(h.Literal ? K::HereLiteral : K::Here, h.At, h.End, h.Tabs);
        frames.back().Command = h.Command;
    };
    const auto dollar = [&](qsizetype& i) {
        // "$(": a command of its own, read afresh; "$((": arithmetic; "${": a parameter.
        if (i + 1 >= text.size()) return;
        if (text[i + 1] == QLatin1Char('(')) {
            if (i + 2 < text.size() && text[i + 2] == QLatin1Char('(')) {
                frames.emplace_back(K::Arith, i);
                i += 2;
            } else {
                frames.emplace_back(K::CmdSubst, i);
                ++i;
            }
        } else if (text[i + 1] == QLatin1Char('{')) {
            frames.emplace_back(K::Param, i);
            ++i;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        TFrame& f = frames.back();
        if ((f.Kind == K::Here || f.Kind == K::HereLiteral) && lineStart) {
            lineStart = false;
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            if (end >= 0) {
                // A CR before the line's end is part of the line for sh: "EOF\r" ends nothing.
                QStringView line = text.mid(i, end - i);
                while (f.Tabs && line.startsWith(QLatin1Char('\t')))
                    line = line.mid(1);
                if (line == f.End) {
                    frames.pop_back();
                    if (!pending.empty()) startHere();
                    i = end;
                    lineStart = true;
                    continue;
                }
            }
        }
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (f.Kind) {
        case K::Single:
            if (c == QLatin1Char('\'')) frames.pop_back();
            break;
        case K::HereLiteral:
            if (c == QLatin1Char('\n')) lineStart = true;
            break;
        case K::Here:
        case K::Double:
        case K::Backtick:
            if (c == QLatin1Char('\\')) {
                if (f.Kind == K::Here && next == QLatin1Char('\n')) lineStart = true;
                escapeAtEnd = i + 1 == text.size();
                ++i;
            } else if (c == QLatin1Char('$')) {
                dollar(i);
            } else if (c == QLatin1Char('`')) {
                if (f.Kind == K::Backtick)
                    frames.pop_back();
                else
                    frames.emplace_back(K::Backtick, i);
            } else if (c == QLatin1Char('"') && f.Kind == K::Double) {
                frames.pop_back();
            } else if (c == QLatin1Char('\n') && f.Kind == K::Here) {
                lineStart = true;
            }
            break;
        case K::Param:
            // Quotes and substitutions inside "${...}" hide a "}" from its end.
            if (c == QLatin1Char('\\')) {
                escapeAtEnd = i + 1 == text.size();
                ++i;
            } else if (c == QLatin1Char('}')) {
                frames.pop_back();
            } else if (c == QLatin1Char('"')) {
                frames.emplace_back(K::Double, i);
            } else if (c == QLatin1Char('\'')) {
                if (underDouble() && unsure.isEmpty())
                    unsure =
                        QStringLiteral("za apostrofem wewnątrz \"${...}\", który powłoki czytają różnie");
                frames.emplace_back(K::Single, i);
            } else if (c == QLatin1Char('$')) {
                dollar(i);
            } else if (c == QLatin1Char('`')) {
                frames.emplace_back(K::Backtick, i);
            }
            break;
        case K::Arith:
            if (c == QLatin1Char('(')) {
                ++f.Parens;
            } else if (c == QLatin1Char(')')) {
                if (f.Parens > 0) {
                    --f.Parens;
                } else {
                    frames.pop_back();
                    if (next == QLatin1Char(')'))
                        ++i;
                    else if (unsure.isEmpty())
                        // "$((a); b)": arithmetic for some shells, a command for others.
                        unsure = QStringLiteral("za \"$((\" zamkniętym inaczej niż \"))\" (polecenie "
                                                "zapisuje się \"$( (\")");
                }
            } else if (c == QLatin1Char('$')) {
                dollar(i);
            } else if (c == QLatin1Char('`')) {
                frames.emplace_back(K::Backtick, i);
            } else if ((c == QLatin1Char('\'') || c == QLatin1Char('"')) && unsure.isEmpty()) {
                unsure = QStringLiteral("za cudzysłowem wewnątrz wyrażenia $((...))");
            }
            break;
        case K::Top:
        case K::CmdSubst:
            if (c == QLatin1Char('\\')) {
                escapeAtEnd = i + 1 == text.size();
                ++i;
            } else if (c == QLatin1Char('\'')) {
                frames.emplace_back(K::Single, i);
            } else if (c == QLatin1Char('"')) {
                frames.emplace_back(K::Double, i);
            } else if (c == QLatin1Char('`')) {
                frames.emplace_back(K::Backtick, i);
            } else if (c == QLatin1Char('$')) {
                dollar(i);
            } else if (f.Kind == K::CmdSubst && wordAt(i, u"case")) {
                ++f.Cases;
                i += 3;
            } else if (f.Kind == K::CmdSubst && f.Cases > 0 && wordAt(i, u"esac")) {
                --f.Cases;
                i += 3;
            } else if (c == QLatin1Char('(') && f.Kind == K::CmdSubst) {
                ++f.Parens;
            } else if (c == QLatin1Char(')') && f.Kind == K::CmdSubst) {
                if (f.Parens > 0)
                    --f.Parens;
                else if (f.Cases == 0)
                    frames.pop_back();
            } else if (c == QLatin1Char('#') &&
                       (i == 0 || QStringLiteral(" \t\r\n;&|()<>").contains(text[i - 1]))) {
                // A comment to the end of its line: "MikroTik'a" in it opens no quote.
                while (i + 1 < text.size() && text[i + 1] != QLatin1Char('\n'))
                    ++i;
                commentAtEnd = i + 1 >= text.size();
            } else if (c == QLatin1Char('<') && next == QLatin1Char('<') &&
                       !(i + 2 < text.size() && text[i + 2] == QLatin1Char('<'))) {
                // A here-document begins with the next line; its delimiter is read now.
                qsizetype j = i + 2;
                TPending h;
                // The whole command line, to the line break the document follows
                // ("cat <<EOF \", "| sh" on the next line feeds it to sh).
                h.At = i;
                h.From = text.lastIndexOf(QLatin1Char('\n'), i) + 1;
                while (h.From >= 2 && text[h.From - 2] == QLatin1Char('\\'))
                    h.From = text.lastIndexOf(QLatin1Char('\n'), h.From - 2) + 1;
                if (j < text.size() && text[j] == QLatin1Char('-')) {
                    h.Tabs = true;
                    ++j;
                }
                while (j < text.size() && (text[j] == QLatin1Char(' ') || text[j] == QLatin1Char('\t')))
                    ++j;
                // The delimiter is a word, its quotes removed ("<<'K E'" ends at "K E").
                bool quoted = false;
                for (; j < text.size() && !QStringLiteral(" \t\r\n;&|<>()").contains(text[j]); ++j) {
                    const QChar d = text[j];
                    if (d == QLatin1Char('\\') && j + 1 < text.size()) {
                        h.Literal = true;
                        h.End += text[++j];
                    } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                        h.Literal = quoted = true;
                        const qsizetype close = text.indexOf(d, j + 1);
                        if (close < 0) break;
                        h.End += text.mid(j + 1, close - j - 1);
                        j = close;
                    } else {
                        h.End += d;
                    }
                }
                // "((x<<2))": a shift for some shells; no delimiter is taken there.
                if ((!h.End.isEmpty() || quoted) && !(j < text.size() && text[j] == QLatin1Char(')'))) {
                    pending.push_back(h);
                    i = j - 1;
                } else {
                    ++i;
                }
            } else if (c == QLatin1Char('\n') && !pending.empty()) {
                for (TPending& h : pending)
                    if (h.Command.isNull()) h.Command = text.mid(h.From, i - h.From).toString();
                startHere();
                lineStart = true;
            }
            break;
        }
    }
    TShellPlace place;
    place.InComment = commentAtEnd;
    place.Refused = unsure;
    place.Signature = unsure;
    if (frames.size() > 1) place.OuterStart = frames[1].Start;
    if ((frames.back().Kind == K::Top || frames.back().Kind == K::CmdSubst) && !text.isEmpty()) {
        if (!text.endsWith(QLatin1Char('\n'))) {
            place.MidCommand = true;
        } else {
            QStringView last = text.left(text.size() - 1);
            last = last.mid(last.lastIndexOf(QLatin1Char('\n')) + 1);
            qsizetype slashes = 0;
            while (slashes < last.size() && last[last.size() - 1 - slashes] == QLatin1Char('\\'))
                ++slashes;
            const QStringView ends = last.trimmed();
            place.MidCommand =
                slashes % 2 == 1 || (!ends.startsWith(QLatin1Char('#')) &&
                                     (ends.endsWith(QLatin1Char('|')) || ends.endsWith(QLatin1String("&&"))));
        }
        if (place.MidCommand) place.Signature += QStringLiteral("mid;");
    }
    for (const TFrame& f : frames) {
        place.Signature += QString::number(int(f.Kind)) + QLatin1Char(':') + f.End + QLatin1Char(';');
        if (f.Kind == K::Here || f.Kind == K::HereLiteral)
            place.OuterHereCommands += f.Command + QLatin1Char('\n');
    }
    for (const TPending& h : pending)
        place.Signature += QStringLiteral("<<") + h.End + QLatin1Char(';');
    const TFrame& f = frames.back();
    switch (f.Kind) {
    case K::Top:
    case K::CmdSubst:
        break;
    case K::Double:
        place.Quote = TQuote::Double;
        break;
    case K::Single:
        place.Quote = TQuote::Single;
        break;
    case K::Here:
    case K::HereLiteral: {
        place.Quote = f.Kind == K::Here ? TQuote::HereDoc : TQuote::HereDocLiteral;
        place.HereEnd = f.End;
        place.HereTabs = f.Tabs;
        place.HereCommand = f.Command;
        const qsizetype lineAt = text.lastIndexOf(QLatin1Char('\n')) + 1;
        place.LineBefore = text.mid(lineAt).toString();
        break;
    }
    case K::Backtick:
        place.Refused = QStringLiteral("wewnątrz odwrotnych apostrofów (`...`), gdzie powłoka czyta tekst "
                                       "dwa razy; użyj $( )");
        break;
    case K::Param:
        place.Refused = QStringLiteral("wewnątrz ${...}");
        break;
    case K::Arith:
        place.Refused = QStringLiteral("wewnątrz wyrażenia $((...))");
        break;
    }
    if (place.Refused.isEmpty() && escapeAtEnd)
        place.Refused = QStringLiteral("tuż za ukośnikiem \\, który zmieniłby pierwszy znak wartości");
    return place;
}

QString shellPlainWord(QStringView w);

// Programs that run shell commands given them (a script, -c, their input).
const QStringList& shellNames()
{
    static const QStringList shells = {
        QStringLiteral("sh"),      QStringLiteral("bash"), QStringLiteral("dash"),
        QStringLiteral("ash"),     QStringLiteral("ksh"),  QStringLiteral("zsh"),
        QStringLiteral("busybox"), QStringLiteral("su"),   QStringLiteral("runuser")};
    return shells;
}

// Commands that run the command in their words, after options of their own.
const QStringList& shellRunners()
{
    static const QStringList runners = {
        QStringLiteral("exec"),  QStringLiteral("eval"),    QStringLiteral("env"),
        QStringLiteral("xargs"), QStringLiteral("sudo"),    QStringLiteral("nohup"),
        QStringLiteral("trap"),  QStringLiteral("command"), QStringLiteral("builtin"),
        QStringLiteral("nice"),  QStringLiteral("timeout")};
    return runners;
}

// The index of the first word after a runner's options, their arguments
// ("xargs -n 1", "sudo -u root", "nice -n 5") and env's assignments and
// timeout's duration: where the command it runs stands.
qsizetype afterRunnerOptions(const QString& runner, const QStringList& words, qsizetype k)
{
    // Short options that take an argument, and long ones taking the next word.
    static const QHash<QString, QPair<QString, QStringList>> withArgument = {
        {QStringLiteral("xargs"),
         {QStringLiteral("aEdILnPs"),
          {QStringLiteral("--arg-file"), QStringLiteral("--delimiter"), QStringLiteral("--max-args"),
           QStringLiteral("--max-lines"), QStringLiteral("--max-procs"), QStringLiteral("--max-chars"),
           QStringLiteral("--process-slot-var")}}},
        {QStringLiteral("env"),
         {QStringLiteral("uCS"),
          {QStringLiteral("--unset"), QStringLiteral("--chdir"), QStringLiteral("--split-string")}}},
        {QStringLiteral("exec"), {QStringLiteral("a"), {}}},
        {QStringLiteral("nice"), {QStringLiteral("n"), {QStringLiteral("--adjustment")}}},
        {QStringLiteral("timeout"),
         {QStringLiteral("sk"), {QStringLiteral("--signal"), QStringLiteral("--kill-after")}}},
        {QStringLiteral("sudo"),
         {QStringLiteral("ugCDhprtTU"),
          {QStringLiteral("--user"), QStringLiteral("--group"), QStringLiteral("--close-from"),
           QStringLiteral("--chdir"), QStringLiteral("--host"), QStringLiteral("--prompt"),
           QStringLiteral("--role"), QStringLiteral("--type"), QStringLiteral("--command-timeout"),
           QStringLiteral("--other-user")}}},
    };
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    const auto options = withArgument.value(runner);
    while (k < words.size()) {
        const QString& w = words[k];
        if (w == u"--") return k + 1;
        if (w.startsWith(u"--")) {
            k += options.second.contains(w) ? 2 : 1;
        } else if (w.startsWith(QLatin1Char('-')) && w.size() > 1) {
            // A cluster ("-0n"): the first letter taking an argument takes the rest, or the next word.
            qsizetype at = 1;
            while (at < w.size() && !options.first.contains(w[at]))
                ++at;
            k += at == w.size() - 1 ? 2 : 1;
        } else if (runner == u"env" && assignment.match(w).hasMatch()) {
            ++k;
        } else {
            break;
        }
    }
    // timeout's duration comes before its command.
    if (runner == u"timeout" && k < words.size()) ++k;
    return k;
}

// Whether a word that begins right after the text stands where a shell takes
// a command: the start of a line, after ; && || | & ( $( `, after then/do/...,
// after an assignment, after exec, eval, env, xargs, sudo, nohup, trap (their
// options skipped), after sh -c, bash -c, su -c and after "ssh host". A value
// there is a command whatever its characters ("zle", a script's path).
bool shellCommandPlace(QStringView s)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    const auto separator = [](QChar c) { return QStringLiteral(";|&(`{").contains(c); };
    qsizetype end = s.size();
    while (end > 0 && blank(s[end - 1]))
        --end;
    // A line continued by a backslash goes on with the line before.
    if (end >= 2 && s[end - 1] == u'\n' && s[end - 2] == u'\\') return shellCommandPlace(s.left(end - 2));
    if (end == 0 || s[end - 1] == u'\n' || separator(s[end - 1])) return true;
    if (end == s.size()) return false; // the value is glued to the word before it
    // The words of the simple command the text ends in.
    qsizetype from = end;
    while (from > 0 && s[from - 1] != u'\n' && !separator(s[from - 1]))
        --from;
    if (from >= 2 && s[from - 1] == u'\n' && s[from - 2] == u'\\') {
        // Continued lines belong to one command: take them all.
        while (from >= 2 && s[from - 1] == u'\n' && s[from - 2] == u'\\') {
            from -= 2;
            while (from > 0 && s[from - 1] != u'\n' && !separator(s[from - 1]))
                --from;
        }
    }
    // Raw words decide keywords and assignments (quoted, they are neither);
    // the rest is compared as the shell reads it: "sh", 'bash', \eval.
    QStringList raw, words;
    for (const QStringView w : s.mid(from, end - from).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        for (const QStringView part : w.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            if (part != u"\\\n" && part != u"\\" && !part.trimmed().isEmpty()) {
                raw << part.trimmed().toString();
                words << shellPlainWord(raw.back());
            }
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    static const QStringList keywords = {
        QStringLiteral("then"),  QStringLiteral("do"),   QStringLiteral("else"),
        QStringLiteral("elif"),  QStringLiteral("if"),   QStringLiteral("while"),
        QStringLiteral("until"), QStringLiteral("time"), QStringLiteral("!")};
    const QStringList& shells = shellNames();
    static const QRegularExpression dashC(QStringLiteral("^-[A-Za-z]*c$"));
    qsizetype k = 0;
    while (k < words.size()) {
        const QString& w = words[k];
        const QString name = w.mid(w.lastIndexOf(QLatin1Char('/')) + 1);
        if (keywords.contains(raw[k]) || assignment.match(raw[k]).hasMatch()) {
            ++k;
        } else if (shellRunners().contains(name)) {
            k = afterRunnerOptions(name, words, k + 1);
        } else if (shells.contains(name)) {
            // The first word after a shell's options is the script it runs ("sh zle");
            // busybox takes its shell's name first.
            qsizetype j = k + 1;
            if (name == u"busybox" && j < words.size() && shells.contains(words[j])) ++j;
            bool script = false;
            for (; j < words.size(); ++j)
                script = script || !words[j].startsWith(QLatin1Char('-'));
            return dashC.match(words.last()).hasMatch() || (!script && name != u"su" && name != u"runuser");
        } else if (name == u"ssh") {
            // ssh's options that take an argument; the first other word is the host.
            static const QString withArgument = QStringLiteral("bcDEeFIiJLlmOoPpQRSWw");
            int hosts = 0;
            for (++k; k < words.size(); ++k) {
                if (words[k].startsWith(QLatin1Char('-'))) {
                    if (words[k].size() == 2 && withArgument.contains(words[k][1])) ++k;
                } else {
                    ++hosts;
                }
            }
            return hosts == 1;
        } else {
            return false;
        }
    }
    return true;
}

// Whether a here-document's reader is a shell: its lines are then commands.
bool shellReadsDocument(const QString& commandLine)
{
    static const QRegularExpression shell(
        QStringLiteral("(^|[\\s;|&(`/])(sh|bash|dash|ash|ksh|zsh|busybox|su|ssh|eval)(\\s|$|[;|&)])"));
    // The reader's name as the shell reads it: s"h", 'ssh', \bash, b''ash.
    static const QRegularExpression quoting(QStringLiteral("[\"'\\\\]"));
    return shell.match(commandLine).hasMatch() ||
           shell.match(QString(commandLine).remove(quoting)).hasMatch();
}

// Whether a command line hands its output to a reader that runs it as
// commands or makes a command of its words: "| sh", "| bash -s",
// "| busybox sh", "| sudo sh", "| ssh host", "| xargs ...", "| source
// /dev/stdin", "| . /dev/stdin", or a "$( )" read as code by eval, source,
// sh -c or ssh. Any value on the line, in a quote or a "$( )" alike, may
// then be a command.
bool shellLineFeedsShell(QStringView line)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    // A substitution's output as the code of eval, source, sh -c or ssh: eval "$(printf %s <#NOTATKA>)".
    static const QRegularExpression substitutedCode(
        QStringLiteral("(^|[\\s;&|(!{])(eval|source|\\.|(\\S*/"
                       ")?(sh|bash|dash|ash|ksh|zsh|busybox)(\\s+\\S+)*?\\s+-[A-Za-z]*c|"
                       "ssh)\\s.*(\\$\\(|`|<\\()"));
    if (substitutedCode.match(line).hasMatch()) return true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'|') continue;
        if (i + 1 < line.size() && line[i + 1] == u'|') {
            ++i; // "||" runs a command, feeds it nothing
            continue;
        }
        if (i > 0 && line[i - 1] == u'>') continue; // ">|" writes a file
        qsizetype end = i + 1;
        if (end < line.size() && line[end] == u'&') ++end; // bash's "|&"
        const qsizetype from = end;
        while (end < line.size() && !QStringLiteral(";|&)`\n").contains(line[end]))
            ++end;
        QStringList words;
        for (const QStringView w : line.mid(from, end - from).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            for (const QStringView part : w.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
                QString word = part.toString();
                word.remove(QRegularExpression(QStringLiteral("[(){}'\"\\\\]")));
                if (!word.isEmpty()) words << word;
            }
        qsizetype k = 0;
        while (k < words.size()) {
            const QString name = words[k].mid(words[k].lastIndexOf(QLatin1Char('/')) + 1);
            if (name == u"!" || assignment.match(words[k]).hasMatch()) {
                ++k;
                continue;
            }
            if (name == u"xargs") return true;
            if (shellRunners().contains(name)) {
                k = afterRunnerOptions(name, words, k + 1);
                continue;
            }
            if (shellNames().contains(name) || name == u"ssh" || name == u"source" || name == u"." ||
                name == u"eval")
                return true;
            break;
        }
    }
    return false;
}

// The whole command line a value stands on (lines continued by a backslash
// too), the value as a word "x".
QString shellValueLine(QStringView before, QStringView after)
{
    qsizetype from = before.lastIndexOf(QLatin1Char('\n')) + 1;
    while (from >= 2 && before[from - 2] == u'\\')
        from = from >= 3 ? before.left(from - 2).lastIndexOf(QLatin1Char('\n')) + 1 : 0;
    qsizetype to = after.indexOf(QLatin1Char('\n'));
    while (to > 0 && after[to - 1] == u'\\')
        to = after.indexOf(QLatin1Char('\n'), to + 1);
    return before.mid(from).toString() + QLatin1Char('x') + (to < 0 ? after : after.left(to)).toString();
}

// Why no value can stand on the line: a shell reads its output as code
// (after: the template's text after the value).
QString shellFeedRefusal(QStringView before, const TShellPlace& place, QStringView after)
{
    if (place.InComment) return QString();
    // The output of a "$( )" in a document a shell reads is that shell's code.
    if (place.Quote != TQuote::HereDoc && place.Quote != TQuote::HereDocLiteral &&
        shellReadsDocument(place.OuterHereCommands))
        return QStringLiteral("w poleceniu $( ) wewnątrz dokumentu (here-document) czytanego przez "
                              "powłokę, która czyta jego wyjście jako polecenia");
    if ((shellReadsDocument(place.HereCommand) ||
         (place.Quote != TQuote::HereDoc && place.Quote != TQuote::HereDocLiteral)) &&
        shellLineFeedsShell(shellValueLine(before, after)))
        return QStringLiteral(
            "w poleceniu, którego wyjście czyta powłoka albo inny program jako polecenia "
            "(| sh, | bash, | busybox sh, | ssh komputer, | xargs, | source, eval \"$(...)\", "
            "sh -c \"$(...)\"), gdzie każda wartość mogłaby stać się poleceniem");
    return QString();
}

// Why a value cannot stand at the place: it would be a command, for the
// file's shell or for a second one reading a quoted text or a document.
QString shellCommandWhy()
{
    return QStringLiteral(
        "na miejscu polecenia (na początku wiersza, po ; && || | $( `, po sh -c, bash -c, eval, trap, exec, "
        "env, xargs, ssh komputer albo na początku wiersza dokumentu czytanego przez powłokę), gdzie powłoka "
        "uruchomiłaby wartość jako polecenie");
}

QString shellCommandRefusal(QStringView before, const TShellPlace& place)
{
    if (place.InComment) return QString();
    const QString why = shellCommandWhy();
    switch (place.Quote) {
    case TQuote::HereDoc:
    case TQuote::HereDocLiteral:
        return shellReadsDocument(place.HereCommand) && shellCommandPlace(place.LineBefore) ? why : QString();
    case TQuote::Single:
    case TQuote::Double: {
        // The quoted text before the value, read again by a second shell (sh -c, eval, ...).
        qsizetype open = before.size() - 1;
        for (; open >= 0; --open) {
            if (place.Quote == TQuote::Single && before[open] == u'\'') break;
            if (place.Quote == TQuote::Double && before[open] == u'"') {
                qsizetype slashes = 0;
                while (open - 1 - slashes >= 0 && before[open - 1 - slashes] == u'\\')
                    ++slashes;
                if (slashes % 2 == 0) break;
            }
        }
        if (open < 0) return QString();
        return shellCommandPlace(before.left(open)) && shellCommandPlace(before.mid(open + 1)) ? why
                                                                                               : QString();
    }
    case TQuote::None:
        return shellCommandPlace(before) ? why : QString();
    }
    return QString();
}

// A word as the shell passes it on, quotes gone: outside quotes a backslash
// keeps the sign after it, inside double quotes only $ ` " \ and a line
// break, inside single quotes nothing. Plain when the text alone decides
// it: no "$" or "`", no pattern (* ? [...]) and no bash braces ({a,b}),
// which may give any word, an option too. At: where the sign at "at" of w
// (the value) stands in Text, -1 when none.
struct TShellWord
{
    QString Text;
    bool Plain = true;
    qsizetype At = -1;
    // Every quote the word opens is closed in it.
    bool Closed = true;
};

TShellWord shellReadWord(QStringView w, qsizetype at = -1)
{
    TShellWord r;
    bool single = false, twice = false;
    for (qsizetype k = 0; k < w.size(); ++k) {
        if (k == at) r.At = r.Text.size();
        const QChar c = w[k];
        if (single) {
            if (c == u'\'')
                single = false;
            else
                r.Text += c;
        } else if (c == u'\\' && k + 1 < w.size() &&
                   (!twice || QStringLiteral("$`\"\\\n").contains(w[k + 1]))) {
            if (++k == at) r.At = r.Text.size();
            if (w[k] != u'\n') r.Text += w[k];
        } else if (c == u'\'' && !twice) {
            single = true;
        } else if (c == u'"') {
            twice = !twice;
        } else {
            if (c == u'$' || c == u'`') r.Plain = false;
            if (!twice && (c == u'*' || c == u'?' || (c == u'[' && w.indexOf(u']', k + 1) > k) ||
                           (c == u'{' && w.indexOf(u'}', k + 1) > k)))
                r.Plain = false;
            r.Text += c;
        }
    }
    r.Closed = !single && !twice;
    return r;
}

QString shellPlainWord(QStringView w)
{
    return shellReadWord(w).Text;
}

// Whether "--" stands among the words: every later one is an operand, "-x" too.
bool shellOptionsEnded(const QStringList& words)
{
    for (const QString& w : words)
        if (shellPlainWord(w) == u"--") return true;
    return false;
}

// Programs an ISP's router scripts call that take their arguments as data
// only: none runs a command an argument, a file or its input names ("ip" and
// "tc" are not: "ip netns e", "ip vrf exe" and their -batch documents run
// programs under any spelling of exec). A value
// may be any safe text only as an argument of these; anywhere else a reader
// may take it for a program (a local script's operand, an assignment, a
// second shell's text), so only a number is taken there.
const QStringList& shellDataCommands()
{
    static const QStringList names = {
        QStringLiteral("echo"),      QStringLiteral("printf"),    QStringLiteral("logger"),
        QStringLiteral("iptables"),  QStringLiteral("ip6tables"), QStringLiteral("ebtables"),
        QStringLiteral("arptables"), QStringLiteral("ipset"),     QStringLiteral("exit"),
        QStringLiteral("true"),      QStringLiteral("arp"),       QStringLiteral("ethtool"),
        QStringLiteral("brctl"),     QStringLiteral("bridge"),    QStringLiteral("vconfig"),
        QStringLiteral("ifconfig"),  QStringLiteral("route"),     QStringLiteral("mkdir"),
        QStringLiteral("touch"),     QStringLiteral("cat"),       QStringLiteral("tee"),
        QStringLiteral("grep"),      QStringLiteral("test"),      QStringLiteral("["),
        QStringLiteral("rm"),        QStringLiteral("ls")};
    return names;
}

// Whether a word of a listed command gives the file it reads or writes
// (glued: "-fNAME", "--file=NAME"): logger -f logs it and -u writes to its
// socket, arp -f and ipset -f load their tables from it (ipset save writes
// it), bridge -batch runs the commands it holds, ebtables --atomic-file loads
// or saves the table there, ethtool -f flashes it into the card and -w
// writes a dump to it. Short ones as getopt takes them, in a cluster too;
// long ones by any beginning; ipset and bridge spell them with one "-".
// A word not plain may be any of them; so may one whose option's name the
// value (at "at" in word) spells or completes ("-<#NOTATKA>", "--fi<#NOTATKA>").
bool shellFileOption(const QString& command, const QString& word, qsizetype at = -1)
{
    struct TOptions
    {
        QLatin1StringView Command;
        QLatin1StringView Shorts;
        std::initializer_list<QLatin1StringView> Longs;
        bool OneDash = false;
    };
    static const TOptions programs[] = {
        {QLatin1StringView("logger"),
         QLatin1StringView("fu"),
         {QLatin1StringView("file"), QLatin1StringView("socket"), QLatin1StringView("journald")}},
        {QLatin1StringView("arp"), QLatin1StringView("f"), {QLatin1StringView("file")}},
        {QLatin1StringView("ipset"), QLatin1StringView(), {QLatin1StringView("file")}, true},
        {QLatin1StringView("bridge"), QLatin1StringView(), {QLatin1StringView("batch")}, true},
        {QLatin1StringView("ebtables"), QLatin1StringView(), {QLatin1StringView("atomic-file")}},
        {QLatin1StringView("ethtool"),
         QLatin1StringView("fw"),
         {QLatin1StringView("flash"), QLatin1StringView("get-dump")}},
    };
    const TShellWord r = shellReadWord(word, at);
    const QString& w = r.Text;
    for (const TOptions& p : programs) {
        if (p.Command != command) continue;
        if (!r.Plain) return true;
        if (!w.startsWith(u'-') || w == u"-" || w == u"--") return false;
        const bool isLong = p.OneDash || w.startsWith(QLatin1String("--"));
        if (!isLong) {
            for (qsizetype c = 1; c < w.size(); ++c)
                if (c == r.At || p.Shorts.contains(w[c])) return true;
            return false;
        }
        qsizetype dashes = 0;
        while (dashes < w.size() && w[dashes] == u'-')
            ++dashes;
        const QString name = w.mid(dashes).section(u'=', 0, 0);
        const bool spelt = r.At >= dashes && r.At < dashes + name.size();
        const QString begun = spelt ? w.mid(dashes, r.At - dashes) : name;
        for (const QLatin1StringView l : p.Longs)
            if ((spelt || !name.isEmpty()) && l.startsWith(begun)) return true;
    }
    return false;
}

// Whether grep's word at "at" is its pattern, not a file it reads: the word
// after "-e" (or "--regexp"), or its first operand where neither -e nor -f
// gives the patterns (GNU grep takes options after its operands too). A word
// not plain may be "-f FILE": the value is then no pattern. operand: the
// value is the pattern as the first operand (a leading "-" makes it an option).
bool shellGrepPattern(const QStringList& all, qsizetype at, bool* operand)
{
    static const QString withArgument = QStringLiteral("efABCDdm");
    static const QStringList longWithArgument = {
        QStringLiteral("regexp"),       QStringLiteral("file"),          QStringLiteral("max-count"),
        QStringLiteral("context"),      QStringLiteral("after-context"), QStringLiteral("before-context"),
        QStringLiteral("devices"),      QStringLiteral("directories"),   QStringLiteral("binary-files"),
        QStringLiteral("label"),        QStringLiteral("include"),       QStringLiteral("exclude"),
        QStringLiteral("exclude-from"), QStringLiteral("exclude-dir"),   QStringLiteral("group-separator")};
    static const QStringList fileLong = {QStringLiteral("file"), QStringLiteral("exclude-from")};
    bool patterns = false, operands = false;
    qsizetype first = -1;
    for (const QString& w : all)
        if (!shellReadWord(w).Plain) return false;
    for (qsizetype k = 0; k < all.size(); ++k) {
        const QString w = shellPlainWord(all[k]);
        if (operands || w == u"-" || !w.startsWith(u'-')) {
            if (first < 0) first = k;
            continue;
        }
        if (w == u"--") {
            operands = true;
            continue;
        }
        if (k == at) return false; // an option glued to the value
        bool takes = false, pattern = false, file = false;
        if (w.startsWith(QLatin1String("--"))) {
            const QString name = w.mid(2).section(u'=', 0, 0);
            for (const QString& l : longWithArgument)
                if (l.startsWith(name)) {
                    takes = takes || !w.contains(u'=');
                    pattern = pattern || l == u"regexp";
                    file = file || fileLong.contains(l);
                }
        } else {
            for (qsizetype c = 1; c < w.size(); ++c)
                if (withArgument.contains(w[c])) {
                    takes = c + 1 == w.size();
                    pattern = w[c] == u'e';
                    file = w[c] == u'f';
                    break;
                }
        }
        patterns = patterns || pattern || file;
        if (takes && ++k == at) return pattern && !file;
    }
    *operand = !patterns && first == at;
    return *operand;
}

// Whether a word of iptables (ebtables, arptables) names the program it loads
// modules with: "-M/sbin/x", "-vM/sbin/x" as getopt takes a cluster (the
// letters before M take no argument), "--modprobe" by any beginning. The
// value (at "at" in word) inside an option's name may spell it; a word not
// plain may be it.
bool shellTablesModprobe(const QString& word, qsizetype at)
{
    const TShellWord r = shellReadWord(word, at);
    if (!r.Plain) return true;
    const QString& w = r.Text;
    static const QLatin1StringView modprobe("modprobe");
    if (w.startsWith(QLatin1String("--"))) {
        const qsizetype eq = w.indexOf(u'=');
        const qsizetype end = eq < 0 ? w.size() : eq;
        if (r.At >= 2 && r.At < end) return modprobe.startsWith(QStringView(w).mid(2, r.At - 2));
        return end > 2 && modprobe.startsWith(QStringView(w).mid(2, end - 2));
    }
    if (!w.startsWith(u'-')) return false;
    for (qsizetype c = 1; c < w.size(); ++c) {
        if (c == r.At || w[c] == u'M') return true;
        if (!QStringLiteral("Vfbvnx46").contains(w[c])) return false;
    }
    return false;
}

// Whether the words of a listed command before the value (and the value's
// own word) still leave it data: "ip netns exec", "tc exec" and iptables'
// "--modprobe" (or "-M/sbin/x", "--modp=", as getopt takes them) run a
// program; "printf -v NAME" makes its data a variable (PATH, IFS); a file
// tee writes (any word after "--") is named by the template, never by a
// value. A file a value would name is no data either: rm, touch and mkdir
// delete or make it ("/etc/nologin" stops every login), cat and grep print
// it (/etc/shadow), so their arguments take a number only, grep's pattern
// aside; so does a file an option of the others reads or writes. all: every
// word of the command, the value's too; at: the value's place in word. Each
// word is compared as the shell reads it. dash: the value begins a word where
// a leading "-" would make it an option (its quotes do not stop that).
bool shellDataArguments(const QString& command, const QStringList& before, const QString& word,
                        const QStringList& all, qsizetype at, bool* dash)
{
    static const QStringList files = {QStringLiteral("rm"), QStringLiteral("touch"), QStringLiteral("mkdir")};
    if (files.contains(command)) return false;
    // A document's line (no word of its own) is what cat or grep reads.
    if (command == u"cat" && !word.isEmpty()) return false;
    const TShellWord own = shellReadWord(word, at);
    const bool begins = !word.isEmpty() && own.At == 0 && !shellOptionsEnded(before);
    bool operand = false;
    if (command == u"grep" && !word.isEmpty()) {
        if (!shellGrepPattern(all, before.size(), &operand)) return false;
        if (begins && operand) *dash = true;
    }
    for (const QString& w : before)
        if (shellFileOption(command, w)) return false;
    if (shellFileOption(command, word, at)) return false;
    // The value begun by "-" is that "-" glued to what follows: any option it may spell.
    if (begins && shellFileOption(command, QStringLiteral("-x"), 1)) *dash = true;
    for (const QString& w : before)
        if (shellPlainWord(w) == u"exec") return false;
    if (command.endsWith(QLatin1String("tables"))) {
        for (const QString& w : before)
            if (shellTablesModprobe(w, -1)) return false;
        if (shellTablesModprobe(word, at)) return false;
        if (begins) *dash = true;
    }
    if (command == u"printf") {
        // bash's printf takes "-v NAME" as its first word only.
        const TShellWord first = before.isEmpty() ? own : shellReadWord(before.first());
        if (!first.Plain || (first.Text.startsWith(u'-') && first.At == 1)) return false;
        if (begins && before.isEmpty()) *dash = true;
        for (const QString& w : before)
            if (shellPlainWord(w).startsWith(QLatin1String("-v"))) return false;
    }
    if (command == u"tee" && !word.isEmpty() &&
        (!own.Plain || !own.Text.startsWith(u'-') || shellOptionsEnded(before)))
        return false;
    return true;
}

// Whether a file a line writes ("> file", ">> file", "tee file") holds data
// only: nothing runs it later as a program or reads it as a configuration
// that may name one (a boot or cron script, a profile, /proc/sys/kernel/modprobe).
// A closed set: the null and standard devices, /etc/ethers and /etc/hosts,
// and a .txt, .log or .csv file, named by the template as it is (no value,
// no variable, no pattern); a descriptor ("2>&1") writes no file.
bool shellDataFile(const QString& target, bool descriptor)
{
    static const QRegularExpression number(QStringLiteral("^([0-9]+|-)$"));
    if (descriptor && number.match(target).hasMatch()) return true;
    static const QRegularExpression literal(QStringLiteral("^[A-Za-z0-9._/@+,:-]+$"));
    if (!literal.match(target).hasMatch()) return false;
    static const QStringList known = {QStringLiteral("/dev/null"), QStringLiteral("/dev/stdout"),
                                      QStringLiteral("/dev/stderr"), QStringLiteral("/etc/ethers"),
                                      QStringLiteral("/etc/hosts")};
    if (known.contains(target)) return true;
    // Anywhere but a folder some program reads file by file whatever the
    // names: cron's (cron.d, cron.daily, crontabs), the "*.d" ones run-parts,
    // init scripts, sudo, pppd, ifupdown or NetworkManager read, init/ and
    // periodic/, OpenWrt's uci-defaults (each file sourced at boot),
    // sysconfig's ifcfg-* (sourced by ifup: "ifcfg-lan.txt" too), "*-enabled"
    // (monit's checks, a web server's sites), systemd's folders whose
    // every program it runs, "*-hooks" (dhcpcd sources each file of
    // dhcpcd-hooks) and OpenWrt's preinit/; ".." may lead into any of them.
    static const QRegularExpression folder(
        QStringLiteral("(^|/)(\\.\\.|cron[^/]*|[^/]*\\.d|init|periodic|uci-defaults|sysconfig|[^/]*-enabled|"
                       "[^/]*-generators|system-sleep|system-shutdown|[^/]*-hooks|preinit)/"));
    if (folder.match(target).hasMatch()) return false;
    static const QRegularExpression data(QStringLiteral("(^|/)[^/.][^/]*\\.(txt|log|csv)$"));
    return data.match(target).hasMatch();
}

// A command line read as sh reads it, to know what the word holding the value
// is at each depth ("$( )" inside a word): a command's name, an argument of
// which command, an assignment, a redirection's target, or a line of a
// here-document read by which command. Anything it does not know (backticks,
// "${...}" or "$((...))" with a command inside, process substitution, case
// patterns, a line not ended) makes the line unknown.
class TShellLineReader
{
public:
    enum class R
    {
        Name,
        Argument,
        Assignment,
        Redirect,
        Document
    };
    struct TRole
    {
        R Kind;
        QString Command;
        QStringList Before; // the command's words before the value's
        QString Word;
        // Every word of the command, read to its end (grep's "-e" may follow the value).
        std::shared_ptr<const QStringList> All;
        qsizetype At; // where the value begins in Word; -1 when deeper or no word
    };
    TShellLineReader(QStringView text, qsizetype value) : m_t(text), m_v(value) {}
    // Reads one line of commands from "from"; the index after it.
    qsizetype Run(qsizetype from) { return code(from, false); }
    // A file the line writes: a redirection's target or a file tee names.
    struct TTarget
    {
        QString Path;
        bool Descriptor = false; // ">&2": a descriptor when a number
        // Whatever the group or loop it ends wrote goes there ("} > f",
        // "done | tee f"): counts wherever in the file it stands.
        bool Anywhere = false;
    };
    bool Known = true;
    bool Complete = false;
    // The line reads a file, no document: "< f", bash's "$(< f)", a file cat names.
    bool ReadsFile = false;
    QStringList Commands;     // every command's name, at every depth
    std::vector<TRole> Roles; // the value's word, innermost first
    std::vector<TTarget> Targets;

private:
    struct TCommand
    {
        QString Name;
        std::shared_ptr<QStringList> Words = std::make_shared<QStringList>();
    };
    struct TDoc
    {
        QString End;
        bool Literal = false, Tabs = false;
        std::shared_ptr<TCommand> Reader;
    };
    QChar at(qsizetype i) const { return i < m_t.size() ? m_t[i] : QChar(); }
    bool holds(qsizetype from, qsizetype to) const { return m_v >= from && m_v < to; }
    // Skips "${...}" or "$((...))" from its "$"; a command inside is unknown.
    qsizetype skipExpansion(qsizetype i)
    {
        const bool arith = at(i + 1) == u'(';
        const QChar open = arith ? QChar(u'(') : QChar(u'{'), close = arith ? QChar(u')') : QChar(u'}');
        int depth = 0;
        bool quoted = false; // inside "..." of "${n:-"}"}": no brace counts
        for (qsizetype k = i + 1; k < m_t.size(); ++k) {
            const QChar c = m_t[k];
            if (c == u'\\') {
                ++k;
            } else if (c == u'`' || (c == u'$' && at(k + 1) == u'(' && at(k + 2) != u'(') ||
                       (arith && (c == u'\'' || c == u'"'))) {
                Known = false;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u'\'' && !quoted) {
                const qsizetype close = m_t.indexOf(u'\'', k + 1);
                if (close < 0) break;
                k = close;
            } else if (quoted) {
            } else if (c == open) {
                ++depth;
            } else if (c == close && --depth == 0) {
                return arith ? k + 2 : k + 1;
            }
        }
        Known = false;
        return m_t.size();
    }
    // "$..." at i inside a word or a document's line: the index after it.
    qsizetype dollar(qsizetype i)
    {
        if (at(i + 1) == u'(' && at(i + 2) != u'(') return code(i + 2, true);
        if (at(i + 1) == u'(' || at(i + 1) == u'{') return skipExpansion(i);
        if (at(i + 1) == u'\'') Known = false; // $'...': read otherwise by each shell
        return i + 1;
    }
    qsizetype word(qsizetype i)
    {
        while (i < m_t.size()) {
            const QChar c = m_t[i];
            if (QStringLiteral(" \t\n;&|()<>").contains(c)) return i;
            if (c == u'\\') {
                i += 2;
            } else if (c == u'\'') {
                const qsizetype close = m_t.indexOf(u'\'', i + 1);
                if (close < 0) {
                    Known = false;
                    return m_t.size();
                }
                i = close + 1;
            } else if (c == u'"') {
                for (++i; i < m_t.size() && m_t[i] != u'"';) {
                    if (m_t[i] == u'\\') {
                        i += 2;
                    } else if (m_t[i] == u'$') {
                        i = dollar(i);
                    } else {
                        if (m_t[i] == u'`') Known = false;
                        ++i;
                    }
                }
                if (i >= m_t.size()) Known = false;
                ++i;
            } else if (c == u'$') {
                i = dollar(i);
            } else {
                if (c == u'`') Known = false;
                ++i;
            }
        }
        return std::min(i, m_t.size()); // a last "\\" takes nothing
    }
    // The documents' lines after a line break, to each one's end line.
    qsizetype documents(qsizetype i, std::vector<TDoc>& docs)
    {
        for (const TDoc& d : docs) {
            for (;;) {
                if (i >= m_t.size()) {
                    Known = false; // its end is beyond what the program sees
                    return i;
                }
                qsizetype end = m_t.indexOf(u'\n', i);
                if (end < 0) end = m_t.size();
                QStringView line = m_t.mid(i, end - i);
                while (d.Tabs && line.startsWith(u'\t'))
                    line = line.mid(1);
                if (line == d.End) {
                    i = end + 1;
                    break;
                }
                const size_t inner = Roles.size();
                for (qsizetype k = i; !d.Literal && k < end; ++k) {
                    if (m_t[k] == u'\\')
                        ++k;
                    else if (m_t[k] == u'`')
                        Known = false;
                    else if (m_t[k] == u'$')
                        k = dollar(k) - 1;
                }
                if (holds(i, end) || Roles.size() > inner)
                    Roles.push_back(
                        {R::Document, d.Reader->Name, *d.Reader->Words, QString(), d.Reader->Words, -1});
                i = end + 1;
            }
        }
        docs.clear();
        return i;
    }
    static QString plain(QStringView w) { return shellPlainWord(w); }
    // One level of commands from i: the line (nested: to its ")").
    qsizetype code(qsizetype i, bool nested)
    {
        static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\[.*\\])?\\+?="));
        static const QStringList opening = {
            QStringLiteral("if"),   QStringLiteral("then"),  QStringLiteral("do"),    QStringLiteral("else"),
            QStringLiteral("elif"), QStringLiteral("while"), QStringLiteral("until"), QStringLiteral("!"),
            QStringLiteral("{"),    QStringLiteral("time")};
        static const QStringList closing = {QStringLiteral("fi"), QStringLiteral("done"),
                                            QStringLiteral("}")};
        auto command = std::make_shared<TCommand>();
        std::vector<TDoc> docs;
        bool start = true, named = false, joined = false, redirect = false, here = false, tabs = false;
        bool writes = false, descriptor = false; // the redirection's operator: "> >> >| <> &>", ">&"
        // "case w in p) ... ;; esac": open cases, and whether a pattern is read (a "|" there is no pipe).
        int cases = 0, subject = 0;
        bool pattern = false;
        const auto next = [&] {
            command = std::make_shared<TCommand>();
            start = true;
            named = false;
        };
        while (i < m_t.size()) {
            const QChar c = m_t[i];
            if (c == u' ' || c == u'\t') {
                ++i;
            } else if (c == u'\\' && at(i + 1) == u'\n') {
                i += 2;
            } else if (c == u'\n') {
                i = documents(i + 1, docs);
                if (!Known) return m_t.size();
                if (!nested && !joined) {
                    Complete = !redirect;
                    return i;
                }
                if (!joined) next();
            } else if (c == u'#') {
                while (i < m_t.size() && m_t[i] != u'\n')
                    ++i;
            } else if (c == u')' && pattern) {
                pattern = false;
                ++i;
                next();
            } else if (c == u')') {
                if (nested) return i + 1;
                Known = false;
                ++i;
                next();
            } else if (c == u'(' && pattern) {
                ++i;
            } else if (c == u'|' && pattern) {
                ++i;
            } else if (c == u';' && at(i + 1) == u';' && cases > 0) {
                i += at(i + 2) == u'&' ? 3 : 2;
                pattern = true;
                next();
            } else if (c == u'(') {
                if (!start) Known = false;
                i = code(i + 1, true);
                start = false;
                named = true;
                joined = false;
            } else if ((c == u'<' || c == u'>' || c == u'&') && (at(i + 1) == u'(')) {
                Known = false; // process substitution
                i += 2;
            } else if (c == u'<' || c == u'>' || (c == u'&' && at(i + 1) == u'>') || (c.isDigit() && [&] {
                           qsizetype k = i;
                           while (k < m_t.size() && m_t[k].isDigit())
                               ++k;
                           return at(k) == u'<' || at(k) == u'>';
                       }())) {
                while (m_t[i].isDigit())
                    ++i;
                const qsizetype op = i;
                if (m_t.mid(i).startsWith(u"<<<")) {
                    i += 3;
                } else if (m_t.mid(i).startsWith(u"<<")) {
                    i += 2;
                    here = true;
                    tabs = at(i) == u'-';
                    if (tabs) ++i;
                } else {
                    ++i;
                    if (QStringLiteral("<>|&").contains(at(i))) ++i;
                }
                const QStringView operation = m_t.mid(op, i - op);
                writes = !here && operation.contains(u'>');
                if (operation == u"<" || operation == u"<>") ReadsFile = true;
                descriptor = operation.endsWith(u'&');
                redirect = true;
                joined = false;
            } else if (c == u';' || c == u'&' || c == u'|') {
                if (c == u';' && at(i + 1) == u';') Known = false; // ";;" outside a case
                const bool two = at(i + 1) == c || (c == u'|' && at(i + 1) == u'&');
                joined = c == u'|' || two;
                i += two ? 2 : 1;
                next();
            } else {
                const qsizetype end = word(i);
                const QString w = m_t.mid(i, end - i).toString();
                const size_t inner = Roles.size();
                R role = R::Argument;
                QStringList before = *command->Words;
                if (redirect) {
                    role = R::Redirect;
                    if (here) docs.push_back({plain(w), w != plain(w), tabs, command});
                    if (writes) Targets.push_back({plain(w), descriptor, command->Name.isEmpty()});
                    redirect = here = writes = false;
                } else if (pattern || subject > 0) {
                    // A case's subject, "in", a pattern: no command's argument.
                    if (pattern && w == u"esac") {
                        --cases;
                        pattern = false;
                        start = false;
                        named = true;
                    } else if (subject > 0 && --subject == 0) {
                        if (w != u"in") Known = false;
                        pattern = true;
                    }
                } else if (start && !named && w == u"case") {
                    role = R::Name;
                    ++cases;
                    subject = 2;
                } else if (start && !named && w == u"esac" && cases > 0) {
                    role = R::Name;
                    --cases;
                    start = false;
                    named = true;
                } else if (start && !named && assignment.match(w).hasMatch()) {
                    role = R::Assignment;
                } else if (start && !named) {
                    role = R::Name;
                    if (opening.contains(w)) {
                        // the next word begins the command
                    } else if (closing.contains(w)) {
                        start = false;
                        named = true;
                    } else {
                        const TShellWord read = shellReadWord(w);
                        QString name = read.Text;
                        if (!read.Plain) Known = false;
                        // "/usr/sbin/iptables" is iptables; "./echo" or
                        // "/opt/isp/test" is a program of its own, no listed one.
                        static const QRegularExpression system(QStringLiteral("^/(usr/)?s?bin/[^/]+$"));
                        if (!name.contains(u'/') || system.match(name).hasMatch())
                            name = name.mid(name.lastIndexOf(u'/') + 1);
                        Commands << name;
                        command->Name = name;
                        start = false;
                        named = true;
                    }
                } else {
                    if (command->Name == u"tee" &&
                        (!plain(w).startsWith(u'-') || shellOptionsEnded(*command->Words)))
                        Targets.push_back({plain(w), false, true});
                    // cat's file beside a document it reads ("cat lista.txt - <<EOF").
                    if (command->Name == u"cat" && plain(w) != u"-" &&
                        (!plain(w).startsWith(u'-') || shellOptionsEnded(*command->Words)))
                        ReadsFile = true;
                    *command->Words << w;
                }
                if (holds(i, end) || Roles.size() > inner)
                    Roles.push_back(
                        {role, command->Name, before, w, command->Words, holds(i, end) ? m_v - i : -1});
                joined = false;
                i = end;
            }
        }
        if (nested || joined || redirect || !docs.empty() || cases > 0)
            Known = false;
        else
            Complete = true;
        return i;
    }

    QStringView m_t;
    qsizetype m_v;
};

// Whether the value stands where every reader takes it as data: an argument
// (or a here-document's line) of a command known to take data only, on a
// line where every command is one of those and nothing feeds a shell, at
// every depth. nameAt: the value is (part of) a command's name. dash: a
// leading "-" would make the value an option of such a command, quoted too.
bool shellValueIsData(QStringView before, QStringView after, bool* nameAt = nullptr, bool* dash = nullptr)
{
    const QString text = before.toString() + QLatin1Char('x') + after.toString();
    const TShellPlace place = shellPlaceAt(before);
    qsizetype from = place.OuterStart >= 0 ? place.OuterStart : before.size();
    from = from > 0 ? text.lastIndexOf(QLatin1Char('\n'), from - 1) + 1 : 0;
    while (from >= 2 && text[from - 2] == u'\\')
        from = text.lastIndexOf(QLatin1Char('\n'), from - 2) + 1;
    TShellLineReader reader(text, before.size());
    reader.Run(from);
    using R = TShellLineReader::R;
    if (nameAt) *nameAt = !reader.Roles.empty() && reader.Roles.front().Kind == R::Name;
    if (!reader.Known || !reader.Complete || reader.Roles.empty()) return false;
    for (const QString& c : reader.Commands)
        if (!shellDataCommands().contains(c)) return false;
    bool option = false;
    for (const TShellLineReader::TRole& r : reader.Roles)
        if ((r.Kind != R::Argument && r.Kind != R::Document) || !shellDataCommands().contains(r.Command) ||
            !shellDataArguments(r.Command, r.Before, r.Word, *r.All, r.At, &option))
            return false;
    // A file the value's line writes may be run later by another program.
    for (const TShellLineReader::TTarget& t : reader.Targets)
        if (!shellDataFile(t.Path, t.Descriptor)) return false;
    // Every command of the whole file, header and footer too, read from its
    // start: else a later line may run what this one wrote ("sh k.sh"), a
    // group or a loop around it may be piped to a shell ("} | sh") or sent to
    // a file another program runs ("} > rc.local"), or a function may stand
    // in for a listed name ("echo() { eval ...; }").
    const QString file = text + QLatin1Char('\n');
    for (qsizetype at = 0; at < file.size();) {
        TShellLineReader line(file, -1);
        const qsizetype end = line.Run(at);
        if (!line.Known || !line.Complete || end <= at) return false;
        for (const QString& c : line.Commands)
            if (!shellDataCommands().contains(c)) return false;
        // "cat lista.txt > rc.local" copies what the value's line wrote, so
        // do grep, "< lista.txt" and bash's "$(< lista.txt)"; a here-document
        // cat reads alone is the template's own text.
        const bool copies = line.ReadsFile || line.Commands.contains(QStringLiteral("grep")) ||
                            (line.Commands.contains(QStringLiteral("cat")) &&
                             !QStringView(file).mid(at, end - at).contains(u"<<"));
        for (const TShellLineReader::TTarget& t : line.Targets)
            if ((t.Anywhere || copies) && !shellDataFile(t.Path, t.Descriptor)) return false;
        at = end;
    }
    if (dash) *dash = option;
    return true;
}

// A RouterOS key whose value is a script's text, read again as commands when
// that script runs: "source=", "on-event=", "up-script=", "do=", ... and a
// file's "contents=", which "/import" may run. The router takes a key by any
// beginning of its name that no other key of the command shares ("sour=",
// "down-scr=", "s=" where "source" is the only key in "s"): such a beginning
// counts as the key.
bool routerOsScriptKey(QStringView word)
{
    static const QRegularExpression key(
        QStringLiteral("^(source|on-[a-z-]+|[a-z-]*script|do|else|command|cmd|entrypoint|in)=$"),
        QRegularExpression::CaseInsensitiveOption);
    if (key.match(word).hasMatch()) return true;
    // "lease-scr=", "up-s=", "down-=": a key that may end in "-script".
    static const QRegularExpression shortened(QStringLiteral("^[a-z][a-z-]*-(s(c(r(i(pt?)?)?)?)?)?=$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (shortened.match(word).hasMatch()) return true;
    const QStringView name = word.chopped(1);
    // One letter: "s=" (source= of a script) and "o=" (on-event= of the
    // scheduler); "d=" and the like name other keys in most menus.
    if (name.isEmpty() || (name.size() == 1 && !QStringLiteral("soSO").contains(name[0]))) return false;
    static const QLatin1StringView keys[] = {
        QLatin1StringView("contents"),   QLatin1StringView("source"),      QLatin1StringView("on-event"),
        QLatin1StringView("script"),     QLatin1StringView("do"),          QLatin1StringView("else"),
        QLatin1StringView("command"),    QLatin1StringView("cmd"),         QLatin1StringView("entrypoint"),
        QLatin1StringView("up-script"),  QLatin1StringView("down-script"), QLatin1StringView("lease-script"),
        QLatin1StringView("test-script")};
    for (const QLatin1StringView k : keys)
        if (k.startsWith(name, Qt::CaseInsensitive)) return true;
    return false;
}

// Where a value stands in a RouterOS text, read as the router reads it: by
// logical lines (a "\" at a line's end joins the next one), into "[ ]",
// "{ }", "( )" and the quoted texts that are scripts' texts, at any depth.
struct TRouterOsPlace
{
    enum class K
    {
        Data,       // glued after "key=" of a command: the program's quote holds it
        QuotedData, // in a quoted text that is no script's text
        ScriptData, // data inside a script's text, which its script reads again
        Command     // where a reader may take it for a command or a path of one
    };
    K Kind = K::Command;
    TQuote Quote = TQuote::None; // the file's own quote round the value
    QString Refused;             // a place no writing holds
    QString Signature;           // the reader's state: blocks, quotes, a command begun
};

class TRouterOsReader
{
public:
    // text: the code before the value; depth: how many scripts' texts it lies in.
    static TRouterOsPlace Read(QStringView text, int depth)
    {
        TRouterOsReader r(text, depth);
        return r.read();
    }

private:
    struct TFrame
    {
        QChar Close;         // '}', ']', ')'; none for the text itself
        bool Script = false; // "( )" whose value becomes a script's text
        int Words = 0;       // words of the current command done
        QString First;       // the command's first word
        QString Word;        // the current word so far
        QStringList Path;    // the command's words done
        bool Comment = false;
    };

    TRouterOsReader(QStringView text, int depth) : m_text(text), m_depth(depth) { m_frames.push_back({}); }

    static bool lineBreak(QChar c) { return c == u'\n' || c == u'\r'; }
    // The length of the line break at i (CR LF is one), 0 for none.
    qsizetype breakAt(qsizetype i) const
    {
        if (i >= m_text.size() || !lineBreak(m_text[i])) return 0;
        return m_text[i] == u'\r' && i + 1 < m_text.size() && m_text[i + 1] == u'\n' ? 2 : 1;
    }
    int lineOf(qsizetype i) const
    {
        int line = 1;
        for (qsizetype k = 0; k < i; k += std::max<qsizetype>(breakAt(k), 1))
            line += breakAt(k) ? 1 : 0;
        return line;
    }

    void endWord(TFrame& f)
    {
        if (f.Word.isEmpty()) return;
        if (f.Words == 0) f.First = f.Word;
        ++f.Words;
        f.Path << f.Word;
        f.Word.clear();
    }
    static void newCommand(TFrame& f)
    {
        f.Words = 0;
        f.First.clear();
        f.Word.clear();
        f.Path.clear();
    }
    static bool keyWord(const TFrame& f)
    {
        static const QRegularExpression key(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]*="));
        // A word beginning "name=" names no command, even as a line's first.
        return f.Close != u')' && key.match(f.Word).hasMatch();
    }
    static bool scriptRunner(const TFrame& f)
    {
        // ":exe", ":pa": a command the router may take by a beginning of its name.
        static const QRegularExpression runner(
            QStringLiteral("^(:(e(x(e(c(u(te?)?)?)?)?)?|p(a(r(se?)?)?)?)|execute|parse)$"),
            QRegularExpression::CaseInsensitiveOption);
        return f.Words == 1 && f.Word.isEmpty() && runner.match(f.First).hasMatch();
    }
    // Commands whose unnamed words are only data (a message, a variable's
    // value); any other command's unnamed word may name something it runs.
    static bool dataCommand(const QString& first)
    {
        static const QRegularExpression data(
            QStringLiteral("^(:(put|log|local|global|set|error|len|pick|find|typeof|tostr|tonum|toip|"
                           "resolve|return)|/log)$"),
            QRegularExpression::CaseInsensitiveOption);
        return data.match(first).hasMatch();
    }
    // Whether what opens now in the current word is a script's text.
    static bool opensScript(const TFrame& f)
    {
        if (f.Script) return true;
        if (scriptRunner(f)) return true;
        if (!keyWord(f)) return false;
        const qsizetype eq = f.Word.indexOf(u'=');
        // ":if ... d=", ":retry c=": a global command's few keys, by their first letter.
        if (eq == 1 && f.First.startsWith(u':') && QStringLiteral("decoDECO").contains(f.Word[0]))
            return true;
        return routerOsScriptKey(QStringView(f.Word).left(eq + 1));
    }

    // The quoted text opening at m_at (after its '"'); the value inside when it is not closed.
    bool readQuote(TRouterOsPlace& place)
    {
        TFrame& f = m_frames.back();
        const bool script = opensScript(f);
        const bool data = !script && ((f.Close == u')' && !f.Script) || keyWord(f) ||
                                      (f.Words > 0 && f.Word.isEmpty() && dataCommand(f.First)));
        const qsizetype opened = m_at - 1;
        QString content;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'"') {
                ++m_at;
                f.Word += QStringLiteral("\"\"");
                return false;
            }
            if (const qsizetype b = breakAt(m_at)) {
                place.Refused = QStringLiteral("po cudzysłowie otwartym w wierszu %1 i nie zamkniętym w tym "
                                               "wierszu (RouterOS mógłby czytać dalszy tekst inaczej)")
                                    .arg(lineOf(opened));
                m_at += b;
                return true;
            }
            if (c == u'\\') {
                ++m_at;
                if (const qsizetype b = breakAt(m_at)) {
                    m_at += b; // a line joined inside the text
                    continue;
                }
                if (m_at >= m_text.size()) break;
                const QChar e = m_text[m_at++];
                static const QString from = QStringLiteral("nrt_abfv"),
                                     to = QStringLiteral("\n\r\t \a\b\f\v");
                if (from.contains(e)) {
                    content += to[from.indexOf(e)];
                } else if (isHexDigit(e) && m_at < m_text.size() && isHexDigit(m_text[m_at])) {
                    content += QChar(QStringView(m_text).mid(m_at - 1, 2).toString().toUShort(nullptr, 16));
                    ++m_at;
                } else {
                    content += e;
                }
                continue;
            }
            content += c;
            ++m_at;
        }
        // The value stands inside this quoted text.
        if (script) {
            const TRouterOsPlace inner = Read(content, m_depth + 1);
            place.Kind = inner.Kind;
            if (place.Refused.isEmpty()) place.Refused = inner.Refused;
        } else if (data) {
            place.Kind = m_depth == 0 ? TRouterOsPlace::K::QuotedData : TRouterOsPlace::K::ScriptData;
        } else {
            place.Kind = TRouterOsPlace::K::Command;
        }
        place.Quote = TQuote::Double;
        return true;
    }
    static bool isHexDigit(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    }

    TRouterOsPlace read()
    {
        TRouterOsPlace place;
        while (m_at < m_text.size()) {
            TFrame& f = m_frames.back();
            const QChar c = m_text[m_at];
            if (const qsizetype b = breakAt(m_at)) {
                m_at += b;
                endWord(f);
                // A line's end ends a comment and, outside "( )", a command.
                f.Comment = false;
                if (f.Close != u')') newCommand(f);
                continue;
            }
            if (f.Comment) {
                ++m_at; // a backslash continues no comment
                continue;
            }
            ++m_at;
            if (c == u'\\') {
                if (const qsizetype b = breakAt(m_at)) {
                    m_at += b; // the next line goes on with this one
                    continue;
                }
                f.Word += c;
                if (m_at < m_text.size()) f.Word += m_text[m_at++];
                continue;
            }
            if (c == u'#' && f.Words == 0 && f.Word.isEmpty() && f.Close != u')') {
                f.Comment = true;
                continue;
            }
            if (c == u'"') {
                if (readQuote(place)) return finish(place, true);
                continue;
            }
            if (c == u' ' || c == u'\t') {
                endWord(f);
                continue;
            }
            if (c == u';' && f.Close != u')') {
                endWord(f);
                newCommand(f);
                continue;
            }
            if (c == u'[' || c == u'{' || c == u'(') {
                TFrame inner;
                inner.Close = c == u'[' ? u']' : c == u'{' ? u'}' : u')';
                // "source=[:tostr ...]", ":execute (...)": what "[ ]" or "( )" gives is a script's text.
                inner.Script = c != u'{' && opensScript(f);
                f.Word += c;
                m_frames.push_back(inner);
                continue;
            }
            if ((c == u']' || c == u'}' || c == u')') && m_frames.size() > 1 && f.Close == c) {
                m_frames.pop_back();
                m_frames.back().Word += c;
                continue;
            }
            f.Word += c;
        }
        const TFrame& f = m_frames.back();
        if (f.Comment)
            place.Kind = m_depth == 0 ? TRouterOsPlace::K::Data : TRouterOsPlace::K::ScriptData;
        else if (f.Word.isEmpty() || !keyWord(f) || opensScript(f))
            place.Kind = TRouterOsPlace::K::Command;
        else
            place.Kind = m_depth == 0 ? TRouterOsPlace::K::Data : TRouterOsPlace::K::ScriptData;
        return finish(place, false);
    }

    // Whether a command's values may be run later: "/import" and
    // "/system reset-configuration" run the file they name ("/tool fetch"
    // brings one from where its value says); a value of the
    // scripts' environment is a variable; "$f s=..." calls a function whose
    // argument "$s" it may run. Menus by their names' beginnings ("/imp",
    // "/system/reset-conf").
    static bool runsItsValues(const TFrame& f)
    {
        if (f.Close == u')') return false; // an expression, no command
        if (f.First.startsWith(u'$')) return true;
        const auto begins = [](QStringView word, QLatin1StringView name, qsizetype least) {
            return word.size() >= least && name.startsWith(word, Qt::CaseInsensitive);
        };
        for (const QString& w : f.Path) {
            if (w.contains(u'=')) continue;
            for (const QStringView part : QStringView(w).split(u'/', Qt::SkipEmptyParts))
                if (begins(part, QLatin1StringView("import"), 2) ||
                    begins(part, QLatin1StringView("reset-configuration"), 3) ||
                    begins(part, QLatin1StringView("environment"), 3) ||
                    begins(part, QLatin1StringView("fetch"), 3))
                    return true;
        }
        return false;
    }
    // Inside what makes a script's text ("source=[ ]") or a variable's value
    // (":local s ...", run later by ":execute $s" or "source=$s", which this
    // reader does not follow), a value may become a command: numbers only.
    static bool readLater(const std::vector<TFrame>& frames)
    {
        // ":loc", ":g": a beginning of the name may stand for it.
        static const QRegularExpression variable(
            QStringLiteral("^:(l(o(c(al?)?)?)?|g(l(o(b(al?)?)?)?)?|s(et?)?)$"),
            QRegularExpression::CaseInsensitiveOption);
        for (const TFrame& f : frames)
            if (f.Script || (!f.Comment && (variable.match(f.First).hasMatch() || runsItsValues(f))))
                return true;
        return false;
    }

    TRouterOsPlace finish(TRouterOsPlace& place, bool quoted)
    {
        if (readLater(m_frames)) place.Kind = TRouterOsPlace::K::Command;
        for (const TFrame& f : m_frames)
            place.Signature +=
                (f.Close.isNull() ? QChar(u'.') : f.Close) + QString(f.Comment                      ? u'#'
                                                                     : f.Words || !f.Word.isEmpty() ? u'+'
                                                                                                    : u'-');
        if (quoted) place.Signature += u'"';
        return place;
    }

    QStringView m_text;
    int m_depth;
    qsizetype m_at = 0;
    std::vector<TFrame> m_frames;
};

TRouterOsPlace routerOsPlaceAt(QStringView before)
{
    return TRouterOsReader::Read(before, 0);
}

TQuote quoteAt(TSkryptValues mode, QStringView before)
{
    if (mode == TSkryptValues::Shell) return shellPlaceAt(before).Quote;
    if (mode == TSkryptValues::RouterOs) return routerOsPlaceAt(before).Quote;
    return TQuote::None;
}

// How a value is written at a place: the quote put around it (none when it
// stands in a quoted text already) and the characters escaped, in order.
struct TWriting
{
    QChar Quote;
    std::vector<std::pair<QChar, QString>> Escapes;
    // The characters that call for the quote (an empty value takes it too, or the
    // word would be "key=" alone); none: always quoted.
    QString QuoteWhen;
    // Round the quoted value (a here-document's line that must not be its end).
    QString Open = QString(), Close = QString();
};

// What RouterOS reads specially outside a quoted text (as RouterOsValue, for a
// value whose control characters are blanks already).
const QString kRouterOsSpecial = QStringLiteral(" \"';$[]{}()\\=?#`");

TWriting writingAt(TSkryptValues mode, TQuote q)
{
    using E = std::vector<std::pair<QChar, QString>>;
    static const E routerOs = {{u'\\', QStringLiteral("\\\\")},
                               {u'"', QStringLiteral("\\\"")},
                               {u'$', QStringLiteral("\\$")},
                               {u'?', QStringLiteral("\\?")}};
    static const E shellSingle = {{u'\'', QStringLiteral("'\\''")}};
    static const E hereDoc = {
        {u'\\', QStringLiteral("\\\\")}, {u'$', QStringLiteral("\\$")}, {u'`', QStringLiteral("\\`")}};
    static const E shellDouble = {{u'\\', QStringLiteral("\\\\")},
                                  {u'"', QStringLiteral("\\\"")},
                                  {u'$', QStringLiteral("\\$")},
                                  {u'`', QStringLiteral("\\`")}};
    switch (mode) {
    case TSkryptValues::RouterOs:
        return {q == TQuote::Double ? QChar() : QChar(u'"'), routerOs, kRouterOsSpecial};
    case TSkryptValues::Shell:
        if (q == TQuote::HereDoc) return {QChar(), hereDoc, QString()};
        if (q == TQuote::HereDocLiteral) return {};
        if (q == TQuote::Single) return {QChar(), shellSingle, QString()};
        if (q == TQuote::Double) return {QChar(), shellDouble, QString()};
        return {QChar(u'\''), shellSingle, QString()};
    case TSkryptValues::AsTheyAre:
        break;
    }
    return {};
}

// The writing of a value at the place before leaves, read with the whole
// script before it. A place where no writing keeps a value a value (inside
// backticks, a line of a quoted here-document that the value could end) is
// refused, naming the line.
TWriting writingFor(TSkryptValues mode, QStringView before, QStringView after = {})
{
    const auto refuse = [&](const QString& why) {
        EDatabaseError e(QStringLiteral("wartość w wierszu %1 skryptu stoi %2")
                             .arg(before.count(QLatin1Char('\n')) + 1)
                             .arg(why));
        e.SetDecorated(true);
        throw e;
    };
    if (mode == TSkryptValues::RouterOs) {
        // A backslash right before the value would take its quote or first character.
        qsizetype slashes = 0;
        while (slashes < before.size() && before[before.size() - 1 - slashes] == QLatin1Char('\\'))
            ++slashes;
        if (slashes % 2)
            refuse(QStringLiteral("tuż za ukośnikiem \\, który zmieniłby pierwszy znak wartości"));
        const TRouterOsPlace place = routerOsPlaceAt(before);
        if (!place.Refused.isEmpty()) refuse(place.Refused);
        return writingAt(mode, place.Quote);
    }
    if (mode != TSkryptValues::Shell) return writingAt(mode, quoteAt(mode, before));
    const TShellPlace place = shellPlaceAt(before);
    if (!place.Refused.isEmpty()) refuse(place.Refused);
    if (const QString why = shellCommandRefusal(before, place); !why.isEmpty()) refuse(why);
    if (const QString why = shellFeedRefusal(before, place, after); !why.isEmpty()) refuse(why);
    // The value is a command's name (after redirections too: "2>/dev/null <#N>"), whatever it holds.
    bool name = false;
    if (!place.InComment) shellValueIsData(before, after, &name);
    if (name) refuse(shellCommandWhy());
    TWriting w = writingAt(mode, place.Quote);
    if (place.Quote == TQuote::HereDoc || place.Quote == TQuote::HereDocLiteral) {
        // A line the value begins could be the document's end ("EOF" in a note).
        QStringView line(place.LineBefore);
        while (place.HereTabs && line.startsWith(QLatin1Char('\t')))
            line = line.mid(1);
        if (QStringView(place.HereEnd).startsWith(line)) {
            if (place.Quote == TQuote::HereDocLiteral)
                refuse(QStringLiteral("na początku wiersza dokumentu <<'%1', który wartość mogłaby zakończyć")
                           .arg(place.HereEnd));
            // The value comes from a command of its own: the line begins "$(", never a delimiter.
            w = writingAt(mode, TQuote::None);
            w.Open = QStringLiteral("$(printf '%s' ");
            w.Close = QStringLiteral(")");
        }
    }
    return w;
}

// A text of the writing as SQL: its characters by code, so no quoting of its own.
QString sqlText(QStringView text)
{
    QStringList chars;
    for (const QChar c : text)
        chars << QStringLiteral("(char(%1 using utf8) collate utf8_polish_ci)").arg(c.unicode());
    return chars.size() == 1
               ? chars.front()
               : QStringLiteral("concat(") + chars.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// A class of the characters for REGEXP.
QString charClass(const QString& chars)
{
    QString p = QStringLiteral("[");
    for (const QChar c : chars) {
        if (QStringLiteral("\\[]^-").contains(c)) p += QLatin1Char('\\');
        p += c;
    }
    return p + QLatin1Char(']');
}

// The expression of a value written as the writing says, with its arguments:
// those of the value for each time it is read, the pattern of QuoteWhen.
QString sqlWritten(const QString& value, const TArgs& valueArgs, const TWriting& w, TArgs& args)
{
    QString expression = value;
    for (const auto& [c, escaped] : w.Escapes)
        expression = QStringLiteral("replace(%1, %2, %3)")
                         .arg(expression, sqlText(QStringView(&c, 1)), sqlText(escaped));
    if (w.Quote.isNull()) {
        args.insert(args.end(), valueArgs.begin(), valueArgs.end());
        return expression;
    }
    expression = QStringLiteral("concat(%1, %2, %1)").arg(sqlText(QStringView(&w.Quote, 1)), expression);
    if (!w.Open.isEmpty())
        expression = QStringLiteral("concat(%1, %2, %3)").arg(sqlText(w.Open), expression, sqlText(w.Close));
    if (w.QuoteWhen.isEmpty()) {
        args.insert(args.end(), valueArgs.begin(), valueArgs.end());
        return expression;
    }
    // The value is read three times: the test, the quoted form, the plain one.
    args.insert(args.end(), valueArgs.begin(), valueArgs.end());
    args.push_back(QStringLiteral("^$|") + charClass(w.QuoteWhen));
    args.insert(args.end(), valueArgs.begin(), valueArgs.end());
    args.insert(args.end(), valueArgs.begin(), valueArgs.end());
    return QStringLiteral("if(%1 regexp :p%2, %3, %1)")
        .arg(value)
        .arg(args.size() - valueArgs.size() * 2)
        .arg(expression);
}

// What a value may hold where it stands, checked on the text the file gets
// (control characters as blanks).
//
// A shell file's value, and one inside a quoted text of a RouterOS template,
// may be read again by another reader the program cannot see: "sh -c '...'",
// eval, trap, ssh, a here-document fed to sh, a RouterOS "source=" or
// ":execute". No quoting holds for every such reader, so the value itself
// must be one that no reader at any depth takes for code: letters (Polish and
// others), digits and . , - _ / : @ + (kSafeSigns). A blank splits words for
// every reader ("X=a touch f" runs touch), so it is taken only where no
// reader gets the value: a comment of the file's own shell, and a RouterOS
// quoted text that is no script's text.
//
// In a RouterOS file a value holds free text only where the router reads it
// as an argument's data: glued after "key=" (the program quotes it) or in a
// quoted text that is no script's text. Where a router may take it for a
// command or a path of one, at any depth of scripts' texts, it must name
// none (Numeric): so an address or a number still stands there.
struct TValueRule
{
    enum class K
    {
        Any,     // a RouterOS value the program quotes itself: read once
        Refused, // values as they are: Refused characters not taken
        SafeSet, // only the safe characters (and a blank when Blank)
        // Where a reader may take the value for a command's name: only a
        // value no program is named by, a digit first, then digits and . : ,
        // (an address, a number, a speed).
        Numeric
    };
    K Kind = K::Any;
    QString Refused;
    bool Blank = false;
    // The value is a word of a command line no quote holds: a leading "-" is an option.
    bool NoDash = false;
    TSkryptValues Mode = TSkryptValues::AsTheyAre;
};

// Whether a shell value begins a word of a command line outside any quote
// (the program's own quote around it is gone when the shell reads it), for
// the file's shell or for a shell reading a here-document: "rm <#NOTATKA>"
// with "-rf" would get an option. Inside a quote the template opened, glued
// to text before it ("x=", "-o") or after "--", it is no option.
bool shellValueIsOption(QStringView before, const TShellPlace& place)
{
    if (place.InComment) return false;
    QString line;
    if (place.Quote == TQuote::None) {
        // A line continued by a backslash goes on with the same command.
        line = before.toString().replace(QStringLiteral("\\\n"), QStringLiteral(" "));
        line = line.mid(line.lastIndexOf(QLatin1Char('\n')) + 1);
    } else if ((place.Quote == TQuote::HereDoc || place.Quote == TQuote::HereDocLiteral) &&
               shellReadsDocument(place.HereCommand)) {
        line = place.LineBefore;
    } else {
        return false;
    }
    if (line.isEmpty() || !(line.back() == u' ' || line.back() == u'\t')) return false;
    // "--" ends the options of the command the value belongs to.
    qsizetype from = line.size();
    while (from > 0 && !QStringLiteral(";|&(`").contains(line[from - 1]))
        --from;
    // Compared as the program gets it: "--" and '--' end the options too.
    for (const QStringView w : QStringView(line).mid(from).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const TShellWord read = shellReadWord(w.trimmed());
        if (read.Closed && read.Text == u"--") return false;
    }
    return true;
}

const QString kSafeSigns = QStringLiteral(".,-_/:@+");

// After: the text after the value to the file's end, as far as the program
// knows it (later values as words).
TValueRule valueRule(TSkryptValues mode, QStringView before, QStringView after = {})
{
    TValueRule r;
    r.Mode = mode;
    switch (mode) {
    case TSkryptValues::AsTheyAre:
        // The value of a bare "key=" word (RouterOS "comment=<#NOTATKA>", a
        // shell assignment): a blank or "=" in it would add an argument.
        r.Kind = TValueRule::K::Refused;
        r.Refused =
            SkryptAsTheyAreRefused + (before.endsWith(QLatin1Char('=')) ? QStringLiteral(" =") : QString());
        break;
    case TSkryptValues::Shell: {
        const TShellPlace place = shellPlaceAt(before);
        bool option = false;
        if (place.InComment || shellValueIsData(before, after, nullptr, &option)) {
            r.Kind = TValueRule::K::SafeSet;
            r.Blank = place.InComment;
            r.NoDash = shellValueIsOption(before, place) || option;
        } else {
            r.Kind = TValueRule::K::Numeric;
        }
        break;
    }
    case TSkryptValues::RouterOs:
        switch (routerOsPlaceAt(before).Kind) {
        case TRouterOsPlace::K::Data:
            break; // the program's quote holds any value
        case TRouterOsPlace::K::QuotedData:
            r.Kind = TValueRule::K::SafeSet;
            r.Blank = true;
            break;
        case TRouterOsPlace::K::ScriptData:
            // The script reads its text again: a blank would split the value there.
            r.Kind = TValueRule::K::SafeSet;
            break;
        case TRouterOsPlace::K::Command:
            r.Kind = TValueRule::K::Numeric;
            break;
        }
        break;
    }
    return r;
}

// The value as every mode writes it before its quoting: one line, control characters as blanks.
QString blankedControls(QString value)
{
    for (QChar& c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return value;
}

// The first character of the (blanked) value the rule refuses; empty when none.
QString firstRefused(const TValueRule& rule, const QString& value)
{
    if (rule.NoDash && value.startsWith(QLatin1Char('-'))) return QStringLiteral("-");
    if (rule.Kind == TValueRule::K::Numeric && !value.isEmpty() && !(value[0] >= u'0' && value[0] <= u'9'))
        return value.left(value[0].isHighSurrogate() ? 2 : 1);
    for (const char32_t c : value.toUcs4()) {
        bool refused = false;
        if (rule.Kind == TValueRule::K::Refused)
            refused = c < 0x10000 && rule.Refused.contains(QChar(char16_t(c)));
        else if (rule.Kind == TValueRule::K::SafeSet)
            refused = !(QChar::isLetter(c) || (c >= U'0' && c <= U'9') ||
                        (c < 0x80 && kSafeSigns.contains(QChar(char16_t(c)))) || (rule.Blank && c == U' '));
        else if (rule.Kind == TValueRule::K::Numeric)
            refused = !((c >= U'0' && c <= U'9') || c == U'.' || c == U':' || c == U',');
        if (refused) return QString::fromUcs4(&c, 1);
    }
    return QString();
}

// The rule as a REGEXP the server matches on a value it refuses (the same
// classes: PCRE's \p{L} is Unicode's letters, as QChar::isLetter).
QString refusedPattern(const TValueRule& rule)
{
    if (rule.Kind == TValueRule::K::Refused) return charClass(rule.Refused);
    if (rule.Kind == TValueRule::K::SafeSet)
        return (rule.NoDash ? QStringLiteral("^-|") : QString()) + QStringLiteral("[^\\p{L}0-9") +
               (rule.Blank ? QStringLiteral(" ") : QString()) + QStringLiteral(".,_/:@+-]");
    if (rule.Kind == TValueRule::K::Numeric) return QStringLiteral("^[^0-9]|[^0-9.:,]");
    return QString();
}

EDatabaseError refusedValue(const QString& templateName, const QString& where, const QString& character,
                            const TValueRule& rule)
{
    const QString shown = QLatin1Char('"') + character + QLatin1Char('"') +
                          (character == QLatin1String(" ") ? QStringLiteral(" (odstęp)") : QString());
    QString why;
    if (rule.Kind == TValueRule::K::Refused)
        why = QStringLiteral(", który w skrypcie kończy wartość albo zaczyna polecenie. Popraw dane albo "
                             "wybierz w szablonie zapis wartości dla RouterOS lub powłoki.");
    else if (rule.Kind == TValueRule::K::Numeric)
        why = QStringLiteral(". Tu wartość stoi tam, gdzie polecenie mogłoby wziąć ją za nazwę programu "
                             "albo polecenia, więc może mieć tylko cyfry i znaki . : , i zaczynać się "
                             "cyfrą (adres, liczba). Popraw dane albo zmień szablon tak, by wartość była "
                             "argumentem polecenia, które czyta ją tylko jako dane (klucz=<#ZMIENNA> albo "
                             "tekst w cudzysłowie). Dla pliku, który nie jest skryptem, wybierz zapis "
                             "wartości bez zmian.");
    else if (rule.Mode == TSkryptValues::Shell && character == QLatin1String("-") && rule.NoDash)
        why = QStringLiteral(" na początku, a stoi poza cudzysłowem jako osobne słowo polecenia powłoki, "
                             "które wzięłoby ją za opcję. Popraw dane albo postaw w szablonie \"--\" przed "
                             "zmienną.");
    else if (rule.Mode == TSkryptValues::Shell)
        why = QStringLiteral(". W pliku powłoki wartość może mieć tylko litery, cyfry i znaki . , - _ / : "
                             "@ +, a odstęp tylko w komentarzu (#): każdy inny znak, także odstęp, "
                             "tabulator i koniec wiersza, powłoka czytająca wartość jeszcze raz (sh -c, "
                             "eval, trap, ssh, dokument podany do sh) mogłaby wziąć za polecenie albo "
                             "osobne słowo. Popraw dane.");
    else
        why = QStringLiteral(". W tekście w cudzysłowie szablonu RouterOS wartość może mieć tylko litery, "
                             "cyfry, odstęp i znaki . , - _ / : @ +, a w tekście skryptu (source=, "
                             "on-event=, :execute, :parse) bez odstępu, bo uruchomiony skrypt czyta ten "
                             "tekst jeszcze raz jako polecenia. Popraw dane albo postaw zmienną szablonu "
                             "poza cudzysłowem.");
    EDatabaseError e(QStringLiteral("Skrypt \"%1\" nie został zbudowany: %2 zawiera znak %3")
                         .arg(templateName, where, shown) +
                     why);
    e.SetDecorated(true);
    return e;
}

// The server cuts a too long value silently in the program's empty SQL mode;
// for the build's own statements a cut line is an error.
const char* const kStrict = "SET STATEMENT sql_mode='STRICT_ALL_TABLES' FOR ";

const QString kScriptZeroDate = QStringLiteral("0000-00-00");

// The build log: "date time message" lines, saved in the export folder.
class TSkryptLog
{
public:
    void Add(const QString& message)
    {
        m_lines << NetworkNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(' ') + message;
    }
    void Save(const QString& name) const
    {
        try {
            SaveCp1250OrUtf8Text(ExportFolder + name, SkryptText(QString(), m_lines, QString()));
        } catch (const std::exception&) {
            // The log is a record of the build: a full disk must not hide the build's own error.
        }
    }

private:
    QStringList m_lines;
};

bool hasCode(const EDatabaseError& e, std::initializer_list<int> codes)
{
    return std::any_of(e.ErrorCodes().begin(), e.ErrorCodes().end(),
                       [&](int c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); });
}

// The template in its pieces, read once from left to right: the text between
// the tokens, and the tokens of the table where they stand. A "<#" that starts
// no token of the table is text (a token the table lacks stays as it is).
struct TTemplatePiece
{
    QString Text;                        // before the token
    const TSkryptToken* Token = nullptr; // none after the last text
};

class TSkryptBuild
{
public:
    TSkryptBuild(int index, TDedicatedSession& session) : m_index(index), m_s(session) {}
    void Run();

private:
    TExecResult exec(const QString& sql, const TArgs& args = {})
    {
        if (SkryptStatementHook()) SkryptStatementHook()(sql, args);
        return m_s.ExecQuery(sql, args);
    }
    bool isEmpty(const QString& sql, const TArgs& args = {})
    {
        if (SkryptStatementHook()) SkryptStatementHook()(sql, args);
        return m_s.IsQueryEmpty(sql, args);
    }
    bool readTemplate();
    void runSmokePing(int mode);
    void runTemplate();
    void ensureFunction(const char* name, const char* body);
    QStringList expandLines();
    void replaceTokens();
    void upload(const QString& localFile, const QString& remoteName, bool templateMode);
    void refuseUnsafeValues(const std::vector<TTemplatePiece>& pieces, const QString& start);
    QString expandEdge(const QString& text, const char* where, const QString& prefix = QString(),
                       const QString& suffix = QString());
    // The shell text before the template's line: the header.
    QString shellPrefix() const;
    // The text before the template's line as the file's reader meets it.
    QString linePrefix() const;
    // The shell text after the template's line: its break and the footer.
    QString shellSuffix() const;
    // The template's text after the piece's token, later tokens as words, then shellSuffix.
    QString shellAfter(const std::vector<TTemplatePiece>& pieces, size_t piece) const;
    // The writing of a token's value where before leaves it; a place no
    // writing holds stops the build, named.
    TWriting placeWriting(QStringView before, QStringView after, const char* token, const char* where) const;
    EDatabaseError placeRefused(const QString& where, const QString& why) const;
    void stampDate();

    int m_index;
    TDedicatedSession& m_s;
    TSkryptLog m_log;
    QString m_name, m_templateText, m_header, m_footer, m_outputSetting;
    bool m_byDate = false, m_onlyNotified = false, m_skipSuspended = false, m_ftp = false;
    TSkryptValues m_values = TSkryptValues::RouterOs;
    QString m_ip, m_port, m_login, m_password, m_folder1, m_folder2;
    std::map<TCompanyValue, QString> m_company;
    QString extraWhere() const;
};

QString TSkryptBuild::extraWhere() const
{
    QString extra;
    if (m_onlyNotified) extra += QStringLiteral(" and U_POWIADAMIAJ=1 ");
    if (m_skipSuspended) extra += QStringLiteral(" and M_CZYZAWIESZONE<>1 ");
    return extra;
}

bool TSkryptBuild::readTemplate()
{
    auto q = m_s.OpenQuery(QStringLiteral("select * from Skrypty where SKR_INDEX=:p1"), {m_index});
    if (q->IsEmpty()) return false;
    const auto text = [&q](const TDbColumn& f) { return q->FieldByName(f)->AsString(); };
    const auto flag = [&q](const TDbColumn& f) { return q->FieldByName(f)->AsInteger() == 1; };
    m_name = text(col::SKR_NAZWASZABLONU);
    m_templateText = text(col::SKR_SZABLON);
    m_header = text(col::SKR_NAGLOWEK);
    m_footer = text(col::SKR_STOPKA);
    m_outputSetting = text(col::SKR_PLIKWYNIKOWY);
    m_byDate = flag(col::SKR_CZYNAZWAZDATY);
    m_onlyNotified = flag(col::SKR_CZYTYLKOZALEGAJACY);
    m_skipSuspended = flag(col::SKR_CZYPOMINNIEAKTYWNE);
    m_ftp = flag(col::SKR_CZYWYSYLAJNAFTP);
    m_ip = text(col::SKR_IP).trimmed();
    m_port = text(col::SKR_PORT);
    m_login = text(col::SKR_LOGIN);
    m_password = text(col::SKR_HASLO);
    m_folder1 = text(col::SKR_PODKATALOG1).trimmed();
    m_folder2 = text(col::SKR_PODKATALOG2).trimmed();
    const int values = q->FieldByName(col::SKR_ZAPISWARTOSCI)->AsInteger();
    // An unknown choice is written the safest way a script can take.
    m_values = values == int(TSkryptValues::AsTheyAre) || values == int(TSkryptValues::Shell)
                   ? TSkryptValues(values)
                   : TSkryptValues::RouterOs;
    // The shell reads the lines the file gets: read by the program the same way.
    m_templateText = SkryptTemplateText(m_values, m_templateText);
    m_header = SkryptTemplateText(m_values, m_header);
    m_footer = SkryptTemplateText(m_values, m_footer);
    return true;
}

void TSkryptBuild::Run()
{
    // A template deleted meanwhile at another workstation: nothing to build.
    if (!readTemplate()) return;
    m_log.Add(QStringLiteral("Budowanie skryptu"));
    if (m_name == QLatin1String("smokeping.txt")) return runSmokePing(1);
    if (m_name == QLatin1String("smokeping2.txt")) return runSmokePing(2);
    runTemplate();
}

void TSkryptBuild::runSmokePing(int mode)
{
    const QString file = QStringLiteral("smokeping.txt");
    LogEvent(QStringLiteral("Budowanie skryptów - Start (smokeping.txt)"));
    bool written = false;
    std::exception_ptr error;
    try {
        written = WriteSmokePingConfig(mode, ExportFolder + file, m_s, ReadSmokePingMenus());
    } catch (...) {
        error = std::current_exception();
    }
    if (written) {
        upload(ExportFolder + file, file, false);
        stampDate();
        LogEvent(QStringLiteral("Budowanie skryptów - Koniec (smokeping.txt)"));
    } else {
        m_log.Add(QStringLiteral("Operacja przerwana"));
        m_log.Add(QStringLiteral("Błąd podczas budowania pliku \"smokeping.txt\" "));
    }
    m_log.Add(QStringLiteral("Budowanie skryptów zakończone"));
    m_log.Save(QStringLiteral("smokeping.log"));
    if (error) std::rethrow_exception(error);
}

void TSkryptBuild::ensureFunction(const char* name, const char* body)
{
    const QString function = QString::fromLatin1(name);
    try {
        // Calling it is the check every account may make; the catalogue shows
        // routines only to accounts with rights on them.
        m_s.GetQueryValueAsString(QStringLiteral("select ") + function + QStringLiteral("('')"));
        return;
    } catch (const EDatabaseError& e) {
        if (!hasCode(e, {1305})) throw; // anything but "does not exist"
    }
    try {
        if (SkryptStatementHook()) SkryptStatementHook()(QString::fromUtf8(body), {});
        m_s.ExecQueryNoParamCheck(QString::fromUtf8(body));
    } catch (const EDatabaseError& e) {
        // Another workstation made it in the meantime.
        if (hasCode(e, {1304})) return;
        if (hasCode(e, {1044, 1142, 1227, 1370, 1419})) {
            EDatabaseError refused(
                QStringLiteral(
                    "Konto bazy danych \"%1\" nie ma uprawnienia CREATE ROUTINE, potrzebnego do "
                    "utworzenia funkcji %2 używanej przy budowaniu skryptów. Poproś administratora "
                    "bazy danych o nadanie tego uprawnienia albo o utworzenie funkcji.")
                    .arg(m_s.Database() ? m_s.Database()->Params().user : QString(), function));
            refused.SetDecorated(true);
            throw refused;
        }
        throw;
    }
}

std::vector<TTemplatePiece> templatePieces(const QString& text)
{
    std::vector<TTemplatePiece> pieces;
    QString literal;
    for (qsizetype p = 0; p < text.size();) {
        const TSkryptToken* found = nullptr;
        if (text.at(p) == QLatin1Char('<') && p + 1 < text.size() && text.at(p + 1) == QLatin1Char('#'))
            for (const TSkryptToken& t : skryptTokens())
                if (QStringView(text).mid(p).startsWith(QLatin1String(t.Token))) {
                    found = &t;
                    break;
                }
        if (!found) {
            literal += text.at(p++);
            continue;
        }
        pieces.push_back({literal, found});
        literal.clear();
        p += qsizetype(qstrlen(found->Token));
    }
    pieces.push_back({literal, nullptr});
    return pieces;
}

void TSkryptBuild::replaceTokens()
{
    const std::vector<TTemplatePiece> pieces = templatePieces(m_templateText);
    if (pieces.size() == 1) return; // no token: every line is the template
    // One pass: every token becomes its value where it stands, once; a value is
    // never read for tokens, so a name or a note holding "<#HASLO>" stays that text.
    // A value is one line: a line break in a note or a name must not start a
    // command of its own in the script; the template's own breaks stay.
    // Each value is written by where it stands in the template (m_values).
    QStringList parts, tokens;
    TArgs args;
    // A shell line is read after the header, as sh reads the file; each
    // earlier value stands as a word ("x"). The line is repeated once per
    // device: it must leave the shell where it found it, or the second
    // device's values would stand elsewhere than the first's.
    const QString start = linePrefix();
    QString before = start;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TTemplatePiece& piece = pieces[i];
        parts << QStringLiteral(":p%1").arg(args.size() + 1);
        args.push_back(piece.Text);
        before += piece.Text;
        if (!piece.Token) continue;
        // The line goes on after the value ("| sh"): later values stand as words.
        const QString after = shellAfter(pieces, i);
        TArgs valueArgs;
        for (TCompanyValue v : piece.Token->Values)
            valueArgs.push_back(m_company.count(v) ? m_company.at(v) : QString());
        parts << sqlWritten(QStringLiteral("regexp_replace(coalesce(") + piece.Token->Expression +
                                QStringLiteral(", ''), '[[:cntrl:]]', ' ')"),
                            valueArgs, placeWriting(before, after, piece.Token->Token, "szablonie"), args);
        before += QLatin1Char('x');
        if (!tokens.contains(QLatin1String(piece.Token->Token))) tokens << QLatin1String(piece.Token->Token);
    }
    if (m_values == TSkryptValues::Shell && shellPlaceAt(start).MidCommand &&
        !shellPlaceAt(before + QLatin1Char('\n')).MidCommand)
        throw placeRefused(
            QStringLiteral("nagłówku"),
            QStringLiteral("nagłówek kończy się w środku polecenia (ukośnikiem \\, | albo && na "
                           "końcu wiersza albo bez końca wiersza), więc wiersz pierwszego "
                           "urządzenia byłby dalszym ciągiem tego polecenia, a kolejnych nie"));
    if (m_values == TSkryptValues::Shell &&
        shellPlaceAt(start).Signature != shellPlaceAt(before + QLatin1Char('\n')).Signature)
        throw placeRefused(QStringLiteral("szablonie"),
                           QStringLiteral("wiersz szablonu zostawia otwarty cudzysłów, $( ) albo dokument "
                                          "(here-document), więc wartości kolejnych urządzeń stałyby w innym "
                                          "miejscu skryptu"));
    // The router reads the lines as one text: a line left open (a "\" at its
    // end, a quote, a block) would put the next device's values elsewhere.
    const TRouterOsPlace lineEnd = m_values == TSkryptValues::RouterOs
                                       ? routerOsPlaceAt(before + QStringLiteral("\r\n"))
                                       : TRouterOsPlace();
    if (!lineEnd.Refused.isEmpty()) throw placeRefused(QStringLiteral("szablonie"), lineEnd.Refused);
    if (m_values == TSkryptValues::RouterOs && routerOsPlaceAt(start).Signature != lineEnd.Signature)
        throw placeRefused(
            QStringLiteral("szablonie"),
            QStringLiteral("wiersz szablonu (po nagłówku) kończy się ukośnikiem \\ albo zostawia "
                           "otwarty cudzysłów, nawias [ ], { } lub ( ), albo nagłówek kończy "
                           "się w środku polecenia, więc wartości kolejnych urządzeń stałyby w "
                           "innym miejscu skryptu"));
    // The places first (a template's fault), then the values (the data's).
    refuseUnsafeValues(pieces, start);
    const QString sql = QString::fromLatin1(kStrict) + QString::fromLatin1(kReplaceJoin) +
                        QStringLiteral("SKRT_LINIJKA=concat(") + parts.join(QStringLiteral(", ")) +
                        QLatin1Char(')');
    try {
        exec(sql, args);
    } catch (const EDatabaseError& e) {
        if (!hasCode(e, {1406})) throw;
        EDatabaseError tooLong(
            QStringLiteral("Linia skryptu \"%1\" po wstawieniu zmiennych (%2) jest dłuższa niż "
                           "2000 znaków. Skrypt nie został zbudowany.")
                .arg(m_name, tokens.join(QStringLiteral(", "))));
        tooLong.SetDecorated(true);
        throw tooLong;
    }
}

// A template whose values go as they are: the first device with a value that
// could end a value or start a command stops the build, named.
void TSkryptBuild::refuseUnsafeValues(const std::vector<TTemplatePiece>& pieces, const QString& start)
{
    QSet<QPair<const TSkryptToken*, QString>> checked;
    QString before = start;
    int line = 1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TTemplatePiece& piece = pieces[i];
        before += piece.Text;
        line += int(piece.Text.count(QLatin1Char('\n')));
        if (!piece.Token) continue;
        const TValueRule rule = valueRule(m_values, before, shellAfter(pieces, i));
        before += QLatin1Char('x');
        const QString pattern = refusedPattern(rule);
        if (pattern.isEmpty() || checked.contains({piece.Token, pattern})) continue;
        checked.insert({piece.Token, pattern});
        TArgs args;
        for (TCompanyValue v : piece.Token->Values)
            args.push_back(m_company.count(v) ? m_company.at(v) : QString());
        const TArgs companyArgs = args;
        // The text the file gets, as replaceTokens writes it: control characters as blanks.
        const QString value = QStringLiteral("regexp_replace(coalesce(") + piece.Token->Expression +
                              QStringLiteral(", ''), '[[:cntrl:]]', ' ')");
        args.push_back(pattern);
        const QString find = QStringLiteral("select SKRT_INDEX, U_INDEX, vU_NazwiskoImie") +
                             QString::fromLatin1(kSelectJoin) + QStringLiteral("where ") + value +
                             QStringLiteral(" regexp :p%1 order by SKRT_INDEX limit 1").arg(args.size());
        if (SkryptStatementHook()) SkryptStatementHook()(find, args);
        auto q = m_s.OpenQuery(find, args);
        if (q->IsEmpty()) continue;
        const QString device = q->CellText(0, 0);
        TArgs one = companyArgs;
        one.push_back(device);
        const QString text =
            m_s.GetQueryValueAsString(QStringLiteral("select ") + value + QString::fromLatin1(kSelectJoin) +
                                          QStringLiteral("where SKRT_INDEX=:p%1").arg(one.size()),
                                      one);
        throw refusedValue(m_name,
                           QStringLiteral("wartość %1 urządzenia %2 (abonent %3 %4) w wierszu %5 szablonu")
                               .arg(QLatin1String(piece.Token->Token), device, q->CellText(0, 1),
                                    q->CellText(0, 2).trimmed())
                               .arg(line),
                           firstRefused(rule, text), rule);
    }
}

QString TSkryptBuild::shellPrefix() const
{
    if (m_values != TSkryptValues::Shell || m_header.isEmpty()) return QString();
    QString header;
    for (const TTemplatePiece& piece : templatePieces(m_header))
        header += piece.Text + (piece.Token ? QStringLiteral("x") : QString());
    return header; // the file goes on with the line right after it (SkryptText)
}

QString TSkryptBuild::linePrefix() const
{
    if (m_values != TSkryptValues::RouterOs) return shellPrefix();
    QString header;
    for (const TTemplatePiece& piece : templatePieces(m_header))
        header += piece.Text + (piece.Token ? QStringLiteral("x") : QString());
    return header;
}

QString TSkryptBuild::shellSuffix() const
{
    if (m_values != TSkryptValues::Shell) return QString();
    QString footer = QStringLiteral("\n");
    for (const TTemplatePiece& piece : templatePieces(m_footer))
        footer += piece.Text + (piece.Token ? QStringLiteral("x") : QString());
    return footer;
}

QString TSkryptBuild::shellAfter(const std::vector<TTemplatePiece>& pieces, size_t piece) const
{
    QString after;
    for (size_t j = piece + 1; j < pieces.size(); ++j)
        after += pieces[j].Text + (pieces[j].Token ? QStringLiteral("x") : QString());
    return after + shellSuffix();
}

EDatabaseError TSkryptBuild::placeRefused(const QString& where, const QString& why) const
{
    EDatabaseError e(QStringLiteral("Skrypt \"%1\" nie został zbudowany: w %2 %3.").arg(m_name, where, why));
    e.SetDecorated(true);
    return e;
}

TWriting TSkryptBuild::placeWriting(QStringView before, QStringView after, const char* token,
                                    const char* where) const
{
    try {
        return writingFor(m_values, before, after);
    } catch (const EDatabaseError& e) {
        throw placeRefused(QString::fromUtf8(where),
                           QLatin1String(token) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// The header or the footer with the company's values, written as the lines' values are.
QString TSkryptBuild::expandEdge(const QString& text, const char* where, const QString& prefix,
                                 const QString& suffix)
{
    if (text.isEmpty()) return QString();
    return ExpandTemplateVariables(
        QStringLiteral("Skrypty"), 0, text, [&](const QString& value, QStringView before) {
            // Each earlier token stands as a word, as its value will.
            static const QRegularExpression token(QStringLiteral("<#[A-Za-z0-9_]+>"));
            const QString place = prefix + before.toString().replace(token, QStringLiteral("x"));
            // The text after the value's own token, later tokens as words.
            QString after;
            if (text.startsWith(before))
                after = text.mid(before.size())
                            .remove(QRegularExpression(QStringLiteral("^<#[A-Za-z0-9_]+>")))
                            .replace(token, QStringLiteral("x")) +
                        suffix;
            QString written;
            try {
                written = SkryptValue(m_values, value, place, after);
            } catch (const EDatabaseError& e) {
                throw placeRefused(QString::fromUtf8(where), QString::fromUtf8(e.what()));
            }
            const QString bad = SkryptValueRefused(m_values, value, place, after);
            if (!bad.isEmpty())
                throw refusedValue(m_name, QStringLiteral("wartość w ") + QString::fromUtf8(where), bad,
                                   valueRule(m_values, place, after));
            return written;
        });
}

QStringList TSkryptBuild::expandLines()
{
    exec(QStringLiteral(
        "CREATE TEMPORARY TABLE IF NOT EXISTS `Skrypt` (`SKRT_INDEX` INT NOT NULL AUTO_INCREMENT "
        ",SKRT_INDEXAUTORYZACJA  INT NOT NULL, `SKRT_LINIJKA` VARCHAR(2000) NOT NULL,PRIMARY KEY "
        "(SKRT_INDEX)) ENGINE = MEMORY COLLATE utf8_polish_ci"));
    TTransactionGuard guard(&m_s);
    try {
        exec(QString::fromLatin1(kStrict) +
                 QStringLiteral("insert into Skrypt (SKRT_INDEX, SKRT_INDEXAUTORYZACJA, SKRT_LINIJKA) select "
                                "M_INDEX, M_INDEXAUTORYZACJA, :p2") +
                 QString::fromLatin1(kDevicesWhere) + extraWhere() +
                 QStringLiteral(" order by U_NAZWISKO, U_IMIE, M_INDEX"),
             {m_templateText, kScriptZeroDate, kScriptZeroDate, kScriptZeroDate});
    } catch (const EDatabaseError& e) {
        if (!hasCode(e, {1406})) throw;
        EDatabaseError tooLong(
            QStringLiteral("Szablon \"%1\" jest dłuższy niż 2000 znaków. Skrypt nie został zbudowany.")
                .arg(m_name));
        tooLong.SetDecorated(true);
        throw tooLong;
    }
    replaceTokens();
    guard.commit();
    if (SkryptStatementHook()) SkryptStatementHook()(QStringLiteral("select SKRT_LINIJKA from Skrypt"), {});
    return m_s.GetQueryValuesAsList(QStringLiteral("select SKRT_LINIJKA from Skrypt"));
}

void TSkryptBuild::runTemplate()
{
    LogEvent(QStringLiteral("Budowanie skryptów - Start"));
    // A name refused for the file is not one for its log either.
    const QString refusal = m_byDate ? QString() : SkryptOutputNameRefusal(m_outputSetting);
    QString logName = SkryptLogName(m_byDate, m_name,
                                    refusal.isEmpty() ? SkryptOutputName(false, m_outputSetting, QString())
                                                      : QStringLiteral("skrypt.txt"));
    std::exception_ptr error;
    try {
        if (!refusal.isEmpty()) {
            EDatabaseError refused(refusal +
                                   QStringLiteral(" Skrypt \"%1\" nie został zbudowany.").arg(m_name));
            refused.SetDecorated(true);
            throw refused;
        }
        m_log.Add(QStringLiteral("Dodawanie funkcji"));
        ensureFunction("alphanum", kAlphanum);
        ensureFunction("alphanum_skr", kAlphanumSkr);
        const QString countSql =
            QStringLiteral("select count(*)") + QString::fromLatin1(kDevicesWhere) + extraWhere();
        if (SkryptStatementHook()) SkryptStatementHook()(countSql, {});
        // The where clause numbers its dates from :p3; binding is by position.
        const int count =
            m_s.GetQueryValueAsInteger(countSql, {kScriptZeroDate, kScriptZeroDate, kScriptZeroDate});

        const auto setting = [](const char* key) {
            return ReadIniString(0, QString::fromLatin1(key), QString());
        };
        const QString flat = setting("U_NrLokalu");
        m_company = {
            {CV::NrKonta, setting("U_NrKonta")},
            {CV::BankSubkonta, setting("U_NazwaBankuSubkonta")},
            {CV::Bank, setting("U_NazwaBanku")},
            {CV::Nazwa, setting("U_Nazwa1") + QLatin1Char(' ') + setting("U_Nazwa2")},
            {CV::Adres, setting("U_Ulica") + QLatin1Char(' ') + setting("U_NrDomu") +
                            (flat.isEmpty() ? QString() : QLatin1Char('/') + flat) + QStringLiteral(", ") +
                            setting("U_KodPocztowy") + QLatin1Char(' ') + setting("U_Miejscowosc")},
            {CV::Regon, setting("U_REGON")},
            {CV::Nip, setting("U_NIP")},
        };

        const QStringList lines = expandLines();
        // The footer is read after the header and one template line.
        QString line;
        for (const TTemplatePiece& piece : templatePieces(m_templateText))
            line += piece.Text + (piece.Token ? QStringLiteral("x") : QString());
        const QString header =
            expandEdge(m_header, "nagłówku", QString(),
                       m_values == TSkryptValues::Shell ? line + shellSuffix() : QString());
        const QString footer = expandEdge(
            m_footer, "stopce",
            m_values != TSkryptValues::AsTheyAre ? linePrefix() + line + QLatin1Char('\n') : QString());
        m_log.Add(QStringLiteral("Urzadzeń dodanych do skryptu %1 ").arg(count));

        const QString file =
            SkryptOutputName(m_byDate, m_outputSetting,
                             DigitsOnly(NetworkNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        logName = SkryptLogName(m_byDate, m_name, file);
        SaveCp1250OrUtf8Text(ExportFolder + file, SkryptText(header, lines, footer, m_values));
        upload(ExportFolder + file, file, true);
        stampDate();
    } catch (...) {
        error = std::current_exception();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            m_log.Add(QStringLiteral("Błąd: ") + QString::fromUtf8(e.what()).simplified());
        }
    }
    try {
        exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Skrypt"));
    } catch (const EDatabaseError&) {
        if (!error) throw;
    }
    m_log.Add(QStringLiteral("Budowanie skryptów zakończone"));
    m_log.Save(logName);
    LogEvent(QStringLiteral("Budowanie skryptów - Koniec"));
    if (error) std::rethrow_exception(error);
}

void TSkryptBuild::upload(const QString& localFile, const QString& remoteName, bool templateMode)
{
    if (!m_ftp || m_ip.isEmpty()) return;
    m_log.Add(QStringLiteral("Wysyłka skryptu na FTP"));
    TFtpClient ftp;
    ftp.Host = m_ip;
    // A stored port that is no port is refused by name, never tried as 21.
    ftp.SetPort(m_port);
    ftp.Passive = true;
    ftp.ReadTimeoutMs = 5000;
    ftp.Username = m_login;
    ftp.Password = m_password;
    m_log.Add(QStringLiteral("Łącze z FTP: ") + m_ip);
    try {
        ftp.Connect();
        // A folder may name sub-folders: each is made and entered in turn.
        for (const QString& folder : {m_folder1, m_folder2})
            for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                ftp.MakeDirectoryIgnoringErrors(part);
                ftp.ChangeDirectory(part);
            }
        if (templateMode) m_log.Add(QStringLiteral("Wysyłam ") + remoteName);
        ftp.Upload(localFile, remoteName);
        ftp.Disconnect();
        m_log.Add(QStringLiteral("Plik ") + remoteName + QStringLiteral(" wysłany na FTP"));
    } catch (const EFtpError& e) {
        m_log.Add(QStringLiteral("Błąd!  ") + m_ip + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        m_log.Add(QStringLiteral("Operacja przerwana"));
        LogEvent(QStringLiteral("Błąd wysyłki na FTP"));
    }
}

void TSkryptBuild::stampDate()
{
    exec(QStringLiteral("update Skrypty set SKR_DATAUZYCIA=:p1 where SKR_INDEX=:p2"),
         {NetworkNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), m_index});
}

} // namespace

const QString SkryptAsTheyAreRefused = QStringLiteral("\"'`$;\\[]{}|&<>");

QString SkryptValuesCaption(TSkryptValues mode)
{
    switch (mode) {
    case TSkryptValues::RouterOs:
        return QStringLiteral("RouterOS (wartości w cudzysłowie)");
    case TSkryptValues::Shell:
        return QStringLiteral("powłoka sh (wartości jako słowa)");
    case TSkryptValues::AsTheyAre:
        break;
    }
    return QStringLiteral("bez zmian (plik, który nie jest skryptem)");
}

QString SkryptValueRefused(TSkryptValues mode, const QString& value, QStringView before, QStringView after)
{
    return firstRefused(valueRule(mode, before, after), blankedControls(value));
}

QString SkryptValue(TSkryptValues mode, const QString& value, QStringView before, QStringView after)
{
    QString v = blankedControls(value);
    const TWriting w = writingFor(mode, before, after);
    bool quote = !w.Quote.isNull() && (w.QuoteWhen.isEmpty() || v.isEmpty());
    for (const QChar c : w.QuoteWhen)
        quote = quote || v.contains(c);
    for (const auto& [c, escaped] : w.Escapes)
        v.replace(c, escaped);
    return quote ? w.Open + w.Quote + v + w.Quote + w.Close : v;
}

TSkryptStatementHook& SkryptStatementHook()
{
    static TSkryptStatementHook hook;
    return hook;
}

QString SkryptOutputName(bool byDate, const QString& outputSetting, const QString& digits)
{
    if (byDate) return digits + QStringLiteral(".txt");
    return outputSetting.trimmed().isEmpty() ? QStringLiteral("skrypt.txt") : outputSetting;
}

QString SkryptOutputNameRefusal(const QString& outputSetting)
{
    const QString name = outputSetting.trimmed();
    if (name.isEmpty()) return QString();
    bool control = false;
    QString shown = name;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) {
            control = true;
            c = QLatin1Char(' ');
        }
    // The file goes into the export folder and, by FTP, into the template's folder: nowhere else.
    if (control || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral(
                   "Plik wynikowy \"%1\" musi być samą nazwą pliku, bez folderu (bez \"/\", \"\\\" "
                   "i \"..\").")
            .arg(shown);
    return QString();
}

QString SkryptLogName(bool byDate, const QString& templateName, const QString& outputName)
{
    return (byDate ? SafeFileNameText(templateName) : outputName) + QStringLiteral(".log");
}

QString SkryptTemplateText(TSkryptValues mode, const QString& text)
{
    if (mode != TSkryptValues::Shell) return text;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r"));
    return QString(text).replace(breaks, QStringLiteral("\n"));
}

QString SkryptText(const QString& header, const QStringList& lines, const QString& footer, TSkryptValues mode)
{
    // sh reads a CR before LF as part of the line: "EOF\r" would end no here-document.
    const QString end = mode == TSkryptValues::Shell ? QStringLiteral("\n") : QStringLiteral("\r\n");
    QString text = header;
    for (const QString& line : lines)
        text += line + end;
    text += footer;
    // Saved as a list of lines: every line break the file's own and the last line ended.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList out = text.split(breaks);
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out.isEmpty() ? QString() : out.join(end) + end;
}

void BuildSkrypt(int scriptIndex, TDedicatedSession& session)
{
    TSkryptBuild(scriptIndex, session).Run();
}

void BuildSkrypt(int scriptIndex)
{
    BuildSkrypt(scriptIndex, *GlobalSession());
}

void BuildAllSkrypty(const TOperatorCallbacks& op)
{
    if (RightDenied(4)) return;
    if (op.Message(QStringLiteral("Czy chcesz uruchomić Budowanie skryptów?"), mtConfirmation,
                   mbYes | mbNo) != mrYes)
        return;
    QElapsedTimer timer;
    timer.start();
    TQuery* q = Data ? Data->QSkrypty.get() : nullptr;
    if (q) {
        if (q->Active())
            RefreshQuery(q, col::SKR_INDEX);
        else
            q->Open();
        std::vector<int> active;
        for (q->First(); !q->Eof(); q->Next())
            if (q->FieldByName(col::SKR_CZYAKTYWNY)->AsInteger() == 1)
                active.push_back(q->FieldByName(col::SKR_INDEX)->AsInteger());
        for (int index : active)
            BuildSkrypt(index);
        RefreshQuery(q, col::SKR_INDEX);
    }
    LogTempInsert(QStringLiteral("Skrypty "), QString::number(double(timer.elapsed()) / 1000.0, 'f', 1)
                                                      .replace(QLatin1Char('.'), QLatin1Char(',')) +
                                                  QStringLiteral(" s"));
}
