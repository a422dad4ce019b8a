#pragma once
// Files of a package folder. Anyone may have put anything there (a link to a device, a FIFO,
// a link to a file elsewhere, a hard link), so a file is read only when it is a regular file,
// and a file the programs write there is never opened through a link.
#include <cstdint>
#include <string>

namespace plat {

// Which file an open handle refers to: device and inode on Linux, volume serial number and
// file index on Windows.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && index == other.index; }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : index < other.index;
    }
};

// Result codes of these files besides the system's own (chosen outside the system's ranges).
constexpr uint32_t kErrorNotRegularFile = 0x20000001;  // a folder, FIFO, device, socket, ...
constexpr uint32_t kErrorFileTooLarge = 0x20000002;    // above the reader's limit
constexpr uint32_t kErrorLinkedFile = 0x20000003;      // a link, or a file with another name elsewhere

// A readable text for a result code of this header or of the system ("" for 0).
std::string FileErrorText(uint32_t code);

// A package file opened for reading. Paths are the installer's path text (Directory.h).
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { Close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens `path` for reading. A link is followed; only a regular file opens, anything else
    // gives kErrorNotRegularFile without a byte read, and the open never waits (a FIFO
    // without a writer). On Windows nobody may write, delete or rename the file while it is
    // open here. Returns 0 or the error code; a previous file is closed first.
    uint32_t Open(const std::string& path);
    bool IsOpen() const { return m_handle != kNone; }
    // The size and identity found at Open.
    uint64_t Size() const { return m_size; }
    const FileIdentity& Identity() const { return m_identity; }
    // Reads up to `size` bytes at the current position; `got` is 0 at the end. 0 or the error.
    uint32_t Read(void* buffer, size_t size, size_t& got);
    // Goes back to the first byte. 0 or the error.
    uint32_t Rewind();
    void Close();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t m_handle = kNone;
    uint64_t m_size = 0;
    FileIdentity m_identity;
};

// Reads the whole of `path` when it is a regular file of at most `maxBytes` bytes: the kind and
// the size are checked before a byte is read (kErrorNotRegularFile, kErrorFileTooLarge).
// Returns 0 or the error code; `bytes` is left empty on an error.
uint32_t ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& bytes);

// A file the program writes in its folder (a log): created when missing, emptied when present,
// and refused (kErrorLinkedFile, kErrorNotRegularFile) when the name is a link or reparse point,
// a file with more than one name (a hard link) or no regular file, before it is changed. The
// path is UTF-8 on Windows (as the installer's path text).
class WriteOnlyFile {
public:
    WriteOnlyFile() = default;
    ~WriteOnlyFile() { Close(); }
    WriteOnlyFile(const WriteOnlyFile&) = delete;
    WriteOnlyFile& operator=(const WriteOnlyFile&) = delete;

    // Returns 0 or the error code.
    uint32_t Create(const std::string& path);
    bool IsOpen() const { return m_handle != kNone; }
    // Writes `text` with each line feed as the platform's line end ("\r\n" on Windows), at once
    // (nothing is held back). 0 or the error code.
    uint32_t WriteText(const std::string& text);
    void Close();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t m_handle = kNone;
};

}  // namespace plat
