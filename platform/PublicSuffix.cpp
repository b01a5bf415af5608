#include "platform/PublicSuffix.h"

#include <libpsl.h>

namespace {

// The newer of the library's own list and the system's file; loaded once and
// kept for the program's life (libpsl contexts are read-only, safe to share).
const psl_ctx_t* suffixes()
{
    static const psl_ctx_t* ctx = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return ctx;
}

} // namespace

QString RegistrableDomain(const QString& name)
{
    QString lower = name.trimmed().toLower();
    while (lower.endsWith(QLatin1Char('.')))
        lower.chop(1);
    const psl_ctx_t* ctx = suffixes();
    if (!ctx || lower.isEmpty()) return lower;
    const QByteArray utf8 = lower.toUtf8();
    const char* registrable = psl_registrable_domain(ctx, utf8.constData());
    // The result points into the given text.
    return registrable ? QString::fromUtf8(registrable) : lower;
}
