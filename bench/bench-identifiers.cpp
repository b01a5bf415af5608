// The readers of tax ids (Polish, every member state's, other countries',
// with and without labels), account numbers and whole numbers over generated
// text: every written form of seeded random values and every one-character
// change of each, checked as the tests check them (read as the text says, or
// refused with a reason; never another number).
//   bench-identifiers [--seed S] [--texts N]
// Default: seed 1, at least 1,000,000 texts. Prints the texts read, the
// faults found (each with its text, at most 20) and the rate.
#include "bench/common/BenchSupport.h"
#include "core/RachunkiBankowe.h"
#include "core/TaxIdText.h"
#include "core/WholeNumberText.h"
#include "tests/support/TypedIdentifiers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <random>
#include <utility>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 1;
    qint64 wanted = 1000000;
    const std::vector<TBenchOption> table = {
        {QStringLiteral("--seed"), [&](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); },
         false, QStringLiteral("S"), QStringLiteral("the values' seed (%1)").arg(seed)},
        BenchNumber("--texts", wanted, "texts read at least")};
    if (!ParseBenchArgs(app.arguments(), table, [&] { return wanted > 0; })) return 2;
    std::mt19937 rng(seed);
    qint64 texts = 0, faults = 0;
    auto fault = [&](const char* kind, const QString& text, const QString& why) {
        if (++faults <= 20)
            std::printf("fault %s \"%s\": %s\n", kind, text.toUtf8().constData(), why.toUtf8().constData());
    };
    QElapsedTimer t;
    t.start();
    while (texts < wanted) {
        const QString nip = typed::RandomNip(rng);
        for (const QString& form : typed::NipForms(nip)) {
            const TTaxId exact = ReadTaxId(form);
            ++texts;
            if (!exact.Ok() || exact.kind != TTaxId::Nip || exact.number != nip)
                fault("nip form", form, exact.Reason);
            for (const QString& changed : typed::OneCharacterChanges(form)) {
                ++texts;
                const QString why = typed::TaxIdReadingFault(changed, ReadTaxId(changed), nip);
                if (!why.isEmpty()) fault("nip change", changed, why);
            }
        }
        // A VAT number of a member state drawn in turn, and another country's id.
        const auto& [code, shape] = typed::EuVatShapes()[qsizetype(rng() % typed::EuVatShapes().size())];
        const QString vat = typed::RandomOfShape(shape, rng);
        const QString foreignCode = QStringList{QStringLiteral("UA"), QStringLiteral("NO"),
                                                QStringLiteral("US")}[qsizetype(rng() % 3)];
        const QString foreign = typed::RandomOfShape(QStringLiteral("dddddddddd"), rng);
        for (const auto& [forms, written] :
             {std::pair{typed::EuVatForms(code, vat), code + vat},
              std::pair{typed::ForeignForms(foreignCode, foreign), foreignCode + foreign}})
            for (const QString& form : forms) {
                const TTaxId exact = ReadTaxId(form);
                ++texts;
                if (!exact.Ok() || exact.Written() != written) fault("id form", form, exact.Reason);
                for (const QString& changed : typed::OneCharacterChanges(form)) {
                    ++texts;
                    const QString why = typed::TaxIdReadingFault(changed, ReadTaxId(changed), QString());
                    if (!why.isEmpty()) fault("id change", changed, why);
                }
            }
        const QString nrb = typed::RandomNrb(rng);
        const QString grouped = typed::GroupedNrb(nrb);
        for (const QString& form : typed::NrbForms(nrb)) {
            ++texts;
            if (ReadAccountNumber(form).Text != grouped) fault("account form", form, QString());
            for (const QString& changed : typed::OneCharacterChanges(form)) {
                ++texts;
                const TAccountText r = ReadAccountNumber(changed);
                if (r.Ok() && r.Text != grouped) fault("account change", changed, r.Text);
            }
        }
        const QString days = QString::number(std::uniform_int_distribution<int>(-999, 999)(rng));
        for (const QString& changed : typed::OneCharacterChanges(days)) {
            ++texts;
            const TWholeNumber r = ReadWholeNumber(QStringLiteral("Dni"), changed, -99999, 99999);
            const QString s = changed.trimmed();
            const qint64 digits = typed::DigitsOf(s).toLongLong();
            if (r.Ok() && r.Value != (s.startsWith(QLatin1Char('-')) ? -digits : digits))
                fault("days change", changed, QString::number(r.Value));
        }
    }
    const double s = t.elapsed() / 1000.0;
    std::printf("seed %u: %lld texts, %lld faults, %.1f s, %.0f texts/s\n", seed, texts, faults, s,
                s > 0 ? texts / s : 0.0);
    return faults == 0 ? 0 : 1;
}
