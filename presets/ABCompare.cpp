#include "plugin/MeridaneProcessor.h"

// Two stored copies of the parameter settings. Each slot holds the settings that were live when
// the user last left it; a slot never filled keeps the live settings on the first switch to it.
// The slots hold copies of their own, so later edits never reach a stored slot.

void MeridaneProcessor::selectABSlot (bool useB)
{
    (abUsesB.load() ? slotB : slotA) = parameters.copyState();
    abUsesB.exchange (useB);

    const auto& selected = useB ? slotB : slotA;
    if (! selected.isValid())
        return;

    replaceWholeState (selected.createCopy());
}

void MeridaneProcessor::copyAToB()
{
    if (! abUsesB.load())
        slotA = parameters.copyState();

    if (slotA.isValid())
        slotB = slotA.createCopy();
}

void MeridaneProcessor::copyBToA()
{
    if (abUsesB.load())
        slotB = parameters.copyState();

    if (slotB.isValid())
        slotA = slotB.createCopy();
}
