/*
 * Builds the modal order window: a form of line edits and combo boxes for the order fields on the
 * left, and on the right the sheet-kind radio group, three option check boxes and a fault section.
 * Sheet() and SetSheet() copy values between the controls and a TTauronBsaSheet, while m_sheet
 * keeps the parts no control holds, so every read starts from it. Each show reads the stored
 * settings, resets the per-send fields and fills in the subscriber. The send button checks the
 * date fields, sends the checked kind, then writes the settings back. ShowTauronBsa reuses one
 * window across calls.
 */
#include "mainwindow/forms/TauronBsa.h"

#include "core/MessageBox.h"
#include "core/forms/DateEdit.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The combo is owned by parent, and its first item becomes current once the items are added to the
// empty box.
QComboBox* combo(QWidget* parent, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// Only an exact, case-sensitive match changes the selection. An unknown or empty text leaves the
// current item, so a stored value missing from the list quietly keeps the default.
void setCombo(QComboBox* c, const QString& text)
{
    const int i = c->findText(text);
    if (i >= 0) c->setCurrentIndex(i);
}

// Shared by every fault question. Because "TAK" comes first, a new box shows it until SetSheet
// selects another answer.
const QStringList kYesNoDash{QStringLiteral("TAK"), QStringLiteral("NIE"), QStringLiteral("-")};

} // namespace

TFormTauronBsa::TFormTauronBsa(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormTauronBsa"));
    setWindowTitle(QStringLiteral("Tauron BSA"));
    buildUi();
}

void TFormTauronBsa::buildUi()
{
    auto* root = new QVBoxLayout(this);
    LabelNazwa = new QLabel(this);
    QFont bold = LabelNazwa->font();
    bold.setBold(true);
    LabelNazwa->setFont(bold);
    root->addWidget(LabelNazwa);

    auto* columns = new QHBoxLayout;
    root->addLayout(columns);
    auto* order = new QFormLayout;
    columns->addLayout(order);
    // Adds a labelled line edit as one form row. The labels are UTF-8 byte strings, so fromUtf8
    // keeps the Polish letters intact.
    auto edit = [this](QFormLayout* form, const char* label) {
        auto* e = new QLineEdit(this);
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    Edit1 = edit(order, "Numer Umowy Ramowej");
    Edit2 = edit(order, "ID CPPC");
    Edit3 = edit(order, "ID Budynku");
    Edit4 = edit(order, "Gmina");
    Edit5 = edit(order, "Kod TERC");
    Edit6 = edit(order, "Miejscowość");
    Edit7 = edit(order, "SIMC");
    Edit8 = edit(order, "Ulica");
    Edit9 = edit(order, "Numer budynku");
    Edit10 = edit(order, "Numer lokalu abonenta");
    Edit11 = edit(order, "Imię abonenta");
    // Edit15 sits between Edit11 and Edit12 on screen, so row order does not follow member
    // numbers. Sheet and SetSheet go by member, never by position.
    Edit15 = edit(order, "Nazwsko abonenta");
    Edit12 = edit(order, "Nr telefonu abonenta");
    // Its minimum date is set to today in FillFromSubscriber, not here.
    DateTimePicker1 = new TDateEdit(this);
    order->addRow(QStringLiteral("Preferowany termin realizacji"), DateTimePicker1);
    ComboBox1 = combo(this, {QStringLiteral("Nowe zamówienie"), QStringLiteral("Modyfikacja zamówienia"),
                             QStringLiteral("Rezygnacja z usługi"), QStringLiteral("Anulowanie zamówienia")});
    order->addRow(QStringLiteral("Rodzaj zamówienia"), ComboBox1);
    Edit13 = edit(order, "ID Usługi OK");
    ComboBox2 = combo(this, {QStringLiteral("100/20"), QStringLiteral("200/100"), QStringLiteral("300/100"),
                             QStringLiteral("500/100"), QStringLiteral("600/100"), QStringLiteral("700/100"),
                             QStringLiteral("1000/100")});
    order->addRow(QStringLiteral("Przepływność Usługi BSA"), ComboBox2);
    Edit14 = edit(order, "Uwagi");
    ComboBox4 = combo(this, {QStringLiteral("NIE"), QStringLiteral("TAK")});
    order->addRow(QStringLiteral("Usługa BSA Premium"), ComboBox4);
    Edit17 = edit(order, "Lokalizacja PDU BSA");
    Edit18 = edit(order, "Adres do wysyłki POPC");
    Edit19 = edit(order, "Adres do wysyłki BLACK");
    Edit16 = edit(order, "Adres z którego wysyłamy");

    auto* right = new QVBoxLayout;
    columns->addLayout(right);
    auto* range = new QHBoxLayout;
    Label20 = new QLabel(this);
    Label26 = new QLabel(this);
    Label26->setFont(bold);
    Image1 = new QPushButton(QStringLiteral("Tauron"), this);
    Image1->setFlat(true);
    Image1->setCursor(Qt::PointingHandCursor);
    range->addWidget(Label20);
    range->addWidget(Label26);
    range->addStretch();
    range->addWidget(Image1);
    right->addLayout(range);
    Label22 = new QLabel(this);
    Label22->setWordWrap(true);
    right->addWidget(Label22);

    auto* form = new QGroupBox(QStringLiteral("Formularz"), this);
    auto* formLayout = new QVBoxLayout(form);
    RadioGroup1 = new QButtonGroup(this);
    // The button ids 0 to 3 follow this array's order. checkedId() passes them to SendForm as the
    // kind, and gives -1 when none is checked.
    const char* kinds[] = {"Zamówienie", "POPC BLACK", "BLACK grupowe", "AWARIA -->>"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(kinds[i]), form);
        RadioGroup1->addButton(b, i);
        formLayout->addWidget(b);
    }
    right->addWidget(form);
    CheckBox1 = new QCheckBox(QStringLiteral("Zbuduj wiadomość"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Zamówienie testowe"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Thunderbird"), this);
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3})
        right->addWidget(c);

    auto* fault = new QGroupBox(QStringLiteral("AWARIA"), this);
    auto* faultForm = new QFormLayout(fault);
    DateTimePicker2 = new TDateEdit(fault);
    DateTimePicker3 = new QTimeEdit(fault);
    DateTimePicker3->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    faultForm->addRow(QStringLiteral("Data awarii"), DateTimePicker2);
    faultForm->addRow(QStringLiteral("Godzina awarii"), DateTimePicker3);
    // Each combo member's address is paired with its question, so one loop can create the box,
    // store it in that member and add its row.
    struct
    {
        QComboBox** box;
        const char* question;
    } questions[] = {{&ComboBox3, "Czy ONT jest podłączony do zasilania?"},
                     {&ComboBox5, "Czy dioda  POWER świeci się na zielono?"},
                     {&ComboBox6, " Czy dioda  PON świeci się na zielono?"},
                     {&ComboBox7, "Czy dioda LOS świeci się?"},
                     {&ComboBox8, "Czy dioda ALARM świeci się?"},
                     {&ComboBox9, "Czy dioda LAN świeci się lub miga na zielono?"},
                     {&ComboBox10, "Czy wykonano restart ONT?"}};
    for (const auto& q : questions) {
        *q.box = combo(fault, kYesNoDash);
        faultForm->addRow(QString::fromUtf8(q.question), *q.box);
    }
    Edit20 = new QLineEdit(fault);
    Edit21 = new QLineEdit(fault);
    faultForm->addRow(QStringLiteral("Opis awarii"), Edit20);
    faultForm->addRow(QStringLiteral("Uwagi"), Edit21);
    right->addWidget(fault);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonWyslij = new QPushButton(QStringLiteral("Wyślij"), this);
    ButtonAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(ButtonWyslij);
    buttons->addWidget(ButtonAnuluj);
    root->addLayout(buttons);

    // Nothing is sent unless the date fields pass ConfirmDateFields. The settings are saved from
    // the controls only after SendForm has returned.
    connect(ButtonWyslij, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (!ConfirmDateFields(this)) return;
            SendForm(RadioGroup1->checkedId());
            WriteTauronBsaSettings(Sheet());
        });
    });
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    // Opens the documents link only when TauronDocumentsUrl returns a non-empty string. SetSheet
    // disables the button when the sheet's ImageOpaque is false.
    connect(Image1, &QPushButton::clicked, this, [] {
        const QString url = TauronDocumentsUrl();
        if (!url.isEmpty()) OpenUrl(url);
    });
}

// Starts from m_sheet so that fields with no control (the name, the label texts, ImageOpaque) pass
// through unchanged, then overwrites every control-backed field.
TTauronBsaSheet TFormTauronBsa::Sheet() const
{
    TTauronBsaSheet s = m_sheet;
    s.Edit1 = Edit1->text();
    s.Edit2 = Edit2->text();
    s.Edit3 = Edit3->text();
    s.Edit4 = Edit4->text();
    s.Edit5 = Edit5->text();
    s.Edit6 = Edit6->text();
    s.Edit7 = Edit7->text();
    s.Edit8 = Edit8->text();
    s.Edit9 = Edit9->text();
    s.Edit10 = Edit10->text();
    s.Edit11 = Edit11->text();
    s.Edit12 = Edit12->text();
    s.Edit13 = Edit13->text();
    s.Edit14 = Edit14->text();
    s.Edit15 = Edit15->text();
    s.Edit16 = Edit16->text();
    s.Edit17 = Edit17->text();
    s.Edit18 = Edit18->text();
    s.Edit19 = Edit19->text();
    s.Edit20 = Edit20->text();
    s.Edit21 = Edit21->text();
    s.DateTimePicker1 = DateTimePicker1->date();
    s.DateTimePicker2 = DateTimePicker2->date();
    s.DateTimePicker3 = DateTimePicker3->time();
    s.ComboBox1 = ComboBox1->currentText();
    s.ComboBox2 = ComboBox2->currentText();
    s.ComboBox3 = ComboBox3->currentText();
    s.ComboBox4 = ComboBox4->currentText();
    s.ComboBox5 = ComboBox5->currentText();
    s.ComboBox6 = ComboBox6->currentText();
    s.ComboBox7 = ComboBox7->currentText();
    s.ComboBox8 = ComboBox8->currentText();
    s.ComboBox9 = ComboBox9->currentText();
    s.ComboBox10 = ComboBox10->currentText();
    // Gives -1 when no radio button is checked, for example right after showEvent resets the kind.
    s.RadioGroup1 = RadioGroup1->checkedId();
    s.CheckBox1 = CheckBox1->isChecked();
    s.CheckBox2 = CheckBox2->isChecked();
    s.CheckBox3 = CheckBox3->isChecked();
    return s;
}

// The whole sheet is stored first, so a later Sheet() gets back the parts no control holds.
void TFormTauronBsa::SetSheet(const TTauronBsaSheet& s)
{
    m_sheet = s;
    const std::pair<QLineEdit*, QString> edits[] = {
        {Edit1, s.Edit1},   {Edit2, s.Edit2},   {Edit3, s.Edit3},   {Edit4, s.Edit4},   {Edit5, s.Edit5},
        {Edit6, s.Edit6},   {Edit7, s.Edit7},   {Edit8, s.Edit8},   {Edit9, s.Edit9},   {Edit10, s.Edit10},
        {Edit11, s.Edit11}, {Edit12, s.Edit12}, {Edit13, s.Edit13}, {Edit14, s.Edit14}, {Edit15, s.Edit15},
        {Edit16, s.Edit16}, {Edit17, s.Edit17}, {Edit18, s.Edit18}, {Edit19, s.Edit19}, {Edit20, s.Edit20},
        {Edit21, s.Edit21}};
    for (const auto& [e, v] : edits)
        e->setText(v);
    const std::pair<QComboBox*, QString> combos[] = {{ComboBox1, s.ComboBox1}, {ComboBox2, s.ComboBox2},
                                                     {ComboBox3, s.ComboBox3}, {ComboBox4, s.ComboBox4},
                                                     {ComboBox5, s.ComboBox5}, {ComboBox6, s.ComboBox6},
                                                     {ComboBox7, s.ComboBox7}, {ComboBox8, s.ComboBox8},
                                                     {ComboBox9, s.ComboBox9}, {ComboBox10, s.ComboBox10}};
    for (const auto& [c, v] : combos)
        setCombo(c, v);
    // A null date or time leaves the picker at its current value rather than setting an invalid
    // one.
    if (s.DateTimePicker1.isValid()) DateTimePicker1->setDate(s.DateTimePicker1);
    if (s.DateTimePicker2.isValid()) DateTimePicker2->setDate(s.DateTimePicker2);
    if (s.DateTimePicker3.isValid()) DateTimePicker3->setTime(s.DateTimePicker3);
    // An exclusive group will not uncheck its checked button. Turning exclusivity off lets every
    // button end up unchecked when the stored id matches none, as with -1.
    RadioGroup1->setExclusive(false);
    for (QAbstractButton* b : RadioGroup1->buttons())
        b->setChecked(RadioGroup1->id(b) == s.RadioGroup1);
    RadioGroup1->setExclusive(true);
    CheckBox1->setChecked(s.CheckBox1);
    CheckBox2->setChecked(s.CheckBox2);
    CheckBox3->setChecked(s.CheckBox3);
    LabelNazwa->setText(s.Name);
    Label20->setText(s.Label20);
    Label22->setText(s.Label22);
    Label26->setText(s.Label26);
    // A range outside the operator's list has no documents to show.
    Image1->setEnabled(s.ImageOpaque);
}

// A round trip: read the controls, let FillTauronBsaFromSubscriber adjust the sheet for subscriber
// Id, write it back. The minimum date then makes Qt raise an earlier preferred date to today.
void TFormTauronBsa::FillFromSubscriber(int Id)
{
    TTauronBsaSheet s = Sheet();
    FillTauronBsaFromSubscriber(s, Id);
    SetSheet(s);
    DateTimePicker1->setMinimumDate(QDate::currentDate());
}

// m_sheet takes the sheet as it stands after the send call, so later reads start from it. The
// return value is SendTauronBsaForm's result, unchanged.
int TFormTauronBsa::SendForm(int Kind)
{
    TTauronBsaSheet s = Sheet();
    const int result = SendTauronBsaForm(s, Kind, UserIndex, MessageBoxCallbacks());
    m_sheet = s;
    return result;
}

// Runs on every show, spontaneous or not. Settings come first and the subscriber fill last, so
// whatever the fill sets overrides the stored values. The kind is cleared, both dates become
// today, the time becomes 09:00, and the fault description and notes are emptied.
void TFormTauronBsa::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        TTauronBsaSheet s = Sheet();
        ReadTauronBsaSettings(s);
        s.RadioGroup1 = -1;
        s.DateTimePicker1 = s.DateTimePicker2 = QDate::currentDate();
        s.DateTimePicker3 = QTime(9, 0);
        s.Edit20.clear();
        s.Edit21.clear();
        SetSheet(s);
        FillFromSubscriber(UserIndex);
    });
}

// The static QPointer keeps one parentless window. If that window is destroyed, the pointer turns
// null and a new one is built. UserIndex must be set before exec, because showEvent reads it.
void ShowTauronBsa(int userIndex)
{
    static QPointer<TFormTauronBsa> form;
    if (!form) form = new TFormTauronBsa();
    form->UserIndex = userIndex;
    form->exec();
}
