#include "pdf/PhotoStreams.h"

#include "formats/Jpeg.h"
#include "media/MediaFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf {
namespace {

// A JPEG's start, then the start of a comment segment.
constexpr std::string_view kCommentStart = "\xFF\xD8\xFF\xFE";
constexpr std::string_view kMark = "album-pdf photo ";
constexpr std::size_t kChunk = std::size_t(1) << 20;
// The kernel copies, and the disk is waited for, in steps of this many bytes,
// the cancel looked at between.
constexpr std::size_t kCopyStep = std::size_t(8) << 20;

unsigned be16(const unsigned char* p) {
    return unsigned(p[0]) << 8 | p[1];
}

// The number that digits start with, up to a space or a line's end; count
// (none) when there is none below count.
std::size_t indexIn(std::string_view digits, std::size_t count) {
    std::size_t index = 0;
    const auto [end, problem] =
        std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (problem != std::errc() || end == digits.data() + digits.size() ||
        (*end != ' ' && *end != '\n') || index >= count)
        return count;
    return index;
}

bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Opens the stored file as it was admitted; throws when it is no longer it.
int openSource(const JpegSource& source) {
    const std::string name = source.file.filename().string();
    media::AdmittedFile refusal;
    const int fd = media::openAdmitted(source.file, media::MediaKind::picture, &refusal);
    if (fd < 0)
        throw std::runtime_error("画像ファイル「" + name + "」を読めません（" + refusal.why + "）");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != source.device || st.st_ino != source.inode ||
        st.st_size != source.size || !same(st.st_mtim, source.modified) ||
        !same(st.st_ctim, source.changed)) {
        ::close(fd);
        throw std::runtime_error("画像ファイル「" + name + "」が書き出しの間に変わりました");
    }
    return fd;
}

// Whether the file is long enough for its stream to be marked: a photo's
// file is thousands of times longer.
bool marked(const JpegSource& source) {
    return source.size > 256;
}

void writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::runtime_error(std::string("書き込めません（") + std::strerror(errno) + "）");
        data += n;
        size -= std::size_t(n);
    }
}

// The PDF's bytes into a file, in chunks, but for each photo's stream, which
// the writer hands over whole (as a stream's data is buffered to tell its
// length) and which is recognised by its marked start: that stream's bytes
// are copied from the stored file instead, by the kernel where it can copy
// between the two files, else read and written in chunks. The cancel is
// looked at between chunks.
//
// The first failure (or the cancel) stops it for good: it is thrown from
// write(), kept for the caller, and whatever the writer hands over afterwards
// is dropped. finish() never throws: the writer calls it also while it
// unwinds, where a second exception would end the program.
class Output : public Pipeline {
  public:
    Output(int fd, std::string mark, const std::vector<JpegSource>& sources,
           std::uintmax_t expected, const WriteWatch& watch)
        : Pipeline("album-pdf output", nullptr), fd_(fd), mark_(std::move(mark)), sources_(sources),
          expected_(std::max<std::uintmax_t>(1, expected)), watch_(watch) {}
    void write(unsigned char const* data, std::size_t size) override {
        guarded([&] { put(data, size); });
        if (!error_.empty() && std::uncaught_exceptions() == 0) throw std::runtime_error(error_);
    }
    void finish() override {
        guarded([&] { flush(); });
    }
    const std::string& error() const { return error_; }
    std::size_t copied() const { return copied_; }
    std::uintmax_t written() const { return written_; }

  private:
    template <class Work> void guarded(const Work& work) {
        if (!error_.empty()) return;
        try {
            work();
        } catch (const std::exception& e) {
            error_ = failureOf(e);
        }
    }

    void put(unsigned char const* data, std::size_t size) {
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        if (bytes.starts_with(mark_)) {
            const std::size_t index = indexIn(bytes.substr(mark_.size()), sources_.size());
            if (index < sources_.size() && marked(sources_[index]) &&
                off_t(size) == sources_[index].size) {
                flush();
                copyFile(sources_[index]);
                ++copied_;
                // The disk starts writing what is copied while the rest is
                // copied: less is left for the sync before the output is put
                // in place. Only a hint; the sync is what counts.
                ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
                return;
            }
        }
        if (buffer_.size() + size > kChunk) flush();
        if (size >= kChunk)
            writeOut(data, size);
        else
            buffer_.insert(buffer_.end(), data, data + size);
    }

    void flush() {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    void writeOut(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t step = std::min(size, kCopyStep);
            stopOnCancel();
            writeAll(fd_, data, step);
            advanced(step);
            data += step;
            size -= step;
        }
    }

    // The stored file's bytes appended to the output.
    void copyFile(const JpegSource& source) {
        const Descriptor fd(openSource(source));
        loff_t at = 0;
        bool kernel = true;
        std::vector<unsigned char> chunk;
        while (at < source.size) {
            stopOnCancel();
            const std::size_t left = std::size_t(source.size - at);
            if (kernel) {
                const ssize_t n =
                    ::copy_file_range(fd.get(), &at, fd_, nullptr, std::min(left, kCopyStep), 0);
                if (n > 0) {
                    advanced(std::size_t(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                kernel = false; // another file system, or none that copies: by hand
            }
            chunk.resize(kChunk);
            const ssize_t n = ::pread(fd.get(), chunk.data(), std::min(left, kChunk), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw std::runtime_error("画像ファイル「" + source.file.filename().string() +
                                         "」を読めません");
            writeAll(fd_, chunk.data(), std::size_t(n));
            at += n;
            advanced(std::size_t(n));
        }
    }

    void stopOnCancel() const {
        if (watch_.cancel && watch_.cancel->load()) throw std::runtime_error("中止しました");
    }

    // Writing is the first half of the work, the sync that follows the second.
    void advanced(std::size_t bytes) {
        written_ += bytes;
        if (watch_.progress)
            watch_.progress(0.5 * double(std::min(written_, expected_)) / double(expected_));
    }

    int fd_;
    std::string mark_;
    const std::vector<JpegSource>& sources_;
    const std::uintmax_t expected_;
    const WriteWatch& watch_;
    std::vector<unsigned char> buffer_;
    std::size_t copied_ = 0;
    std::uintmax_t written_ = 0;
    std::string error_;
};

// The file open as fd, as the format readers read it.
class FileBytes final : public formats::Bytes {
  public:
    FileBytes(int fd, off_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_ > 0 ? std::uint64_t(size_) : 0; }
    std::string readAt(std::uint64_t offset, std::size_t count) const override {
        std::string bytes(count, '\0');
        const ssize_t n = ::pread(fd_, bytes.data(), count, off_t(offset));
        bytes.resize(n > 0 ? std::size_t(n) : 0);
        return bytes;
    }

  private:
    int fd_;
    off_t size_;
};

} // namespace

std::string failureOf(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) ? "メモリが足りません" : e.what();
}

std::string jpegFrameHeader(int fd, off_t size) {
    const std::optional<std::string> header = formats::jpeg::frameHeader(FileBytes(fd, size));
    // FF, SOFn, length, precision, height, width, components.
    if (!header) return {};
    const unsigned components = static_cast<unsigned char>((*header)[9]);
    if (components != 1 && components != 3 && components != 4) return {};
    return *header;
}

PhotoStreams::PhotoStreams() {
    std::random_device random;
    tag_ = std::to_string(random()) + std::to_string(random());
}

std::string PhotoStreams::placeholder(JpegSource source) {
    const std::string comment = std::string(kMark) + tag_ + " " + std::to_string(sources_.size());
    std::string bytes(kCommentStart);
    bytes += char((comment.size() + 2) >> 8);
    bytes += char((comment.size() + 2) & 0xFF);
    bytes += comment;
    bytes += source.frameHeader;
    sources_.push_back(std::move(source));
    return bytes;
}

bool PhotoStreams::fill(QPDF& pdf, std::string* error) const {
    const std::string mark = std::string(kMark) + tag_ + " ";
    std::vector<bool> filled(sources_.size());
    const auto zeros = std::make_shared<std::vector<unsigned char>>();
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream()) continue;
        QPDFObjectHandle dict = object.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image") ||
            !dict.getKey("/Filter").isNameAndEquals("/DCTDecode"))
            continue;
        const std::shared_ptr<Buffer> data = object.getRawStreamData();
        const std::string_view bytes(reinterpret_cast<const char*>(data->getBuffer()),
                                     data->getSize());
        if (bytes.size() < kCommentStart.size() + 2 || !bytes.starts_with(kCommentStart)) continue;
        const std::size_t length =
            be16(reinterpret_cast<const unsigned char*>(bytes.data()) + kCommentStart.size());
        if (length < 2) continue;
        const std::string_view comment = bytes.substr(kCommentStart.size() + 2, length - 2);
        if (!comment.starts_with(mark)) continue;
        const std::size_t index =
            indexIn(std::string(comment.substr(mark.size())) + "\n", sources_.size());
        if (index >= sources_.size() || filled[index]) {
            *error = "写真の置き場所が壊れています";
            return false;
        }
        filled[index] = true;
        // The stream as long as the file, its start marked: write() puts the
        // file's bytes in its place. A file too short for the mark is read.
        const std::string start = dataMark() + std::to_string(index) + "\n";
        const JpegSource& source = sources_[index];
        object.replaceStreamData(
            [start, source, zeros](Pipeline* out) {
                if (!marked(source)) {
                    const Descriptor fd(openSource(source));
                    std::vector<unsigned char> whole(std::size_t(source.size));
                    if (::pread(fd.get(), whole.data(), whole.size(), 0) != source.size)
                        throw std::runtime_error(
                            "画像ファイル「" + source.file.filename().string() + "」を読めません");
                    out->write(whole.data(), whole.size());
                    out->finish();
                    return;
                }
                // Handed over in one piece (the writer buffers it whole
                // anyway), from zeros kept for all the photos.
                if (zeros->size() < std::size_t(source.size))
                    zeros->resize(std::size_t(source.size));
                std::copy(start.begin(), start.end(), zeros->begin());
                out->write(zeros->data(), std::size_t(source.size));
                std::fill_n(zeros->begin(), start.size(), 0);
                out->finish();
            },
            QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    }
    for (std::size_t i = 0; i < filled.size(); ++i)
        if (!filled[i]) {
            *error = "写真「" + sources_[i].file.filename().string() + "」の置き場所がありません";
            return false;
        }
    return true;
}

std::string PhotoStreams::dataMark() const {
    return "album-pdf photo data " + tag_ + " ";
}

void PhotoStreams::write(QPDF& pdf, const std::filesystem::path& output,
                         std::uintmax_t expectedBytes, const WriteWatch& watch) const {
    const Descriptor fd(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        throw std::runtime_error(std::string("開けません（") + std::strerror(errno) + "）");
    Output out(fd.get(), dataMark(), sources_, expectedBytes, watch);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&out);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.setDeterministicID(false);
    writer.write();
    // A failure the writer did not pass on (in its last flush, say).
    if (!out.error().empty()) throw std::runtime_error(out.error());
    // A photo the writer did not hand over whole would be its placeholder's
    // zeros: none may be.
    if (out.copied() != std::size_t(std::count_if(sources_.begin(), sources_.end(), marked)))
        throw std::runtime_error("写真を書き込めません");
    // The disk waited for in steps: the sync that puts the output in place
    // then finds little left, and a cancel is not kept waiting. Errors are
    // that sync's to tell.
    const std::uintmax_t total = std::max<std::uintmax_t>(1, out.written());
    for (std::uintmax_t at = 0; at < out.written(); at += kCopyStep) {
        if (watch.cancel && watch.cancel->load()) throw std::runtime_error("中止しました");
        ::sync_file_range(fd.get(), off_t(at), off_t(kCopyStep),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
        if (watch.progress)
            watch.progress(0.5 + 0.5 * double(std::min(total, at + kCopyStep)) / double(total));
    }
}

std::uintmax_t PhotoStreams::bytes() const {
    std::uintmax_t sum = 0;
    for (const JpegSource& source : sources_)
        sum += std::uintmax_t(source.size);
    return sum;
}

} // namespace pdf
