#pragma once
// What the billing windows call in other units: set by InstallProgramHooks
// and by tests. An unset hook tells
// the operator of the program's missing part, or leaves its feature off.
#include <QString>
#include <functional>

struct TBillingHooks
{
    // Correction / payment demand printout: preview on the paper printer or direct on the PDF printer.
    std::function<void(int fvkIndex, const QString& printerName, bool pdf)> printCorrection;
    std::function<void(int pzIndex, const QString& printerName, bool pdf)> printDemand;
    // Cash receipt (KP) of one payment.
    std::function<void(int oIndex, const QString& printerName, bool pdf)> printCashReceipt;
    // The payment dialog on one payment row: posts it and answers whether the operator saved.
    std::function<bool(int oIndex)> editPayment;
    // Export of the documents of an IdWhere in the accounting format ("FS").
    std::function<void(const QString& kind, const QString& idWhere)> exportMkrp;
    // Payment call window and interest notes, for one subscriber (the notes
    // and their list also for the main grid's subscribers: 0).
    std::function<void(int userIndex)> paymentCall;
    std::function<void(int userIndex)> interestNotes;
    std::function<void(int userIndex)> interestNotesList;
    // Payment booklets of one subscriber (0: the main grid's) and the
    // transfer forms of one subscriber.
    std::function<void(int userIndex)> paymentBooklet;
    std::function<void(int userIndex)> transferForms;
    // The subscriber card.
    std::function<void(int userIndex)> showUserCard;
    // The dictionaries window on the service catalogue ("+" of the service picker).
    std::function<void()> showServiceCatalogue;
};
TBillingHooks& BillingHooks();
// The subscriber card, or the missing-part error.
void ShowUserCardOrSay(int userIndex);
// Calls a hook of one subscriber (0: the main grid's), or reports Caption's missing part.
void CallForUserOrSay(const std::function<void(int)>& hook, int userIndex, const QString& caption);
