#pragma once
// The FA (3) e-invoice file of an invoice, the document KSeF takes.
#include "ksef/FakturaXmlCommon.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// Writes ExportFolder + "KSeF_FV_" + index + ".xml" for invoice fvIndex
// (overwriting an older one) and returns its path; "0" when there is no such
// invoice. Makes the invoice's company current and leaves it so. Database and
// file errors reach the caller.
QString WriteKsefFvXml(int fvIndex);
inline void WriteKsefFvXml(int fvIndex, QString& fileName)
{
    fileName = QStringLiteral("0");
    fileName = WriteKsefFvXml(fvIndex);
}
// "KSeF_FV_" + index + ".xml".
QString KsefFvXmlName(int fvIndex);

namespace Fa3 {
// The document of invoice fvIndex read on s with the seller given; empty when
// there is no such invoice. Any thread with a connection of its own.
QByteArray InvoiceDocument(TDedicatedSession* s, int fvIndex, const TSellerSettings& seller,
                           TMark mark = nullptr);

// The rows the documents of many invoices are written from, read on s by two
// queries (their list-view rows and their lines) instead of two per invoice.
class TInvoiceRows
{
public:
    TInvoiceRows(TDedicatedSession* s, const std::vector<int>& fvIndexes);
    ~TInvoiceRows();
    TInvoiceRows(const TInvoiceRows&) = delete;
    TInvoiceRows& operator=(const TInvoiceRows&) = delete;
    // The document of invoice fvIndex (one of those read) as InvoiceDocument
    // writes it; empty when there is no such invoice.
    QByteArray Document(int fvIndex, const TSellerSettings& seller);

private:
    std::unique_ptr<TQuery> m_docs, m_lines;
    std::unique_ptr<TDocRow> m_doc;
    QHash<int, int> m_docRow;                   // FV_INDEX -> its RecNo in m_docs
    QHash<int, std::pair<int, int>> m_lineRows; // FV_INDEX -> first RecNo in m_lines, count
    QHash<int, QString> m_paidOn;               // FV_INDEX -> the day the money came
};
} // namespace Fa3
