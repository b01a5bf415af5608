#pragma once
// The one exception type of the KSeF client: every failed call raises it with a text
// the operator can read (the service's own message where the service gave one).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

class EKsefError : public std::exception
{
public:
    // HttpStatus 0: the failure happened before or outside an HTTP answer (connection,
    // file, certificate, our own checks). ServiceCode: the exception/error code of the
    // service's answer, 0 when it gave none.
    explicit EKsefError(QString message, int httpStatus = 0, int serviceCode = 0,
                        QByteArray rawResponse = {});

    const QString& Message() const { return m_message; }
    // The type name shown by callers that report "(%s): %s".
    QString ClassName() const { return QStringLiteral("EKsefError"); }
    int HttpStatus() const { return m_httpStatus; }
    int ServiceCode() const { return m_serviceCode; }
    const QByteArray& RawResponse() const { return m_raw; }
    // Of a refusal by the service's limit (429): the seconds its Retry-After asked; -1 unknown.
    int RetryAfterSeconds() const { return m_retryAfter; }
    void SetRetryAfterSeconds(int seconds) { m_retryAfter = seconds; }
    // The request may have reached KSeF but its answer never came (time out,
    // connection cut): what KSeF did with it is not known.
    bool AnswerLost() const { return m_answerLost; }
    void SetAnswerLost() { m_answerLost = true; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    int m_httpStatus;
    int m_serviceCode;
    QByteArray m_raw;
    QByteArray m_utf8;
    int m_retryAfter = -1;
    bool m_answerLost = false;
};

// The error of a failed answer. Understands both shapes KSeF uses: Problem Details
// (application/problem+json: title, detail, errors[], reasonCode) and the older
// ExceptionResponse ({"exception":{"exceptionDetailList":[...]}}). Operation names
// the step ("Otwarcie sesji interaktywnej") so the text says what failed. An
// answer in none of its shapes is not KSeF's (a gateway's page): what KSeF did
// with the request is not known.
EKsefError KsefErrorFromResponse(const QString& operation, int httpStatus, const QByteArray& body);

// KSeF's own word that what was asked is done already, as it answers a
// request that reached it twice (a proxy passing a close on again): a close
// answered 400 with 21180 ("Sesja już zamknięta", the session's status
// forbids the operation) found the session closed, perhaps by this very
// close. What the session holds is then read, never taken as refused.
// (A duplicate invoice, 440, comes in a status reading and carries the first
// copy's number; a redeem answered 21301 concerns no document.)
bool KsefCloseDoneAlready(const EKsefError& e);
