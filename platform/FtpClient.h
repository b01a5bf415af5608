#pragma once
// The one FTP client of the program (libcurl): routers' configuration and
// logs, portal and script uploads. Passive by default; the connection stays
// open between transfers until Disconnect.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A failed connection, login or transfer; what() is the library's text.
class EFtpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A router's port as its page stores it and its upload reads it: a whole
// number kPortMin..kPortMax; an empty text is FTP's own 21. Empty for a text
// that is no port, which an upload refuses instead of trying another port.
inline constexpr int kPortMin = 1, kPortMax = 65535;
std::optional<int> FtpPortOf(const QString& text);
// FtpPortOf with 21 for a text that is no port.
int FtpPortFromText(const QString& text);
// The operator's whole reason for a failed step ("connect", "upload",
// "download", "cd", "mkdir", "delete", "rename") with the transfer library's
// code, in Polish.
QString FtpFailureText(const char* what, int code, int port);

class TFtpClient
{
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    QString Host;
    int Port = 21;
    // Port from a router's stored text by FtpPortOf; a text that is no port
    // makes Connect and every transfer refuse, naming it, before anything goes out.
    void SetPort(const QString& text);
    QString Username;
    QString Password;
    bool Passive = true;
    // How long a connection or a server answer may take.
    int ReadTimeoutMs = 10000;
    // The largest file Download accepts: what it fetches are router logs.
    qint64 MaxDownloadBytes = 1024 * 1024;

    // Connects and logs in; raises EFtpError. A host that is not a host name
    // or an IPv4 address, a port outside kPortMin..kPortMax, or a login or password holding CR, LF or NUL, is
    // refused before anything goes out.
    void Connect();
    void Disconnect();
    bool Connected() const { return m_connected; }
    // The local file as remoteName in the login folder; raises EFtpError.
    void Upload(const QString& localFile, const QString& remoteName);
    // Whether the last Upload's data began to go out: the server took the
    // transfer, so what arrived of a failed one may stand on the server cut.
    // False for an upload the server refused before any byte.
    bool LastUploadBegan() const { return m_uploadBegan; }
    // The remote file into localFile, written only when the transfer succeeded
    // within MaxDownloadBytes.
    void Download(const QString& remoteName, const QString& localFile);
    void Delete(const QString& remoteName);
    // RNFR/RNTO in the current remote folder; raises EFtpError.
    void Rename(const QString& fromName, const QString& toName);
    // A folder of that name in the current remote folder; raises EFtpError.
    void MakeDirectory(const QString& name);
    void MakeDirectoryIgnoringErrors(const QString& name);
    // Into a sub-folder of the current remote folder (one name, no "/" or
    // ".."); later transfers work there until Disconnect. Raises EFtpError
    // when the server has no such folder.
    void ChangeDirectory(const QString& name);
    // The folders changed into since Connect.
    const QStringList& CurrentFolders() const { return m_folders; }
    // Delete, where a missing file or a refusal does not matter.
    void DeleteIgnoringErrors(const QString& remoteName);

private:
    void prepare(const QString& remoteName);
    void perform(const char* what);
    // Raw commands on the control connection: before the (empty) transfer, or
    // after it, once the client stands in the current folder.
    void sendCommands(const QList<QByteArray>& commands, bool inFolder, const char* what);
    void* m_curl = nullptr;
    void* m_multi = nullptr; // holds the open control connection between transfers
    char m_error[256] = {};
    bool m_connected = false;
    QString m_portText; // the stored text SetPort found no port in
    bool m_uploadBegan = false;
    QStringList m_folders;
};
