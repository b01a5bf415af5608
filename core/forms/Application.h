#pragma once
// The application object: every error no handler caught ends here, in the
// data module's exception handler, instead of tearing the event loop down.
#include <QApplication>

class TOrlixApplication : public QApplication
{
public:
    TOrlixApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Fixes the process-wide formats (Polish: decimal comma, "yyyy-mm-dd").
void SetProgramFormats();

// Qt's own dialogs (file, print, message box buttons) in Polish: Qt's Polish
// translations as the system ships them (Debian: qt6-translations-l10n).
// False when they are not installed; the dialogs then stay in English.
bool InstallQtTranslations();
void RemoveQtTranslations();
