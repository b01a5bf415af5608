#pragma once
// The FA (3) e-invoice file of an invoice, the document KSeF takes.
#include "ksef/FakturaXmlCommon.h"

#include <QByteArray>
#include <QString>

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
} // namespace Fa3
