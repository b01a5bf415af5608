#pragma once
// Pieces the device editors build their windows from: the small buttons, a
// row of controls, and the key lists filled from the data module's lookups.
#include <QString>
#include <initializer_list>
#include <memory>

class QComboBox;
class QToolButton;
class QWidget;
class TData;
class TQuery;

QToolButton* DeviceToolButton(const QString& text, const QString& name, QWidget* parent);
// The widgets side by side without margins.
QWidget* DeviceControlRow(QWidget* parent, std::initializer_list<QWidget*> widgets);

// A key list of the data module: the column it edits, the dataset, its key and name.
struct TDeviceLookup
{
    const char* field;
    std::unique_ptr<TQuery> TData::*dataset;
    const char* key;
    const char* name;
};
// The data module's dataset, or nullptr without a data module.
TQuery* DataModuleDataset(std::unique_ptr<TQuery> TData::*member);
// Refills the list after its first (empty) item with the names and keys of q
// (opened when closed), without telling anyone.
void FillKeyCombo(QComboBox* c, TQuery* q, const QString& key, const QString& name);
