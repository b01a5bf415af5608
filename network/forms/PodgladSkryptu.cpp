#include "network/forms/PodgladSkryptu.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFormPodgladSkryptu::TFormPodgladSkryptu(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormPodgladSkryptu"));
    setWindowTitle(QStringLiteral("Skrypt urządzenia"));
    auto* root = new QVBoxLayout(this);
    LabelPlik = new QLabel(this);
    LabelPlik->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(LabelPlik);
    MemoSkrypt = new QPlainTextEdit(this);
    MemoSkrypt->setObjectName(QStringLiteral("MemoSkrypt"));
    MemoSkrypt->setReadOnly(true);
    MemoSkrypt->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoSkrypt->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    root->addWidget(MemoSkrypt, 1);
    auto* buttons = new QHBoxLayout;
    ButtonKopiuj = new QPushButton(QStringLiteral("Kopiuj do schowka"), this);
    ButtonZamknij = new QPushButton(QStringLiteral("Zamknij"), this);
    buttons->addWidget(ButtonKopiuj);
    buttons->addStretch();
    buttons->addWidget(ButtonZamknij);
    root->addLayout(buttons);
    connect(ButtonKopiuj, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(MemoSkrypt->toPlainText()); });
    connect(ButtonZamknij, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, 480);
}

void TFormPodgladSkryptu::ShowScript(const QString& fileName, const QString& text)
{
    LabelPlik->setText(QStringLiteral("Zapisano w pliku: ") + fileName);
    MemoSkrypt->setPlainText(text);
    exec();
}

TFormPodgladSkryptu* FormPodgladSkryptu()
{
    static QPointer<TFormPodgladSkryptu> form;
    if (!form) form = new TFormPodgladSkryptu();
    return form;
}
