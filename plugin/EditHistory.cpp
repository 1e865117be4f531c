#include "plugin/MeridaneProcessor.h"

// A step of the edit history puts back every value of its transaction, one after another, while
// the audio goes on: a factory preset is one edit, and the host's automation and a level tool's
// result join whatever transaction is open. So a step reaches the audio as a load does, all of it
// or none in any block: never a raised input trim without the "Unity Gain" that takes it out.

bool MeridaneProcessor::undo()
{
    const WholeStateLoads::Scope load (wholeStateLoads);
    return undoManager.undo();
}

bool MeridaneProcessor::redo()
{
    const WholeStateLoads::Scope load (wholeStateLoads);
    return undoManager.redo();
}
