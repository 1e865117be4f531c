// The host's state block as setStateInformation receives it: any bytes, of any length.
#include "FuzzSupport.h"

#include "plugin/StateDocument.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;

    FuzzSupport::timed ("host_state", data, size, [&]
    {
        if (const auto element = StateDocument::parseHostState (data, (int) size))
        {
            StateDocument::stateTreeFrom (element.get());
            FuzzSupport::checkSavedDocumentLoadsAgain (*element);
        }
    });
    return 0;
}
