/*
 * Turns the outcome of a preset write into the text the editor shows. When the write succeeded the
 * text is empty. Otherwise it is a fixed English lead and the English reason, a blank line, then
 * the same in Japanese. reasonFor picks both reasons from the failure kind, passing the file name
 * or folder through shown first. systemError supplies the operating system's own wording for the
 * catch-all kind.
 */
#include "editor/SaveFailureMessage.h"

#include "outside/OutsideBytes.h"

#include <cstring>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The system's words for an error, which may come in the user's language and encoding.
    juce::String systemError (int errorNumber)
    {
        const auto text = OutsideBytes::toText (std::strerror (errorNumber));
        // When the system's bytes cannot be read as text, or read as empty, the number itself is
        // shown: error number 28 with no usable wording gives "error 28".
        return text.has_value() && text->isNotEmpty() ? *text : "error " + juce::String (errorNumber);
    }

    // A name as the message shows it: a control character (which the user may have typed into a
    // name no preset can have) as a question mark, so that it cannot break the message's lines.
    juce::String shown (const juce::String& name)
    {
        juce::String out;
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // Codes below 0x20 and 0x7f are replaced one for one, while everything from 0x80 up
            // passes unchanged. So "a\tb" becomes "a?b", and accented or Japanese names stay as
            // typed.
            out += (c < 0x20 || c == 0x7f) ? juce::String ("?") : juce::String::charToString (c);
        }
        return out;
    }

    struct Reason
    {
        juce::String english, japanese;
    };

    Reason reasonFor (const PresetFiles::WriteResult& result, const juce::File& file)
    {
        using PresetFiles::WriteFailure;
        const auto name = shown (file.getFileName());
        const auto folder = shown (file.getParentDirectory().getFullPathName());

        switch (result.failure)
        {
            // Success has no reason and falls through to the empty Reason at the end.
            // saveFailureMessage returns before asking whenever the result succeeded.
            case WriteFailure::none:
                break;
            case WriteFailure::unusableName:
                return { "\"" + name + "\" cannot be a preset: a preset's name is a file name without slashes or control characters, "
                         "in a folder that exists.",
                         utf8 ("「") + name + utf8 ("」はプリセットの名前にできません（スラッシュや制御文字を含まない名前を、"
                                                  "存在するフォルダーの中で指定してください）。") };
            case WriteFailure::leftAlone:
                return { "\"" + name + "\" is a folder, a link that leads nowhere or a link to something other than a file, "
                         "and is left as it is.",
                         utf8 ("「") + name + utf8 ("」はフォルダー、行き先のないリンク、またはファイル以外へのリンクのため、"
                                                  "そのままにしました。") };
            case WriteFailure::readOnly:
                return { "\"" + name + "\" is read-only.", utf8 ("「") + name + utf8 ("」は読み取り専用です。") };
            case WriteFailure::folderNotWritable:
                return { "The folder \"" + folder + "\" is not writable.",
                         utf8 ("フォルダー「") + folder + utf8 ("」には書き込めません。") };
            case WriteFailure::diskFull:
                return { "The disk is full.", utf8 ("ディスクの空き容量が足りません。") };
            case WriteFailure::otherError:
                // The English adds a full stop after the system's words, while the Japanese wraps
                // them in full-width parentheses after its lead.
                return { systemError (result.errorNumber) + ".", utf8 ("（") + systemError (result.errorNumber) + utf8 ("）") };
        }

        // Reached for none and for any failure value outside the listed cases, giving two empty
        // strings.
        return {};
    }
}

juce::String saveFailureMessage (const PresetFiles::WriteResult& result, const juce::File& file)
{
    if (result.succeeded())
        return {};

    const auto reason = reasonFor (result, file);
    return "The preset was not saved. " + reason.english + "\n\n" + utf8 ("プリセットは保存されませんでした。") + reason.japanese;
}
