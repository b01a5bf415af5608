/*
 * Hands out one letter form without letterhead, created on first use and shared by every caller
 * for the rest of the process.
 */
#include "printouts/DrukCzystySzablon.h"

TFormDrukCzystySzablon* FormDrukCzystySzablon()
{
    static TFormDrukCzystySzablon* form = new TFormDrukCzystySzablon();
    return form;
}
