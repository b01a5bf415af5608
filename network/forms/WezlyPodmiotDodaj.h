#pragma once
// The editor of another operator ("PO") or of the reporting entity ("DP") in
// table Wezly, for the regulator report window. The openers below point its
// live query at the row, show it and post on result 1 ("Zapisz"); the
// editor never posts by itself.
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;
class TQuery;

class TFormWezlyPodmiotDodaj : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWezlyPodmiotDodaj(QWidget* parent = nullptr);
    ~TFormWezlyPodmiotDodaj() override;

    // The one "DP" row: inserted when there is none, else edited.
    void OpenReportingEntity();
    // A "PO" row: 0 inserts a new one, another key edits that row.
    void OpenForeignEntity(int wIndex);
    TQuery* QWezlyPodmiotyObce() const { return m_query.get(); }

    QWidget* Control(const TDbColumn& field) const { return m_binder.Control(field); }
    QGroupBox* GroupKontakt = nullptr; // "Osoba kontaktowa", for "DP" only
    QPushButton* ZapiszBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    QLineEdit* text(const TDbColumn& field, int maxLength);
    void openInsertOrEdit(bool insert, const QString& type);
    void zapisz();

    std::unique_ptr<TQuery> m_query;
    TFieldBinder m_binder;
};

TFormWezlyPodmiotDodaj* FormWezlyPodmiotDodaj();
// The reporting entity's editor: posts on "Zapisz" and logs; true when saved.
bool EditReportingEntity();
// A foreign entity's editor (0: a new one): posts on "Zapisz" and logs; the
// key of the row saved, 0 when cancelled.
int EditForeignEntity(int wIndex);
