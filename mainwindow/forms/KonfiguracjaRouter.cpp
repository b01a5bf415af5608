#include "mainwindow/forms/KonfiguracjaRouter.h"

#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/WholeNumberText.h"
#include "platform/FtpClient.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using F = TRouterField;

QStringList texts(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

// A line edit that reports leaving it.
class TLeaveEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnLeave;

protected:
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        if (OnLeave) OnLeave();
    }
};

} // namespace

std::vector<TRouterField> IntruxRouterFields()
{
    const char* awaria = "Ograniczenia dla łącza awaryjnego";
    return {
        {col::INTRUX_NAZWA, "Nazwa:"},
        {col::INTRUX_IP, "Adres IP:"},
        {col::INTRUX_PORT, " : ", F::Digits, {}, {}, "", nullptr, kPortMin, kPortMax},
        {col::INTRUX_LOGIN, "Login:"},
        {col::INTRUX_HASLO, "Hasło:", F::Password},
        {col::INTRUX_OPIS, "Opis:"},
        {col::INTRUX_CZYAKTYWNY, "Aktywny", F::Check},
        {col::INTRUX_CZYBLOKADY, "Włącz komunikaty i blokady", F::Check},
        {col::INTRUX_CZYDOLACZINFRA, "Dołączaj do serwera urządzenia infrastruktury", F::Check},
        {col::INTRUX_CZYPUBIP, "Włącz przekierowania publicznych IP (ipf.cfg)", F::Check},
        {col::INTRUX_CZYPLIKMONITORINGU, "Wysyłaj plik konfiguracyjny monitoringu (monit.cfg)", F::Check},
        {col::INTRUX_CZYPASMODLAKAZDEGOIP,
         "Generuj pasno dla każdego IP z karty klienta (opcja QOS_ON=iprtlm)", F::Check},
        {col::INTRUX_WERSJA, "Wersja Intruxa", F::Radio, texts({"v7", "v8", "v9", "v10", "v11-14", "v15"}),
         texts({"7", "8", "9", "10", "11", "15"})},
        {col::INTRUX_CZYWYMUSWANAWARIA, "Wymuś awaryjnie u klientów łącze", F::Check},
        {col::INTRUX_INDEXWANAWARIA, "Łącze awaryjne:", F::Wan},
        {col::INTRUX_KORPASMADOWN, "Korekta pasma Down w [%]", F::Digits},
        {col::INTRUX_KORPASMAUP, "Korekta pasma Up w [%]", F::Digits},
        {col::INTRUX_KORPASMANOCTERMINOWI, "Korekta pasma w nocy dla niezalegajacych [%]", F::Digits},
        {col::INTRUX_BLOKOWANIUP, "Wartość pasma  dla blokowanych Up w [kbit/s]", F::Digits},
        {col::INTRUX_BLOKOWANIDOWN, "Wartość pasma  dla blokowanych Down w [kbit/s]", F::Digits},
        {col::INTRUX_CZYOGRANICZAWARYJ, "Włącz ograniczenia łącza awaryjnego", F::Check, {}, {}, awaria},
        {col::INTRUX_PASMOAWARIADOWN, "Maksymane pasmo Down", F::Bandwidth, {}, {}, awaria},
        {col::INTRUX_PASMOAWARIAUP, "Maksymalne pasmo Up", F::Bandwidth, {}, {}, awaria},
        {col::INTRUX_POLACZENIAAWARIA, "Limit połączeń", F::Digits, {}, {}, awaria},
    };
}

std::vector<TRouterField> MikrotikRouterFields()
{
    const char* plik = "Zawartość pliku konfiguracyjnego";
    return {
        {col::MIKROTIK_NAZWA, "Nazwa:"},
        {col::MIKROTIK_IP, "Adres IP:"},
        {col::MIKROTIK_PORT, " : ", F::Digits, {}, {}, "", nullptr, kPortMin, kPortMax},
        {col::MIKROTIK_LOGIN, "Login:"},
        {col::MIKROTIK_HASLO, "Hasło:", F::Password},
        {col::MIKROTIK_OPIS, "Opis:"},
        {col::MIKROTIK_CZYAKTYWNY, "Aktywny", F::Check},
        {col::MIKROTIK_CZYBLOKADY, "Włącz komunikaty i blokady", F::Check},
        {col::MIKROTIK_CZYDOLACZINFRA, "Dołączaj do serwera urządzenia infrastruktury", F::Check},
        {col::MIKROTIK_CZYPUBIP, "Włącz przekierowania publicznych IP", F::Check},
        {col::MIKROTIK_WERSJA, "Wersja MikroTik", F::Radio, texts({"6.xx"}), texts({"6"})},
        {col::MIKROTIK_KORPASMADOWN, "Korekta pasma Down w [%]", F::Digits, {}, {}, "", "100"},
        {col::MIKROTIK_KORPASMAUP, "Korekta pasma Up w [%]", F::Digits, {}, {}, "", "100"},
        {col::MIKROTIK_KORPASMANOCTERMINOWI,
         "Korekta pasma w nocy dla niezalegajacych [%]",
         F::Digits,
         {},
         {},
         "",
         "100"},
        {col::MIKROTIK_BLOKOWANIUP,
         "Wartość pasma  dla blokowanych Up w [bit/s]",
         F::Bandwidth,
         {},
         {},
         "",
         "0"},
        {col::MIKROTIK_BLOKOWANIDOWN,
         "Wartość pasma  dla blokowanych Down w [bit/s]",
         F::Bandwidth,
         {},
         {},
         "",
         "0"},
        {col::MIKROTIK_LACZEDOWNTXT, "Pasmo łącza Down w [bit/s]", F::Bandwidth, {}, {}, "", "0"},
        {col::MIKROTIK_LACZEUPTXT, "Pasmo łącza Up w [bit/s]", F::Bandwidth, {}, {}, "", "0"},
        {col::MIKROTIK_TYPKOLEJKIGLOWNEJ, "Typ kolejki głównej", F::Choice, texts({"sfq", "default-small"})},
        {col::MIKROTIK_WYSLIJPPPOE, "Wysyłaj konfigurację \"PPPoE\"", F::Check, {}, {}, plik},
        {col::MIKROTIK_WYSLIJKOLEJKI, "Wysyłaj konfigurację \"queues\"", F::Check, {}, {}, plik},
        {col::MIKROTIK_WYSLIJDHCP, "Wysyłaj konfigurację \"dhcp\"", F::Check, {}, {}, plik},
        {col::MIKROTIK_WYSLIJARP, "Wysyłaj konfigurację \"arp\"", F::Check, {}, {}, plik},
        {col::MIKROTIK_WYSLIJMACDOPPPOE, "Powiąż PPPoE z MAC", F::Check, {}, {}, plik},
        {col::MIKROTIK_WYSLIJHAZARD, "Wysyłaj adresslistę \"hazard\"", F::Check, {}, {}, plik},
        {col::MIKROTIK_MASKAPUBIP, "Maska sieci (CIDR) dla puli publicznych IP", F::CidrMask, {}, {}, plik},
        {col::MIKROTIK_SKRYPTADD, "Dodaj na końcu skryptu konfiguracji", F::Memo},
    };
}

TKonfRouterPage::TKonfRouterPage(const QString& gridName, const TDbColumn& keyField,
                                 const TDbColumn& nameField, const TDbColumn& activeField,
                                 std::vector<TRouterField> fields, QWidget* parent)
    : QWidget(parent), m_keyField(keyField), m_nameField(nameField), m_activeField(activeField),
      m_fields(std::move(fields))
{
    Grid = new QTableView(this);
    Grid->setObjectName(gridName);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->hide();
    Grid->setMaximumWidth(220);

    auto* nav = new QHBoxLayout;
    const char* navTexts[7] = {"<", ">", "+", "-", "^", "\u2713", "X"};
    const char* navHints[7] = {"Poprzedni", "Następny", "Wstaw", "Usuń", "Edytuj", "Zatwierdź", "Anuluj"};
    for (int i = 0; i < 7; ++i) {
        Nav[i] = new QToolButton(this);
        Nav[i]->setText(QString::fromUtf8(navTexts[i]));
        Nav[i]->setToolTip(QString::fromUtf8(navHints[i]));
        nav->addWidget(Nav[i]);
    }
    nav->addStretch();
    m_model = new QStandardItemModel(this);
    Grid->setModel(m_model);
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_filling || !current.isValid()) return;
                int row = current.row();
                // A new router goes in above the row shown: the one clicked moves down.
                if (m_buffer && m_bufferNew && row >= std::clamp(m_cur, 0, int(m_rows.size()))) ++row;
                commitBuffer();
                moveTo(row);
            });
    auto guarded = [this](std::function<void()> f) {
        return [this, f] {
            if (!m_query) return;
            try {
                f();
            } catch (const std::exception& e) {
                TMD::MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
            }
            showRecord();
        };
    };
    connect(Nav[0], &QToolButton::clicked, this, guarded([this] {
                commitBuffer();
                moveTo(m_cur - 1);
            }));
    connect(Nav[1], &QToolButton::clicked, this, guarded([this] {
                commitBuffer();
                moveTo(m_cur + 1);
            }));
    connect(Nav[2], &QToolButton::clicked, this, guarded([this] {
                commitBuffer();
                // The dataset's new record gives the defaults; nothing is written.
                TRow row;
                if (!m_query->Active()) m_query->Open();
                m_query->Insert();
                for (const TRouterField& f : m_fields) {
                    const TField* tf = m_query->FindField(f.Field);
                    row.Values.insert(f.Field, tf ? tf->AsString() : QString());
                }
                m_query->Cancel();
                m_buffer = row;
                m_bufferNew = true;
            }));
    connect(Nav[3], &QToolButton::clicked, this, guarded([this] {
                if (!shownRow() || TMD::MessageDlg(QStringLiteral("Usunąć rekord?"), mtConfirmation,
                                                   mbOK | mbCancel) != mrOk)
                    return;
                const bool inserting = m_buffer && m_bufferNew;
                m_buffer.reset();
                if (inserting || m_cur < 0) return;
                if (!m_rows[size_t(m_cur)].Key.isEmpty()) m_deleted << m_rows[size_t(m_cur)].Key;
                m_rows.erase(m_rows.begin() + m_cur);
                fillGrid();
                moveTo(std::min(m_cur, int(m_rows.size()) - 1));
            }));
    connect(Nav[4], &QToolButton::clicked, this, guarded([this] {
                if (!m_buffer && m_cur >= 0) m_buffer = m_rows[size_t(m_cur)];
            }));
    connect(Nav[5], &QToolButton::clicked, this, guarded([this] { commitBuffer(); }));
    connect(Nav[6], &QToolButton::clicked, this, guarded([this] { m_buffer.reset(); }));

    // The fields in two columns: loose fields, then their groups.
    auto* loose = new QFormLayout;
    QHash<QString, QFormLayout*> groups;
    auto* groupColumn = new QVBoxLayout;
    for (const TRouterField& f : m_fields) {
        QWidget* editor = makeEditor(f);
        QFormLayout* form = loose;
        if (*f.Group) {
            QFormLayout*& g = groups[QString::fromUtf8(f.Group)];
            if (!g) {
                auto* box = new QGroupBox(QString::fromUtf8(f.Group), this);
                g = new QFormLayout(box);
                groupColumn->addWidget(box);
            }
            form = g;
        }
        if (f.Type == F::Check || f.Type == F::Radio)
            form->addRow(editor);
        else
            form->addRow(QString::fromUtf8(f.Caption), editor);
    }
    groupColumn->addStretch();

    auto* left = new QVBoxLayout;
    left->addLayout(nav);
    left->addWidget(Grid);
    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addLayout(loose, 1);
    root->addLayout(groupColumn, 1);
}

QWidget* TKonfRouterPage::makeEditor(const TRouterField& f)
{
    const QString field = f.Field;
    QWidget* w = nullptr;
    switch (f.Type) {
    case F::Check: {
        auto* c = new QCheckBox(QString::fromUtf8(f.Caption), this);
        connect(c, &QCheckBox::clicked, this, [this, field](bool on) {
            fieldEdited(field, on ? QStringLiteral("1") : QStringLiteral("0"));
        });
        w = c;
        break;
    }
    case F::Radio: {
        auto* box = new QGroupBox(QString::fromUtf8(f.Caption), this);
        auto* l = new QHBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < f.Items.size(); ++i) {
            auto* b = new QRadioButton(f.Items[i], box);
            group->addButton(b, i);
            l->addWidget(b);
        }
        l->addStretch();
        const QStringList values = f.Values;
        connect(group, &QButtonGroup::idClicked, this,
                [this, field, values](int id) { fieldEdited(field, values.value(id)); });
        m_radios.insert(field, group);
        w = box;
        break;
    }
    case F::Choice:
    case F::Wan: {
        auto* combo = new QComboBox(this);
        combo->addItems(f.Items);
        connect(combo, &QComboBox::activated, this, [this, field, combo](int index) {
            const QVariant data = combo->itemData(index);
            fieldEdited(field, data.isValid() ? data.toString() : combo->itemText(index));
        });
        w = combo;
        break;
    }
    case F::Memo: {
        auto* memo = new QPlainTextEdit(this);
        memo->setFixedHeight(70);
        connect(memo, &QPlainTextEdit::textChanged, this, [this, field, memo] {
            if (!m_showing) fieldEdited(field, memo->toPlainText());
        });
        w = memo;
        break;
    }
    default: {
        auto* edit = new TLeaveEdit(this);
        if (f.Type == F::Password) edit->setEchoMode(QLineEdit::Password);
        // Every key stays: "1O0" is refused at "Zapisz" naming the field, never stored as 10.
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString& text) { fieldEdited(field, text); });
        if (f.EmptyBecomes) {
            const QString filler = QString::fromLatin1(f.EmptyBecomes);
            edit->OnLeave = [this, field, edit, filler] {
                if (!edit->text().isEmpty() || !shownRow()) return;
                edit->setText(filler);
                fieldEdited(field, filler);
            };
        }
        w = edit;
        break;
    }
    }
    w->setObjectName(field);
    m_editors.insert(field, w);
    return w;
}

void TKonfRouterPage::Bind(TQuery* query)
{
    m_query = query;
    m_rows.clear();
    m_deleted.clear();
    m_buffer.reset();
    m_cur = -1;
    if (m_query) {
        if (!m_query->Active()) m_query->Open();
        const TField* key = m_query->FieldByName(m_keyField);
        for (int r = 0; r < m_query->RecordCount(); ++r) {
            TRow row;
            row.Key = m_query->CellText(r, key->Index());
            for (const TRouterField& f : m_fields)
                if (const TField* tf = m_query->FindField(f.Field))
                    row.Values.insert(f.Field, m_query->CellText(r, tf->Index()));
            row.Stored = row.Values;
            m_rows.push_back(std::move(row));
        }
        fillWanList();
    }
    fillGrid();
    moveTo(0);
}

const TKonfRouterPage::TRow* TKonfRouterPage::shownRow() const
{
    if (m_buffer) return &*m_buffer;
    return m_cur >= 0 && m_cur < int(m_rows.size()) ? &m_rows[size_t(m_cur)] : nullptr;
}

void TKonfRouterPage::commitBuffer()
{
    if (!m_buffer) return;
    if (m_bufferNew) {
        m_cur = std::clamp(m_cur, 0, int(m_rows.size()));
        m_rows.insert(m_rows.begin() + m_cur, std::move(*m_buffer));
    } else if (m_cur >= 0) {
        m_rows[size_t(m_cur)] = std::move(*m_buffer);
    }
    m_buffer.reset();
    m_bufferNew = false;
    fillGrid();
    moveTo(m_cur);
}

void TKonfRouterPage::moveTo(int row)
{
    m_cur = m_rows.empty() ? -1 : std::clamp(row, 0, int(m_rows.size()) - 1);
    m_filling = true;
    if (m_cur >= 0) Grid->setCurrentIndex(m_model->index(m_cur, 0));
    m_filling = false;
    showRecord();
}

void TKonfRouterPage::fillGrid()
{
    m_filling = true;
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("Nazwa")});
    for (const TRow& row : m_rows) {
        auto* item = new QStandardItem(row.Values.value(m_nameField));
        item->setEditable(false);
        // An inactive router is drawn in grey.
        if (row.Values.value(m_activeField) == QLatin1String("0")) item->setForeground(QColor(128, 128, 128));
        m_model->appendRow(item);
    }
    m_filling = false;
}

void TKonfRouterPage::fillWanList()
{
    for (const TRouterField& f : m_fields) {
        if (f.Type != F::Wan) continue;
        auto* combo = static_cast<QComboBox*>(m_editors.value(f.Field));
        combo->clear();
        combo->addItem(QString(), QStringLiteral("0"));
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral("select WAN_INDEX, WAN_NAZWA from Wan order by WAN_NAZWA"));
        for (q->First(); !q->Eof(); q->Next())
            combo->addItem(q->FieldByName(col::WAN_NAZWA)->AsString(),
                           q->FieldByName(col::WAN_INDEX)->AsString());
    }
}

void TKonfRouterPage::showRecord()
{
    m_showing = true;
    const TRow* row = shownRow();
    for (const TRouterField& f : m_fields) {
        const QString field = f.Field;
        const QString value = row ? row->Values.value(field) : QString();
        QWidget* w = m_editors.value(field);
        w->setEnabled(row != nullptr);
        if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(value == QLatin1String("1"));
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(value);
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            m->setPlainText(value);
        else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            int i = f.Type == F::Wan ? combo->findData(value) : combo->findText(value);
            combo->setCurrentIndex(i);
        } else if (QButtonGroup* g = m_radios.value(field)) {
            const int i = f.Values.indexOf(value);
            g->setExclusive(false);
            for (QAbstractButton* b : g->buttons())
                b->setChecked(false);
            g->setExclusive(true);
            if (QAbstractButton* b = g->button(i)) b->setChecked(true);
        }
    }
    m_showing = false;
}

void TKonfRouterPage::fieldEdited(const QString& field, const QString& value)
{
    if (m_showing || !m_query) return;
    if (!m_buffer) {
        if (m_cur < 0) return;
        m_buffer = m_rows[size_t(m_cur)];
        m_bufferNew = false;
    }
    m_buffer->Values.insert(field, value);
}

void TKonfRouterPage::WritePending()
{
    commitBuffer();
    if (!m_query) return;
    const QString key = m_keyField;
    bool wrote = false;
    for (const QString& k : std::as_const(m_deleted)) {
        if (!m_query->Locate(key, k)) continue;
        try {
            m_query->Delete();
        } catch (const EDatabaseError& e) {
            // Deleted on another workstation already: nothing left to do.
            if (e.Message() != ERowChangedMessage) throw;
        }
        wrote = true;
    }
    for (const TRow& row : m_rows) {
        QStringList changed;
        for (auto it = row.Values.cbegin(); it != row.Values.cend(); ++it)
            if (row.Key.isEmpty() || row.Stored.value(it.key()) != it.value()) changed << it.key();
        if (changed.isEmpty()) continue;
        if (row.Key.isEmpty()) {
            m_query->Append();
        } else {
            if (!m_query->Locate(key, row.Key)) throw EDatabaseError(ERowChangedMessage);
            m_query->Edit();
        }
        for (const QString& field : std::as_const(changed)) {
            TField* f = m_query->FieldByName(field);
            QString value = row.Values.value(field);
            const auto rf = std::find_if(m_fields.cbegin(), m_fields.cend(),
                                         [&](const TRouterField& r) { return r.Field == field; });
            if (rf != m_fields.cend())
                if (rf->Type == F::Digits || rf->Type == F::Bandwidth || rf->Type == F::CidrMask)
                    value = ReadRouterField(*rf, value, IsNumericFieldType(f->DataType)).stored;
            if (!row.Key.isEmpty() || f->AsString() != value) f->SetAsString(value);
        }
        m_query->Post();
        wrote = true;
    }
    m_deleted.clear();
    if (wrote) RefreshQuery(m_query, key);
}

TRouterFieldRead ReadRouterField(const TRouterField& f, const QString& text, bool numberColumn)
{
    TRouterFieldRead r;
    QString caption = QString::fromUtf8(f.Caption).trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    // The port stands after the address with " : " for its label.
    if (caption.trimmed().isEmpty()) caption = QStringLiteral("Port");
    caption = caption.trimmed();
    const QString t = text.trimmed();
    if (f.Type == F::Digits) {
        if (t.isEmpty()) {
            r.stored = numberColumn ? QStringLiteral("0") : QString();
            return r;
        }
        TWholeNumberForm form = CountForm(f.Max);
        form.min = f.Min;
        const TWholeNumber n = ReadWholeNumber(caption, t, form);
        if (!n.Ok())
            r.reason = n.Reason;
        else
            r.stored = QString::number(n.Value);
        return r;
    }
    if (f.Type == F::CidrMask) {
        const int bits = CidrMaskBits(t);
        if (t.isEmpty())
            r.stored = QString();
        else if (bits < 0)
            r.reason = CidrMaskRefusal(t, caption);
        else
            r.stored = QString::number(bits);
        return r;
    }
    // Written into the router's script as it stands: digits, then k or M.
    static const QRegularExpression form(QStringLiteral("^\\d+[kM]?$"));
    qint64 bits = 0;
    if (t.isEmpty() || (form.match(t).hasMatch() && BandwidthTextValue(t, bits)))
        r.stored = t;
    else
        r.reason = BandwidthRefusal(text, caption);
    return r;
}

QString TKonfRouterPage::Refusal() const
{
    auto check = [this](const TRow& row) -> QString {
        for (const TRouterField& f : m_fields) {
            if (f.Type != F::Digits && f.Type != F::Bandwidth && f.Type != F::CidrMask) continue;
            const auto it = row.Values.constFind(f.Field);
            if (it == row.Values.cend()) continue;
            if (!row.Key.isEmpty() && row.Stored.value(f.Field) == it.value()) continue;
            const TRouterFieldRead read = ReadRouterField(f, it.value(), false);
            if (read.reason.isEmpty()) continue;
            return QStringLiteral("Router „%1”: %2").arg(row.Values.value(m_nameField), read.reason);
        }
        return QString();
    };
    if (m_buffer)
        if (QString r = check(*m_buffer); !r.isEmpty()) return r;
    for (const TRow& row : m_rows)
        if (QString r = check(row); !r.isEmpty()) return r;
    return QString();
}

void TKonfRouterPage::DropPending()
{
    m_buffer.reset();
    m_deleted.clear();
    if (!m_query) return;
    if (m_query->State() == dsEdit || m_query->State() == dsInsert) m_query->Cancel();
    // A failed save may have left rows in the dataset the rollback took back.
    RefreshQuery(m_query, m_keyField);
    Bind(m_query);
}
