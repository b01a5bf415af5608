/*
 * Builds the SIIS import dialog, a single instance from FormImportPaZSiis that works against the
 * coverage window held in Coverage. SpeedButtonEx1Click stores the chosen CSV path in Label3, and
 * OkBtnClick reads that file, keeps the buildings that match the coverage window's medium and
 * technology, finds their address-point ids and, after confirmation, adds them through Coverage's
 * ChangePointsEx.
 */
#include "registers/forms/ImportPaZSiis.h"

#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "registers/ImportPaPliki.h"
#include "registers/forms/PunktyAdresowe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormImportPaZSiis::TFormImportPaZSiis(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormImportPaZSiis"));
    setWindowTitle(QStringLiteral("Import PA z SIIS"));
    auto* root = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    root->addWidget(Label1);
    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Wybież plik z Raportem SIIS"), this));
    SpeedButtonEx1 = new QPushButton(QStringLiteral("..."), this);
    SpeedButtonEx1->setAutoDefault(false);
    file->addWidget(SpeedButtonEx1);
    file->addStretch(1);
    root->addLayout(file);
    Label3 = new QLabel(this);
    root->addWidget(Label3);
    CheckBox1 =
        new QCheckBox(QStringLiteral("Dla znalezionego w SIIS punktu adresowego dodaj całą ulicę"), this);
    root->addWidget(CheckBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("Importuj"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Anuluj"), this);
    // With autoDefault off none of these buttons becomes the dialog's default, so Enter presses
    // none of them.
    for (QPushButton* b : {OkBtn, BitBtn1}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    connect(SpeedButtonEx1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx1Click(); }); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkBtnClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 180);
}

void TFormImportPaZSiis::showEvent(QShowEvent* e)
{
    SetDropShadow(true);
    // The heading shows the coverage window's choices as ComboBox1 - ComboBox2 -
    // ComboBox4/ComboBox3, in that order; without Coverage the previous text stays.
    if (Coverage)
        Label1->setText(Coverage->ComboBox1->currentText() + QStringLiteral(" - ") +
                        Coverage->ComboBox2->currentText() + QStringLiteral(" - ") +
                        Coverage->ComboBox4->currentText() + QLatin1Char('/') +
                        Coverage->ComboBox3->currentText());
    TFormEx::showEvent(e);
}

void TFormImportPaZSiis::SpeedButtonEx1Click()
{
    const QString file = BrowseForOpenFile(nullptr, QStringLiteral("Wybierz plik z danymi SIIS)"),
                                           QStringLiteral("Pliki csv|*.csv"));
    // A cancelled dialog keeps the previously chosen file; Label3 is the only place the path is
    // kept, and it survives between showings.
    if (!file.isEmpty()) Label3->setText(file);
}

void TFormImportPaZSiis::OkBtnClick()
{
    // With no file chosen or no coverage window, the button does nothing and the dialog stays
    // open.
    if (Label3->text().isEmpty() || !Coverage) return;
    QFile f(Label3->text());
    if (!f.open(QIODevice::ReadOnly)) {
        TMD::MessageDlg(QStringLiteral("Nie mogę odczytać pliku ") + Label3->text(), mtError, mbOK);
        return;
    }
    const TPaParams p = Coverage->Params();
    QStringList buildings;
    try {
        // The coverage window's medium and technology decide which buildings of the report are
        // kept; a refusal is shown and leaves the dialog open.
        buildings = ReadSiisBuildings(f.readAll(), p.Medium, p.Technology);
    } catch (const EPaImportRefused& e) {
        TMD::MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    // CheckBox1 asks for the whole street of each matched point to be included.
    const QStringList ids = PaIdsOfSiisBuildings(GlobalSession(), buildings, CheckBox1->isChecked());
    if (ids.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Nie znaleziono pasujących punktów adresowych w SIIS"), mtInformation,
                        mbOK);
    } else if (TMD::MessageDlg(QStringLiteral("Czy chcesz dodać punkty adresowye SIIS?"), mtConfirmation,
                               mbYes | mbNo) == mrYes) {
        Coverage->ChangePointsEx(QStringLiteral("ZEW"), QStringLiteral("+"), PaIdClause(ids));
    }
    // Reached whether or not points were found or added; only the read and parse failures above
    // leave the dialog open.
    accept();
}

TFormImportPaZSiis* FormImportPaZSiis()
{
    static TFormImportPaZSiis* form = nullptr;
    if (!form) form = new TFormImportPaZSiis();
    return form;
}
