#pragma once
// The data files of the customer portal's package: the network-wide files,
// one folder per subscriber with payments, documents (and their PDFs),
// devices and notes, the subscriber list and the admin passwords. Fields are
// "|"-separated and known by position; files are code page 1250 with CR LF
// (info1/info2 UTF-8). Rows come from the caller's session, read table by
// table for all portal subscribers at once; settings are read beforehand.
#include "core/Amount4.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TDedicatedSession;
class TQuery;

// The portal's password code: decimal sum of (byte + 15) over the code page
// 1250 bytes and a terminating zero, followed by the first byte + 145.
// "abc" → "354242"; an empty text gives an empty code.
QString EncodePortalPassword(const QString& text);

// The WHERE condition of portal subscribers (login and password set, active on today).
QString PortalSubscriberCondition(const QDate& today);

// A value inside a file of many records: a "|" would start a field and a
// line break a record, so "|" becomes "/" and each line break " ; ".
QString PortalField(const QString& value);
// "1234,50 zł".
QString PortalMoney(Amount4 value);

// What the upload and the files take from the settings store, read on the
// user-interface thread before the worker starts.
struct TPortalSettings
{
    // The upload.
    QString Address; // vOVE_Adres: empty = no upload
    bool SendByFtp = false;
    int Port = 21;
    QString PortRefusal; // vOVE_Port holds no port: the upload stops with this
    QString User, Password, Folder;
    // config_qv.vbk, info1/info2.
    QString AdminEmail, CompanyName, SiteTitle, TableWidth, SessionTime, Info1, Info2;
    // firma.vbk, in its field order.
    QString Nazwa1, Nazwa2, Ulica, NrDomu, NrLokalu, KodPocztowy, Miejscowosc, Nip, Regon, NazwaBanku,
        NrKonta, TelefonEmail, Www;
    QString SubaccountBankName; // U_NazwaBankuSubkonta
    bool Note1 = false, Note2 = false, SendInfoadmin = false;
    // admin.vbk: the admin's and three service logins.
    QString AdminPassword;
    QString ServiceLogin[3], ServicePassword[3];
};
TPortalSettings ReadPortalSettings();

// One subscriber's files and the package's lists, written into the work folder.
class TPortalFiles
{
public:
    // workFolder and exportFolder end with a separator; log gets run-log lines.
    TPortalFiles(TDedicatedSession& session, TPortalSettings settings, QString workFolder,
                 QString exportFolder, std::function<void(const QString&)> log,
                 QDateTime now = QDateTime::currentDateTime());
    ~TPortalFiles();

    // The number of portal subscribers.
    int CountSubscribers();
    // infoadmin (empty), maclista, infra, config_qv, info1, info2, firma,
    // podmioty, .htaccess/htaccess.vbk, .htaccess2/htaccess2.vbk, zlecenia.
    void WriteNetworkFiles();
    // Payments, documents and devices of every portal subscriber, a table a statement.
    void LoadSubscriberRows();
    // The portal subscribers by name; customer numbers shared by several of them.
    std::unique_ptr<TQuery> OpenSubscribers();
    QSet<int> SharedCustomerNumbers();

    // Steps of one subscriber (the current row of OpenSubscribers' dataset).
    void AddSubscriber(const TQuery& u);    // folder and line of klienci.vbk
    void WritePayments(const TQuery& u);    // oplaty.vbk
    void WriteInvoices(const TQuery& u);    // faktury.vbk (invoices, then payment demands) and their PDFs
    void WriteCorrections(const TQuery& u); // korekty.vbk and their PDFs
    void WriteDevices(const TQuery& u);     // mac.vbk
    void WriteInfo(const TQuery& u); // info.vbk, infoadmin.vbk and the copies of the three shared files

    void WriteSubscriberList(); // klienci.vbk
    void WriteAdmin();          // admin.vbk

    const QString& WorkFolder() const { return m_work; }

private:
    struct TRows;
    QString folderOf(const TQuery& u) const;
    QString documentLines(int user, const char* kind, const QString& folder);
    void write(const QString& path, const QString& text) const;
    TDedicatedSession& m_s;
    TPortalSettings m_cfg;
    QString m_work, m_export;
    std::function<void(const QString&)> m_log;
    QDateTime m_now;
    QString m_today;
    QString m_klienci;
    std::unique_ptr<TRows> m_rows;
};
