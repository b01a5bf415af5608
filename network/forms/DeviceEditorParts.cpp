#include "network/forms/DeviceEditorParts.h"

#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/WorkerThreads.h"
#include "core/forms/BandwidthKeyFilter.h"
#include "platform/IcmpClient.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

QToolButton* DeviceToolButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    return b;
}

QWidget* DeviceControlRow(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : widgets)
        l->addWidget(c);
    return w;
}

TQuery* DataModuleDataset(std::unique_ptr<TQuery> TData::*member)
{
    return Data ? (Data->*member).get() : nullptr;
}

void FillKeyCombo(QComboBox* c, TQuery* q, const QString& key, const QString& name)
{
    const QSignalBlocker block(c);
    while (c->count() > 1)
        c->removeItem(1);
    if (!q) return;
    if (!q->Active()) q->Open();
    for (int row = 0; row < q->RecordCount(); ++row)
        c->addItem(q->CellText(row, q->FieldByName(name)->Index()),
                   q->CellText(row, q->FieldByName(key)->Index()));
}

void RefillKeyCombo(QComboBox* c, const TDeviceLookup& lookup)
{
    const QString current = c->currentData().toString();
    FillKeyCombo(c, DataModuleDataset(lookup.dataset), QLatin1String(lookup.key), QLatin1String(lookup.name));
    c->setCurrentIndex(qMax(0, c->findData(current)));
}

bool DeviceBandwidthAccepted(const QString& prefix,
                             const std::function<QLineEdit*(const QString& field)>& text)
{
    QString failed;
    const QString refusal =
        BandwidthFieldsRefusal([&](const QString& column) { return text(prefix + column)->text(); }, &failed);
    if (refusal.isEmpty()) return true;
    TMD::MessageDlg(refusal, mtWarning, mbOK);
    QLineEdit* e = text(prefix + failed);
    // The page that holds the field comes to the front.
    for (QWidget* w = e; w && w->parentWidget(); w = w->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) pages->setCurrentWidget(w);
    e->setFocus();
    return false;
}

QGroupBox* BandwidthGroup(QWidget* parent, const QString& prefix,
                          const std::function<QLineEdit*(const QString& field)>& text, QToolButton*& tariff,
                          QToolButton*& plus)
{
    auto* box = new QGroupBox(QStringLiteral("Pasmo (bit/s)"), parent);
    auto* g = new QGridLayout(box);
    const std::pair<const char*, const char*> fields[] = {{"Download", "PASMODOWNLOADDZIENTXT"},
                                                          {"Upload", "PASMOUPLOADDZIENTXT"},
                                                          {"Down (Noc)", "PASMODOWNLOADNOCTXT"},
                                                          {"Up (Noc)", "PASMOUPLOADNOCTXT"}};
    int i = 0;
    for (const auto& [caption, field] : fields) {
        QLineEdit* e = text(prefix + QLatin1String(field));
        e->installEventFilter(new TBandwidthKeyFilter(e));
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), i / 2, (i % 2) * 2);
        g->addWidget(e, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    tariff = DeviceToolButton(QStringLiteral("Taryfa"), QStringLiteral("ButtonTaryfa"), parent);
    plus = DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonPasmoPlus"), parent);
    g->addWidget(DeviceControlRow(parent, {tariff, plus}), 2, 3, Qt::AlignRight);
    return box;
}

QGroupBox* AuthorisationGroup(QWidget* parent, const QString& prefix,
                              const std::function<QLineEdit*(const QString& field)>& text,
                              const std::function<QWidget*(const QString& field)>& keyList,
                              QFormLayout*& form)
{
    auto* box = new QGroupBox(QStringLiteral("Autoryzacja"), parent);
    form = new QFormLayout(box);
    form->addRow(QStringLiteral("Login"), text(prefix + QStringLiteral("LOGIN")));
    form->addRow(QStringLiteral("Hasło"), text(prefix + QStringLiteral("HASLO")));
    form->addRow(QStringLiteral("Rodzaj "), keyList(prefix + QStringLiteral("INDEXAUTORYZACJA")));
    return box;
}

void StartEditorPing(QObject* owner, const QString& ip, std::function<void(const TEchoReply& reply)> done)
{
    QPointer<QObject> alive(owner);
    std::shared_ptr<TIcmpClient> client = SharedIcmpClient();
    StartWorker([alive, client, ip, done = std::move(done)](const std::atomic<bool>& stop) {
        TEchoReply reply;
        reply.address = ip;
        try {
            reply = client->EchoOne(ip, 1000, [&stop] { return stop.load(); });
        } catch (const std::exception& e) {
            reply.error = QString::fromUtf8(e.what());
            if (reply.error.isEmpty()) reply.error = QStringLiteral("?");
        }
        QMetaObject::invokeMethod(
            qApp,
            [alive, reply, done] {
                if (alive) done(reply);
            },
            Qt::QueuedConnection);
    });
}

void SetPingLabel(QLabel* label, const QString& text, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setText(text);
}
