#pragma once
// The FA (3) e-invoice files of a corrective invoice: a correction of lines
// and amounts, or a correction of the buyer's data only.
#include "ksef/FakturaXmlCommon.h"

#include <QByteArray>
#include <QString>

// Both write ExportFolder + "KSeF_FVK_" + index + ".xml" (the later call
// overwrites the earlier) and return its path; "0" when there is no such
// correction. Both make the correction's company current and leave it so.

// Changed lines are written twice, before (StanPrzed) and after.
QString WriteKsefFvkXml(int fvkIndex);
// The corrected invoice's buyer goes into Podmiot2K, the new one into Podmiot2.
QString WriteKsefFvkBuyerXml(int fvkIndex);

inline void WriteKsefFvkXml(int fvkIndex, QString& fileName)
{
    fileName = QStringLiteral("0");
    fileName = WriteKsefFvkXml(fvkIndex);
}
inline void WriteKsefFvkBuyerXml(int fvkIndex, QString& fileName)
{
    fileName = QStringLiteral("0");
    fileName = WriteKsefFvkBuyerXml(fvkIndex);
}
// "KSeF_FVK_" + index + ".xml".
QString KsefFvkXmlName(int fvkIndex);

namespace Fa3 {
// The document of correction fvkIndex read on s with the seller given (of the
// buyer's data only with buyerOnly); empty when there is no such correction.
// Any thread with a connection of its own.
QByteArray CorrectionDocument(TDedicatedSession* s, int fvkIndex, const TSellerSettings& seller,
                              bool buyerOnly, TMark mark = nullptr);
} // namespace Fa3
