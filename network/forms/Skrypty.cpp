#include "network/forms/Skrypty.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WholeNumberText.h"
#include "core/forms/DefinicjeGrid.h"
#include "network/NetworkHooks.h"
#include "network/SkryptyBuduj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kSkrIndex = col::SKR_INDEX;
const QString kShowBar = QStringLiteral("PokazPasekSkrypty");

} // namespace

TFormSkrypty::TFormSkrypty(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormSkrypty"));
    QSkrypty = std::make_unique<TQuery>();
    QSkrypty->setObjectName(QStringLiteral("QSkrypty"));
    QSkrypty->SetSQL(QStringLiteral("select * from Skrypty order by SKR_NAZWASZABLONU"));
    QSkrypty->RequestLive = true;
    QSkrypty->KeyFieldNames = kSkrIndex;
    QSkrypty->SecretColumns = {col::SKR_HASLO};
    // A new template is written at once with its defaults, so it shows in the list.
    QSkrypty->AfterInsert = [](TQuery& q) {
        q.FieldByName(col::SKR_PORT)->SetAsString(QStringLiteral("21"));
        for (const TDbColumn& f : {col::SKR_CZYWYSYLAJNAFTP, col::SKR_CZYNAZWAZDATY,
                                   col::SKR_CZYTYLKOZALEGAJACY, col::SKR_CZYPOMINNIEAKTYWNE})
            q.FieldByName(f)->SetAsInteger(0);
        q.FieldByName(col::SKR_CZYAKTYWNY)->SetAsInteger(1);
        // A new template keeps its values values: written as RouterOS writes them.
        q.FieldByName(col::SKR_ZAPISWARTOSCI)->SetAsInteger(int(TSkryptValues::RouterOs));
        q.Post();
    };
    QSkrypty->BeforePost = [](TQuery& q) {
        const QString refusal = SkryptOutputNameRefusal(q.FieldByName(col::SKR_PLIKWYNIKOWY)->AsString());
        if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
        // The port is kept as text: read here as the router pages read one,
        // so the upload never finds a port it has to guess at.
        TField* port = q.FieldByName(col::SKR_PORT);
        if (q.State() == dsInsert || q.CellChanged(port->Index())) {
            const TWholeNumber n = ReadWholeNumber(QStringLiteral("Port"), port->AsString(), PortForm());
            if (!n.Ok()) throw std::runtime_error(n.Reason.toStdString());
            if (port->AsString() != QString::number(n.Value)) port->SetAsString(QString::number(n.Value));
        }
        q.FieldByName(col::SKR_OPERATORID)->SetAsInteger(OperatorId);
        q.FieldByName(col::SKR_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    };
    QSkrypty->AfterPost = [](TQuery& q) { RefreshQuery(&q, kSkrIndex); };
    buildUi();
    connect(QSkrypty.get(), &TQuery::CurrentChanged, this, [this] { loadControls(); });
    connect(QSkrypty.get(), &TQuery::DataReset, this, [this] { loadControls(); });
}

TFormSkrypty::~TFormSkrypty() = default;

void TFormSkrypty::buildUi()
{
    setWindowTitle(QStringLiteral("Budowanie skryptów"));
    auto* root = new QHBoxLayout(this);
    DBGrid1 = new TDictionaryGrid(QStringLiteral("DBGrid1"), QString(),
                                  {{col::SKR_NAZWASZABLONU, QStringLiteral("Nazwa szablonu")}}, this);
    DBGrid1->ReadOnlyFields = {col::SKR_NAZWASZABLONU};
    DBGrid1->KeyField = kSkrIndex;
    // Inactive templates are drawn grey.
    DBGrid1->Formatter = [](const TQuery& q, int row, int, int role) -> QVariant {
        if (role != Qt::ForegroundRole) return {};
        const TField* active = q.FindField(col::SKR_CZYAKTYWNY);
        if (active && q.CellText(row, active->Index()).toInt() == 0) return QColor(128, 128, 128);
        return {};
    };
    DBGrid1->BeforeAction = [this](TNavButton b) {
        if (b != TNavButton::Insert) return true;
        Dodaj();
        return false;
    };
    DBGrid1->AfterAction = [this] { loadControls(); };
    DBGrid1->setMinimumWidth(230);
    root->addWidget(DBGrid1);

    auto* right = new QVBoxLayout;
    auto* groups = new QHBoxLayout;
    groups->addWidget(buildTemplateGroup(), 4);
    groups->addWidget(buildFtpGroup(), 4);
    groups->addWidget(buildOptionsGroup(), 1);
    right->addLayout(groups);
    right->addWidget(buildMemos(), 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Ostatnio użyty:"), this));
    DBText1 = new QLabel(this);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    bottom->addWidget(DBText1);
    bottom->addStretch(1);
    CheckBox1 = new QCheckBox(QStringLiteral("Pokaż pasek Skrypty"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    bottom->addWidget(CheckBox1);
    SpeedButtonEx6 = new QPushButton(QStringLiteral(" Buduj skrypt"), this);
    SpeedButtonEx6->setObjectName(QStringLiteral("SpeedButtonEx6"));
    SpeedButtonEx1 = new QPushButton(QStringLiteral("↻"), this);
    SpeedButtonEx1->setObjectName(QStringLiteral("SpeedButtonEx1"));
    SpeedButtonEx1->setToolTip(QStringLiteral("Refresh"));
    SpeedButtonEx1->setFixedWidth(32);
    OkBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    for (QPushButton* b : {SpeedButtonEx6, SpeedButtonEx1, OkBtn}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    connect(SpeedButtonEx6, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx6Click(); }); });
    connect(SpeedButtonEx1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx1Click(); }); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkBtnClick(); }); });
    right->addLayout(bottom);
    root->addLayout(right, 1);
    resize(1050, 640);
}

QWidget* TFormSkrypty::buildTemplateGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Szablon"), this);
    auto* g = new QGridLayout(box);
    DBEdit4 = new QLineEdit(box);
    DBEdit6 = new QLineEdit(box);
    DBEdit7 = new QLineEdit(box);
    DBCheckBox5 = new QCheckBox(QStringLiteral("Aktywny"), box);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Nazwa:", DBEdit4}, {"Opis:", DBEdit6}, {"Plik wynikowy:", DBEdit7}};
    int r = 0;
    for (const auto& [caption, edit] : rows) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), r, 0);
        g->addWidget(edit, r++, 1);
    }
    DBComboBoxZapis = new QComboBox(box);
    DBComboBoxZapis->setObjectName(QStringLiteral("DBComboBoxZapis"));
    for (const TSkryptValues v : {TSkryptValues::RouterOs, TSkryptValues::Shell, TSkryptValues::AsTheyAre})
        DBComboBoxZapis->addItem(SkryptValuesCaption(v), int(v));
    g->addWidget(new QLabel(QStringLiteral("Zapis wartości:"), box), r, 0);
    g->addWidget(DBComboBoxZapis, r++, 1);
    g->addWidget(DBCheckBox5, r, 1);
    for (QLineEdit* e : {DBEdit4, DBEdit6, DBEdit7})
        e->setMinimumWidth(160);
    DBEdit4->setMaxLength(50);
    DBEdit6->setMaxLength(100);
    DBEdit7->setMaxLength(255);
    m_binder.Text(DBEdit4, col::SKR_NAZWASZABLONU);
    m_binder.Text(DBEdit6, col::SKR_OPIS);
    m_binder.Text(DBEdit7, col::SKR_PLIKWYNIKOWY);
    m_binder.Check(DBCheckBox5, col::SKR_CZYAKTYWNY);
    m_binder.Key(DBComboBoxZapis, col::SKR_ZAPISWARTOSCI);
    connect(DBComboBoxZapis, &QComboBox::activated, this, [this] { controlEdited(); });
    for (QLineEdit* e : {DBEdit4, DBEdit6, DBEdit7})
        connect(e, &QLineEdit::textEdited, this, [this] { controlEdited(); });
    connect(DBCheckBox5, &QCheckBox::clicked, this, [this] { controlEdited(); });
    return box;
}

QWidget* TFormSkrypty::buildFtpGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Konfiguracja wysyłki na FTP"), this);
    auto* g = new QGridLayout(box);
    DBEdit5 = new QLineEdit(box);
    DBEdit1 = new QLineEdit(box);
    DBEdit3 = new QLineEdit(box);
    DBEdit2 = new QLineEdit(box);
    DBEdit2->setEchoMode(QLineEdit::Password);
    DBEdit8 = new QLineEdit(box);
    DBEdit9 = new QLineEdit(box);
    g->addWidget(new QLabel(QStringLiteral("Adres IP:"), box), 0, 0);
    auto* address = new QHBoxLayout;
    address->addWidget(DBEdit5, 1);
    address->addWidget(new QLabel(QStringLiteral(" : "), box));
    DBEdit5->setMinimumWidth(110);
    DBEdit1->setMaximumWidth(60);
    address->addWidget(DBEdit1);
    g->addLayout(address, 0, 1);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Login:", DBEdit3}, {"Hasło:", DBEdit2}, {"Podkatalog:", DBEdit8}, {"Podkatalog:", DBEdit9}};
    int r = 1;
    for (const auto& [caption, edit] : rows) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), r, 0);
        g->addWidget(edit, r++, 1);
    }
    const std::pair<QLineEdit*, TDbColumn> fields[] = {
        {DBEdit5, col::SKR_IP},    {DBEdit1, col::SKR_PORT},        {DBEdit3, col::SKR_LOGIN},
        {DBEdit2, col::SKR_HASLO}, {DBEdit8, col::SKR_PODKATALOG1}, {DBEdit9, col::SKR_PODKATALOG2}};
    for (const auto& [edit, field] : fields) {
        edit->setMaxLength(field == col::SKR_PODKATALOG1 || field == col::SKR_PODKATALOG2 ? 50 : 20);
        m_binder.Text(edit, field);
        connect(edit, &QLineEdit::textEdited, this, [this] { controlEdited(); });
    }
    return box;
}

QWidget* TFormSkrypty::buildOptionsGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Opcje"), this);
    auto* l = new QVBoxLayout(box);
    DBCheckBox1 = new QCheckBox(QStringLiteral("Wysyłaj na FTP"), box);
    DBCheckBox2 = new QCheckBox(QStringLiteral("Tylko powiadamiani/blokowani"), box);
    DBCheckBox3 = new QCheckBox(QStringLiteral("Nazwa pliku wynikowego na podstawie daty i czasu"), box);
    DBCheckBox4 = new QCheckBox(QStringLiteral("Pomin urządzenia z zawieszoną aktywnością"), box);
    const std::pair<QCheckBox*, TDbColumn> fields[] = {{DBCheckBox1, col::SKR_CZYWYSYLAJNAFTP},
                                                       {DBCheckBox2, col::SKR_CZYTYLKOZALEGAJACY},
                                                       {DBCheckBox3, col::SKR_CZYNAZWAZDATY},
                                                       {DBCheckBox4, col::SKR_CZYPOMINNIEAKTYWNE}};
    for (const auto& [check, field] : fields) {
        l->addWidget(check);
        m_binder.Check(check, field);
        connect(check, &QCheckBox::clicked, this, [this] { controlEdited(); });
    }
    l->addStretch(1);
    return box;
}

QPlainTextEdit* TFormSkrypty::memo(const QString& name)
{
    auto* m = new QPlainTextEdit(this);
    m->setObjectName(name);
    m->setToolTip(QStringLiteral("Prawy przycisk myszki - wstawianie zmiennych tekstowych"));
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m, &QWidget::customContextMenuRequested, this, [this, m](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Wstaw zmienna tekstowa"), this,
                       [this, m] { RunGuarded([this, m] { WstawZmienna(m); }); });
        menu.exec(m->viewport()->mapToGlobal(pos));
    });
    connect(m, &QPlainTextEdit::textChanged, this, [this] { controlEdited(); });
    return m;
}

QWidget* TFormSkrypty::buildMemos()
{
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    DBMemo1 = memo(QStringLiteral("DBMemo1"));
    DBMemo2 = memo(QStringLiteral("DBMemo2"));
    DBMemo3 = memo(QStringLiteral("DBMemo3"));
    const std::tuple<const char*, QPlainTextEdit*, TDbColumn, int> memos[] = {
        {"Nagłówek", DBMemo1, col::SKR_NAGLOWEK, 1},
        {"Szablon", DBMemo2, col::SKR_SZABLON, 2},
        {"Stopka", DBMemo3, col::SKR_STOPKA, 1}};
    for (const auto& [caption, m, field, stretch] : memos) {
        l->addWidget(new QLabel(QString::fromUtf8(caption), w));
        l->addWidget(m, stretch);
        m_binder.Memo(m, field);
    }
    return w;
}

void TFormSkrypty::loadControls()
{
    const bool rows = QSkrypty->Active() && !QSkrypty->IsEmpty();
    m_loading = true;
    if (rows) {
        m_binder.Load(*QSkrypty);
        const QDate used = QSkrypty->FieldByName(col::SKR_DATAUZYCIA)->AsDate();
        DBText1->setText(used.isValid() ? QSkrypty->FieldByName(col::SKR_DATAUZYCIA)
                                              ->AsQDateTime()
                                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                        : QString());
    } else {
        for (QLineEdit* e : {DBEdit4, DBEdit6, DBEdit7, DBEdit5, DBEdit1, DBEdit3, DBEdit2, DBEdit8, DBEdit9})
            e->clear();
        for (QCheckBox* c : {DBCheckBox5, DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4})
            c->setChecked(false);
        for (QPlainTextEdit* m : {DBMemo1, DBMemo2, DBMemo3})
            m->clear();
        DBText1->clear();
    }
    m_loading = false;
    // Without a template there is nothing to edit or build.
    for (QWidget* w : std::initializer_list<QWidget*>{
             DBEdit4, DBEdit6, DBEdit7, DBEdit5, DBEdit1, DBEdit3, DBEdit2, DBEdit8, DBEdit9, DBCheckBox5,
             DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4, DBMemo1, DBMemo2, DBMemo3, SpeedButtonEx6})
        w->setEnabled(rows);
}

void TFormSkrypty::controlEdited()
{
    if (m_loading || !QSkrypty->Active() || QSkrypty->IsEmpty()) return;
    RunGuarded([this] {
        if (QSkrypty->State() == dsBrowse) {
            QSkrypty->Edit();
            DBGrid1->UpdateButtons();
        }
        // Texts only: nothing here is read as a number.
        if (const QString refused = m_binder.Store(*QSkrypty); !refused.isEmpty())
            TMD::MessageDlg(refused, mtWarning, mbOK);
    });
}

void TFormSkrypty::postPending()
{
    if (QSkrypty->State() == dsEdit || QSkrypty->State() == dsInsert) QSkrypty->Post();
}

void TFormSkrypty::Dodaj()
{
    if (!QSkrypty->Active()) return;
    postPending();
    QSkrypty->Insert(); // posted at once with its defaults
    RefreshQueryToLastInsert(QSkrypty.get(), kSkrIndex);
    QSkrypty->Edit();
    loadControls();
    DBEdit4->setFocus();
}

void TFormSkrypty::SpeedButtonEx6Click()
{
    if (!QSkrypty->Active() || QSkrypty->IsEmpty()) return;
    postPending();
    QElapsedTimer timer;
    timer.start();
    BuildSkrypt(QSkrypty->FieldByName(kSkrIndex)->AsInteger());
    LogTempInsert(QStringLiteral("Skrypt "), QString::number(timer.elapsed()) + QStringLiteral(" ms"));
    RefreshQuery(QSkrypty.get(), kSkrIndex);
    TMD::MessageDlg(QStringLiteral("Zakończono budowanie skryptu"), mtInformation, mbOK);
}

void TFormSkrypty::SpeedButtonEx1Click()
{
    postPending();
    RefreshQuery(QSkrypty.get(), kSkrIndex);
}

void TFormSkrypty::OkBtnClick()
{
    WriteIniBool(OperatorId, kShowBar, CheckBox1->isChecked());
    if (NetworkHooks().showScriptsBar)
        NetworkHooks().showScriptsBar(ReadIniBool(OperatorId, kShowBar, false));
    accept();
}

void TFormSkrypty::WstawZmienna(QPlainTextEdit* memo)
{
    QString token;
    if (!NetworkHooks().pickTextVariable) {
        ShowProgramPartMissing(QStringLiteral("Wstaw zmienną tekstową"));
        return;
    }
    if (!NetworkHooks().pickTextVariable(QStringLiteral("Skrypty"), &token)) return;
    memo->setFocus();
    memo->insertPlainText(token);
}

void TFormSkrypty::showEvent(QShowEvent* e)
{
    SetDropShadow(true);
    RunGuarded([this] {
        if (!QSkrypty->Active()) QSkrypty->Open();
    });
    DBGrid1->Bind(QSkrypty.get());
    loadControls();
    CheckBox1->setChecked(ReadIniBool(OperatorId, kShowBar, false));
    TFormEx::showEvent(e);
}

void TFormSkrypty::hideEvent(QHideEvent* e)
{
    RunGuarded([this] {
        // What the operator typed last is kept, not dropped with the window.
        postPending();
    });
    DBGrid1->Bind(nullptr);
    QSkrypty->Close();
    RunGuarded([] {
        GlobalSession()->ExecQuery(QStringLiteral("delete from Skrypty where Trim(SKR_NAZWASZABLONU)=''"));
    });
    TFormEx::hideEvent(e);
}

TFormSkrypty* FormSkrypty()
{
    static TFormSkrypty* form = nullptr;
    if (!form) form = new TFormSkrypty();
    return form;
}

void ShowSkrypty()
{
    FormSkrypty()->exec();
}
