#pragma once
// The grids of the subscriber card's tabs and the frames of the tabs whose
// commands come with their own windows.
#include "core/Column.h"
#include "core/forms/CardGrid.h"

#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TDbText;
class TDictionaryGrid;
class TGripPanel;
class TQuery;
class TSpeedButtonEx;

// A caption bar above a grid, with room for the tab's buttons.
QWidget* GridCaptionBar(const QString& caption, QWidget* parent, QVBoxLayout* into);
// The caption bar of a grid made by the card's pages, and a flat command
// button added to such a bar.
QHBoxLayout* CaptionBarOf(QWidget* grid);
TSpeedButtonEx* CaptionBarButton(QHBoxLayout* bar, const char* name, const QString& caption,
                                 const QString& hint = {});
// One cell of a dataset's row by column name (invalid when there is no such column).
QVariant RowCell(const TQuery& query, int row, const TDbColumn& field);

std::vector<TQueryColumn> DeviceGridColumns();
std::vector<TQueryColumn> TemplateGridColumns();
std::vector<TQueryColumn> PaymentGridColumns();
std::vector<TQueryColumn> NotesGridColumns();
std::vector<TQueryColumn> BulkPaymentGridColumns();
std::vector<TQueryColumn> OrderGridColumns();
std::vector<TQueryColumn> ContractGridColumns();
std::vector<TQueryColumn> DeviceHistoryGridColumns();
std::vector<TQueryColumn> PaymentHistoryGridColumns();

// The tab pages after the first one.
struct TUserCardPages
{
    QWidget* Abonament = nullptr;
    QWidget* Notatki = nullptr;
    QWidget* Pm = nullptr;
    QWidget* Zlecenia = nullptr;
    QWidget* Umowy = nullptr;
    QWidget* HistoriaUrzadzen = nullptr;
    QWidget* HistoriaWplat = nullptr;

    TGripPanel* GripPanel3 = nullptr;
    TCardGrid* GridSzablon = nullptr;
    TCardGrid* GridOplaty = nullptr;
    // Notes are edited in place, with a navigator.
    TDictionaryGrid* GridNotatki = nullptr;
    QLabel* LabelTerminarz = nullptr; // "Stan terminarza: " of the subscriber
    QPushButton* PokazKatalog = nullptr;
    QPushButton* ZapiszWKatalogu = nullptr;
    TCardGrid* GridPm = nullptr;
    QLabel* PmAdres = nullptr; // under the grid: the payer's address
    QLabel* PmTytul = nullptr; // and the full title of the current row
    TCardGrid* GridZlecenia = nullptr;
    TCardGrid* GridUmowy = nullptr;
    TCardGrid* GridMacHistUpdate = nullptr;
    TCardGrid* GridMacHist = nullptr;
    TCardGrid* GridOplatyHistUpdate = nullptr;
    TCardGrid* GridOplatyHist = nullptr;
    TSpeedButtonEx* SpeedButtonEx28 = nullptr; // the service-order "Dodaj"
    QLabel* ZmiennaOpis[7] = {};
    TDbText* Zmienna[7] = {};
};
TUserCardPages BuildUserCardPages(QWidget* parent);
