#pragma once
// The two-part bank transfer form (stub of 51 mm, main part of 125 mm, form
// code "06") that the invoice printouts and the payment booklets print.
#include <QString>

class TBandCanvas;
struct TSellerHeader;

struct TTransferForm
{
    QString account; // the recipient's account, both parts
    QString stubRecipient, recipientName, recipientAddress;
    QString amount; // empty: both amount boxes stay blank (a form filled in by hand)
    QString words;  // the words box ("słownie : ..."), may be empty
    QString payer1, payer2;
    QString stubPayer; // the stub's payer lines
    QString title;
    QString underTitle; // a small centred line under the main part's title box
    enum Barcode
    {
        Code128,
        Code93
    } barcode = Code128;
    bool barcodesOn = true; // DrukujKodyKreskowe, read once per run
};

// The form over HeightMm of the band, with the cut line above it.
void DrawTransferForm(TBandCanvas& c, const TTransferForm& t, double heightMm);

// The recipient lines of the forms: the seller's short name (U_Nazwa1Skr,
// U_Nazwa2Skr, else header lines 1 and 2) with the street and town lines.
struct TTransferRecipient
{
    QString name, address, stub;
};
TTransferRecipient ReadTransferRecipient(const TSellerHeader& seller);
