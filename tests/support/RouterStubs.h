#pragma once
// Loopback stand-ins for what a router send talks to: a router's FTP server
// that answers an uploaded ".auto.rsc" with its ".log", a static web server
// (tests/support/HttpStub.h) for the gambling-domain register and a DNS resolver.
#include "tests/support/HttpStub.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// The router's FTP root is kept under build/test-output/mikrotik/<name> for
// inspection; a name with a folder ("intrux/<name>") under build/test-output/<name>.
class TFtpRouterStub
{
public:
    // Without a log text given, an uploaded script is answered as RouterOS
    // answers one that ran to its end. cutUploadsAfter > 0 drops every
    // upload's data connection after that many bytes, keeping them; of the
    // upload of cutOnly alone when given.
    TFtpRouterStub(
        const QString& name, const QString& user, const QString& password,
        const QString& logText = QStringLiteral("  Script file loaded and executed successfully\r\n"),
        bool readOnly = false, int cutUploadsAfter = 0, const QString& cutOnly = QString());
    ~TFtpRouterStub();
    int Port() const { return m_port; }
    const QString& Root() const { return m_root; }
    QByteArray File(const QString& name) const;
    // A file as it arrived (the router may have removed it since).
    QByteArray Received(const QString& name) const;
    bool Has(const QString& name) const;
    // The log text the next upload writes.
    void SetLogText(const QString& text);
    // How the next scripts fail, until changed: "refuse N", "lost", "unrun",
    // "cut N" (tests/support/ftp_router.py); empty for none.
    void SetFault(const QString& fault);
    // The names of the files received, in the order they arrived.
    QStringList Uploads() const;
    // What the router holds (the objects its accepted scripts made, the digests
    // of its queue files) against the stored lines of the routers given (one
    // text of MTconf lines each, in order): every difference, none when alike.
    // The queue files are compared when compareFiles is set.
    QStringList StateDifferences(const QStringList& storedLines, bool compareFiles) const;
    // A read-only stand-in refuses every upload: it holds nothing to compare.
    bool ReadOnly() const { return m_readOnly; }
    // The stand-in listening on the port, if a test runs one.
    static TFtpRouterStub* AtPort(int port);

private:
    QString m_root;
    QString m_logFile;
    QString m_faultFile;
    QString m_uploadLog;
    QString m_state;
    int m_port = 0;
    bool m_readOnly = false;
    bool m_installedCheck = false;
    std::unique_ptr<QProcess> m_proc;
};

// What the loopback router of routerIndex holds against what MTconf stores as
// its configuration (objects marked unknown aside): fails the test on any
// difference. Nothing is compared while the router's state is marked unknown
// or no stand-in plays it. A stand-in checks every send this way unless the
// test set its own check.
void CheckRouterAgreesWithStored(int routerIndex);

// dnsmasq answering only the given "name,address" records.
class TDnsStub
{
public:
    explicit TDnsStub(const QStringList& records);
    ~TDnsStub();
    int Port() const { return m_port; }

private:
    int m_port = 0;
    std::unique_ptr<QProcess> m_proc;
};
