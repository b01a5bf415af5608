#pragma once
// Letters to subscribers on the company's letterhead: for every row of the
// connection's table Temp (the letters window writes one per letter) the
// seller block, logo, addressee, correspondence address and date, then the
// letter's rich-text body over as many pages as it needs, the letter's title
// heading each page. Every letter starts on a new page with its own page
// numbers and its own company's seller block.
#include "output/ReportForm.h"

#include <memory>

class TQuery;

class TFormDrukPismo : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukPismo(QObject* parent = nullptr);
    ~TFormDrukPismo() override;

    // The run holds several letters: the title is "Pismo_paczka_" + now,
    // else the first letter's T_PDF. Set back on after every preview.
    bool Batch = true;
    // Rows of Temp (callers replace the SQL to print one letter).
    TQuery* QTemp() const { return m_qtemp.get(); }

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
    void AfterPreview() override;
    // False: the body alone on a blank page (pre-printed paper, complete templates).
    virtual bool WithLetterhead() const { return true; }

private:
    struct Letter;
    void readLetters(std::vector<Letter>& letters);
    void letterBand(TBandCanvas& c, const Letter& l) const;
    std::unique_ptr<TQuery> m_qtemp;
};

TFormDrukPismo* FormDrukPismo();

// The title of a letters run: "Pismo_paczka_" + 14 digits for a batch, else FirstPdf.
QString LetterReportTitle(bool batch, const QString& firstPdf);
