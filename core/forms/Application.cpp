#include "core/forms/Application.h"

#include "core/DataModule.h"
#include "core/ProgramExit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TOrlixApplication::TOrlixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TOrlixApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EProgramExit& e) {
        TerminateProgram(e.code);
    } catch (const std::exception& e) {
        TData::ApplicationException(e);
    } catch (...) {
        TData::ApplicationException(QStringLiteral("Nieznany błąd"));
    }
    return false;
}

void SetProgramFormats()
{
    // Fixed once; the program does not follow later changes of the system's locale.
    QLocale pl(QLocale::Polish, QLocale::Poland);
    pl.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(pl);
    QApplication::setApplicationName(QStringLiteral("Orlix6 KSeF"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orlix6 KSeF"));
}

namespace {
QTranslator* g_qtTranslator = nullptr;
} // namespace

bool InstallQtTranslations()
{
    if (g_qtTranslator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    // "qt_pl" brings the base module's texts (qtbase_pl) with it.
    if (!t->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    g_qtTranslator = t;
    return true;
}

void RemoveQtTranslations()
{
    if (!g_qtTranslator) return;
    QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
    g_qtTranslator = nullptr;
}
