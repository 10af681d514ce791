// The zip container of a workbook: a reader for templates and a writer that streams large parts
// through a compressing thread while the caller is still generating them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hub::xlsx {

// Reads the entries of a zip archive held in memory.
class TZipReader {
public:
    // sourceName names the archive in error texts ("template \"a.xlsx\"").
    TZipReader(std::string data, std::string sourceName);

    bool Has(const std::string &name) const { return entries_.count(name) != 0; }
    // The entry's bytes; throws Exception naming the archive and the entry when it is missing or damaged.
    std::string Read(const std::string &name) const;
    std::vector<std::string> Names() const;

    // Entries larger than this are refused as damaged (a template is small).
    static constexpr uint64_t kMaxEntrySize = uint64_t(1) << 30;

private:
    struct TEntry {
        uint16_t Method = 0;
        uint32_t Crc = 0;
        uint64_t CompSize = 0, Size = 0, LocalOffset = 0;
    };
    std::string data_;
    std::string source_;
    std::map<std::string, TEntry> entries_;
};

// Streaming compressor of one entry: the caller fills buffers, a worker thread deflates and writes them.
class TZipWriter;
class TZipEntryStream {
public:
    // The buffer to append to; hand it over with Flush when it is large enough.
    std::string &Buffer() { return current_; }
    // Passes the buffer to the compressing thread when it holds at least the chunk size.
    void MaybeFlush() {
        if (current_.size() >= kChunk)
            Flush();
    }
    void Flush();
    static constexpr size_t kChunk = 1 << 20;

private:
    friend class TZipWriter;
    explicit TZipEntryStream(TZipWriter &owner);
    TZipWriter &owner_;
    std::string current_;
};

// Writes a zip archive with fixed timestamps, so the same entries give the same bytes. A streamed
// entry is cut into chunks that two threads deflate at once (each chunk primed with the end of the
// one before, ending on a byte boundary), and the caller's thread writes them in order.
class TZipWriter {
public:
    // Opens the file for writing; throws Exception naming the path when it cannot be created.
    explicit TZipWriter(const std::string &path, int level = 1);
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    // Adds a whole entry, compressed in one call.
    void AddEntry(const std::string &name, std::string_view data);
    // Starts an entry whose content is produced in pieces; EndStream completes it.
    TZipEntryStream &BeginStream(const std::string &name);
    void EndStream();
    // Writes the central directory and closes the file.
    void Close();

    // For fault tests: every write fails as on a full disk once this many bytes were written (-1: never).
    static void SetFaultAfterBytes(int64_t bytes);

private:
    friend class TZipEntryStream;
    struct TCentral {
        std::string Name;
        uint32_t Crc;
        uint64_t CompSize, Size, Offset;
        uint16_t Method;
    };
    struct TJob {
        std::shared_ptr<std::string> Input, Prev;
        bool Final = false;
        bool Done = false;
        std::string Output;
        uint32_t Crc = 0;
    };
    void WriteBytes(const void *p, size_t n);
    void WriteLocalHeader(const std::string &name);
    void PatchLocalHeader(uint64_t offset, uint32_t crc, uint64_t compSize, uint64_t size);
    void Worker();
    void Submit(std::string &&chunk, bool final);
    void Drain(bool all);
    void StopWorkers();
    [[noreturn]] void Fail(const std::string &what);

    std::string path_;
    FILE *file_ = nullptr;
    int level_;
    uint64_t offset_ = 0;
    std::vector<TCentral> central_;

    // Streaming state.
    std::unique_ptr<TZipEntryStream> stream_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<TJob>> pending_, inflight_;
    std::shared_ptr<std::string> last_;
    bool stop_ = false;
    std::exception_ptr workerError_;
    TCentral streamEntry_{};
};

} // namespace hub::xlsx
