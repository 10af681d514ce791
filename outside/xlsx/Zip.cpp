/*
 * Reads entries from a zip archive held in memory and writes a new archive to a file. TZipReader
 * indexes the central directory once in its constructor, and Read checks, inflates and CRC-checks
 * one entry on demand. TZipWriter writes each local header with zero sizes and patches them after
 * the data: AddEntry compresses a whole part in one libdeflate call, while BeginStream, the
 * returned TZipEntryStream and EndStream compress a large part in chunks on two worker threads and
 * write the results in order. Close then appends the central directory and end record, so every
 * stream must be ended before it.
 */
#include "outside/xlsx/Zip.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <libdeflate.h>
#include <zlib.h>

#include "outside/rtl/SysUtils.h"

namespace hub::xlsx {

namespace {

// Little-endian reads; the caller must keep p + 1 (Get16) or p + 3 (Get32) inside d.
uint16_t Get16(const std::string &d, uint64_t p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(d[p]) | static_cast<unsigned char>(d[p + 1])
                                                                        << 8);
}
uint32_t Get32(const std::string &d, uint64_t p) {
    return Get16(d, p) | static_cast<uint32_t>(Get16(d, p + 2)) << 16;
}

// Little-endian writes appended to s.
void Put16(std::string &s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string &s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

// 1980-01-01 00:00:00, the earliest time a zip entry can carry.
constexpr uint16_t kDosTime = 0;
// DOS dates pack years since 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0 to 4,
// giving 0x0021 here.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// Byte limit for WriteBytes shared by every writer in the process; -1 turns it off.
int64_t g_faultAfter = -1;

} // namespace

TZipReader::TZipReader(std::string data, std::string sourceName)
    : data_(std::move(data)), source_(std::move(sourceName)) {
    const std::string &d = data_;
    if (d.size() < 22)
        throw Exception(source_ + " is not a zip archive (too short)");
    // The end-of-directory record lies within the last 64 KiB + 22 bytes.
    uint64_t eocd = UINT64_MAX;
    // 65557 is 65535, the longest archive comment, plus the 22-byte record; a 100-byte file is
    // scanned from offset 78 down to 0, a 1 MiB file only over its last 65557 bytes.
    uint64_t lowest = d.size() > 65557 ? d.size() - 65557 : 0;
    // Scans backward from the last offset where a whole record fits, so the signature nearest the
    // end wins.
    for (uint64_t p = d.size() - 22 + 1; p-- > lowest;)
        if (Get32(d, p) == 0x06054b50) {
            eocd = p;
            break;
        }
    if (eocd == UINT64_MAX)
        throw Exception(source_ + " is not a zip archive (no end of central directory)");
    // Entry count, directory size and directory offset sit at offsets 10, 12 and 16 of the record.
    uint16_t count = Get16(d, eocd + 10);
    uint64_t cdSize = Get32(d, eocd + 12), cdOffset = Get32(d, eocd + 16);
    // Compared by subtraction so offset plus size cannot overflow.
    if (cdOffset > d.size() || cdSize > d.size() - cdOffset)
        throw Exception(source_ + " is a damaged zip archive (central directory outside the file)");
    uint64_t p = cdOffset;
    for (int i = 0; i < count; ++i) {
        // Each central record is 46 fixed bytes followed by the name, extra field and comment.
        if (p + 46 > d.size() || Get32(d, p) != 0x02014b50)
            throw Exception(source_ + " is a damaged zip archive (bad central directory entry)");
        TEntry e;
        e.Method = Get16(d, p + 10);
        e.Crc = Get32(d, p + 16);
        e.CompSize = Get32(d, p + 20);
        e.Size = Get32(d, p + 24);
        uint16_t nameLen = Get16(d, p + 28), extraLen = Get16(d, p + 30), commentLen = Get16(d, p + 32);
        e.LocalOffset = Get32(d, p + 42);
        if (p + 46 + nameLen + extraLen + commentLen > d.size())
            throw Exception(source_ + " is a damaged zip archive (bad central directory entry)");
        std::string name = d.substr(p + 46, nameLen);
        // 0xFFFFFFFF in any of these fields means the real value is in a zip64 extra field, which
        // is refused.
        if (e.CompSize == 0xFFFFFFFF || e.Size == 0xFFFFFFFF || e.LocalOffset == 0xFFFFFFFF)
            throw Exception(source_ + ": entry \"" + name +
                            "\" uses zip64 sizes, which a template never needs");
        // A name that appears twice keeps its later record.
        entries_[name] = e;
        p += 46 + nameLen + extraLen + commentLen;
    }
}

// Returns the names in entries_' iteration order.
std::vector<std::string> TZipReader::Names() const {
    std::vector<std::string> v;
    for (const auto &[n, e] : entries_)
        v.push_back(n);
    return v;
}

std::string TZipReader::Read(const std::string &name) const {
    auto it = entries_.find(name);
    if (it == entries_.end())
        throw Exception(source_ + ": part \"" + name + "\" is missing");
    const TEntry &e = it->second;
    const std::string &d = data_;
    auto damaged = [&](const char *why) {
        return Exception(source_ + ": part \"" + name + "\" is damaged (" + why + ")");
    };
    if (e.LocalOffset + 30 > d.size() || Get32(d, e.LocalOffset) != 0x04034b50)
        throw damaged("bad local header");
    // Data starts after the 30-byte local header plus the local name and extra lengths, read at
    // offsets 26 and 28, which may differ from the central ones.
    uint64_t start = e.LocalOffset + 30 + Get16(d, e.LocalOffset + 26) + Get16(d, e.LocalOffset + 28);
    if (start > d.size() || e.CompSize > d.size() - start)
        throw damaged("data outside the file");
    // The declared size is bounded before out is allocated from it.
    if (e.Size > kMaxEntrySize)
        throw damaged("too large");
    std::string out;
    // Method 0 is stored data copied as is, 8 is deflate; any other method is refused.
    if (e.Method == 0) {
        if (e.CompSize != e.Size)
            throw damaged("stored sizes differ");
        out = d.substr(start, e.CompSize);
    } else if (e.Method == 8) {
        out.resize(e.Size);
        z_stream zs{};
        // -MAX_WBITS selects raw deflate with no zlib header, the form zip entries store.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            throw damaged("inflate init");
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(d.data() + start));
        zs.avail_in = static_cast<uInt>(e.CompSize);
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        // One inflate call with Z_FINISH into a buffer of exactly the declared size must reach the
        // end of the stream and fill it; more data or less output counts as damage.
        int rc = inflate(&zs, Z_FINISH);
        uint64_t produced = zs.total_out;
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || produced != e.Size)
            throw damaged("bad deflate data");
    } else {
        throw damaged("unsupported compression method");
    }
    // The CRC is checked on the result for both methods.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(out.data()), static_cast<uInt>(out.size())));
    if (crc != e.Crc)
        throw damaged("checksum mismatch");
    return out;
}

// ---------------------------------------------------------------------------------------------

void TZipWriter::SetFaultAfterBytes(int64_t bytes) {
    // After this, any write that would take the file past that many bytes fails as if the disk
    // were full.
    g_faultAfter = bytes;
}

// level_ is the compression level for streamed entries and for parts over 16 MiB.
TZipWriter::TZipWriter(const std::string &path, int level) : path_(path), level_(level) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throw Exception("cannot create \"" + path + "\": " + std::strerror(errno));
}

TZipWriter::~TZipWriter() {
    // Workers are joined before the file is closed, so none outlives the writer.
    StopWorkers();
    // Close already closes file_ and sets it to null.
    if (file_)
        std::fclose(file_);
}

void TZipWriter::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the lock so a waiting worker sees it; workers still take jobs left in
        // pending_, since they leave only when the queue is empty.
        stop_ = true;
    }
    cv_.notify_all();
    for (auto &t : workers_)
        t.join();
    // Cleared so BeginStream can start a fresh pair.
    workers_.clear();
}

// Always throws, naming the output path.
void TZipWriter::Fail(const std::string &what) {
    throw Exception("cannot write \"" + path_ + "\": " + what);
}

void TZipWriter::WriteBytes(const void *p, size_t n) {
    if (g_faultAfter >= 0 && static_cast<int64_t>(offset_ + n) > g_faultAfter)
        Fail(std::strerror(ENOSPC));
    if (n && std::fwrite(p, 1, n, file_) != n)
        Fail(std::strerror(errno ? errno : EIO));
    // offset_ is the file position of the next byte, used as each entry's offset.
    offset_ += n;
}

// Fields: signature, version 2.0, flag bit 11, deflate, the fixed time and date, then zero CRC and
// sizes to patch later, the name length and no extra field.
void TZipWriter::WriteLocalHeader(const std::string &name) {
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, 20);
    Put16(h, 1 << 11); // names are UTF-8
    Put16(h, 8);
    Put16(h, kDosTime);
    Put16(h, kDosDate);
    // CRC, compressed and uncompressed size sit at header offsets 14, 18 and 22; PatchLocalHeader
    // overwrites these 12 bytes.
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    Put16(h, static_cast<uint16_t>(name.size()));
    Put16(h, 0);
    h += name;
    WriteBytes(h.data(), h.size());
}

void TZipWriter::PatchLocalHeader(uint64_t offset, uint32_t crc, uint64_t compSize, uint64_t size) {
    // Values of 0xFFFFFFFF and above cannot be stored in these 32-bit fields, since the writer
    // emits no zip64 records.
    if (compSize >= 0xFFFFFFFFull || size >= 0xFFFFFFFFull || offset >= 0xFFFFFFFFull)
        Fail("a part of the workbook exceeds 4 GiB");
    std::string h;
    Put32(h, crc);
    Put32(h, static_cast<uint32_t>(compSize));
    Put32(h, static_cast<uint32_t>(size));
    // stdio is flushed before seeking back, and the position is returned to the end so later
    // writes append.
    if (std::fflush(file_) != 0 || fseeko(file_, static_cast<off_t>(offset + 14), SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size() || fseeko(file_, 0, SEEK_END) != 0)
        Fail(std::strerror(errno ? errno : EIO));
}

// Compresses a whole part held in memory in one call.
void TZipWriter::AddEntry(const std::string &name, std::string_view data) {
    TCentral c{name, 0, 0, data.size(), offset_, 8};
    WriteLocalHeader(name);
    // The CRC is taken over the uncompressed data; below, a 20 MiB part is compressed at level_
    // and a 1 MiB part at level 9.
    c.Crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    // Small parts get a thorough level; their cost is nothing next to the sheets.
    libdeflate_compressor *comp = libdeflate_alloc_compressor(data.size() > (16u << 20) ? level_ : 9);
    if (!comp)
        Fail("out of memory");
    // The buffer is sized by compress_bound, so a 0 result means failure.
    std::string out(libdeflate_deflate_compress_bound(comp, data.size()), '\0');
    size_t n = libdeflate_deflate_compress(comp, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(comp);
    if (n == 0)
        Fail("compression failed");
    WriteBytes(out.data(), n);
    c.CompSize = n;
    // The header is patched only now, when the compressed size is known.
    PatchLocalHeader(c.Offset, c.Crc, c.CompSize, c.Size);
    central_.push_back(c);
}

TZipEntryStream::TZipEntryStream(TZipWriter &owner) : owner_(owner) {
    // Room for a full chunk plus 4096 bytes.
    current_.reserve(kChunk + 4096);
}

void TZipEntryStream::Flush() {
    if (current_.empty())
        return;
    // The fresh reserved string is swapped in, so current_ keeps capacity for the next chunk while
    // the full one goes to the writer; an empty buffer submits nothing.
    std::string chunk;
    chunk.reserve(kChunk + 4096);
    chunk.swap(current_);
    owner_.Submit(std::move(chunk), false);
}

TZipEntryStream &TZipWriter::BeginStream(const std::string &name) {
    // The entry offset is taken before the header is written.
    streamEntry_ = TCentral{name, 0, 0, 0, offset_, 8};
    WriteLocalHeader(name);
    // No workers run here once the previous stream's StopWorkers cleared them, so stop_ is reset
    // without the lock; streamEntry_ starts with Crc 0, the CRC of no bytes, onto which each
    // chunk's CRC is combined.
    stop_ = false;
    workerError_ = nullptr;
    last_.reset();
    stream_.reset(new TZipEntryStream(*this));
    for (int i = 0; i < 2; ++i)
        workers_.emplace_back([this] { Worker(); });
    return *stream_;
}

namespace {
// Chunks in flight: enough for both threads to stay busy, few enough to keep memory flat.
constexpr size_t kMaxInFlight = 4;
// 32768 is deflate's largest back-reference distance, so the last 32 KiB of the previous chunk is
// all a chunk can refer to.
constexpr size_t kWindow = 32768;
} // namespace

void TZipWriter::Submit(std::string &&chunk, bool final) {
    // Writes finished chunks first and, when kMaxInFlight jobs are queued, waits, so at most four
    // chunks are held after this Submit.
    Drain(false);
    auto job = std::make_shared<TJob>();
    job->Input = std::make_shared<std::string>(std::move(chunk));
    // Prev shares the previous chunk's input, so a worker can use its tail as dictionary even
    // after that job was written and dropped.
    job->Prev = last_;
    job->Final = final;
    last_ = job->Input;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // pending_ is the queue workers take from; inflight_ keeps submission order for writing.
        pending_.push_back(job);
        inflight_.push_back(job);
    }
    cv_.notify_all();
}

// Writes finished jobs only from the front of inflight_, so output lands in submission order
// however the workers finish. With all false it returns once the front is unfinished and fewer
// than kMaxInFlight jobs remain; with all true it waits until every job is written.
void TZipWriter::Drain(bool all) {
    for (;;) {
        std::shared_ptr<TJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A worker's error is rethrown here, on the calling thread.
            if (workerError_)
                std::rethrow_exception(workerError_);
            if (inflight_.empty())
                return;
            if (!inflight_.front()->Done) {
                if (!all && inflight_.size() < kMaxInFlight)
                    return;
                cv_.wait(lock, [this] { return inflight_.front()->Done || workerError_; });
                if (workerError_)
                    std::rethrow_exception(workerError_);
            }
            job = inflight_.front();
            inflight_.pop_front();
        }
        // Writing happens outside the lock and only on the calling thread; workers never touch the
        // file.
        WriteBytes(job->Output.data(), job->Output.size());
        // crc32_combine gives the CRC of the bytes so far followed by this chunk from the two CRCs
        // and the chunk's length.
        streamEntry_.Crc = static_cast<uint32_t>(
            crc32_combine(streamEntry_.Crc, job->Crc, static_cast<z_off_t>(job->Input->size())));
        streamEntry_.Size += job->Input->size();
        streamEntry_.CompSize += job->Output.size();
    }
}

void TZipWriter::Worker() {
    z_stream zs{};
    // Each worker has its own deflate state; a failed init is reported through the first job it
    // takes.
    bool init = deflateInit2(&zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        std::shared_ptr<TJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return !pending_.empty() || stop_; });
            // Leaves only when stop_ is set and no job is left.
            if (pending_.empty())
                break;
            job = pending_.front();
            pending_.pop_front();
        }
        try {
            if (!init)
                throw Exception("cannot write \"" + path_ + "\": out of memory");
            // Each chunk starts a fresh compressor; the preset dictionary lets it refer to the
            // last 32 KiB of the previous chunk, which a decompressor has just produced.
            deflateReset(&zs);
            if (job->Prev && !job->Prev->empty()) {
                size_t n = std::min(kWindow, job->Prev->size());
                deflateSetDictionary(
                    &zs, reinterpret_cast<const Bytef *>(job->Prev->data() + job->Prev->size() - n),
                    static_cast<uInt>(n));
            }
            std::string &in = *job->Input;
            // The chunk's CRC is computed here, off the calling thread.
            job->Crc = static_cast<uint32_t>(libdeflate_crc32(0, in.data(), in.size()));
            // deflateBound plus 64 bytes of headroom lets one deflate call take all input.
            job->Output.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 64);
            zs.next_in = reinterpret_cast<Bytef *>(in.data());
            zs.avail_in = static_cast<uInt>(in.size());
            zs.next_out = reinterpret_cast<Bytef *>(job->Output.data());
            zs.avail_out = static_cast<uInt>(job->Output.size());
            // A chunk ends on a byte boundary without closing the stream, so chunks join.
            int rc = deflate(&zs, job->Final ? Z_FINISH : Z_SYNC_FLUSH);
            // Input left over means the output buffer ran out; a final chunk must end the stream.
            if (rc == Z_STREAM_ERROR || zs.avail_in != 0 || (job->Final && rc != Z_STREAM_END))
                throw Exception("cannot write \"" + path_ + "\": compression failed");
            job->Output.resize(job->Output.size() - zs.avail_out);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the first error is kept.
            if (!workerError_)
                workerError_ = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Done is set even on failure, so a Drain waiting on this job wakes and finds
            // workerError_.
            job->Done = true;
        }
        cv_.notify_all();
    }
    if (init)
        deflateEnd(&zs);
}

void TZipWriter::EndStream() {
    // The rest of the buffer, even when empty, is sent as the final chunk so the stream ends with
    // Z_FINISH.
    std::string rest;
    rest.swap(stream_->Buffer());
    Submit(std::move(rest), true);
    Drain(true);
    StopWorkers();
    stream_.reset();
    last_.reset();
    // The accumulated CRC and sizes go into the local header and a central record.
    PatchLocalHeader(streamEntry_.Offset, streamEntry_.Crc, streamEntry_.CompSize, streamEntry_.Size);
    central_.push_back(streamEntry_);
}

void TZipWriter::Close() {
    // The central directory starts where the last entry ended.
    uint64_t cdStart = offset_;
    std::string cd;
    for (const auto &c : central_) {
        // Each record: signature, version made by and needed 2.0, the UTF-8 name flag, the entry's
        // method and the fixed time and date, then CRC and sizes.
        Put32(cd, 0x02014b50);
        Put16(cd, 20);
        Put16(cd, 20);
        Put16(cd, 1 << 11);
        Put16(cd, c.Method);
        Put16(cd, kDosTime);
        Put16(cd, kDosDate);
        Put32(cd, c.Crc);
        Put32(cd, static_cast<uint32_t>(c.CompSize));
        Put32(cd, static_cast<uint32_t>(c.Size));
        Put16(cd, static_cast<uint16_t>(c.Name.size()));
        // Extra and comment lengths, disk number and internal attributes are zero, followed by
        // 32-bit external attributes and the local header offset.
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, 0);
        Put32(cd, static_cast<uint32_t>(c.Offset));
        cd += c.Name;
    }
    WriteBytes(cd.data(), cd.size());
    std::string e;
    Put32(e, 0x06054b50);
    // Disk numbers 0, the entry count for this disk and in total, directory size and start, and no
    // comment.
    Put16(e, 0);
    Put16(e, 0);
    Put16(e, static_cast<uint16_t>(central_.size()));
    Put16(e, static_cast<uint16_t>(central_.size()));
    Put32(e, static_cast<uint32_t>(cd.size()));
    Put32(e, static_cast<uint32_t>(cdStart));
    Put16(e, 0);
    WriteBytes(e.data(), e.size());
    // fclose can fail while writing buffered data, so its result is checked; file_ is set to null
    // so the destructor does not close it again.
    int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0)
        Fail(std::strerror(errno ? errno : EIO));
}

} // namespace hub::xlsx
