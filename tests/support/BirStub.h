#pragma once
// The stand-in of the REGON register's search service (tests/tools/stub/
// bir_stub.py) on a free loopback port over HTTPS, with a certificate of its
// own, and the register entries the lookup tests use.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

inline const QString BirDefaultKey = QStringLiteral("9d1f7b0e5c28a46f3b91");
inline const QString BirServicePath = QStringLiteral("/wsBIR/UslugaBIRzewnPubl.svc");

// "5261040828" A & B, "7740001454" two entities, "1132853869" with a flat.
QJsonObject BirRegisterScenario();

class TBirStub
{
public:
    // Files (the scenario, the certificate, the request log) go into dir.
    TBirStub(const QString& dir, const QJsonObject& scenario);
    ~TBirStub();
    TBirStub(const TBirStub&) = delete;
    TBirStub& operator=(const TBirStub&) = delete;

    QString Url() const;
    QString CaFile() const { return m_dir + QStringLiteral("/ca.pem"); }
    QString LogFile() const { return m_dir + QStringLiteral("/requests.jsonl"); }
    // Every request seen so far, oldest first.
    QList<QJsonObject> Requests() const;
    void ClearLog() const;

private:
    QString m_dir;
    QProcess m_proc;
    int m_port = 0;
};
