#pragma once
// A SOCKS5 proxy on loopback for the tests (socks5_proxy.py), and the
// environment that sends libcurl's transfers through it as an office's
// all_proxy does. It resolves only the names it is given; another name, or
// every request when told "--reply N", gets a refusal (4 host unreachable,
// 1 general failure).
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TSocksTestProxy
{
public:
    // extraArgs: "--host NAME=ADDRESS", "--reply N", "--unknown-reply N", "--http N"
    // (an HTTP proxy answering CONNECT with status N), "--stall", "--drop".
    explicit TSocksTestProxy(const QStringList& extraArgs = {});
    ~TSocksTestProxy();
    TSocksTestProxy(const TSocksTestProxy&) = delete;
    TSocksTestProxy& operator=(const TSocksTestProxy&) = delete;

    bool Started() const { return m_port > 0; }
    QString StartError() const { return m_error; }
    int Port() const { return m_port; }
    // One line per request: "CONNECT <name or address>:<port>".
    QStringList Requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// Sets an environment variable for its lifetime, then puts back what was there.
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const QByteArray& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
