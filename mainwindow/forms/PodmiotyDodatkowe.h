#pragma once
// "Podmioty dodatkowe": the companies other than the primary one, edited row
// by row through a navigator (the primary company is the settings dialog's).
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TQuery;

class TFormPodmiotyDodatkowe : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormPodmiotyDodatkowe(QWidget* parent = nullptr);
    ~TFormPodmiotyDodatkowe() override;

    std::unique_ptr<TQuery> QPodmioty;

    // The control of a column (tests type into it).
    QWidget* Control(const TDbColumn& column) const { return m_binder.Control(column); }
    QLineEdit* Edit(const QString& column) const;
    QComboBox* ComboWojewodztwo = nullptr;
    QCheckBox* CheckZwolnienieVat = nullptr;

    // The navigator: first, previous, next, last, insert, delete, edit, post, cancel.
    QToolButton* NavFirst = nullptr;
    QToolButton* NavPrior = nullptr;
    QToolButton* NavNext = nullptr;
    QToolButton* NavLast = nullptr;
    QToolButton* NavInsert = nullptr;
    QToolButton* NavDelete = nullptr;
    QToolButton* NavEdit = nullptr;
    QToolButton* NavPost = nullptr;
    QToolButton* NavCancel = nullptr;
    QPushButton* ZamknijBtn = nullptr;

    void Move(int step); // -2 first, -1 previous, 1 next, 2 last
    void Insert();
    void DeleteRow();
    void EditRow();
    void PostRow();
    void CancelRow();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildFields();
    void buildNavigator(class QHBoxLayout* row);
    void loadRow();
    void startEditing();
    void updateNavigator();
    bool editing() const;

    TFieldBinder m_binder;
    bool m_loading = false;
};

TFormPodmiotyDodatkowe* FormPodmiotyDodatkowe();
