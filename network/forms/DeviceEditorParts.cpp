/*
 * Builds the shared widgets of the device editors and the checks and pings behind them. The column
 * sets InfraDeviceColumns and MacDeviceColumns let one builder serve both device tables. The
 * caller's text callback maps each column to its line edit, so BandwidthGroup, AuthorisationGroup
 * and DeviceBandwidthAccepted all reach the same widgets. Key combo boxes are filled from
 * data-module datasets through a pointer to a TData member. StartEditorPing runs the echo on a
 * worker and hands the reply back through the application's event loop.
 */
#include "network/forms/DeviceEditorParts.h"

#include "core/BandwidthKeyFilter.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/WorkerThreads.h"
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
    // The parent owns the button, so it is deleted with the parent.
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    return b;
}

QWidget* DeviceControlRow(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    // Zero margins keep the row's children in line with the cells of the surrounding grid or form.
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : widgets)
        l->addWidget(c);
    return w;
}

TQuery* DataModuleDataset(std::unique_ptr<TQuery> TData::*member)
{
    // Applies the pointer to member to the global Data. get() only lends the query; the data
    // module keeps ownership.
    return Data ? (Data->*member).get() : nullptr;
}

void FillKeyCombo(QComboBox* c, TQuery* q, const QString& key, const QString& name)
{
    // Blocks the combo's signals until return, so removing and adding items emits no index
    // changes.
    const QSignalBlocker block(c);
    // Item 0, the empty choice, always stays; only the items after it are removed.
    while (c->count() > 1)
        c->removeItem(1);
    if (!q) return;
    if (!q->Active()) q->Open();
    // Each record adds its name column as the visible text and its key column as the item data
    // that findData and currentData use.
    for (int row = 0; row < q->RecordCount(); ++row)
        c->addItem(q->CellText(row, q->FieldByName(name)->Index()),
                   q->CellText(row, q->FieldByName(key)->Index()));
}

void RefillKeyCombo(QComboBox* c, const TDeviceLookup& lookup)
{
    // Remembers the shown key before the refill. If the key is gone afterwards, findData returns
    // -1 and qMax turns that into 0, the empty first item. For example, a removed key "7" leaves
    // the combo on the empty item.
    const QString current = c->currentData().toString();
    FillKeyCombo(c, DataModuleDataset(lookup.dataset), lookup.key, lookup.name);
    c->setCurrentIndex(qMax(0, c->findData(current)));
}

// The order of Bandwidths matches the captions of BandwidthGroup: Download, Upload, then the night
// pair.
const TDeviceColumns InfraDeviceColumns = {{col::INF_PASMODOWNLOADDZIENTXT, col::INF_PASMOUPLOADDZIENTXT,
                                            col::INF_PASMODOWNLOADNOCTXT, col::INF_PASMOUPLOADNOCTXT},
                                           col::INF_LOGIN,
                                           col::INF_HASLO,
                                           col::INF_INDEXAUTORYZACJA};
const TDeviceColumns MacDeviceColumns = {{col::M_PASMODOWNLOADDZIENTXT, col::M_PASMOUPLOADDZIENTXT,
                                          col::M_PASMODOWNLOADNOCTXT, col::M_PASMOUPLOADNOCTXT},
                                         col::M_LOGIN,
                                         col::M_HASLO,
                                         col::M_INDEXAUTORYZACJA};

namespace {

// The bandwidth check names its columns without the table's prefix.
const TDbColumn& bandwidthColumn(const TDeviceColumns& columns, const QString& unprefixed)
{
    // Drops everything up to and including the first underscore, so "M_X" compares as "X". A name
    // without an underscore gives -1 + 1 = 0 and compares whole. When no name matches, the first
    // bandwidth column is returned.
    for (const TDbColumn& c : columns.Bandwidths)
        if (c.View().sliced(c.View().indexOf(u'_') + 1) == unprefixed) return c;
    return columns.Bandwidths[0];
}

} // namespace

bool DeviceBandwidthAccepted(const TDeviceColumns& columns,
                             const std::function<QLineEdit*(const TDbColumn& field)>& text)
{
    // An empty refusal means every field passed. Otherwise failed holds the unprefixed name of the
    // offending column, which is mapped back to its line edit below.
    QString failed;
    const QString refusal = BandwidthFieldsRefusal(
        [&](const QString& column) { return text(bandwidthColumn(columns, column))->text(); }, &failed);
    if (refusal.isEmpty()) return true;
    TMD::MessageDlg(refusal, mtWarning, mbOK);
    QLineEdit* e = text(bandwidthColumn(columns, failed));
    // The page that holds the field comes to the front.
    for (QWidget* w = e; w && w->parentWidget(); w = w->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) pages->setCurrentWidget(w);
    e->setFocus();
    return false;
}

QGroupBox* BandwidthGroup(QWidget* parent, const TDeviceColumns& columns,
                          const std::function<QLineEdit*(const TDbColumn& field)>& text, QToolButton*& tariff,
                          QToolButton*& plus)
{
    auto* box = new QGroupBox(QStringLiteral("Pasmo (bit/s)"), parent);
    auto* g = new QGridLayout(box);
    const char* const captions[] = {"Download", "Upload", "Down (Noc)", "Up (Noc)"};
    int i = 0;
    for (const char* caption : captions) {
        QLineEdit* e = text(columns.Bandwidths[i]);
        // The filter is parented to the edit and is deleted with it.
        e->installEventFilter(new TBandwidthKeyFilter(e));
        // Position i goes to grid row i / 2, label column (i % 2) * 2 and edit column one to the
        // right. For example, i = 3 gives row 1, label column 2, edit column 3, so the buttons in
        // row 2, column 3 sit under the last edit.
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), i / 2, (i % 2) * 2);
        g->addWidget(e, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    // The buttons are handed back through the reference parameters so the editor can connect them.
    tariff = DeviceToolButton(QStringLiteral("Taryfa"), QStringLiteral("ButtonTaryfa"), parent);
    plus = DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonPasmoPlus"), parent);
    g->addWidget(DeviceControlRow(parent, {tariff, plus}), 2, 3, Qt::AlignRight);
    return box;
}

QGroupBox* AuthorisationGroup(QWidget* parent, const TDeviceColumns& columns,
                              const std::function<QLineEdit*(const TDbColumn& field)>& text,
                              const std::function<QWidget*(const TDbColumn& field)>& keyList,
                              QFormLayout*& form)
{
    auto* box = new QGroupBox(QStringLiteral("Autoryzacja"), parent);
    form = new QFormLayout(box);
    form->addRow(QStringLiteral("Login"), text(columns.Login));
    form->addRow(QStringLiteral("Hasło"), text(columns.Password));
    form->addRow(QStringLiteral("Rodzaj "), keyList(columns.Authorisation));
    return box;
}

void StartEditorPing(QObject* owner, const QString& ip, std::function<void(const TEchoReply& reply)> done)
{
    // The QPointer becomes null once owner is destroyed. It is tested when the reply is delivered,
    // so a window closed during the ping gets no call.
    QPointer<QObject> alive(owner);
    // The captured shared_ptr keeps the client alive for as long as the worker runs.
    std::shared_ptr<TIcmpClient> client = SharedIcmpClient();
    StartWorker([alive, client, ip, done = std::move(done)](const std::atomic<bool>& stop) {
        TEchoReply reply;
        // The address is set first so the reply names ip even when EchoOne throws; on success the
        // whole reply is replaced.
        reply.address = ip;
        try {
            // The stop predicate lets the worker abandon the wait when it is asked to stop.
            reply = client->EchoOne(ip, 1000, [&stop] { return stop.load(); });
        } catch (const std::exception& e) {
            reply.error = QString::fromUtf8(e.what());
            // An empty what() becomes "?", so a failure always leaves a non-empty error.
            if (reply.error.isEmpty()) reply.error = QStringLiteral("?");
        }
        // The queued call on qApp runs done in the main thread's event loop, not on the worker.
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
    // Works on a copy of the palette and changes only WindowText, so the label's other colours
    // stay as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setText(text);
}
