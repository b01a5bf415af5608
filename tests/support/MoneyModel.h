#pragma once
// What the office's money must come to, kept beside a walk of operations
// without reading a single billing table: each subscriber's documents (gross,
// kind, the invoice a correction corrects), payments and payouts, and what a
// period closing carried over. A balance is what came in less what was
// billed: the settlement links only say which money paid which document, so
// no order of paying, settling again or closing may change it.
#include <QDate>
#include <QString>
#include <vector>

struct TModelDoc
{
    int user = 0;
    char kind = 'F';   // 'F' invoice, 'K' correction, 'P' payment demand
    qint64 gross = 0;  // grosze; a correction's is after minus before
    qint64 before = 0; // a correction: the invoice's gross it started from
    int corrects = -1; // a correction: the model index of its invoice
    QDate issued;
    bool alive = true;
    bool closed = false; // removed by a period closing, its money carried over
    int key = 0;         // the row's key, kept for the walk
};

struct TModelPayment
{
    int user = 0;
    qint64 amount = 0; // grosze; negative is a payout
    QDate added;
    bool alive = true;
    bool closed = false;
    int key = 0;
    int bankRow = 0; // the bank statement row it was posted from, while that row is there
    QDate bankDay;
    qint64 bankAmount = 0; // what the bank row says, whatever the payment was edited to
};

// An interest note the walk made: which invoice's late money it charged,
// paid by which payment (its key, or the bank row it came from).
struct TModelNoteLine
{
    int doc = -1; // the model index of the invoice
    int oplata = 0;
    int pm = 0;
    int payment = -1; // the model index of the payment
};

struct TModelNote
{
    int user = 0;
    int key = 0;
    QString number;
    std::vector<TModelNoteLine> lines;
    bool alive = true;
};

class TMoneyModel
{
public:
    explicit TMoneyModel(int users = 0) : m_carried(size_t(users), 0) {}

    int Users() const { return int(m_carried.size()); }
    int AddDoc(const TModelDoc& d);
    int AddPayment(const TModelPayment& p);
    TModelDoc& Doc(int i) { return m_docs[size_t(i)]; }
    const TModelDoc& Doc(int i) const { return m_docs[size_t(i)]; }
    TModelPayment& Payment(int i) { return m_payments[size_t(i)]; }
    const std::vector<TModelDoc>& Docs() const { return m_docs; }
    const std::vector<TModelPayment>& Payments() const { return m_payments; }

    // An invoice's gross as its latest living correction leaves it.
    qint64 CurrentGross(int invoice) const;
    // The living corrections of an invoice, oldest first.
    std::vector<int> Corrections(int invoice) const;

    // Everything issued or added up to the date goes; what it left on each
    // subscriber is carried over, so no balance moves.
    void Close(const QDate& date);

    // Payments in, less documents billed, plus what closings carried.
    qint64 Balance(int user) const;

    int AddNote(const TModelNote& n);
    TModelNote& Note(int i) { return m_notes[size_t(i)]; }
    const std::vector<TModelNote>& Notes() const { return m_notes; }
    // A living note's line still measured by the links of its invoice: one
    // whose invoice a closing removed has nothing left to measure it by.
    bool Measured(const TModelNoteLine& l) const { return !m_docs[size_t(l.doc)].closed; }
    // Whether a living note of the subscriber charges anything still measured.
    bool NotesCharge(int user) const;

private:
    std::vector<TModelDoc> m_docs;
    std::vector<TModelPayment> m_payments;
    std::vector<qint64> m_carried;
    std::vector<TModelNote> m_notes;
};

// "123,45" of grosze, as the walk prints amounts.
QString GroszeText(qint64 grosze);
