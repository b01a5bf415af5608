#pragma once
// Orders and fault reports for the wholesale operator's fibre access (Tauron
// BSA): the sheets the window fills, writes and sends. Which coverage range
// serves a subscriber's address is core/TauronBsaIndex.h.
#include "core/OperatorCallbacks.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// ---- the sheet: the values of the window's controls, named as the controls
struct TTauronBsaSheet
{
    QString Edit1;          // "Numer Umowy Ramowej"
    QString Edit2;          // "ID CPPC"
    QString Edit3;          // "ID Budynku"
    QString Edit4;          // "Gmina"
    QString Edit5;          // "Kod TERC"
    QString Edit6;          // "Miejscowość"
    QString Edit7;          // "SIMC"
    QString Edit8;          // "Ulica"
    QString Edit9;          // "Numer budynku"
    QString Edit10;         // "Numer lokalu abonenta"
    QString Edit11;         // "Imię abonenta"
    QString Edit15;         // "Nazwsko abonenta"
    QString Edit12;         // "Nr telefonu abonenta"
    QDate DateTimePicker1;  // "Preferowany termin realizacji"
    QString ComboBox1;      // "Rodzaj zamówienia"
    QString Edit13;         // "ID Usługi OK"
    QString ComboBox2;      // "Przepływność Usługi BSA"
    QString Edit14;         // "Uwagi"
    QString ComboBox4;      // "Usługa BSA Premium"
    QString Edit17;         // "Lokalizacja PDU BSA"
    QString Edit18;         // "Adres do wysyłki POPC"
    QString Edit19;         // "Adres do wysyłki BLACK"
    QString Edit16;         // "Adres z którego wysyłamy"
    int RadioGroup1 = -1;   // "Formularz": 0 order, 1 BLACK, 2 BLACK list, 3 fault
    bool CheckBox1 = false; // "Zbuduj wiadomość"
    bool CheckBox2 = false; // "Zamówienie testowe"
    bool CheckBox3 = false; // "Thunderbird"
    QDate DateTimePicker2;  // the failure's date
    QTime DateTimePicker3;  // and time
    // ComboBox3, 5, 6, 7, 8, 9, 10: the ONT questions ("TAK", "NIE", "-").
    QString ComboBox3, ComboBox5, ComboBox6, ComboBox7, ComboBox8, ComboBox9, ComboBox10;
    QString Edit20; // "Opis awarii"
    QString Edit21; // "Uwagi" of the failure
    // Shown only.
    QString Name;    // vU_NazwiskoImie
    QString Label20; // the range's speed
    QString Label22; // the range's notes, or the register address line
    QString Label26; // the range's category
    bool ImageOpaque = false;
    // From the registers (a BLACK request).
    QString Voivodeship, District, Commune, Locality, Street, Terc, Simc, Ulic, Longitude, Latitude;
};

// The settings the sheet keeps between sends (global scope), with their defaults.
void ReadTauronBsaSettings(TTauronBsaSheet& sheet);
void WriteTauronBsaSettings(const TTauronBsaSheet& sheet);

// The subscriber's part of the sheet: an order when the subscriber's range is
// in the operator's list, else a BLACK request built from the registers.
void FillTauronBsaFromSubscriber(TTauronBsaSheet& sheet, int userId);

// The rows of cells of an order (0), a BLACK row (1) and a fault report (3);
// a value goes into its cell as typed, ";" and all. OperatorPhone is the
// signed-in operator's phone.
QList<QStringList> TauronBsaRows(const TTauronBsaSheet& sheet, int kind, const QString& operatorPhone);
// The header of the BLACK sheets and the data row of the sheet's subscriber.
QStringList TauronBlackHeader();
QStringList TauronBlackRow(const TTauronBsaSheet& sheet);

// File, recipient, subject and body of a kind.
struct TTauronBsaMail
{
    QString file, recipient, subject, body;
};
TTauronBsaMail TauronBsaMail(const TTauronBsaSheet& sheet, int kind);

// Result of a send: 0 mailed, 1 not mailed, 2 saved only, -1 the workbook
// could not be written (nothing sent).
int SendTauronBsaForm(TTauronBsaSheet& sheet, int kind, int userIndex, const TOperatorCallbacks& op);

// The operator's documents page: a value of the installation, kept as a global setting.
QString TauronDocumentsUrl();
// The provider's RPT number of row 1.2: the reporting entity's (the "DP"
// record of Wezly the regulator's reports read). An order without it is
// saved, and mailed only when the office says so.
QString TauronRptNumber();
// The desktop mail client that composes the message when "Thunderbird" is ticked.
QString TauronMailClientProgram();
// A value of the client's "-compose" list: without "'" and ",", which would
// end it and start another field (a town or street name holds them).
QString ComposeValue(const QString& value);
