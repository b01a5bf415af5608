#pragma once
// The interest note printout: the demand for late-payment interest under
// art. 481 of the civil code with the calculation per late settlement, the
// total and the payment request. Several notes in one run print one after
// another, each on its own pages and each closing with its own total.
#include "output/ReportForm.h"

#include <memory>

class TQuery;

class TFormDrukNotaOdsetkowa : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukNotaOdsetkowa(QObject* parent = nullptr);
    ~TFormDrukNotaOdsetkowa() override;

    // Rows of vNotyLista (callers replace the SQL) and each note's lines.
    TQuery* QNota() const { return m_qnota.get(); }
    TQuery* QNotaPozycje() const { return m_qpozycje.get(); }

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
    void AfterPreview() override;

private:
    struct Note;
    void readNote(Note& n);
    void pageHeader(TBandCanvas& c, const Note& n, int page) const;
    void documentBand(TBandCanvas& c, const Note& n) const;
    void closingBand(TBandCanvas& c, const Note& n) const;
    std::unique_ptr<TQuery> m_qnota, m_qpozycje;
};

// The application's one note form, created on first use.
TFormDrukNotaOdsetkowa* FormDrukNotaOdsetkowa();

// Preview on the printer named (paper) or a direct print on it (PDF) of one note.
void PrintNotaDocument(int noIndex, const QString& printerName, bool pdf);

// The demand's three lines for an amount due.
QStringList NotaDemandLines(Amount4 amountDue);
