#pragma once
// Pieces the device editors build their windows from: the small buttons, a
// row of controls, and the key lists filled from the data module's lookups.
#include "core/Column.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

class QColor;
class QComboBox;
class QFormLayout;
class QLabel;
class QObject;
class QGroupBox;
class QLineEdit;
class QToolButton;
class QWidget;
class TData;
class TQuery;
struct TEchoReply;

QToolButton* DeviceToolButton(const QString& text, const QString& name, QWidget* parent);
// The widgets side by side without margins.
QWidget* DeviceControlRow(QWidget* parent, std::initializer_list<QWidget*> widgets);

// A key list of the data module: the column it edits, the dataset, its key and name.
struct TDeviceLookup
{
    TDbColumn field;
    std::unique_ptr<TQuery> TData::*dataset;
    TDbColumn key;
    QString name; // a column or a view alias
};
// The data module's dataset, or nullptr without a data module.
TQuery* DataModuleDataset(std::unique_ptr<TQuery> TData::*member);
// Refills the list after its first (empty) item with the names and keys of q
// (opened when closed), without telling anyone.
void FillKeyCombo(QComboBox* c, TQuery* q, const QString& key, const QString& name);
// Refills the list of the lookup keeping the key it shows.
void RefillKeyCombo(QComboBox* c, const TDeviceLookup& lookup);

// The columns both device tables (Infrastruktura, Mac) have under their own
// prefix: the typed bandwidths in the order of BandwidthFields, and the
// authorisation.
struct TDeviceColumns
{
    TDbColumn Bandwidths[4];
    TDbColumn Login;
    TDbColumn Password;
    TDbColumn Authorisation;
};
extern const TDeviceColumns InfraDeviceColumns;
extern const TDeviceColumns MacDeviceColumns;

// "Zapisz" of a device editor: the first typed bandwidth that is none is named
// in a warning and gets the focus, and the row is not stored (false).
bool DeviceBandwidthAccepted(const TDeviceColumns& columns,
                             const std::function<QLineEdit*(const TDbColumn& field)>& text);

// "Pasmo (bit/s)": the four bandwidth texts of the device table, each made by text and limited to the keys of
// a bandwidth, with the tariff and "+" buttons.
QGroupBox* BandwidthGroup(QWidget* parent, const TDeviceColumns& columns,
                          const std::function<QLineEdit*(const TDbColumn& field)>& text, QToolButton*& tariff,
                          QToolButton*& plus);

// "Autoryzacja": login, password and the kind list (made by keyList with its
// clear button) of the device table; form receives the layout for the
// editor's own further rows.
QGroupBox* AuthorisationGroup(QWidget* parent, const TDeviceColumns& columns,
                              const std::function<QLineEdit*(const TDbColumn& field)>& text,
                              const std::function<QWidget*(const TDbColumn& field)>& keyList,
                              QFormLayout*& form);

// One echo request to ip with the program's shared client (time-out 1000 ms)
// on a worker; the reply (its error set when the request failed) reaches done
// on the user-interface thread by a queued call, unless owner is gone.
void StartEditorPing(QObject* owner, const QString& ip, std::function<void(const TEchoReply& reply)> done);
// The ping label's text in its colour.
void SetPingLabel(QLabel* label, const QString& text, const QColor& color);
