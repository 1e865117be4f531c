/*
 * Turns a failed preset read or write into a message in two languages. reasonFor maps each failure
 * kind to an English and a Japanese sentence that name the file or its folder. loadFailureMessage
 * and saveFailureMessage then put a sentence saying the load or save did not happen in front of
 * each, and join the English and the Japanese with a blank line. Every name goes through shown
 * before it is quoted. Errors reported by the system are put into words with strerror, converted
 * by OutsideBytes::toText.
 */
#include "editor/PresetFailureMessages.h"

#include "outside/OutsideBytes.h"

#include <cstring>

namespace
{
    // Non-ASCII literals are passed through fromUTF8 so that their bytes are read as UTF-8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The system's words for an error, which may come in the user's language and encoding.
    juce::String systemError (int errorNumber)
    {
        const auto text = OutsideBytes::toText (std::strerror (errorNumber));
        // When the conversion yields nothing, or only empty text, the number itself is shown, e.g.
        // "error 5".
        return text.has_value() && text->isNotEmpty() ? *text : "error " + juce::String (errorNumber);
    }

    // A name as the message shows it: a control character (which the user may have typed into a
    // name no preset can have) as a question mark, so that it cannot break the message's lines;
    // and a name longer than about a line with its middle left out, so that the window stays
    // inside the editor whatever the name's length. Its start and its end (the extension) stay.
    juce::String shown (const juce::String& name)
    {
        constexpr int longest = 48;
        // head is 24 and tail 23. A 60-character name keeps indices 0 to 23, then "…", then
        // indices 37 to 59 (60 − 23 = 37), 48 characters in all. A name of 48 characters or fewer
        // passes whole.
        constexpr int head = longest / 2, tail = longest - head - 1;
        const int length = name.length();

        juce::String out;
        int index = 0;
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++index)
        {
            const auto c = p.getAndAdvance();

            if (length > longest && index >= head && index < length - tail)
            {
                // The ellipsis goes in once, at the first dropped index; the later dropped ones
                // add nothing.
                if (index == head)
                    out += utf8 ("…");
                continue;
            }

            // Characters below 0x20 and 0x7f become "?"; every other character is copied as it is.
            out += (c < 0x20 || c == 0x7f) ? juce::String ("?") : juce::String::charToString (c);
        }
        return out;
    }

    struct Reason
    {
        // The English sentence and the Japanese one for the same failure.
        juce::String english, japanese;
    };

    juce::String quoted (const juce::String& name)  { return "\"" + name + "\""; }
    // The Japanese text encloses names in corner brackets where the English uses double quotes.
    juce::String bracketed (const juce::String& name) { return utf8 ("「") + name + utf8 ("」"); }

    // What the user is told of a file that is left as it is.
    Reason leftAsItIs (const juce::String& name, const char* english, const char* japanese)
    {
        // Each caller passes an English clause and a Japanese fragment; both are followed by a
        // fixed ending that says the file was left as it is.
        return { quoted (name) + " " + english + ", and is left as it is.", bracketed (name) + utf8 (japanese) + utf8 ("ため、そのままにしました。") };
    }

    // The desktop's file dialog answered a name that is not UTF-8: the file itself is never
    // named, since the framework could only have named another one.
    Reason nameNotUtf8 (const char* english, const juce::String& japanese)
    {
        // The file's name never appears here; only the caller's clause, saying what was not done,
        // differs between read and write.
        return { juce::String ("The name of the file chosen is not UTF-8 text, so ") + english
                     + ": presets need names in UTF-8 (other names are left out of the preset box, the preset menu and the file browser too).",
                 utf8 ("選択したファイルの名前が UTF-8 のテキストではないため、") + japanese
                     + utf8 ("。プリセットの名前は UTF-8 である必要があります（それ以外の名前は、プリセットのボックス、メニュー、ファイルブラウザーにも表示されません）。") };
    }

    Reason reasonFor (const OutsideFiles::ReadResult& result, const juce::File& file)
    {
        using OutsideFiles::ReadFailure;
        // The file's own name, shortened by shown, is what every case below quotes.
        const auto name = shown (file.getFileName());

        switch (result.failure)
        {
            case ReadFailure::none:
                break;
            case ReadFailure::missing:
                // A default-constructed File stands for the preset folder being unavailable, so
                // the message speaks of the folder rather than of a file.
                if (file == juce::File())
                    return { "There is no preset folder (the home folder is not usable).",
                             utf8 ("プリセットのフォルダーがありません（ホームフォルダーが使えません）。") };
                return { quoted (name) + " cannot be found: it may have been moved, renamed or deleted.",
                         bracketed (name) + utf8 ("が見つかりません（移動、名前の変更、または削除された可能性があります）。") };
            case ReadFailure::notRegularFile:
                return { quoted (name) + " is not a regular file (a folder, FIFO, socket or device).",
                         bracketed (name) + utf8 ("は通常のファイルではありません（フォルダー、FIFO、ソケット、デバイスなど）。") };
            case ReadFailure::tooLarge:
                return { quoted (name) + " is larger or more deeply nested than a preset can be (a preset is at most 1 MB).",
                         bracketed (name) + utf8 ("はプリセットとしては大きすぎるか、入れ子が深すぎます（プリセットは最大 1 MB です）。") };
            case ReadFailure::unreadable:
                // An error number of 0 means no system reason, so the sentence ends without one.
                if (result.errorNumber == 0)
                    return { quoted (name) + " cannot be read.", bracketed (name) + utf8 ("を読み込めません。") };
                return { quoted (name) + " cannot be read: " + systemError (result.errorNumber) + ".",
                         bracketed (name) + utf8 ("を読み込めません（") + systemError (result.errorNumber) + utf8 ("）。") };
            case ReadFailure::otherEncoding:
                return { quoted (name) + " is written in another encoding than UTF-8 (UTF-16, say); presets are UTF-8 text.",
                         bracketed (name) + utf8 ("は UTF-8 以外の文字コード（UTF-16 など）で書かれています。プリセットは UTF-8 のテキストです。") };
            case ReadFailure::notUtf8:
                return { quoted (name) + " holds bytes that are not UTF-8 text; presets are UTF-8 text.",
                         bracketed (name) + utf8 ("には UTF-8 のテキストではないバイトが含まれています。プリセットは UTF-8 のテキストです。") };
            case ReadFailure::declarations:
                return { quoted (name) + " holds a document type declaration or a processing instruction, which no preset holds.",
                         bracketed (name) + utf8 ("には、プリセットに含まれることのない文書型宣言または処理命令が含まれています。") };
            case ReadFailure::notWellFormed:
                return { quoted (name) + " is not well-formed XML.", bracketed (name) + utf8 ("は正しい形式の XML ではありません。") };
            case ReadFailure::otherRoot:
                return { quoted (name) + " is an XML document, but not a preset.",
                         bracketed (name) + utf8 ("は XML 文書ですが、プリセットではありません。") };
            case ReadFailure::changedWhileRead:
                return { quoted (name) + " changed while it was read (another program was saving it, say); try again.",
                         bracketed (name) + utf8 ("は読み込み中に変更されました（他のプログラムが保存していたなど）。もう一度お試しください。") };
            case ReadFailure::nameNotUtf8:
                return nameNotUtf8 ("nothing was read", utf8 ("何も読み込んでいません"));
        }

        // ReadFailure::none breaks out to an empty Reason; the public functions return before
        // calling this on success.
        return {};
    }

    Reason reasonFor (const OutsideFiles::WriteResult& result, const juce::File& file)
    {
        using OutsideFiles::WriteFailure;
        const auto name = shown (file.getFileName());
        // The folder's full path also goes through shown, so a long path keeps its start and end.
        const auto folder = shown (file.getParentDirectory().getFullPathName());

        switch (result.failure)
        {
            case WriteFailure::none:
                break;
            case WriteFailure::unusableName:
                return { quoted (name) + " cannot be a preset: a preset's name is a file name without slashes or control characters, "
                         "in a folder that exists.",
                         bracketed (name) + utf8 ("はプリセットの名前にできません（スラッシュや制御文字を含まない名前を、"
                                                  "存在するフォルダーの中で指定してください）。") };
            case WriteFailure::folder:
                return leftAsItIs (name, "is a folder (or a link to one)", "はフォルダー（またはフォルダーへのリンク）の");
            case WriteFailure::danglingLink:
                return leftAsItIs (name, "is a link that leads nowhere", "は行き先のないリンクの");
            case WriteFailure::notRegularFile:
                return leftAsItIs (name, "is not a regular file (a FIFO, socket or device, or a link to one)",
                                   "は通常のファイルではない（FIFO、ソケット、デバイス、またはそれらへのリンク）");
            case WriteFailure::linkNotUtf8:
                return leftAsItIs (name, "is a link to a file whose path is not UTF-8 text",
                                   "はパスが UTF-8 のテキストではないファイルへのリンクの");
            case WriteFailure::readOnly:
                return { quoted (name) + " is read-only.", bracketed (name) + utf8 ("は読み取り専用です。") };
            case WriteFailure::folderNotWritable:
                return { "The folder \"" + folder + "\" is not writable.",
                         utf8 ("フォルダー「") + folder + utf8 ("」には書き込めません。") };
            case WriteFailure::diskFull:
                return { "The disk is full.", utf8 ("ディスクの空き容量が足りません。") };
            case WriteFailure::otherError:
                // Only the system's words are given here, without the file's name.
                return { systemError (result.errorNumber) + ".", utf8 ("（") + systemError (result.errorNumber) + utf8 ("）") };
            case WriteFailure::nameNotUtf8:
                return nameNotUtf8 ("nothing was written", utf8 ("何も書き込んでいません"));
        }

        return {};
    }
}

juce::String loadFailureMessage (const OutsideFiles::ReadResult& result, const juce::File& file)
{
    // Success yields an empty string rather than a message.
    if (result.succeeded())
        return {};

    const auto reason = reasonFor (result, file);
    // The English block comes first, then a blank line, then the Japanese block.
    return "The preset was not loaded. " + reason.english + "\n\n" + utf8 ("プリセットは読み込まれませんでした。") + reason.japanese;
}

juce::String saveFailureMessage (const OutsideFiles::WriteResult& result, const juce::File& file)
{
    if (result.succeeded())
        return {};

    const auto reason = reasonFor (result, file);
    return "The preset was not saved. " + reason.english + "\n\n" + utf8 ("プリセットは保存されませんでした。") + reason.japanese;
}
