#pragma once
// The one FTP client of the program (libcurl): routers' configuration and
// logs, portal and script uploads. Passive by default; the connection stays
// open between transfers until Disconnect.
#include <QString>
#include <stdexcept>

// A failed connection, login or transfer; what() is the library's text.
class EFtpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The routers' port rule: "0", an empty text or one that is no number gives 21.
int FtpPortFromText(const QString& text);

class TFtpClient
{
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    bool Passive = true;
    // How long a connection or a server answer may take.
    int ReadTimeoutMs = 10000;
    // The largest file Download accepts: what it fetches are router logs.
    qint64 MaxDownloadBytes = 1024 * 1024;

    // Connects and logs in; raises EFtpError. A host that is not a host name
    // or an IPv4 address, or a login or password holding CR, LF or NUL, is
    // refused before anything goes out.
    void Connect();
    void Disconnect();
    bool Connected() const { return m_connected; }
    // The local file as remoteName in the login folder; raises EFtpError.
    void Upload(const QString& localFile, const QString& remoteName);
    // The remote file into localFile, written only when the transfer succeeded
    // within MaxDownloadBytes.
    void Download(const QString& remoteName, const QString& localFile);
    void Delete(const QString& remoteName);
    // Delete, where a missing file or a refusal does not matter.
    void DeleteIgnoringErrors(const QString& remoteName);
    // Creates the folder in the current one; a folder that is there already,
    // or a refusal, does not matter (the change into it tells).
    void MakeDirectory(const QString& name);
    // Makes the folder, relative to the current one, the one later transfers
    // use; raises EFtpError, keeping the current folder, when the server
    // refuses to enter it.
    void ChangeDirectory(const QString& name);
    // The folder transfers use, relative to the login folder ("" there).
    const QString& CurrentDirectory() const { return m_folder; }

private:
    void prepare(const QString& remoteName);
    void command(const QByteArray& text, const char* what);
    void perform(const char* what);
    void* m_curl = nullptr;
    void* m_multi = nullptr; // holds the open control connection between transfers
    char m_error[256] = {};
    bool m_connected = false;
    QString m_folder; // "a/b/" or empty
};
