// Opening the KSeF client, authentication, and what the operations share.
#include "ksef/KsefOperacje.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/ImportedText.h"
#include "core/MagazynBlob.h"
#include "core/OperatorCallbacks.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/ScrambleText.h"
#include "core/Session.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefBackend.h"
#include "ksef/KsefCertificate.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHtml.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefLimity.h"
#include "ksef/KsefLinks.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefResults.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "ksef/KsefXades.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <exception>
#include <memory>
#include <vector>

// ---------------------------------------------------------------- state

TKsefState::TKsefState() = default;
TKsefState::~TKsefState() = default;

namespace {

std::unique_ptr<TKsefState>& stateHolder()
{
    static std::unique_ptr<TKsefState> state;
    return state;
}

// The client and what belongs to it; the factory and the other objects stay.
void dropClient(TKsefState& st)
{
    st.Client.reset();
    st.Signer.reset();
    st.Certificate.reset();
    st.Xades.reset();
    st.Http.reset();
    st.CompanyId = 0;
    st.Mode = -1;
    st.OnlineSessionOpen = false;
}

QString tokenEnd(const TKsefToken& token)
{
    return token.ValidUntil.isValid()
               ? token.ValidUntil.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
               : QString();
}

// The sign-in the running run holds for the client in place; null outside a run.
TKsefHeldSignIn* heldSignIn(TKsefState& st)
{
    if (st.Runs <= 0 || !st.Client) return nullptr;
    for (TKsefHeldSignIn& h : st.HeldSignIns)
        if (h.Client == st.Client) return &h;
    return nullptr;
}

void forgetHeldSignIn(TKsefState& st, const std::shared_ptr<TKsefClient>& client)
{
    std::erase_if(st.HeldSignIns, [&](const TKsefHeldSignIn& h) { return h.Client == client; });
}

} // namespace

TKsefState& KsefState()
{
    auto& holder = stateHolder();
    if (!holder) {
        holder = std::make_unique<TKsefState>();
        // Released with the application, before the libraries below it shut down.
        static bool registered = false;
        if (!registered && QCoreApplication::instance()) {
            qAddPostRoutine(KsefReleaseState);
            registered = true;
        }
    }
    return *holder;
}

void KsefReleaseState()
{
    stateHolder().reset();
}

// ---------------------------------------------------------------- shared helpers

TKsefClient& KsefOpenClient()
{
    TKsefState& st = KsefState();
    if (!st.Client)
        throw EKsefError(QStringLiteral("Nie otwarto klienta KSeF (brak certyfikatu lub klucza)"));
    return *st.Client;
}

TKsefBackend& KsefFactory()
{
    TKsefState& st = KsefState();
    if (!st.Backend) st.Backend = std::make_unique<TKsefBackend>();
    return *st.Backend;
}

bool KsefPoll(const std::vector<int>& pauses, int budgetMs, const std::function<bool()>& done)
{
    int waited = 0;
    int pause = 0;
    for (size_t i = 0;; ++i) {
        pause = i < pauses.size() ? pauses[i] : qMax(1, pause) * 2;
        if (i > 0 && waited + pause > budgetMs) return false;
        KsefWaitMs(pause);
        waited += pause;
        if (done()) return true;
    }
}

TOperatorCallbacks& KsefOperator()
{
    static TOperatorCallbacks op;
    return op;
}

TKsefProgressScope::TKsefProgressScope(std::function<QString()> current,
                                       std::function<void(const QString&)> set)
    : m_saved(KsefOperator().progress)
{
    // What the line held before the first text of a wait, shared by the calls.
    auto before = std::make_shared<QString>();
    auto showing = std::make_shared<bool>(false);
    KsefOperator().progress = [current = std::move(current), set = std::move(set), before,
                               showing](const QString& text) {
        if (text.isEmpty()) {
            if (*showing) set(*before);
            *showing = false;
            return;
        }
        if (!*showing) *before = current();
        *showing = true;
        set(text);
    };
}

TKsefProgressScope::~TKsefProgressScope()
{
    KsefOperator().progress = std::move(m_saved);
}

void KsefReportWarnings()
{
    TKsefState& st = KsefState();
    if (!st.Http) return;
    for (const QString& w : st.Http->TakeWarnings()) {
        LogEvent(QStringLiteral("KSeF - ostrzeżenie systemu: ") + w);
        if (st.WarningsShown.contains(w)) continue;
        st.WarningsShown.insert(w);
        KsefOperator().Message(QStringLiteral("Komunikat systemu KSeF:\r\n") + w, mtWarning, mbOK);
    }
}

TKsefWarningGuard::~TKsefWarningGuard()
{
    try {
        KsefReportWarnings();
    } catch (...) {
        // A warning that cannot be logged must not hide the operation's own error.
    }
}

QDate KsefDocIssueDate(const TKsefDocKind& kind, int index)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(kind.Doc(invcol::DATAWYSTAWIENIA), kind.DocumentTable(), kind.Doc(invcol::INDEX)),
        {index});
    return q->IsEmpty() ? QDate() : q->Fields(0)->AsDate();
}

int KsefDocCompany(const TKsefDocKind& kind, int index)
{
    const int company = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(kind.Doc(invcol::PODMIOT), kind.DocumentTable(), kind.Doc(invcol::INDEX)),
        {index});
    return company > 0 ? company : 1;
}

QString KsefDocNumber(const TKsefDocKind& kind, int index)
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(kind.Doc(invcol::NUMERTXT), kind.DocumentTable(), kind.Doc(invcol::INDEX)),
        {index});
}

QString KsefExportFile(const TKsefDocKind& kind, int index)
{
    return ExportFolder + kind.FileName(index);
}

QString KsefWriteDocXml(const TKsefDocKind& kind, int index)
{
    if (kind.Kind == 'F') return WriteKsefFvXml(index);
    const int buyerOnly = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select FVK_CZYKORDANYCHNABYWCY from Fvk where FVK_INDEX=:p1"), {index});
    return buyerOnly != 0 ? WriteKsefFvkBuyerXml(index) : WriteKsefFvkXml(index);
}

bool KsefRowExists(const TKsefDocKind& kind, int index)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select 1 from %1 where %2=:p1").arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
        {index});
}

void KsefSaveText(const QString& path, const QByteArray& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw EKsefError(QStringLiteral("Nie można zapisać pliku: ") + path);
}

QString KsefXmlForLog(const QByteArray& xml)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(xml);
    if (utf8.hasError()) text = ImportedFileText(xml);
    // The row is made into a page again, so it keeps the document as KSeF gave
    // it; a character the database can't hold goes as a character reference,
    // which an XML reader reads as the same character.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QStringLiteral("&#x%1;").arg(uint(QChar::surrogateToUcs4(text[i], text[i + 1])), 0, 16);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---------------------------------------------------------------- opening

bool KsefCertificatesPresent(int mode)
{
    const bool online = mode != 2;
    for (const QString& name : {online ? QStringLiteral("CrtOnline.crt") : QStringLiteral("CrtOffline.crt"),
                                online ? QStringLiteral("KeyOnline.key") : QStringLiteral("KeyOffline.key")})
        if (GlobalSession()->IsQueryEmpty(
                QStringLiteral("select 1 from MagazynBlob where MB_PRIV=:p1 and MB_NAZWA=:p2"), {0, name}))
            return false;
    return true;
}

void KsefInit(int mode, int companyId, QString& text)
{
    text = QStringLiteral("0");
    TKsefState& st = KsefState();
    const int gateway = KsefReadGatewaySetting();
    const QString pair = mode == 1 ? QStringLiteral("Online") : QStringLiteral("Offline");
    const QString crtName = QStringLiteral("Crt") + pair + QStringLiteral(".crt");
    const QString keyName = QStringLiteral("Key") + pair + QStringLiteral(".key");
    try {
        const QString crtPath =
            PrivateFolder +
            ReadIniString(0, QStringLiteral("KSeF_") + crtName + QStringLiteral("_Nazwa"), QString());
        const QString keyPath =
            PrivateFolder +
            ReadIniString(0, QStringLiteral("KSeF_") + keyName + QStringLiteral("_Nazwa"), QString());
        const QString credentials = crtPath + QLatin1Char('\n') + keyPath;
        if (st.Runs > 0) {
            // The run's sign-in of this very company, NIP and certificate goes on with its client.
            SetCurrentPodmiot(companyId);
            const QString nip = KsefOwnNip();
            for (const TKsefHeldSignIn& h : st.HeldSignIns) {
                if (h.Mode != mode || h.CompanyId != companyId || h.Gateway != gateway || h.Nip != nip ||
                    h.Credentials != credentials)
                    continue;
                if (st.Client != h.Client) st.OnlineSessionOpen = false;
                st.Client = h.Client;
                st.Signer = h.Signer;
                st.Certificate = h.Certificate;
                st.Xades = h.Xades;
                st.Http = h.Http;
                st.Gateway = gateway;
                st.CompanyId = companyId;
                st.Mode = mode;
                st.Credentials = credentials;
                text = QStringLiteral("Wersja: ") + KsefFactory().ComponentVersion();
                return;
            }
        }
        FetchFileBlob(0, crtName);
        FetchFileBlob(0, keyName);
        if (!QFileInfo(crtPath).isFile() || !QFileInfo(keyPath).isFile()) {
            // The client in place may be another company's or mode's: nothing may go on with it.
            dropClient(st);
            text = QStringLiteral("Brak cert");
            return;
        }
        TKsefBackend& factory = KsefFactory();
        auto client = factory.CreateKsefClient();
        auto signer = factory.CreateCertificateSigner(QStringLiteral("TlgOSSLCertificateSigner"));
        const QString password =
            UnscrambleText(ReadIniString(0, QStringLiteral("KSeF_Haslo") + pair, QString()));
        auto certificate = signer->LoadCertificate(crtPath, 0, keyPath, 0, password);
        auto xades = factory.CreateXadesSigner();
        client->SetXades(xades);
        client->SetCertificate(certificate);
        client->SetSubjectIdentifierType(0);
        auto http = factory.CreateHttpClient(QStringLiteral("TlgFPCHTTPClient"));
        http->SetRetryBudget(st.Waits.RetryMaxSingleSeconds, st.Waits.RetryMaxTotalSeconds);
        client->SetHttpClient(http);
        client->SetRandomGenerator(QStringLiteral("TlgOSSLRandomGenerator"));
        client->SetBase64Encoder(QStringLiteral("TlgFPCBase64Encoder"));
        client->SetHashProvider(QStringLiteral("TlgOSSLSHA256Hash"));
        client->SetAesProvider(QStringLiteral("TlgOSSLAES256Encrypt"));
        client->SetRsaPublicKeyProvider(QStringLiteral("TlgOSSLRSAPublicKey"));
        client->SetGateway(gateway);
        client->SetAuthTokenSchema(2);
        SetCurrentPodmiot(companyId);
        const QString nip = KsefOwnNip();
        client->SetNip(nip);
        // The count goes through a connection of its own: inside a caller's
        // transaction its rows would stay unseen by the other workstations
        // (and locked against their count) until that transaction ends, and
        // would go with its rollback although the requests went out.
        auto pacing = std::make_shared<std::unique_ptr<TDedicatedSession>>();
        auto counter = [pacing] {
            if (!*pacing) *pacing = TDedicatedSession::OpenConnection(QStringLiteral("KsefLimity"));
            return pacing->get();
        };
        client->SetRequestGate(
            {[nip, counter](const QByteArray& method, const QString& path) {
                 KsefPaceRequest(counter(), nip, method, path);
             },
             [nip, counter](const QByteArray& method, const QString& path, int retryAfterSeconds) {
                 KsefKeepRetryAfter(counter(), nip, method, path, retryAfterSeconds);
             }});
        client->SetVerifyCertificateChain(-1);

        st.Client = client;
        st.OnlineSessionOpen = false; // the session of the client replaced went with it
        st.Signer = signer;
        st.Certificate = certificate;
        st.Xades = xades;
        st.Http = http;
        st.Gateway = gateway;
        st.CompanyId = companyId;
        st.Mode = mode;
        st.Credentials = credentials;
        text = QStringLiteral("Wersja: ") + factory.ComponentVersion();
    } catch (...) {
        // A half-opened client must not carry on as if it were the company's.
        dropClient(st);
        throw;
    }
}

TKsefCompanyScope::TKsefCompanyScope() : m_previous(CurrentPodmiotId > 0 ? CurrentPodmiotId : 1) {}

TKsefCompanyScope::~TKsefCompanyScope()
{
    try {
        SetCurrentPodmiot(m_previous);
    } catch (...) {
        // A failed switch is made again by the next one (the company is then unknown).
    }
}

void KsefInitMain(int mode, QString& text)
{
    KsefInit(mode, 1, text);
}

namespace {
// The work in an opened session; a failed work ends the session quietly.
void workInSession(QString& text, const std::function<void()>& work)
{
    KsefOpenSession(text);
    try {
        work();
    } catch (const EKsefError& e) {
        // Tokens KSeF refused past their refresh are of no use to the run's next session.
        if (e.HttpStatus() == 401) forgetHeldSignIn(KsefState(), KsefState().Client);
        KsefCloseSessionQuietly();
        throw;
    } catch (...) {
        KsefCloseSessionQuietly();
        throw;
    }
}

// Ends the authentication of the client; a refusal by the limit is waited out
// (each try waits as Retry-After asks): swallowed, the next click would breach
// the limit again at once. False when KSeF reported another error (ending is a
// courtesy to KSeF: nothing to show).
bool endAuthentication(const std::function<TKsefClient&()>& client)
{
    for (int attempt = 1;; ++attempt) {
        try {
            // KSeF refuses the ending under an access token that ran out (a run
            // holds one long), which would leave the refresh token usable for days.
            try {
                client().CurrentTokens();
            } catch (const EKsefError& e) {
                if (e.HttpStatus() == 429) throw;
                // A refresh refused: the ending below forgets the tokens all the same.
            }
            client().EndAuthentication();
            return true;
        } catch (const EKsefError& e) {
            if (e.HttpStatus() != 429) return false;
            // A block longer than the client waits out (an hour's limit, kept by
            // the request counter too) is not over at the next try: it says when.
            const bool blocked = e.RetryAfterSeconds() > KsefState().Waits.RetryMaxSingleSeconds;
            if (blocked || attempt >= KsefState().Waits.CloseAttempts) {
                EKsefError refused(
                    QStringLiteral("KSeF nadal odrzuca zapytania z powodu przekroczenia limitu; "
                                   "zakończenie sesji nie powiodło się. ") +
                        (blocked ? e.Message() : QStringLiteral("Spróbuj ponownie za kilka minut.")),
                    429, 0, e.RawResponse());
                refused.SetRetryAfterSeconds(e.RetryAfterSeconds());
                throw refused;
            }
        }
    }
}
} // namespace

TKsefSignInRun::TKsefSignInRun(std::function<void(const QString&)> refused)
    : m_refused(std::move(refused)), m_exceptions(std::uncaught_exceptions())
{
    TKsefState& st = KsefState();
    m_owner = st.Runs == 0;
    ++st.Runs;
}

TKsefSignInRun::~TKsefSignInRun()
{
    QString refused;
    try {
        refused = End();
    } catch (...) {
        // Ending is a courtesy to KSeF: it must not hide what the run did or threw.
    }
    if (refused.isEmpty() || !m_refused || std::uncaught_exceptions() != m_exceptions) return;
    try {
        m_refused(refused);
    } catch (...) {
    }
}

QString TKsefSignInRun::End()
{
    if (m_ended) return QString();
    m_ended = true;
    TKsefState& st = KsefState();
    if (st.Runs > 0) --st.Runs;
    if (!m_owner) return QString();
    const TKsefWarningGuard warnings;
    std::vector<TKsefHeldSignIn> held;
    held.swap(st.HeldSignIns);
    QString refused;
    for (const TKsefHeldSignIn& h : held) {
        if (h.Client == st.Client) KsefCloseOnlineSessionQuietly();
        if (h.Client->Tokens().AccessToken.IsEmpty()) continue;
        try {
            endAuthentication([&h]() -> TKsefClient& { return *h.Client; });
        } catch (const EKsefError& e) {
            if (refused.isEmpty()) refused = e.Message();
        }
    }
    return refused;
}

void KsefInSession(const std::function<void()>& work)
{
    QString text;
    workInSession(text, work);
    KsefCloseSession(text);
}

QString KsefInSessionEndRefusal(const std::function<void()>& work)
{
    QString text;
    workInSession(text, work);
    try {
        KsefCloseSession(text);
    } catch (const EKsefError& e) {
        return e.Message();
    }
    return QString();
}

void KsefCloseOnlineSessionQuietly()
{
    TKsefState& st = KsefState();
    if (!st.OnlineSessionOpen) return;
    st.OnlineSessionOpen = false;
    try {
        if (st.Client) st.Client->CloseOnlineSession(st.OnlineSession);
    } catch (const EKsefError&) {
    }
}

void KsefCloseSessionQuietly()
{
    QString ignored;
    try {
        KsefCloseSession(ignored);
    } catch (...) {
    }
}

void KsefOpenSession(QString& text)
{
    const TKsefWarningGuard warnings;
    TKsefState& st = KsefState();
    TKsefClient& client = KsefOpenClient();
    if (const TKsefHeldSignIn* held = heldSignIn(st)) {
        // The run signed this client in: its tokens serve, refreshed when near their end.
        const TKsefTokens& t = client.Tokens();
        if (!t.AccessToken.IsEmpty() && (t.AccessToken.IsValid(60) || t.RefreshToken.IsValid())) {
            try {
                const TKsefTokens tokens = client.CurrentTokens();
                text = QStringLiteral("Nr sesji: ") + held->Reference +
                       QStringLiteral("\r\nRefreshToken.ValidUntil: ") + tokenEnd(tokens.RefreshToken) +
                       QStringLiteral("\r\nAccessToken.ValidUntil: ") + tokenEnd(tokens.AccessToken);
                return;
            } catch (const EKsefError& e) {
                // A refresh KSeF refuses (401) leaves signing in again; anything else is the session's error.
                if (e.HttpStatus() != 401) throw;
            }
        }
        forgetHeldSignIn(st, st.Client);
    }
    // An online session of an earlier authentication is not this one's.
    st.OnlineSessionOpen = false;
    const TKsefAuthResult r1 = client.Authenticate();
    // KSeF answers 100 while it checks the signature; tokens asked for before
    // 200 are refused (21301).
    TKsefAuthStatus r2;
    const bool finished = KsefPoll(st.Waits.AuthPauses, st.Waits.AuthBudgetMs, [&] {
        r2 = client.AuthenticationStatus();
        return r2.Status.Code != 100;
    });
    if (!finished)
        throw EKsefError(
            QStringLiteral("KSeF nie zakończył uwierzytelnienia w ciągu %1 s; spróbuj ponownie później")
                .arg(st.Waits.AuthBudgetMs / 1000));
    if (r2.Status.Code != 200) {
        QString details = r2.Status.DetailsStr();
        throw EKsefError(
            QStringLiteral("Uwierzytelnienie w KSeF nie powiodło się (%1): %2%3")
                .arg(r2.Status.Code)
                .arg(r2.Status.Description, details.isEmpty() ? QString() : QStringLiteral(" - ") + details),
            0, r2.Status.Code, r2.RawResponse);
    }
    const TKsefTokens r3 = client.RedeemTokens();
    if (st.Runs > 0) {
        forgetHeldSignIn(st, st.Client);
        st.HeldSignIns.push_back({st.Mode, st.CompanyId, st.Gateway, client.Nip(), st.Credentials,
                                  r1.ReferenceNumber, st.Client, st.Signer, st.Certificate, st.Xades,
                                  st.Http});
    }
    text = QStringLiteral("Nr sesji: ") + r1.ReferenceNumber +
           QStringLiteral("\r\nRefreshToken.ValidUntil: ") + tokenEnd(r3.RefreshToken) +
           QStringLiteral("\r\nAccessToken.ValidUntil: ") + tokenEnd(r3.AccessToken);
}

void KsefCloseSession(QString& text)
{
    const TKsefWarningGuard warnings;
    text = QStringLiteral("0");
    KsefCloseOnlineSessionQuietly();
    // The run ends its sign-ins itself, once, when it goes.
    if (heldSignIn(KsefState())) {
        text = QStringLiteral("1");
        return;
    }
    if (endAuthentication([]() -> TKsefClient& { return KsefOpenClient(); })) text = QStringLiteral("1");
}

bool KsefDuplicateIsOwn(const TKsefDocKind& kind, int index, const QString& ksefNumber)
{
    TDedicatedSession* s = GlobalSession();
    if (!s->IsQueryEmpty(QStringLiteral("select 1 from %1 where %2=:p1 and %3<>:p2")
                             .arg(kind.Table(), kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::IDFAKTURY)),
                         {ksefNumber, index}))
        return false;
    return s->IsQueryEmpty(
        QStringLiteral("select 1 from %1 a join %1 b on b.%2=a.%2 and b.%3=a.%3 and b.%4<>a.%4 "
                       "where a.%4=:p1")
            .arg(kind.DocumentTable(), kind.Doc(invcol::NUMERTXT), kind.Doc(invcol::PODMIOT),
                 kind.Doc(invcol::INDEX)),
        {index});
}

void KsefLogDuplicate(const TKsefDocKind& kind, int index, const TKsefStatus& status)
{
    LogEvent(QStringLiteral("KSeF - duplikat dokumentu %1 (%2): numer KSeF %3 nadany w sesji %4")
                 .arg(KsefDocNumber(kind, index), QString::number(index), status.OriginalKsefNumber,
                      status.OriginalSessionReferenceNumber));
}

void KsefInsertLog(const std::vector<std::pair<TDbColumn, TArg>>& columns)
{
    QStringList names;
    QStringList marks;
    TArgs args;
    auto add = [&](const QString& name, const TArg& value) {
        names << name;
        marks << QStringLiteral(":p%1").arg(marks.size() + 1);
        args.push_back(value);
    };
    for (const auto& [name, value] : columns)
        add(name, value);
    add(col::KSEF_OPERATORID, OperatorId);
    add(col::KSEF_TYPBRAMKI, KsefState().Gateway);
    GlobalSession()->ExecQuery(QStringLiteral("insert into Ksef(%1) values (%2)")
                                   .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                               args);
}

namespace {

// "POPRZEDNI STATUS FV", "POPRZEDNI STATUS KOR": the kind goes with the
// document's index, which alone names no document.
QString earlierRowIdentifier(const TKsefDocKind& kind)
{
    return kind.Kind == 'F' ? QStringLiteral("POPRZEDNI STATUS FV") : QStringLiteral("POPRZEDNI STATUS KOR");
}

} // namespace

void KsefKeepEarlierRow(const TKsefDocKind& kind, const TKsefEarlierRow& row, const QString& session)
{
    // The row's own gateway, so the cleanup of a test environment takes both together.
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "insert into Ksef(%1, %2, %3, %4, %5, %6, %7, %8, %9) values (:p1, :p2, :p3, :p4, :p5, "
            ":p6, :p7, :p8, :p9)")
            .arg(col::KSEF_IDENTYFIKATOR.Text(), col::KSEF_IDFAKTURY.Text(), col::KSEF_NRREFSESJI.Text(),
                 col::KSEF_STATUS.Text(), col::KSEF_DANE.Text(), col::KSEF_NRREFFAKTURY.Text(),
                 col::KSEF_PLIK.Text(), col::KSEF_OPERATORID.Text(), col::KSEF_TYPBRAMKI.Text()),
        {earlierRowIdentifier(kind), row.Index, session, row.Status, row.Session, row.InvoiceRef,
         kind.FileName(row.Index), OperatorId, row.Gateway});
}

int KsefGiveBackEarlierRows(const TKsefDocKind& kind, const QString& session, int index)
{
    return GlobalSession()
        ->ExecQuery(
            QStringLiteral(
                "update %1 t join Ksef l on l.%2=t.%3 and l.%4=t.%5 and l.%6=:p1 set t.%5=l.%7, "
                "t.%8=l.%9, t.%10=l.%11, t.%12=l.%13 where t.%5=:p2 and t.%8 in (:p3, :p4) and t.%10='' "
                "and t.%14='' and (:p5=0 or t.%3=:p6)")
                .arg(kind.Table(), col::KSEF_IDFAKTURY.Text(), kind.Col(ksefcol::IDFAKTURY),
                     col::KSEF_NRREFSESJI.Text(), kind.Col(ksefcol::NRREFSESJI),
                     col::KSEF_IDENTYFIKATOR.Text(), col::KSEF_DANE.Text(), kind.Col(ksefcol::STATUS),
                     col::KSEF_STATUS.Text())
                .arg(kind.Col(ksefcol::NRREFFAKTURY), col::KSEF_NRREFFAKTURY.Text(),
                     kind.Col(ksefcol::TYPBRAMKI), col::KSEF_TYPBRAMKI.Text(), kind.Col(ksefcol::NRKSEF)),
            {earlierRowIdentifier(kind), session, KsefStatusInPackage, KsefStatusUnknown, index, index})
        .RowsAffected;
}

bool KsefListNamesAnotherSession(const QString& session, const QList<TKsefInvoiceStatus>& items)
{
    QStringList references;
    for (const TKsefInvoiceStatus& item : items)
        if (!item.ReferenceNumber.isEmpty()) references << item.ReferenceNumber;
    // KSeF's largest page at a time, as bound parameters.
    for (qsizetype from = 0; from < references.size(); from += 1000) {
        TArgs args{session};
        QStringList marks;
        for (const QString& reference : references.mid(from, 1000)) {
            args.push_back(reference);
            marks << QStringLiteral(":p%1").arg(args.size());
        }
        for (const TKsefDocKind* k : {&KsefInvoiceKind(), &KsefCorrectionKind()})
            if (!GlobalSession()->IsQueryEmpty(
                    QStringLiteral("select 1 from %1 where %2<>:p1 and %3 in (%4) limit 1")
                        .arg(k->Table(), k->Col(ksefcol::NRREFSESJI), k->Col(ksefcol::NRREFFAKTURY),
                             marks.join(QLatin1Char(','))),
                    args))
                return true;
    }
    return false;
}

bool KsefListIsSessions(const QString& session, int invoiceCount, const QList<TKsefInvoiceStatus>& items)
{
    if (items.size() != invoiceCount || KsefListNamesAnotherSession(session, items)) return false;
    QSet<QString> listed;
    for (const TKsefInvoiceStatus& item : items)
        listed << item.ReferenceNumber;
    for (const TKsefDocKind* k : {&KsefInvoiceKind(), &KsefCorrectionKind()}) {
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral("select %1 from %2 where %3=:p1 and %1<>''")
                .arg(k->Col(ksefcol::NRREFFAKTURY), k->Table(), k->Col(ksefcol::NRREFSESJI)),
            {session});
        for (; !q->Eof(); q->Next())
            if (!listed.contains(q->Fields(0)->AsString())) return false;
    }
    return true;
}
