/*
 * Builds the widget pages of the subscriber card's lower tabs and the column lists of their grids;
 * data binding and commands are attached elsewhere. Each grid sits in a block under a themed
 * caption bar made by GridCaptionBar, and CaptionBarOf and CaptionBarButton later find that bar
 * through the grid's parent and append buttons to it. BuildUserCardPages fills a TUserCardPages
 * with every page, grid, label and button it creates. Both history tabs come from one builder that
 * stacks two grids with the same columns in a splitter.
 */
#include "mainwindow/forms/UserZakladki.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/forms/DefinicjeGrid.h"
#include "core/forms/GripPanel.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedPanel.h"
#include "mainwindow/forms/UserDanePodstawowe.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

QWidget* GridCaptionBar(const QString& caption, QWidget* parent, QVBoxLayout* into)
{
    auto* bar = new TThemedPanel(parent);
    bar->SetThemedImage(tpiToolbar);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 2, 4, 2);
    l->setSpacing(4);
    auto* t = new QLabel(caption, bar);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    l->addWidget(t);
    l->addStretch(1);
    // The height follows the bold caption plus 10; buttons added later can only raise it.
    bar->setFixedHeight(t->sizeHint().height() + 10);
    // Passing no layout leaves the caller to place the bar.
    if (into) into->addWidget(bar);
    return bar;
}

QHBoxLayout* CaptionBarOf(QWidget* grid)
{
    // The grid must sit in a block built by gridBlock, so that the first themed panel found under
    // its parent is that block's caption bar.
    auto* bar = grid->parentWidget()->findChild<TThemedPanel*>();
    return static_cast<QHBoxLayout*>(bar->layout());
}

TSpeedButtonEx* CaptionBarButton(QHBoxLayout* bar, const char* name, const QString& caption,
                                 const QString& hint)
{
    auto* b = new TSpeedButtonEx(caption, bar->parentWidget());
    b->setObjectName(QString::fromLatin1(name));
    b->SetFlat(true);
    // An empty hint makes the caption serve as the hint.
    b->SetHint(hint.isEmpty() ? caption : hint);
    bar->addWidget(b);
    // The bar's height only grows, to the button's height plus 4 when that is more than it already
    // has.
    bar->parentWidget()->setFixedHeight(std::max(bar->parentWidget()->height(), b->sizeHint().height() + 4));
    return b;
}

QVariant RowCell(const TQuery& query, int row, const TDbColumn& field)
{
    const TField* f = query.FindField(field);
    // A field the query does not have gives an empty QVariant; otherwise the cell is read by the
    // field's index in the query.
    return f ? query.CellValue(row, f->Index()) : QVariant();
}

namespace {

// A field is a column of the table or an alias of the grid's view.
std::vector<TQueryColumn> cols(std::initializer_list<std::pair<const char*, QString>> list)
{
    std::vector<TQueryColumn> out;
    for (const auto& [caption, field] : list)
        out.push_back({field, QString::fromUtf8(caption), {}});
    return out;
}

QVBoxLayout* pageLayout(QWidget* page)
{
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(6, 6, 6, 6);
    l->setSpacing(0);
    return l;
}

// A caption bar and its grid as one block.
QWidget* gridBlock(const QString& caption, TCardGrid* grid, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* l = new QVBoxLayout(block);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    GridCaptionBar(caption, block, l);
    // Grids are often created under another parent and moved into the block here; the history
    // grids, for example, start under the splitter.
    grid->setParent(block);
    // Stretch 1 gives the grid all the height that the caption bar leaves.
    l->addWidget(grid, 1);
    return block;
}

} // namespace

std::vector<TQueryColumn> DeviceGridColumns()
{
    return cols({{"IP", col::M_IP},
                 {"MAC", col::M_MAC},
                 {"Podłączony do", "M_MiejscePodlaczenia"},
                 {"Port", col::M_PORTPODLACZENIADOINFRA},
                 {"Typ", "M_TypUrzadzenia"},
                 {"Rodzaj", "M_RodzajUrzadzenia"},
                 {"Data podł.", col::M_DATAPODLACZENIA},
                 {"Typ łacza", "M_TypLacza"},
                 {"Pub IP", col::M_PUBIP},
                 {"Uwagi", col::M_UWAGI}});
}

std::vector<TQueryColumn> TemplateGridColumns()
{
    return cols({{"Nazwa", col::UFV_NAZWAUSLUGI},
                 {"Ilość", col::UFV_ILOSC},
                 {"Symbol", col::UFV_SYMBOL},
                 {"VAT", col::UFV_STAWKAVAT_TXT},
                 {"Netto", col::UFV_CENANETTO},
                 {"Brutto", col::UFV_CENABRUTTO},
                 {"Rabat", col::UFV_RABAT},
                 {"Wart. netto", col::UFV_WARTOSCNETTO},
                 {"Wart. brutto", col::UFV_WARTOSCBRUTTO},
                 {"GTU", col::UFV_GTU},
                 {"Od daty", col::UFV_DATASTART},
                 {"Do daty", col::UFV_DATAEND},
                 {"Zarobek", "UFV_Zarobek"}});
}

std::vector<TQueryColumn> PaymentGridColumns()
{
    return cols({{"Data dodania", col::O_DATADODANIA},
                 {"Data wpłaty", col::O_DATAWPLATY},
                 {"Numer", col::O_NUMERTXT},
                 {"Kwota", col::O_KWOTA},
                 {"Forma płatności", col::O_FORMAPLATNOSCI},
                 {"Operator", col::OP_LOGIN},
                 {"Uwagi", col::O_UWAGI}});
}

std::vector<TQueryColumn> NotesGridColumns()
{
    auto c = cols({{"Data", col::UU_DATADODANIA}, {"Treść", col::UU_TRESC}, {"Operator", "UU_Operator"}});
    // The date column is centred; the other columns keep their default alignment.
    c[0].Alignment = Qt::AlignCenter;
    return c;
}

std::vector<TQueryColumn> BulkPaymentGridColumns()
{
    return cols({{"Data importu", col::PM_DATAIMPORTU},
                 {"Data bank", col::PM_DATABANK},
                 {"Kwota", col::PM_KWOTA},
                 {"Rachunek bankowy", col::PM_NUMERRACHUNKU},
                 {"Tytuł przelewu", col::PM_TYTUL},
                 {"Data ksieg.", col::PM_DATAKSIEGOWANIA}});
}

std::vector<TQueryColumn> OrderGridColumns()
{
    return cols({{"Data rejestr.", col::ZS_DATAREJESTRACJI},
                 {"Nr zlecenia", col::ZS_NUMERTXT},
                 {"Przymujący", "OP_NazwaPrzyjmujacego"},
                 {"Wykonał", "OP_Nazwa"},
                 {"Data zakończ.", col::ZS_DATAZAKONCZENIA},
                 {"Kwota pobrana", col::ZS_KWOTAPOBRANA},
                 {"Zakres zlecenia", "ZS_ZakresTabelka"},
                 {"T (dni)", "ZS_CzasTrwania"}});
}

std::vector<TQueryColumn> ContractGridColumns()
{
    return cols({{"Data zawarcia", col::UM_DATAZAWARCIA},
                 {"Data początkowa", col::UM_DATASTART},
                 {"Data końca", col::UM_DATAKONIEC},
                 {"Numer umowy", col::UM_NUMERTXT},
                 {"Typ", "UM_CzyAneksTyp"},
                 {"Nazwa szablonu", col::SZ_NAZWA},
                 {"Opis", col::UM_OPIS},
                 {"Podp.", col::UM_CZYPODPISANA},
                 {"vOVE", col::UM_CZYNAIBOKU},
                 {"Data modyfikacji", col::UM_DATAMODYFIKACJI}});
}

std::vector<TQueryColumn> DeviceHistoryGridColumns()
{
    return cols({{"Data", col::M_DATAMODYFIKACJI},
                 {"Akcja", col::M_AKCJA},
                 {"IP", col::M_IP},
                 {"Port", col::M_PORT},
                 {"Adres MAC", col::M_MAC},
                 {"Miejsce podłączenia", col::INF_NAZWA},
                 {"Rodzaj urządzenia", col::RU_NAZWA},
                 {"Typ łącza", col::TL_NAZWA},
                 {"Typ urządzenia", col::TU_NAZWA},
                 {"Adres MAC 2", col::M_MAC2},
                 {"Publiczne IP", col::M_PUBIP},
                 {"M_DATAPRZYDZIELENIAPUBIP", col::M_DATAPRZYDZIELENIAPUBIP},
                 {"Login", col::M_LOGIN},
                 {"Hasło", col::M_HASLO},
                 {"ID użytk.", col::M_INDEXUSER},
                 {"Właściciel urządzenia", "M_User"}});
}

std::vector<TQueryColumn> PaymentHistoryGridColumns()
{
    return cols({{"Data modyfikacji", col::O_DATAMODYFIKACJI},
                 {"Data dodania", col::O_DATADODANIA},
                 {"Data wpłaty", col::O_DATAWPLATY},
                 {"Numer", col::O_NUMERTXT},
                 {"Kwota", col::O_KWOTA},
                 {"Forma płatności", col::O_FORMAPLATNOSCI},
                 {"Uwagi", col::O_UWAGI}});
}

TUserCardPages BuildUserCardPages(QWidget* parent)
{
    TUserCardPages p;

    // "Abonament i wpłaty": the invoice template in a resizable panel over the payments.
    p.Abonament = new QWidget(parent);
    {
        QVBoxLayout* l = pageLayout(p.Abonament);
        p.GripPanel3 = new TGripPanel(p.Abonament);
        p.GripPanel3->setObjectName(QStringLiteral("GripPanel3"));
        // The grip panel holds the template grid at the top of the page.
        p.GripPanel3->SetAlign(alTop);
        auto* gl = new QVBoxLayout(p.GripPanel3);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->setSpacing(0);
        // Created under the grip panel, the grid is then placed in its caption block inside that
        // panel.
        p.GridSzablon = new TCardGrid(QStringLiteral("DBGridSzablon"), TemplateGridColumns(), p.GripPanel3);
        gl->addWidget(gridBlock(QStringLiteral("Szablon faktury"), p.GridSzablon, p.GripPanel3));
        l->addWidget(p.GripPanel3);
        // The panel's size is set only after it has been added to the page layout.
        p.GripPanel3->SetSize(180);
        p.GridOplaty = new TCardGrid(QStringLiteral("DBGridOplaty"), PaymentGridColumns(), p.Abonament);
        // Stretch 1 gives the payments every pixel that the template panel leaves.
        l->addWidget(gridBlock(QStringLiteral("Wpłaty (KP)"), p.GridOplaty, p.Abonament), 1);
    }

    p.Notatki = new QWidget(parent);
    {
        QVBoxLayout* l = pageLayout(p.Notatki);
        p.GridNotatki = new TDictionaryGrid(QStringLiteral("DBGridNotatki"), QStringLiteral("Notatki"),
                                            NotesGridColumns(), p.Notatki);
        // Date and operator cannot be edited in place; the rows are keyed by UU_INDEX.
        p.GridNotatki->ReadOnlyFields = {col::UU_DATADODANIA, QStringLiteral("UU_Operator")};
        p.GridNotatki->KeyField = col::UU_INDEX;
        p.GridNotatki->PostWhenLeft = true;
        p.GridNotatki->Formatter = [](const TQuery& q, int row, int field, int role) -> QVariant {
            // The one column without a field of its own: the operator's login.
            if (field >= 0 || role != Qt::DisplayRole) return QVariant();
            return CalcFieldValue(q, row, QStringLiteral("UU_Operator"));
        };
        l->addWidget(p.GridNotatki, 1);
        auto* bottom = new QHBoxLayout;
        p.LabelTerminarz = new QLabel(p.Notatki);
        p.LabelTerminarz->setObjectName(QStringLiteral("LabelTerminarz"));
        // The label's stretch pushes both folder buttons to the right edge.
        bottom->addWidget(p.LabelTerminarz, 1);
        p.PokazKatalog = new QPushButton(QStringLiteral("Pokaż katalog"), p.Notatki);
        p.ZapiszWKatalogu = new QPushButton(QStringLiteral("Zapisz w katalogu"), p.Notatki);
        bottom->addWidget(p.PokazKatalog);
        bottom->addWidget(p.ZapiszWKatalogu);
        l->addLayout(bottom);
    }

    p.Pm = new QWidget(parent);
    {
        QVBoxLayout* l = pageLayout(p.Pm);
        p.GridPm = new TCardGrid(QStringLiteral("DBGridPm"), BulkPaymentGridColumns(), p.Pm);
        l->addWidget(gridBlock(QStringLiteral("Płatności masowe"), p.GridPm, p.Pm), 1);
        // Who paid and for what: the grid's columns cut both short. The texts
        // are the payer's own: shown as they are, never as markup.
        for (QLabel** label : {&p.PmAdres, &p.PmTytul}) {
            *label = new QLabel(p.Pm);
            (*label)->setTextFormat(Qt::PlainText);
            (*label)->setWordWrap(true);
            (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
            l->addWidget(*label);
        }
        // The object names are set after the loop so each label gets its own.
        p.PmAdres->setObjectName(QStringLiteral("DBTextPmAdres"));
        p.PmTytul->setObjectName(QStringLiteral("DBTextPmTytul"));
    }

    p.Zlecenia = new QWidget(parent);
    {
        QVBoxLayout* l = pageLayout(p.Zlecenia);
        p.GridZlecenia = new TCardGrid(QStringLiteral("DBGridZlecenia"), OrderGridColumns(), p.Zlecenia);
        QWidget* block = gridBlock(QStringLiteral("Zlecenia serwisowe"), p.GridZlecenia, p.Zlecenia);
        // The bar is the caption panel gridBlock made. Dodaj is added here first, ahead of the
        // buttons that barButton appends later, and is kept in the pages for callers.
        auto* bar = block->findChild<TThemedPanel*>();
        p.SpeedButtonEx28 = new TSpeedButtonEx(QStringLiteral("Dodaj"), bar);
        p.SpeedButtonEx28->setObjectName(QStringLiteral("SpeedButtonEx28"));
        p.SpeedButtonEx28->SetFlat(true);
        static_cast<QHBoxLayout*>(bar->layout())->addWidget(p.SpeedButtonEx28);
        // Same rule as for other bar buttons: the height only grows, to the button's height plus
        // 4.
        bar->setFixedHeight(std::max(bar->height(), p.SpeedButtonEx28->sizeHint().height() + 4));
        l->addWidget(block, 1);
    }

    p.Umowy = new QWidget(parent);
    {
        auto* l = new QHBoxLayout(p.Umowy);
        l->setContentsMargins(6, 6, 6, 6);
        l->setSpacing(6);
        p.GridUmowy = new TCardGrid(QStringLiteral("DBGridUmowy"), ContractGridColumns(), p.Umowy);
        l->addWidget(gridBlock(QStringLiteral("Umowy, aneksy i PZO"), p.GridUmowy, p.Umowy), 1);
        auto* vars = new QGroupBox(QStringLiteral("Zmienne tekstowe"), p.Umowy);
        auto* g = new QGridLayout(vars);
        g->setContentsMargins(6, 4, 6, 6);
        g->setVerticalSpacing(2);
        // The seven columns match the seven slots of ZmiennaOpis and Zmienna, and the loop bound
        // below must stay in step with them.
        const TDbColumn variables[] = {col::U_ZMIENNATXT1, col::U_ZMIENNATXT2, col::U_ZMIENNATXT3,
                                       col::U_ZMIENNATXT4, col::U_ZMIENNATXT5, col::U_ZMIENNATXT6,
                                       col::U_ZMIENNATXT7};
        for (int i = 0; i < 7; ++i) {
            p.ZmiennaOpis[i] = new QLabel(QStringLiteral("Opis zmiennej %1").arg(i + 1), vars);
            p.ZmiennaOpis[i]->setTextFormat(Qt::PlainText); // the description is a stored setting
            p.Zmienna[i] = new TDbText(variables[i], vars);
            // Each variable takes two rows, its description above its text: for i 3, rows 6 and 7.
            // Rows 0 to 13 are used this way.
            g->addWidget(p.ZmiennaOpis[i], i * 2, 0);
            g->addWidget(p.Zmienna[i], i * 2 + 1, 0);
        }
        // Row 14, just below the last text, takes the spare height, so the variables stay packed
        // at the top.
        g->setRowStretch(14, 1);
        // The contract card later copies this width for its notes box.
        vars->setFixedWidth(230);
        l->addWidget(vars);
    }

    // History tabs: the changes of the selected removed row above the removed rows.
    const auto historyPage = [parent](const QString& upperCaption, const QString& lowerCaption,
                                      TCardGrid*& upper, TCardGrid*& lower, std::vector<TQueryColumn> columns,
                                      const QString& upperName, const QString& lowerName) {
        auto* page = new QWidget(parent);
        QVBoxLayout* l = pageLayout(page);
        auto* split = new QSplitter(Qt::Vertical, page);
        // Both grids get the same column list and are passed by reference, so the chosen
        // TUserCardPages members are set. Each is created under the splitter and then moved into
        // its own caption block.
        upper = new TCardGrid(upperName, columns, split);
        lower = new TCardGrid(lowerName, columns, split);
        split->addWidget(gridBlock(upperCaption, upper, split));
        split->addWidget(gridBlock(lowerCaption, lower, split));
        // Neither pane can be dragged down to nothing.
        split->setChildrenCollapsible(false);
        l->addWidget(split, 1);
        return page;
    };
    p.HistoriaUrzadzen = historyPage(QStringLiteral("Historia zmian usuniętego urządzenia"),
                                     QStringLiteral("Urządzenia usunięte"), p.GridMacHistUpdate,
                                     p.GridMacHist, DeviceHistoryGridColumns(),
                                     QStringLiteral("DBGridMacHistUpdate"), QStringLiteral("DBGridMacHist"));
    p.HistoriaWplat =
        historyPage(QStringLiteral("Historia zmian usuniętej wpłaty"), QStringLiteral("Wpłaty usunięte"),
                    p.GridOplatyHistUpdate, p.GridOplatyHist, PaymentHistoryGridColumns(),
                    QStringLiteral("DBGridOplatyHistUpdate"), QStringLiteral("DBGridOplatyHist"));
    // Every widget belongs to its Qt parent; the returned struct only points to them.
    return p;
}
