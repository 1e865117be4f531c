#include "presets/PresetOptions.h"

#include "plugin/MeridaneProcessor.h"
#include "plugin/StateDocument.h"

namespace PresetOptions
{
    void write (const MeridaneProcessor& p, juce::ValueTree& tree)
    {
        tree.setProperty ("row2Expanded", p.row2Expanded.load(), nullptr);
        tree.setProperty ("editorScale", p.editorScale.load(), nullptr);
        tree.setProperty ("helpMode", p.helpMode.load(), nullptr);
        tree.setProperty ("refLevel", p.refLevel.load(), nullptr);
        tree.setProperty ("proPlusEnabled", p.proPlusEnabled.load(), nullptr);
        p.writeMuteFlags (tree);
    }

    void read (MeridaneProcessor& p, const juce::ValueTree& tree)
    {
        using namespace StateDocument;

        p.row2Expanded.exchange (readBool (tree, "row2Expanded", p.row2Expanded.load()));
        p.editorScale.exchange (readInt (tree, "editorScale", p.editorScale.load(), minEditorScale, maxEditorScale));
        p.helpMode.exchange (readBool (tree, "helpMode", p.helpMode.load()));
        p.refLevel.exchange (readInt (tree, "refLevel", p.refLevel.load(), minRefLevel, maxRefLevel));
        p.proPlusEnabled.exchange (readBool (tree, "proPlusEnabled", p.proPlusEnabled.load()));
    }
}
