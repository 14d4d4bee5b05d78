#include "pdf/PhotoStreams.h"

#include "media/MediaFiles.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <random>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf {
namespace {

using namespace std::string_literals;

// A JPEG's start, then the start of a comment segment.
constexpr std::string_view kCommentStart = "\xFF\xD8\xFF\xFE";
constexpr std::string_view kMark = "album-pdf photo ";
constexpr std::size_t kChunk = std::size_t(1) << 20;

unsigned be16(const unsigned char* p) {
    return unsigned(p[0]) << 8 | p[1];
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

// The stored file's bytes into out, in chunks; throws when the file is no
// longer the one admitted or cannot be read whole.
void streamFile(const JpegSource& source, Pipeline* out) {
    const std::string name = source.file.filename().string();
    media::AdmittedFile refusal;
    const Descriptor fd(media::openAdmitted(source.file, media::MediaKind::picture, &refusal));
    if (fd.get() < 0)
        throw std::runtime_error("画像ファイル「" + name + "」を読めません（" + refusal.why + "）");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_dev != source.device || st.st_ino != source.inode ||
        st.st_size != source.size || !same(st.st_mtim, source.modified) ||
        !same(st.st_ctim, source.changed))
        throw std::runtime_error("画像ファイル「" + name + "」が書き出しの間に変わりました");
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> chunk(kChunk);
    off_t done = 0;
    while (done < source.size) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->write(chunk.data(), std::size_t(n));
        done += n;
    }
    if (done != source.size) throw std::runtime_error("画像ファイル「" + name + "」を読めません");
    out->finish();
}

} // namespace

std::string jpegFrameHeader(int fd, off_t size) {
    unsigned char head[4];
    off_t at = 0;
    while (at + 1 < size) {
        if (::pread(fd, head, 2, at) != 2 || head[0] != 0xFF) return {};
        const unsigned char marker = head[1];
        // A fill byte, TEM, SOI or RSTn: a marker with no segment.
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (at + 4 > size || ::pread(fd, head, 4, at) != 4) return {};
        const off_t length = be16(head + 2);
        if (length < 2) return {};
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += 2 + length;
            continue;
        }
        // FF, SOFn, length, precision, height, width, components.
        if (length < 8 || at + 2 + length > size) return {};
        std::string segment(std::size_t(2 + length), '\0');
        if (::pread(fd, segment.data(), segment.size(), at) != ssize_t(segment.size())) return {};
        const unsigned components = static_cast<unsigned char>(segment[9]);
        if (components != 1 && components != 3 && components != 4) return {};
        return segment;
    }
    return {};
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
        const std::string_view comment = bytes.substr(kCommentStart.size() + 2, length - 2);
        if (length < 2 || !comment.starts_with(mark)) continue;
        const std::string_view digits = comment.substr(mark.size());
        std::size_t index = 0;
        const auto [end, problem] =
            std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (problem != std::errc() || end != digits.data() + digits.size() ||
            index >= sources_.size() || filled[index]) {
            *error = "写真の置き場所が壊れています";
            return false;
        }
        filled[index] = true;
        const JpegSource& source = sources_[index];
        object.replaceStreamData([source](Pipeline* out) { streamFile(source, out); },
                                 QPDFObjectHandle::newName("/DCTDecode"),
                                 QPDFObjectHandle::newNull());
    }
    for (std::size_t i = 0; i < filled.size(); ++i)
        if (!filled[i]) {
            *error = "写真「" + sources_[i].file.filename().string() + "」の置き場所がありません";
            return false;
        }
    return true;
}

} // namespace pdf
