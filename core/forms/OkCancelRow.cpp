#include "core/forms/OkCancelRow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace {

const QString kCancel = QStringLiteral("Anuluj");

// The two buttons at the right of a row; on owner when given.
QHBoxLayout* rightAligned(QPushButton* first, QPushButton* second, QWidget* owner = nullptr)
{
    auto* row = owner ? new QHBoxLayout(owner) : new QHBoxLayout;
    row->addStretch();
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

} // namespace

TOkCancelRow AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& okCaption,
                            const std::function<void()>& onOk)
{
    TOkCancelRow row;
    row.ok = new QPushButton(okCaption, dialog);
    row.ok->setObjectName(QStringLiteral("OkBtn"));
    row.ok->setDefault(true);
    row.cancel = new QPushButton(kCancel, dialog);
    row.cancel->setObjectName(QStringLiteral("CancelBtn"));
    layout->addLayout(rightAligned(row.ok, row.cancel));
    QObject::connect(row.ok, &QPushButton::clicked, dialog, [onOk] { onOk(); });
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

QWidget* BuildSaveCancelRow(QWidget* parent, QPushButton** save, QPushButton** cancel)
{
    auto* box = new QWidget(parent);
    *save = new QPushButton(QStringLiteral("Zapisz"), box);
    *cancel = new QPushButton(kCancel, box);
    for (QPushButton* b : {*save, *cancel}) {
        b->setAutoDefault(false);
        b->setMinimumSize(120, 34);
    }
    rightAligned(*save, *cancel, box)->setContentsMargins(0, 0, 0, 0);
    return box;
}

TButtonsOffWhileRunning::TButtonsOffWhileRunning(std::initializer_list<QAbstractButton*> buttons)
{
    // Only those that were on come back on.
    for (QAbstractButton* b : buttons)
        if (b && b->isEnabled()) {
            b->setEnabled(false);
            m_off.emplace_back(b);
        }
}

TButtonsOffWhileRunning::~TButtonsOffWhileRunning()
{
    for (const QPointer<QAbstractButton>& b : m_off)
        if (b) b->setEnabled(true);
}
