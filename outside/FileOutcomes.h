#pragma once

// Why a read or a write of one of the user's files did not take place, in the terms the user is
// told. Plain values, free of the framework and of where the files are kept, so that the readers
// and writers, the processor that runs them and the editor that says what happened share them.
namespace OutsideFiles
{
    enum class ReadFailure
    {
        none,
        missing,          // nothing of that name (any more: it may have gone since it was listed)
        notRegularFile,   // a folder, FIFO, socket or device, or a link to one
        tooLarge,         // beyond the size bound, or more elements, attributes or levels than ours hold
        unreadable,       // the system would not let it be read (errorNumber)
        otherEncoding,    // a UTF-16 or UTF-32 byte-order mark, a NUL byte, another declared encoding
        notUtf8,          // bytes that are not UTF-8
        declarations,     // a document type declaration or a processing instruction
        notWellFormed,    // not XML
        otherRoot,        // XML, but another kind of document than the one asked for
        changedWhileRead, // replaced by another file (a save by rename, say) twice while it was opened
        nameNotUtf8       // the desktop's file dialog answered a name that is not UTF-8: nothing was read
    };

    struct ReadResult
    {
        ReadFailure failure = ReadFailure::none;
        int errorNumber = 0;   // the system's error (errno) that stopped it, where one did

        bool succeeded() const noexcept { return failure == ReadFailure::none; }
    };

    enum class WriteFailure
    {
        none,
        unusableName,        // no file name a preset can have, or no preset folder
        folder,              // a folder of that name, or a link to one
        danglingLink,        // a link that leads nowhere (or round in a loop)
        notRegularFile,      // a FIFO, socket or device, or a link to one
        linkNotUtf8,         // a link whose end's path is not UTF-8, so no file of ours can name it
        readOnly,            // the file (at the link's end) is marked read-only or the user may not write it
        folderNotWritable,   // no file can be made in its folder (permissions, a read-only file system)
        diskFull,            // no room (or quota) left for the whole text
        otherError,          // anything else the system reported (errorNumber)
        nameNotUtf8          // the desktop's file dialog answered a name that is not UTF-8: nothing was written
    };

    struct WriteResult
    {
        WriteFailure failure = WriteFailure::none;
        int errorNumber = 0;   // the system's error (errno) that stopped it, where one did

        bool succeeded() const noexcept { return failure == WriteFailure::none; }
    };
}
