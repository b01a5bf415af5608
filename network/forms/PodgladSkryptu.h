#pragma once
// A device script shown read-only, with a button that copies it: the
// operator runs it where and when he chooses, the program never does.
#include "core/forms/FormEx.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormPodgladSkryptu : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormPodgladSkryptu(QWidget* parent = nullptr);
    void ShowScript(const QString& fileName, const QString& text);

    QLabel* LabelPlik = nullptr;
    QPlainTextEdit* MemoSkrypt = nullptr;
    QPushButton* ButtonKopiuj = nullptr;
    QPushButton* ButtonZamknij = nullptr;
};

TFormPodgladSkryptu* FormPodgladSkryptu();
