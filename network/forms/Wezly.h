#pragma once
// "Węzły i Punkty elastyczności": the provider's own and shared nodes and the
// flexibility points (WW, PE and WWP rows of Wezly) with the interface groups
// of the current node below. Opened from the main menu, the device editor's
// "+" beside the node and the regulator report window.
#include "core/Column.h"
#include "core/forms/FormEx.h"

#include <memory>

class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TFormGrupyInterfejsowDodaj;
class TFormWezlyDodaj;
class TQuery;
class TQueryModel;

class TFormWezly : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWezly(QWidget* parent = nullptr);
    ~TFormWezly() override;

    // The list (vWezly) and the groups of its current node.
    TQuery* QWezlyLista() const { return m_list.get(); }
    TQuery* QGrupy() const { return m_groups.get(); }
    // The editors, made on first use.
    TFormWezlyDodaj* Editor();
    TFormGrupyInterfejsowDodaj* GroupEditor();

    // The commands, as the buttons run them (tests call them too).
    void Dodaj();
    void Edytuj();
    void Usun();
    void UsunTeryt();
    void PrzypiszWspolrzedne();
    void UtworzKopie();
    void PokazAdres();
    void PokazGeo();
    void DodajGrupe();
    void EdytujGrupe();
    void UsunGrupe();
    void Odswiez();

    QTableView* DBGrid1 = nullptr; // the nodes
    QTableView* DBGrid2 = nullptr; // the interface groups
    QLabel* LabelSuma = nullptr;
    QPushButton *DodajBtn = nullptr, *EdytujBtn = nullptr, *UsunBtn = nullptr, *RefreshBtn = nullptr,
                *MapaBtn = nullptr, *UsunTerytBtn = nullptr, *WspolrzedneBtn = nullptr, *KopiaBtn = nullptr,
                *GeoBtn = nullptr, *ZamknijBtn = nullptr;
    QPushButton *GrupaDodajBtn = nullptr, *GrupaEdytujBtn = nullptr, *GrupaUsunBtn = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildButtons();
    QWidget* buildGroups();
    void openList();
    // Re-reads the list on the node (0: keeps the current one).
    void reread(int wIndex = 0);
    int currentNode() const;
    int currentGroup() const;
    QString currentText(const TDbColumn& field) const;
    void runNodeEditor(int wIndex);
    void runGroupEditor(int gifIndex);

    std::unique_ptr<TQuery> m_list;
    std::unique_ptr<TQuery> m_groups;
    TQueryModel* m_listModel = nullptr;
    TQueryModel* m_groupModel = nullptr;
    TFormWezlyDodaj* m_editor = nullptr;
    TFormGrupyInterfejsowDodaj* m_groupEditor = nullptr;
};

// Shows a record editor until its row is posted (true) or the operator gives
// up (false). A row the server refuses stays in the editor with what was
// typed, after the error is shown; the caller ends the row either way.
bool ExecEditorAndPost(QDialog* editor, TQuery* q);

// The one list window, made on first use.
TFormWezly* FormWezly();
// Shows the list modally (the callers check the operator's rights first).
void ShowWezly();
