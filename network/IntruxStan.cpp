#include "network/IntruxStan.h"

#include "core/ProgramExit.h"
#include "network/NetworkHooks.h"
#include "platform/HttpGet.h"

#include <QCoreApplication>
#include <QMetaObject>

std::atomic<int> IntruxPollTimeoutMs{400};

TIndicatorLook IntruxStateLook(TIntruxState state)
{
    switch (state) {
    case TIntruxState::Applying:
        return {QColor(255, 255, 0), QStringLiteral("Aplikowanie konfiguracji")};
    case TIntruxState::Ok:
        return {QColor(0, 255, 0), QStringLiteral("Konfiguracja OK")};
    case TIntruxState::Error:
        return {QColor(255, 0, 0), QStringLiteral("Błąd konfiguracji!")};
    case TIntruxState::Failed:
        return {QColor(192, 192, 192), QStringLiteral("Błąd procedury!")};
    case TIntruxState::NoInformation:
        break;
    }
    return {QColor(192, 192, 192), QStringLiteral("Brak informacji")};
}

TIntruxState IntruxStateOfAnswer(const QByteArray& body)
{
    if (body.startsWith('1')) return TIntruxState::Applying;
    if (body.startsWith('2')) return TIntruxState::Ok;
    return TIntruxState::Error;
}

QString IntruxStateUrl(const QString& address)
{
    return QStringLiteral("http://") + address + QStringLiteral("/.orlix_daemon.log");
}

TIntruxState TIntruxStan::Poll(const QString& address, bool barVisible)
{
    if (!barVisible || address.isEmpty()) return TIntruxState::NoInformation;
    QString error;
    const QByteArray body =
        HttpGet(IntruxStateUrl(address), IntruxPollTimeoutMs, &error, 64 * 1024, THttpSchemes::AlsoHttp);
    if (!error.isEmpty()) return TIntruxState::Failed;
    return IntruxStateOfAnswer(body);
}

void TIntruxStan::Execute(const QString& address, bool barVisible)
{
    TIndicatorLook look{QColor(192, 192, 192), QString()};
    if (!ProgramClosing || !barVisible || address.isEmpty())
        look = IntruxStateLook(Poll(address, barVisible));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [look] {
            const auto& show = NetworkHooks().intruxLampShow;
            if (!show) return;
            try {
                show(look.Color, look.Hint);
            } catch (...) {
                // A lamp that cannot be painted now is painted at the next tick.
            }
        },
        Qt::QueuedConnection);
}
