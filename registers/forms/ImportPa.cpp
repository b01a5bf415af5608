/*
 * Builds the import window for the address-point and TERYT tables: sixteen voivodeship boxes from
 * kVoivodeships, a seventeenth for TERYT, four operations and a read-only log. BitBtn2Click
 * gathers the operation and the ticked codes and runs a TTerytImport whose Log and Append
 * callbacks write into Memo1. Afterwards, on normal or thrown exit, it re-enables the buttons and
 * appends the table status. The window is a single instance made on first use by FormImportPa.
 */
#include "registers/forms/ImportPa.h"

#include "core/MessageBox.h"
#include "registers/TerytImport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TFormImportPa::TFormImportPa(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormImportPa"));
    buildUi();
    Memo1->clear();
}

void TFormImportPa::buildUi()
{
    setWindowTitle(QStringLiteral("Import baz TERYT / Punktów Adresowych"));
    auto* points = new QGroupBox(QStringLiteral("PUNKTY ADRESOWE"), this);
    auto* grid = new QGridLayout(points);
    for (int i = 0; i < 16; ++i) {
        CheckBoxes[i] = new QCheckBox(QString::fromUtf8(kVoivodeships[i].name), points);
        CheckBoxes[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // Two columns of eight: box i goes to row i%8 and column i/8, so box 9 lands in row 1,
        // column 1; object names are 1-based, CheckBox1..CheckBox16.
        grid->addWidget(CheckBoxes[i], i % 8, i / 8);
    }
    // The TERYT box sits outside the voivodeship group, below it in the left column.
    CheckBoxes[16] = new QCheckBox(QStringLiteral("TERYT"), this);
    CheckBoxes[16]->setObjectName(QStringLiteral("CheckBox17"));

    RadioGroup1 = new QGroupBox(QStringLiteral("Rodzaj operacji"), this);
    auto* ops = new QVBoxLayout(RadioGroup1);
    auto* group = new QButtonGroup(RadioGroup1);
    const char* captions[] = {"Dodaj/Uaktualnij", "Usuń", "Usuń wszystko", "Z plików lokalnych"};
    for (int i = 0; i < 4; ++i) {
        Operations[i] = new QRadioButton(QString::fromUtf8(captions[i]), RadioGroup1);
        // The button id equals the index that Operation returns.
        group->addButton(Operations[i], i);
        ops->addWidget(Operations[i]);
    }
    Operations[0]->setChecked(true);

    BitBtn2 = new QPushButton(QStringLiteral("Wykonaj"), this);
    SpeedButtonEx3 = new QPushButton(QStringLiteral("Wyświetl stan tabel"), this);
    OkBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(420, 360);

    auto* left = new QVBoxLayout;
    left->addWidget(points);
    left->addWidget(CheckBoxes[16]);
    left->addWidget(RadioGroup1);
    left->addWidget(BitBtn2);
    left->addWidget(SpeedButtonEx3);
    left->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(Memo1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OkBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn2Click(); }); });
    connect(SpeedButtonEx3, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx3Click(); }); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

int TFormImportPa::Operation() const
{
    // Returns the first checked index, and 0 if none is checked.
    for (int i = 0; i < 4; ++i)
        if (Operations[i]->isChecked()) return i;
    return 0;
}

void TFormImportPa::SetOperation(int index)
{
    // Out-of-range indexes are clamped: 7 selects 3 and -1 selects 0.
    Operations[qBound(0, index, 3)]->setChecked(true);
}

QStringList TFormImportPa::CheckedCodes() const
{
    QStringList codes;
    // Codes follow box order, voivodeships first and the TERYT code last; boxes 2 and 17, for
    // example, give that voivodeship's code followed by kTerytTablesCode.
    for (int i = 0; i < 16; ++i)
        if (CheckBoxes[i]->isChecked()) codes << QString::fromLatin1(kVoivodeships[i].code);
    if (CheckBoxes[16]->isChecked()) codes << kTerytTablesCode;
    return codes;
}

void TFormImportPa::logLine(const QString& text)
{
    Memo1->appendPlainText(text);
    // repaint paints at once, so log lines show while the import is still running inside the same
    // click handler.
    Memo1->repaint();
}

void TFormImportPa::appendToLastLine(const QString& text)
{
    // Text goes at the document's end with no new paragraph, continuing the last line that logLine
    // wrote.
    QTextCursor c(Memo1->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    Memo1->repaint();
}

void TFormImportPa::BitBtn2Click()
{
    // Both buttons stay disabled for the whole run; finish re-enables them on normal and on thrown
    // exit.
    BitBtn2->setEnabled(false);
    OkBtn->setEnabled(false);
    Memo1->clear();
    Memo1->repaint();
    TTerytImport run;
    run.Operation = Operation();
    run.Log = [this](const QString& t) { logLine(t); };
    run.Append = [this](const QString& t) { appendToLastLine(t); };
    const auto finish = [this] {
        BitBtn2->setEnabled(true);
        OkBtn->setEnabled(true);
        // The table status is appended after the run's log, since SpeedButtonEx3Click does not
        // clear Memo1.
        SpeedButtonEx3Click();
    };
    bool ok = false;
    try {
        ok = run.Run(CheckedCodes());
    } catch (...) {
        // The window's handler shows the error; "zakończona" would say it went well.
        finish();
        throw;
    }
    finish();
    if (ok)
        TMD::MessageDlg(QStringLiteral("Operacja zakończona"), mtInformation, mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Operacja nie powiodła się:\r\n") +
                            run.Errors().join(QStringLiteral("\r\n")),
                        mtError, mbOK);
}

void TFormImportPa::SpeedButtonEx3Click()
{
    TTerytImport status;
    // Appends the current state of the tables below whatever the log already holds.
    for (const QString& line : status.TableStatus())
        Memo1->appendPlainText(line);
}

TFormImportPa* FormImportPa()
{
    static TFormImportPa* form = nullptr;
    if (!form) form = new TFormImportPa();
    return form;
}

void ShowImportPa()
{
    FormImportPa()->exec();
}
