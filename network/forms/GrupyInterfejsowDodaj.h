#pragma once
// The editor of one interface group of a node. The node list points the
// editor's live query at the group (OpenRow), shows it and posts on result 1
// ("Zapisz") or cancels on 2 ("Anuluj"); the editor never posts.
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TQuery;

class TFormGrupyInterfejsowDodaj : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormGrupyInterfejsowDodaj(QWidget* parent = nullptr);
    ~TFormGrupyInterfejsowDodaj() override;

    // gifIndex 0 inserts a new group of node wIndex; another edits that group.
    void OpenRow(int gifIndex, int wIndex);
    TQuery* Query() const { return m_query.get(); }
    QWidget* Control(const TDbColumn& field) const { return m_binder.Control(field); }

    QLineEdit* EditIdentyfikator = nullptr;
    QComboBox* ComboMedium = nullptr;
    QComboBox* ComboTechnologia = nullptr;
    QLineEdit* EditPasmo = nullptr;
    QPushButton* ZapiszBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    QComboBox* listCombo(const TDbColumn& field);
    // The technologies of the medium chosen, keeping the one chosen when it is among them.
    void fillTechnologies(const QString& keep);
    void mediumChanged();
    void zapisz();

    std::unique_ptr<TQuery> m_query;
    TFieldBinder m_binder;
    bool m_loading = false;
};
