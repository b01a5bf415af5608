/*
 * Helpers the device editors build their windows from. They make named tool buttons and
 * margin-free rows of widgets, reach a data-module dataset through a member pointer, and refill
 * key combos from a dataset's rows.
 */
#include "network/DeviceEditorParts.h"

#include "core/DataModule.h"
#include "core/Query.h"

#include <QComboBox>
#include <QHBoxLayout>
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

// member names a TData field, and it is read from the global Data when one exists.
TQuery* DataModuleDataset(std::unique_ptr<TQuery> TData::*member)
{
    return Data ? (Data->*member).get() : nullptr;
}

void FillKeyCombo(QComboBox* c, TQuery* q, const QString& key, const QString& name)
{
    const QSignalBlocker block(c);
    // Item 0 is kept as the empty choice, and everything after it is removed. Each row then adds
    // its name cell as the text and its key cell's text as the item data.
    while (c->count() > 1)
        c->removeItem(1);
    if (!q) return;
    if (!q->Active()) q->Open();
    for (int row = 0; row < q->RecordCount(); ++row)
        c->addItem(q->CellText(row, q->FieldByName(name)->Index()),
                   q->CellText(row, q->FieldByName(key)->Index()));
}
