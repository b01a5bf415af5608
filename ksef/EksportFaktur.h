#pragma once
// The invoices of an id list and their buyers as the two ";"-separated tables
// the accounting program Enova imports: as text files (code page 1250,
// CR LF) or as workbooks.
#include <QString>
#include <QStringList>

class TEksportFaktur
{
public:
    enum TMode
    {
        Csv = 1,
        Xls = 2 // written as Office Open XML: "Enova_faktury.xlsx", "Enova_kontrahenci.xlsx"
    };

    TMode Mode = Csv;
    // FV_INDEX values joined by ","; anything else selects nothing.
    QString InvoiceIds;

    // Writes both tables into ExportFolder; file errors become messages and
    // the run goes on, database errors reach the caller.
    void Run();
    // The messages of the run joined by CR LF; shown when not blank.
    QString MessageText() const { return m_messageText; }
    int Count() const { return m_count; }

private:
    bool writeTable(const QList<QStringList>& rows, const QString& stem);

    QStringList m_messages;
    QString m_messageText;
    int m_count = 0;
};
