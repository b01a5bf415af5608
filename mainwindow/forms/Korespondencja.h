#pragma once
// "Korespondencja": the e-mails the program sent, of one subscriber or of
// everybody, with the body and attachments of the mail under the cursor.
#include "core/forms/ListWindow.h"

class QLabel;
class QPlainTextEdit;

class TFormKorespondencja : public TListWindow
{
    Q_OBJECT
public:
    explicit TFormKorespondencja(QWidget* parent = nullptr);

    // The subscriber whose mails are listed; 0 lists everybody's.
    int UserIndex = 0;

    QPlainTextEdit* MemoTresc = nullptr; // the body of the current mail
    QLabel* LabelZalaczniki = nullptr;   // EMW_ZALACZNIK
    QAction* SzukajAction = nullptr;     // "Szukaj" (F11)

private:
    void showBody();
    int m_shownBody = 0; // the mail whose body the memo holds
};

TFormKorespondencja* FormKorespondencja();
// Shows the mails of the subscriber (0: all) modally under the caption.
void ShowKorespondencja(int userIndex, const QString& caption);
