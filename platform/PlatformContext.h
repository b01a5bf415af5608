#pragma once
// What the stand-ins need from the program's settings. The program fills it
// at start-up (InstallProgramHooks); unset, a value reads as empty.
#include <QString>
#include <functional>

struct TPlatformContext
{
    std::function<QString()> privateFolder;     // "orlix_priv" in the user's own folder
    std::function<QString()> exportFolder;      // where exports and PDF printouts go
    std::function<QString()> pdfPrinterSetting; // the operator's DrukarkaPDF
    // A warning for the operator (the program's message box, one OK button);
    // unset, it goes to the log output.
    std::function<void(const QString& text)> warning;

    QString PrivateFolder() const { return privateFolder ? privateFolder() : QString(); }
    QString ExportFolder() const { return exportFolder ? exportFolder() : QString(); }
    QString PdfPrinterSetting() const { return pdfPrinterSetting ? pdfPrinterSetting() : QString(); }
    void Warning(const QString& text) const;
};

TPlatformContext& PlatformContext();
