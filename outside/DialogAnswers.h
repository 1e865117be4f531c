#pragma once

// The desktop's file dialog is a helper program (zenity, kdialog) that answers with the chosen
// file's path as bytes on its output. A path that is not UTF-8 text cannot become one of the
// framework's file names without turning into another name (the framework reads such bytes as
// Windows-1252, and another file would be read or overwritten), so the framework's chooser
// (patched in framework-patches/) refuses the answer and tells its owner that nothing was chosen.
// Free of the framework: the patched chooser says here, while it tells its owner, whether the
// answer was refused, so that whoever receives it can tell a refusal from a cancel.
namespace DialogAnswers
{
    // For as long as it lives, the answer being given is the one described (refused for a name
    // that is not UTF-8, or not); the one before is restored when it goes. The chooser tells its
    // owner on the message thread, synchronously, inside such a scope.
    class BeingTold
    {
    public:
        explicit BeingTold (bool nameNotUtf8) noexcept;
        ~BeingTold();

        BeingTold (const BeingTold&) = delete;
        BeingTold& operator= (const BeingTold&) = delete;

    private:
        bool previous;
    };

    // True while the answer being given was refused because the chosen name is not UTF-8.
    bool nameNotUtf8() noexcept;
}
