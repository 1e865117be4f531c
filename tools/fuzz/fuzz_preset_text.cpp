// A preset file's text as the preset reader passes it on: any bytes, up to the size bound.
#include "FuzzSupport.h"

#include "plugin/StateDocument.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::timed ("preset_text", data, size, [&]
    {
        if (const auto element = StateDocument::parseXmlText (reinterpret_cast<const char*> (data), size))
        {
            StateDocument::stateTreeFrom (element.get());
            FuzzSupport::checkSavedDocumentLoadsAgain (*element);
        }
    });
    return 0;
}
