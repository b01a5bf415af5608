#include "network/forms/HistoriaIp.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/forms/QueryModel.h"
#include "network/HistoriaIpDane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Image1: the history mark, a small clock.
const QPixmap& HistPicture()
{
    static QPixmap pm;
    if (!pm.isNull()) return pm;
    pm = QPixmap(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 80, 20), 1.2));
    p.setBrush(QColor(255, 235, 170));
    p.drawEllipse(QRectF(1, 1, 12, 12));
    p.drawLine(QPointF(7, 7), QPointF(7, 3.5));
    p.drawLine(QPointF(7, 7), QPointF(9.5, 8.5));
    return pm;
}

// The Hist column: the picture for a history row, centred, 3 pixels below the top.
class THistDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const bool hist = o.text.trimmed() == QLatin1String("1");
        o.text.clear();
        QStyledItemDelegate::paint(painter, o, QModelIndex());
        if (!hist) return;
        const QPixmap& pm = HistPicture();
        painter->drawPixmap(option.rect.left() + (option.rect.width() - pm.width()) / 2,
                            option.rect.top() + 3, pm);
    }
};

} // namespace

THistoriaIpHooks& HistoriaIpHooks()
{
    static THistoriaIpHooks hooks;
    return hooks;
}

TFormHistoriaIp* FormHistoriaIp()
{
    static TFormHistoriaIp* form = nullptr;
    if (!form) form = new TFormHistoriaIp();
    return form;
}

bool AskHistoryIpAddress(QWidget* parent, QString& address)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, QStringLiteral("Historia własności adresu IP"),
                                                 QStringLiteral("Adres IP"), QLineEdit::Normal, address, &ok);
    if (ok) address = answer;
    return ok;
}

void ShowHistoriaIp(QWidget* parent)
{
    TFormHistoriaIp* f = FormHistoriaIp();
    if (!AskHistoryIpAddress(parent, f->IpAddress) || f->IpAddress.isEmpty()) return;
    f->exec();
}

TFormHistoriaIp::TFormHistoriaIp(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormHistoriaIp"));
    setWindowTitle(QStringLiteral("Historia własności adresu IP"));
    m_query = std::make_unique<TQuery>();
    m_query->SetSQL(HistoriaIpSql());
    buildUi();
}

TFormHistoriaIp::~TFormHistoriaIp() = default;

void TFormHistoriaIp::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);
    top->addWidget(Label1, 1);
    PokazKarteBtn = new QPushButton(QStringLiteral("Pokaż kartę"), this);
    ZmienAdresBtn = new QPushButton(QStringLiteral("Zmien adres IP"), this);
    RefreshBtn = new QToolButton(this);
    RefreshBtn->setText(QStringLiteral("\u21bb"));
    RefreshBtn->setToolTip(QStringLiteral("Refresh"));
    ZamknijBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    for (QWidget* w : {static_cast<QWidget*>(PokazKarteBtn), static_cast<QWidget*>(ZmienAdresBtn),
                       static_cast<QWidget*>(RefreshBtn), static_cast<QWidget*>(ZamknijBtn)})
        top->addWidget(w);
    root->addLayout(top);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    m_model = new TQueryModel(m_query.get(), this);
    m_model->AddColumn(QStringLiteral("Hist"), QStringLiteral("Hist"), Qt::AlignCenter);
    m_model->AddColumn(col::M_DATAMODYFIKACJI, QStringLiteral("Data modyfikacji"));
    m_model->AddColumn(col::M_MAC, QStringLiteral("MAC"));
    m_model->AddColumn(QStringLiteral("Tabela"), QStringLiteral("Tabela"));
    m_model->AddColumn(QStringLiteral("vU_NazwiskoImie"), QStringLiteral("Użytkownik"));
    DBGrid1->setItemDelegateForColumn(0, new THistDelegate(DBGrid1));
    root->addWidget(DBGrid1, 1);
    resize(720, 400);

    connect(PokazKarteBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { PokazKarte(); }); });
    connect(ZmienAdresBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { ZmienAdres(); }); });
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { Odswiez(); }); });
    connect(ZamknijBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormHistoriaIp::openList()
{
    Label1->setText(IpAddress);
    m_query->Close();
    m_query->BindArgs(HistoriaIpArgs(IpAddress));
    m_query->Open();
    DBGrid1->setColumnWidth(0, 36);
    DBGrid1->setColumnWidth(1, 140);
    DBGrid1->setColumnWidth(2, 130);
    DBGrid1->setColumnWidth(4, 260);
}

void TFormHistoriaIp::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (!DBGrid1->model()) m_model->BindToView(DBGrid1);
    RunGuarded([this] { openList(); });
}

void TFormHistoriaIp::hideEvent(QHideEvent* e)
{
    m_query->Close();
    TFormEx::hideEvent(e);
}

bool TFormHistoriaIp::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Label1 && e->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { ZmienAdres(); });
        return true;
    }
    return TFormEx::eventFilter(watched, e);
}

void TFormHistoriaIp::PokazKarte()
{
    if (!m_query->Active() || m_query->IsEmpty()) return;
    const int key = m_query->FieldByName(col::U_INDEX)->AsInteger();
    const QString kind = m_query->FieldByName(QStringLiteral("Tabela"))->AsString();
    const THistoriaIpHooks& hooks = HistoriaIpHooks();
    if (kind == QLatin1String("USER")) {
        if (key > 0 && hooks.showUserCard) hooks.showUserCard(key);
        return;
    }
    // A deleted device's history row keeps its old key: there is nothing to edit.
    if (kind != QLatin1String("INFR") ||
        GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Infrastruktura where INF_INDEX=:p1"),
                                      {key}))
        return;
    if (hooks.editInfraDevice && hooks.editInfraDevice(key) && hooks.infraDeviceSaved)
        hooks.infraDeviceSaved();
}

void TFormHistoriaIp::ZmienAdres()
{
    if (!AskHistoryIpAddress(this, IpAddress) || IpAddress.isEmpty()) return;
    openList();
}

void TFormHistoriaIp::Odswiez()
{
    if (m_query->Active()) RefreshQuery(m_query.get(), col::U_INDEX);
}
