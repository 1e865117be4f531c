/*
 * Gives FreeType a counted allocator and a pread-based stream of its own, and opens one face
 * through them with a single named driver. openWithin arms both budgets just before FT_Open_Face
 * and turns a success that touched either limit into a failure. look opens a face, copies what it
 * needs and closes it, then lifts the memory limit; open checks the file again by descriptor and
 * keeps the memory limit in force for the face's whole life. Library owns the Memory its
 * FT_Library allocates through, and Opened::Parts owns the descriptor, library and stream that a
 * face drawn with reads through.
 */
#include "outside/FontFaces.h"

#include "outside/OpenFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <unistd.h>

#include FT_MODULE_H

namespace FontFaces
{
    // FreeType's memory, counted: each block carries its size before it, since FreeType's frees
    // do not say how large a block was. Past the limit an allocation fails, and says so.
    struct Library::Memory
    {
        // The record points back at this Memory through its user field, which `of` uses to find
        // the counts from inside FreeType's callbacks.
        FT_MemoryRec_ record { this, allocate, release, reallocate };
        std::size_t live = 0;
        std::size_t limit = std::numeric_limits<std::size_t>::max();
        bool refused = false;

        void allowMore (std::size_t budget)
        {
            // The limit is set relative to what is already live: with 3 MB live and a 64 MB
            // budget, the open may hold 67 MB in all, so what the library allocated earlier does
            // not eat into the budget.
            limit = live + budget;
            refused = false;
        }

        void allowAny() { limit = std::numeric_limits<std::size_t>::max(); }

    private:
        using Header = std::max_align_t;

        static Memory& of (FT_Memory memory) { return *static_cast<Memory*> (memory->user); }

        bool fits (std::size_t bytes)
        {
            // The room is limit minus the smaller of limit and live, so the subtraction cannot
            // wrap: with limit 100 and live 120 the room is 0 and every request is refused.
            if (bytes <= limit - std::min (limit, live))
                return true;
            refused = true;
            return false;
        }

        static void* allocate (FT_Memory memory, long size)
        {
            auto& self = of (memory);
            const auto bytes = (std::size_t) size;
            // A size of zero or less gets no block; a request past the limit also marks the open
            // as refused.
            if (size <= 0 || ! self.fits (bytes))
                return nullptr;

            // One max_align_t ahead of the block keeps the returned pointer as aligned as malloc's
            // own, and the size sits in its first bytes: a request of 10 bytes allocates 10 plus
            // one header, records 10, and returns the address just past the header.
            auto* block = static_cast<Header*> (std::malloc (bytes + sizeof (Header)));
            if (block == nullptr)
                return nullptr;

            std::memcpy (block, &bytes, sizeof (bytes));
            self.live += bytes;
            return block + 1;
        }

        static void release (FT_Memory memory, void* data)
        {
            if (data == nullptr)
                return;

            auto* block = static_cast<Header*> (data) - 1;
            std::size_t bytes = 0;
            std::memcpy (&bytes, block, sizeof (bytes));
            // The size recorded at allocation is what comes off the live count.
            of (memory).live -= bytes;
            std::free (block);
        }

        static void* reallocate (FT_Memory memory, long, long newSize, void* data)
        {
            auto& self = of (memory);
            if (data == nullptr)
                return allocate (memory, newSize);

            auto* block = static_cast<Header*> (data) - 1;
            std::size_t bytes = 0;
            std::memcpy (&bytes, block, sizeof (bytes));
            const auto wanted = (std::size_t) std::max (0L, newSize);
            // Only growth is weighed against the limit: growing a 100-byte block to 150 asks fits
            // for 50 bytes, while shrinking always proceeds.
            if (wanted > bytes && ! self.fits (wanted - bytes))
                return nullptr;

            auto* moved = static_cast<Header*> (std::realloc (block, wanted + sizeof (Header)));
            if (moved == nullptr)
                return nullptr;

            std::memcpy (moved, &wanted, sizeof (wanted));
            // The live count changes by the difference only once realloc has succeeded; on failure
            // the old block and its count stay as they were.
            self.live = self.live - bytes + wanted;
            return moved + 1;
        }
    };

    namespace
    {
        // FreeType's reads of one open descriptor, with pread (the descriptor's own position is
        // never used, so one descriptor serves any number of streams), counted against a
        // budget. Small reads are served from a window of the file, so that FreeType's walks
        // through fields of two and four bytes cost no system call each.
        class DescriptorStream
        {
        public:
            DescriptorStream (int fdToRead, std::uint64_t size) : fd (fdToRead)
            {
                record.size = (unsigned long) size;
                record.descriptor.pointer = this;
                record.read = read;
                // Closing the stream leaves the descriptor open: it belongs to whoever passed it
                // in.
                record.close = [] (FT_Stream) {};
            }

            void allow (std::uint64_t bytes, long reads)
            {
                bytesLeft = bytes;
                readsLeft = reads;
                passed = false;
            }

            void allowAny() { allow (std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<long>::max()); }

            FT_StreamRec record {};
            bool passed = false;

        private:
            static unsigned long read (FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
            {
                auto& self = *static_cast<DescriptorStream*> (stream->descriptor.pointer);

                // A seek (no bytes asked for) answers 0 for success.
                if (self.readsLeft <= 0)
                {
                    // Once the reads are used up every call fails: a seek gets 1, a copy gets 0
                    // bytes.
                    self.passed = true;
                    return count == 0 ? 1 : 0;
                }
                // Every call counts as one read, seeks included, whatever its size.
                --self.readsLeft;

                // A seek may land exactly at the end (offset equal to size) but not past it.
                if (count == 0)
                    return offset > stream->size ? 1 : 0;
                if (offset >= stream->size)
                    return 0;

                // A copy reaching past the end is shortened to what remains: 100 bytes asked at
                // offset 950 of a 1000-byte file become 50, and only those 50 are charged.
                count = std::min (count, stream->size - offset);
                // A copy that would pass the byte budget is refused whole rather than read in
                // part.
                if (count > self.bytesLeft)
                {
                    self.passed = true;
                    return 0;
                }
                self.bytesLeft -= count;
                return self.copy (offset, buffer, count);
            }

            unsigned long copy (unsigned long offset, unsigned char* buffer, unsigned long count)
            {
                // Requests of half the window (2048 bytes) or more go straight to the file, so a
                // large table does not displace the window.
                if (count >= window.size() / 2)
                    return readAt (offset, buffer, count);

                // The window is refilled from the requested offset whenever the request is not
                // wholly inside what it holds; a fill near the end of the file leaves windowBytes
                // below 4096.
                if (offset < windowStart || offset + count > windowStart + windowBytes)
                {
                    windowStart = offset;
                    windowBytes = readAt (offset, window.data(), window.size());
                }

                // Clamps the copy to what the window holds past offset, so a window filled short
                // by pread yields a short count instead of copying bytes it never read.
                count = std::min (count, (unsigned long) (windowStart + windowBytes - std::min (offset, windowStart + windowBytes)));
                std::memcpy (buffer, window.data() + (offset - windowStart), count);
                return count;
            }

            unsigned long readAt (unsigned long offset, unsigned char* buffer, unsigned long count) const
            {
                unsigned long got = 0;
                // pread may return fewer bytes than asked, so the loop goes on until the count is
                // reached, end of file (0) or an error (negative), and returns what it got.
                while (got < count)
                {
                    const auto read = ::pread (fd, buffer + got, count - got, (off_t) (offset + got));
                    if (read <= 0)
                        break;
                    got += (unsigned long) read;
                }
                return got;
            }

            const int fd;
            std::uint64_t bytesLeft = 0;
            long readsLeft = 0;
            std::vector<unsigned char> window = std::vector<unsigned char> (4096);
            unsigned long windowStart = 0, windowBytes = 0;
        };

        // FreeType's open of one face through the stream with one driver alone, within the
        // budgets: 0 on success, with the face in `face`.
        FT_Error openWithin (Library& library, DescriptorStream& stream, int index, const std::string& driver,
                             const Budgets& budgets, FT_Face& face)
        {
            face = nullptr;
            // Without a library (its creation failed) or a driver of that name there is nothing to
            // open, and FT_Open_Face is never reached.
            FT_Module module = library.library != nullptr ? FT_Get_Module (library.library, driver.c_str()) : nullptr;
            if (module == nullptr)
                return FT_Err_Missing_Module;

            FT_Open_Args args {};
            // FT_OPEN_DRIVER makes FreeType try this driver alone, so no other format's code reads
            // the file.
            args.flags = FT_OPEN_STREAM | FT_OPEN_DRIVER;
            args.stream = &stream.record;
            args.driver = module;

            // The stream's budget is lifted right after the open, while the memory limit is left
            // for the caller to lift or keep.
            library.memory->allowMore (budgets.memory);
            stream.allow (budgets.bytesRead, budgets.reads);
            auto error = FT_Open_Face (library.library, &args, index, &face);
            stream.allowAny();

            // FreeType carries on without some tables it could not load: such a face is not the
            // font either.
            if (error == 0 && (library.memory->refused || stream.passed))
            {
                FT_Done_Face (face);
                face = nullptr;
                error = FT_Err_Out_Of_Memory;
            }
            return error;
        }
    }

    FileIdentity FileIdentity::of (const struct stat& status)
    {
        return { status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim };
    }

    bool FileIdentity::operator== (const FileIdentity& other) const
    {
        // Any change of device, inode, size, or either time down to the nanosecond makes two
        // identities differ, so a file replaced or rewritten since it was checked is not taken.
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
               && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }

    Library::Library() : memory (std::make_unique<Memory>())
    {
        // FreeType allocates through the counted record from the start; if the library cannot be
        // created, `library` stays null and every open through it fails.
        if (FT_New_Library (&memory->record, &library) != 0)
        {
            library = nullptr;
            return;
        }

        // Registers the built-in drivers, which openWithin finds by name.
        FT_Add_Default_Modules (library);
        FT_Set_Default_Properties (library);
    }

    Library::~Library()
    {
        if (library != nullptr)
            FT_Done_Library (library);
    }

    std::optional<Found> look (Library& library, int descriptor, std::uint64_t size, int index,
                               const std::string& driver, const Budgets& budgets)
    {
        DescriptorStream stream (descriptor, size);
        FT_Face face = nullptr;
        if (openWithin (library, stream, index, driver, budgets, face) != 0)
        {
            // The memory limit is lifted on both paths, so the next look arms a fresh budget from
            // what is then live.
            library.memory->allowAny();
            return {};
        }

        Found found;
        // Names are copied before FT_Done_Face, since they belong to the face; a face without one
        // gives empty text.
        found.family = face->family_name != nullptr ? face->family_name : "";
        found.style = face->style_name != nullptr ? face->style_name : "";
        found.scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        found.monospaced = (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0;
        FT_Done_Face (face);
        library.memory->allowAny();
        return found;
    }

    struct Opened::Parts
    {
        Parts (OutsideFiles::OpenFile fileToOwn, std::uint64_t size)
            : file (std::move (fileToOwn)), stream (file.descriptor(), size)
        {
        }

        // Members are built in order, so the descriptor exists before the stream that reads it;
        // they are destroyed in reverse, so the file is closed last.
        const OutsideFiles::OpenFile file;
        Library library;
        DescriptorStream stream;
    };

    Opened::Opened (std::unique_ptr<Parts> partsToOwn) : parts (std::move (partsToOwn)) {}

    Opened::~Opened()
    {
        // The face is closed in the destructor body, before Parts and its library, stream and
        // descriptor are destroyed.
        if (opened != nullptr)
            FT_Done_Face (opened);
    }

    std::unique_ptr<Opened> open (const std::string& path, const FileIdentity& file, int index,
                                  const std::string& driver, const Budgets& budgets)
    {
        OutsideFiles::OpenFile opened (path.c_str());
        struct stat status {};
        // The identity comes from fstat on the descriptor just opened, so the file checked is the
        // file FreeType reads; anything not a regular file is rejected.
        if (! opened.isOpen() || ::fstat (opened.descriptor(), &status) != 0 || ! S_ISREG (status.st_mode)
            || ! (FileIdentity::of (status) == file))
            return nullptr;

        // Opened's constructor is reachable only from this friend, hence new rather than
        // make_unique.
        std::unique_ptr<Opened> face (new Opened (std::make_unique<Opened::Parts> (std::move (opened), (std::uint64_t) status.st_size)));
        auto& parts = *face->parts;
        // On failure the Opened is destroyed, closing its library and descriptor with it.
        if (openWithin (parts.library, parts.stream, index, driver, budgets, face->opened) != 0)
            return nullptr;

        // The budget holds for the face's whole life: its glyphs are loaded as they are drawn.
        return face;
    }
}
