/*
 * Prints one PZ document, picked by PZ_INDEX from vPzLista, through a single shared form built on
 * TFormDrukFv with kind 'P'; pdf picks direct printing, else a preview.
 */
#include "printouts/DrukPz.h"

#include "core/DbIni.h"
#include "core/DrukarkaOperatora.h"
#include "core/Query.h"
#include "core/Session.h"

TFormDrukPz::TFormDrukPz(QObject* parent) : TFormDrukFv('P', parent) {}

TFormDrukPz* FormDrukPz()
{
    // Created on the first call and kept.
    static TFormDrukPz* form = new TFormDrukPz();
    return form;
}

void PrintPzDocument(int index, bool pdf)
{
    PrintPzDocument(index, OperatorPrinter(pdf), pdf);
}

void PrintPzDocument(int index, const QString& printerName, bool pdf)
{
    auto* form = FormDrukPz();
    form->PrinterName = printerName;
    form->QPz()->SetSQL(QStringLiteral("select * from vPzLista where PZ_INDEX=") + QString::number(index));
    if (pdf)
        form->PrintDirect();
    else
        form->PrintPreview();
}
