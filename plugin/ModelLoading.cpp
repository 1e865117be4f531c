#include "plugin/MeridaneProcessor.h"

// The embedded model documents are not read yet: every model stays unloaded.
void MeridaneProcessor::loadModelResources()
{
}

void MeridaneProcessor::loadTubeLstm()
{
}

void MeridaneProcessor::loadTransformerLstm()
{
}

void MeridaneProcessor::loadFilterCoefficients()
{
}
