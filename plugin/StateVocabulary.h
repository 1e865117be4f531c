#pragma once

#include "outside/XmlReader.h"

#include <array>
#include <string_view>

// The names of the state document, which host state, preset files and the user default share:
// the root "Parameters" with the options the plug-in saves and reads as its attributes, and one
// "PARAM" child per parameter with its "id" and "value". A loaded document keeps these and
// nothing else (outside/XmlReader.h). Free of the framework, so that the test host reads the
// plug-in's saved document by the same names.
namespace StateVocabulary
{
    inline constexpr std::string_view root = "Parameters";
    inline constexpr std::string_view entry = "PARAM";
    inline constexpr std::array<std::string_view, 2> entryAttributes { "id", "value" };

    // Every option the plug-in saves or reads: the host state's options with the six stage mutes,
    // the compatibility mode the editor sets on the live state, and the user default's version.
    // (The options of older versions that it only removes are left out with everything else.)
    inline constexpr std::array<std::string_view, 20> options {
        "row2Expanded", "editorScale", "helpMode", "refLevel", "proPlusEnabled", "editWhileBypassed", "showValues",
        "bounceAutoOS", "bounceModel", "clipBiasMode", "proWarningShown", "useOpenGL",
        "muteExpansion", "muteLfo", "muteHyst", "muteBloom", "muteClipCh", "muteClipSym",
        "compatibleMode", "userDefaultVersion"
    };

    inline const XmlReader::Vocabulary& vocabulary()
    {
        static const XmlReader::Vocabulary names { root, { options.begin(), options.end() },
                                                   entry, { entryAttributes.begin(), entryAttributes.end() } };
        return names;
    }
}
