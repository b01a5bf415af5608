#pragma once
// Generated identifier texts as a stream, each with what its field's one
// reader says of it: the generator and the oracle the identifier benches
// share, whatever path (a text import, the subscriber editor) takes the text
// to the row.
#include "core/RachunkiBankowe.h"
#include "core/TaxIdText.h"
#include "core/WholeNumberText.h"
#include "mainwindow/UserDodajRules.h"
#include "tests/support/TypedIdentifiers.h"

#include <QString>
#include <QStringList>

#include <random>
#include <utility>
#include <vector>

namespace typed {

enum class TIdField
{
    TaxId,
    Account,
    Customer
};

// A text, its field and what the field's one reader says of it.
struct TIdItem
{
    TIdField Field;
    QString Text;
    bool Read = false;
    QString Expected; // as the reader writes it, when read
    QString Reason;   // the reader's refusal
    QString Key;      // one row per reading: an account or number held twice is refused or replaced
};

inline TIdItem JudgeIdentifier(TIdField field, const QString& text)
{
    TIdItem it{field, text, false, QString(), QString(), QString()};
    if (field == TIdField::TaxId) {
        const TTaxId r = ReadTaxId(text);
        it.Read = r.Ok();
        it.Expected = r.Written();
        it.Reason = r.Reason;
    } else if (field == TIdField::Account) {
        const TAccountText r = ReadAccountNumber(text);
        it.Read = r.Ok();
        it.Expected = r.Text;
        it.Reason = r.Reason;
        if (it.Read && !r.Text.isEmpty()) it.Key = QStringLiteral("a") + r.Text;
    } else {
        const TWholeNumber r = ReadCustomerNumber(text);
        it.Read = r.Ok();
        it.Expected = QString::number(r.Value);
        it.Reason = r.Reason;
        if (it.Read) it.Key = QStringLiteral("n") + it.Expected;
    }
    return it;
}

// Rounds of a NIP, an EU VAT number, a foreign number, an NRB and a customer
// number, each in its written forms followed by their one-character changes;
// a text of each list in turn, so that a short run meets every field.
class TIdentifierStream
{
public:
    explicit TIdentifierStream(quint32 seed) : m_rng(seed) {}

    TIdItem Next()
    {
        for (;;) {
            if (m_round.empty()) newRound();
            if (m_field == m_round.size()) {
                // A pass in which no list had a text left: the round is over.
                if (!m_anyThisK) {
                    newRound();
                    continue;
                }
                m_field = 0;
                ++m_k;
                m_anyThisK = false;
            }
            const auto& [field, list] = m_round[m_field++];
            if (m_k < list.size()) {
                m_anyThisK = true;
                return JudgeIdentifier(field, list[m_k]);
            }
        }
    }

private:
    static QStringList withChanges(const QStringList& forms)
    {
        QStringList all;
        for (const QString& form : forms)
            all << form << OneCharacterChanges(form);
        return all;
    }
    void newRound()
    {
        const QString nip = RandomNip(m_rng);
        const auto& [code, shape] = EuVatShapes()[qsizetype(m_rng() % EuVatShapes().size())];
        const QString vat = RandomOfShape(shape, m_rng);
        const QString foreignCode = QStringList{QStringLiteral("UA"), QStringLiteral("NO"),
                                                QStringLiteral("US")}[qsizetype(m_rng() % 3)];
        const QString foreign = RandomOfShape(QStringLiteral("dddddddddd"), m_rng);
        const QString nrb = RandomNrb(m_rng);
        const QString number = QString::number(std::uniform_int_distribution<qint64>(1, 2147483647)(m_rng));
        m_round = {{TIdField::TaxId, withChanges(NipForms(nip))},
                   {TIdField::TaxId, withChanges(EuVatForms(code, vat))},
                   {TIdField::TaxId, withChanges(ForeignForms(foreignCode, foreign))},
                   {TIdField::Account, withChanges(NrbForms(nrb))},
                   {TIdField::Customer, withChanges({number, QStringLiteral(" ") + number})}};
        m_field = 0;
        m_k = 0;
        m_anyThisK = false;
    }

    std::mt19937 m_rng;
    std::vector<std::pair<TIdField, QStringList>> m_round;
    size_t m_field = 0;
    qsizetype m_k = 0;
    bool m_anyThisK = false;
};

} // namespace typed
