/*
 * Wires the service-order and contract tabs of the subscriber card to their commands. Each button
 * is appended to its grid's caption bar and runs through the card's RunGuarded. Commands read the
 * key of the current row of the shared order or contract query when clicked and then refresh that
 * query by its key column. A double click on a grid adds a row when there is none and otherwise
 * edits the current one. Memo boxes show text fields of the current row and are refilled whenever
 * the query's current row changes or its data resets.
 */
#include "mainwindow/forms/UserKartaZleceniaUmowy.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Korespondencja.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedPanel.h"
#include "mainwindow/forms/User.h"
#include "registers/UmowyDane.h"
#include "registers/ZleceniaDane.h"
#include "registers/forms/DrukUmowa.h"
#include "registers/forms/RegistersHooks.h"
#include "registers/forms/UmowaDodaj.h"
#include "registers/forms/UmowyLista.h"
#include "registers/forms/ZleceniaLista.h"
#include "registers/forms/ZlecenieDodaj.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// A double click anywhere in a grid, its empty area included.
class TDoubleClick : public QObject
{
public:
    // The filter is a child of the widget it watches, so it is deleted together with that widget.
    TDoubleClick(QWidget* target, std::function<void()> run) : QObject(target), m_run(std::move(run))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) {
            m_run();
            // Returning true consumes the double click, so the viewport's own handling of it does
            // not run.
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_run;
};

int currentKey(TQuery* q, const QString& key)
{
    // 0 means there is no current row; the order and contract commands are then called with 0, and
    // the SMS command returns early on it.
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(key)->AsInteger();
}

// A column of the row or an alias of the view.
QString currentText(TQuery* q, const QString& field)
{
    // A field that the query lacks also yields an empty string instead of failing.
    if (!q || !q->Active() || q->IsEmpty()) return QString();
    const TField* f = q->FindField(field);
    return f ? f->AsString() : QString();
}

void refresh(TQuery* q, const QString& key)
{
    // A missing or inactive query is left alone; otherwise RefreshQuery re-reads it, given the key
    // column name.
    if (q && q->Active()) RefreshQuery(q, key);
}

TSpeedButtonEx* barButton(TCardGrid* grid, const QString& caption, const char* name)
{
    // Takes the first themed panel under the grid's parent, which is the caption bar that
    // gridBlock placed there; the grid must sit in such a block, whose bar has a horizontal
    // layout.
    auto* bar = grid->parentWidget()->findChild<TThemedPanel*>();
    auto* b = new TSpeedButtonEx(caption, bar);
    b->setObjectName(QString::fromLatin1(name));
    b->SetFlat(true);
    static_cast<QHBoxLayout*>(bar->layout())->addWidget(b);
    // The bar only ever grows: it keeps its height or takes the button's height plus 4, whichever
    // is larger.
    bar->setFixedHeight(std::max(bar->height(), b->sizeHint().height() + 4));
    return b;
}

QPlainTextEdit* memo(QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setReadOnly(true);
    m->setMaximumHeight(70);
    return m;
}

} // namespace

void BuildUserCardOrderAndContractCommands(TFormUser* card)
{
    TUserCardPages& p = card->Pages;
    // These lambdas are evaluated at click time, so commands follow the current row and the
    // current state of Data rather than what held while building.
    const auto user = [card] { return card->QUserdbU_INDEX() ? card->QUserdbU_INDEX()->AsInteger() : 0; };
    const auto orders = [] { return Data ? Data->QZlecenia.get() : nullptr; };
    const auto contracts = [] { return Data ? Data->QUmowy.get() : nullptr; };
    const auto order = [orders] { return currentKey(orders(), col::ZS_INDEX); };
    const auto contract = [contracts] { return currentKey(contracts(), col::UM_INDEX); };
    const auto on = [card](TSpeedButtonEx* b, std::function<void()> run) {
        // card is the connection's context, so the connection ends when the card is destroyed.
        QObject::connect(b, &QToolButton::clicked, card, [card, run] { card->RunGuarded(run); });
    };

    // ---- service orders
    on(p.SpeedButtonEx28, [user, orders] {
        // The list is refreshed only when AddZlecenie reports success.
        if (AddZlecenie(user())) refresh(orders(), col::ZS_INDEX);
    });
    on(barButton(p.GridZlecenia, QStringLiteral("Edytuj"), "SpeedButtonEx25"), [order, orders] {
        EditZlecenie(order());
        refresh(orders(), col::ZS_INDEX);
    });
    on(barButton(p.GridZlecenia, QStringLiteral("Usuń"), "SpeedButtonEx27"), [order, orders] {
        DeleteZlecenie(order());
        refresh(orders(), col::ZS_INDEX);
    });
    TSpeedButtonEx* sms = barButton(p.GridZlecenia, QStringLiteral("SMS"), "SpeedButtonEx29");
    sms->SetHint(QStringLiteral("SMS do serwisanta"));
    on(sms, [order, orders, user] {
        // With no current order, no SMS is prepared.
        if (order() == 0) return;
        TSmsRequest r;
        r.RecipientKind = QStringLiteral("S");
        r.UserIndex = user();
        r.Phone1 = currentText(orders(), col::OP_TELEFON);
        r.Text = MakeZlecenieText(order());
        ShowSms(r);
    });
    on(barButton(p.GridZlecenia, QStringLiteral("Drukuj"), "SpeedButtonEx26"),
       [order] { PrintZlecenie(order(), false); });
    on(barButton(p.GridZlecenia, QStringLiteral("Drukuj PDF"), "SpeedButtonEx24"),
       [order] { PrintZlecenie(order(), true); });
    on(barButton(p.GridZlecenia, QStringLiteral("Wyślij zlecenie na email serwisanta"), "SpeedButtonEx50"),
       [order] { SendZlecenieToTechnician(order()); });
    on(barButton(p.GridZlecenia, QStringLiteral("Drukuj listę"), "SpeedButtonEx51"), [card, user] {
        if (RightDenied(3)) return;
        PrintZleceniaSummaryOrSay(QStringLiteral("select * from vZleceniaLista where U_INDEX=:p1"), {user()},
                                  ReadIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString()),
                                  currentText(card->QUserdb.get(), "vU_NazwiskoImie"));
    });
    // An empty list acts like the Dodaj button. Otherwise the Edytuj button is found by its object
    // name, so the name given to it above must stay "SpeedButtonEx25".
    new TDoubleClick(p.GridZlecenia->viewport(), [card, order, &p] {
        card->RunGuarded([order, &p] {
            if (order() == 0)
                p.SpeedButtonEx28->click();
            else
                p.GridZlecenia->parentWidget()
                    ->findChild<TSpeedButtonEx*>(QStringLiteral("SpeedButtonEx25"))
                    ->click();
        });
    });
    p.GridZlecenia->SetRowStyle([](const TQuery& q, int row, int role) -> QVariant {
        // The background role returns an empty value, so no tint is set here; every other role
        // comes from ZlecenieRowFormat.
        if (role == Qt::BackgroundRole) return {}; // the calendar tint belongs to the list
        return ZlecenieRowFormat(q, row, role);
    });
    auto* scope = new QGroupBox(QStringLiteral("Zakres zlecenia"), p.Zlecenia);
    auto* sl = new QHBoxLayout(scope);
    QPlainTextEdit* zakres = memo(scope);
    QPlainTextEdit* uwagi = memo(scope);
    sl->addWidget(zakres);
    sl->addWidget(uwagi);
    // The order page's layout is the vertical one that BuildUserCardPages creates, so the scope
    // box goes under the grid.
    static_cast<QVBoxLayout*>(p.Zlecenia->layout())->addWidget(scope);

    // ---- contracts
    const auto editContract = [contract, contracts] {
        EditUmowa(contract());
        refresh(contracts(), col::UM_INDEX);
        SetCurrentPodmiot(1);
    };
    TSpeedButtonEx* add = barButton(p.GridUmowy, QStringLiteral("Dodaj"), "SpeedButtonEx15");
    on(add, [user, contracts] {
        AddUmowa(user());
        refresh(contracts(), col::UM_INDEX);
        SetCurrentPodmiot(1);
    });
    on(barButton(p.GridUmowy, QStringLiteral("Edytuj"), "SpeedButtonEx6"), editContract);
    on(barButton(p.GridUmowy, QStringLiteral("Usuń"), "SpeedButtonEx12"), [contract, contracts] {
        DeleteUmowa(contract());
        refresh(contracts(), col::UM_INDEX);
    });
    on(barButton(p.GridUmowy, QStringLiteral("Drukuj"), "SpeedButtonEx16"),
       [contract] { PrintUmowaDocument(contract(), 1); });
    on(barButton(p.GridUmowy, QStringLiteral("Drukuj PDF"), "SpeedButtonEx10"),
       [contract] { PrintUmowaPdfCommand(contract()); });
    on(barButton(p.GridUmowy, QStringLiteral("Wyślij na email"), "SpeedButtonEx21"),
       [contract] { SendUmowaByEmail(contract()); });
    TSpeedButtonEx* vove = barButton(p.GridUmowy, QStringLiteral("vOVE"), "SpeedButtonEx54");
    vove->SetHint(QStringLiteral("Wyślij na vIDId5 do podpisu"));
    on(vove, [contract, contracts] {
        SendUmowaToVove(contract());
        refresh(contracts(), col::UM_INDEX);
    });
    // A carried-over document is neither edited nor added to by a double click.
    new TDoubleClick(p.GridUmowy->viewport(), [card, contracts, add, editContract] {
        card->RunGuarded([contracts, add, editContract] {
            TQuery* q = contracts();
            if (!q || !q->Active() || q->IsEmpty())
                add->click();
            else if (q->FieldByName(col::UM_INDEX)->AsInteger() > 0)
                editContract();
        });
    });
    p.GridUmowy->SetRowStyle([](const TQuery& q, int row, int role) -> QVariant {
        // Only the text colour is set; every other role stays at the grid's default.
        return role == Qt::ForegroundRole ? UmowaRowColour(q, row) : QVariant();
    });
    // "Opis / Uwagi" of the current document under the text variables.
    auto* row = static_cast<QHBoxLayout*>(p.Umowy->layout());
    // The parent of the first description label is the "Zmienne tekstowe" box built for the
    // contract page.
    QWidget* vars = p.ZmiennaOpis[0]->parentWidget();
    auto* column = new QWidget(p.Umowy);
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    // The column takes the box's place in the page row, and the box is then moved inside the
    // column above the notes, so the pair keeps the box's position beside the grid.
    row->replaceWidget(vars, column);
    cl->addWidget(vars, 1);
    auto* notes = new QGroupBox(QStringLiteral("Opis / Uwagi"), column);
    // The box of variables has a fixed width of 230, so the notes box lines up with it.
    notes->setFixedWidth(vars->width());
    auto* nl = new QVBoxLayout(notes);
    QPlainTextEdit* opis = memo(notes);
    QPlainTextEdit* uwagiUm = memo(notes);
    nl->addWidget(opis);
    nl->addWidget(uwagiUm);
    cl->addWidget(notes);

    // Without Data the memos are never connected and stay empty, while the buttons wired above
    // remain in place.
    if (!Data) return;
    const auto showOrder = [orders, zakres, uwagi] {
        zakres->setPlainText(currentText(orders(), col::ZS_ZAKRES));
        uwagi->setPlainText(currentText(orders(), col::ZS_UWAGI));
    };
    const auto showContract = [contracts, opis, uwagiUm] {
        opis->setPlainText(currentText(contracts(), col::UM_OPIS));
        uwagiUm->setPlainText(currentText(contracts(), col::UM_UWAGI));
    };
    // Refilling on both CurrentChanged and DataReset keeps the memos in step after a move to
    // another row and after a refresh.
    QObject::connect(Data->QZlecenia.get(), &TQuery::CurrentChanged, card, showOrder);
    QObject::connect(Data->QZlecenia.get(), &TQuery::DataReset, card, showOrder);
    QObject::connect(Data->QUmowy.get(), &TQuery::CurrentChanged, card, showContract);
    QObject::connect(Data->QUmowy.get(), &TQuery::DataReset, card, showContract);
}
