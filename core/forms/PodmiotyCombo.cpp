// The company drop-downs of the windows (declared in Podmioty.h).
#include "core/DedicatedSession.h"
#include "core/Podmioty.h"
#include "core/Query.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillPodmiotyCombo(QComboBox* combo)
{
    if (!combo) return;
    const int selected = combo->currentIndex() < 0 ? 0 : combo->currentIndex();
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select P_SKROT, P_INDEX from Podmioty where P_CZYAKTYWNY=1 order by P_INDEX"));
    {
        const QSignalBlocker block(combo);
        combo->setUpdatesEnabled(false);
        combo->clear();
        // The key rides along: a company without a short name has no text to be found by.
        for (q->First(); !q->Eof(); q->Next())
            combo->addItem(q->Fields(0)->AsString(), q->Fields(1)->AsInteger());
        combo->setUpdatesEnabled(true);
    }
    if (selected < combo->count()) combo->setCurrentIndex(selected);
}

int ChosenPodmiot(const QComboBox* combo)
{
    return combo ? combo->currentData().toInt() : 0;
}

void ChoosePodmiot(QComboBox* combo, int id)
{
    if (!combo) return;
    if (const int i = combo->findData(id); i >= 0) combo->setCurrentIndex(i);
}
