#pragma once
// Letters without the letterhead: only each letter's body, every letter on a
// new page (for pre-printed paper or templates that are complete letters).
#include "printouts/DrukPismo.h"

class TFormDrukCzystySzablon : public TFormDrukPismo
{
    Q_OBJECT
public:
    using TFormDrukPismo::TFormDrukPismo;

protected:
    bool WithLetterhead() const override { return false; }
};

TFormDrukCzystySzablon* FormDrukCzystySzablon();
