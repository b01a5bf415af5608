#include "core/forms/OkCancelRow.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

TOkCancelRow AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& okCaption,
                            const std::function<void()>& onOk)
{
    TOkCancelRow row;
    row.ok = new QPushButton(okCaption, dialog);
    row.ok->setObjectName(QStringLiteral("OkBtn"));
    row.ok->setDefault(true);
    row.cancel = new QPushButton(QStringLiteral("Anuluj"), dialog);
    row.cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(row.ok);
    buttons->addWidget(row.cancel);
    layout->addLayout(buttons);
    QObject::connect(row.ok, &QPushButton::clicked, dialog, [onOk] { onOk(); });
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}
