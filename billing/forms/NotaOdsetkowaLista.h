#pragma once
// "Noty odsetkowe - lista": the interest notes of every subscriber or of one,
// on the list window: print, PDF, e-mail, delete, mark as paid and delete
// the listed notes.
#include "core/forms/ListWindow.h"

#include <vector>

class QCheckBox;

class TFormNotaOdsetkowaLista : public TListWindow
{
    Q_OBJECT
public:
    explicit TFormNotaOdsetkowaLista(QWidget* parent = nullptr);

    // Only this subscriber's notes when not 0; 0 again when the window hides.
    int UserIndex = 0;

    QCheckBox* CheckBoxPoTerminie = nullptr;
    QCheckBox* CheckBoxGlowna = nullptr;
    QCheckBox* CheckBoxGotowkowe = nullptr;

    void Drukuj(bool pdf);
    void WyslijEmail();
    void Usun();
    void Rozlicz();
    void Wyczysc();
    // The keys of the notes the list holds.
    std::vector<int> ListedKeys() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void filters(TListCondition& c) const;
};

TListConfig NotaOdsetkowaListaConfig();
TFormNotaOdsetkowaLista* FormNotaOdsetkowaLista();
// Shows the list modally for one subscriber (0: every subscriber).
void ShowNotaOdsetkowaLista(int userIndex);

// The e-mail of one note: file NOTA_<number>.pdf from the PDF printer.
void EmailNota(int noIndex, const QString& number, const QString& address, int user);
