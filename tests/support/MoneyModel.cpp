/*
 * Holds the model's documents, payments and notes in vectors that are only appended to, so the
 * returned indices stay valid and removal is by clearing alive. Close moves each living item's
 * money into m_carried, and Balance adds carried money and living payments and subtracts living
 * documents, so a closing leaves every balance as it was.
 */
#include "tests/support/MoneyModel.h"

int TMoneyModel::AddDoc(const TModelDoc& d)
{
    m_docs.push_back(d);
    return int(m_docs.size()) - 1;
}

int TMoneyModel::AddPayment(const TModelPayment& p)
{
    m_payments.push_back(p);
    return int(m_payments.size()) - 1;
}

// Invoice 10000 with living corrections of -2000 and +500 gives 8500. The invoice's own gross
// counts whether or not it is alive.
qint64 TMoneyModel::CurrentGross(int invoice) const
{
    qint64 g = m_docs[size_t(invoice)].gross;
    for (const TModelDoc& d : m_docs)
        if (d.kind == 'K' && d.corrects == invoice && d.alive) g += d.gross;
    return g;
}

std::vector<int> TMoneyModel::Corrections(int invoice) const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_docs.size(); ++i)
        if (m_docs[i].kind == 'K' && m_docs[i].corrects == invoice && m_docs[i].alive) out.push_back(int(i));
    return out;
}

// Example: subscriber 0 has a living invoice of 10000 and a payment of 4000, both dated on or
// before the date. carried becomes -10000, then -6000, the same as his balance before.
void TMoneyModel::Close(const QDate& date)
{
    for (TModelDoc& d : m_docs)
        if (d.alive && d.issued <= date) {
            m_carried[size_t(d.user)] -= d.gross;
            d.alive = false;
            d.closed = true;
        }
    for (TModelPayment& p : m_payments)
        if (p.alive && p.added <= date) {
            m_carried[size_t(p.user)] += p.amount;
            p.alive = false;
            p.closed = true;
        }
}

qint64 TMoneyModel::Balance(int user) const
{
    qint64 b = m_carried[size_t(user)];
    for (const TModelPayment& p : m_payments)
        if (p.alive && p.user == user) b += p.amount;
    for (const TModelDoc& d : m_docs)
        if (d.alive && d.user == user) b -= d.gross;
    return b;
}

int TMoneyModel::AddNote(const TModelNote& n)
{
    m_notes.push_back(n);
    return int(m_notes.size()) - 1;
}

bool TMoneyModel::NotesCharge(int user) const
{
    for (const TModelNote& n : m_notes)
        if (n.alive && n.user == user)
            for (const TModelNoteLine& l : n.lines)
                if (Measured(l)) return true;
    return false;
}

// -12345 gives "-123,45" and 5 gives "0,05": the sign is taken off first, and the remainder is
// padded to two digits.
QString GroszeText(qint64 grosze)
{
    const qint64 a = grosze < 0 ? -grosze : grosze;
    return QStringLiteral("%1%2,%3")
        .arg(grosze < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}
