#pragma once
// A file an export program writes: made under a temporary name beside the
// output, locked for as long as the program writes it, and renamed onto the
// output only when it is complete. What a killed run left behind (its lock went
// with it) is removed by the next run into the same folder; a temporary file of
// a run still going, or any file the program did not make, is left alone.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class OutputFile {
  public:
    // Whether the first bytes of a temporary file are the program's own output:
    // a file under a temporary name whose head is anything else is not ours.
    using LooksMine = std::function<bool(std::string_view head)>;

    // The temporary file beside output, created empty; none with why (Japanese)
    // when the output has no name or its folder cannot be written.
    static std::optional<OutputFile> create(const std::filesystem::path& output,
                                            std::string_view program, const LooksMine& looksMine,
                                            std::string* error);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile(); // removes the temporary file unless it was renamed

    const std::filesystem::path& temporary() const { return temporary_; }
    // Renames the temporary file onto the output; false with why.
    bool commit(std::string* error);

  private:
    OutputFile(std::filesystem::path output, std::filesystem::path temporary, int lock);

    std::filesystem::path output_, temporary_;
    int lock_ = -1; // the open file holding the lock
};

} // namespace core
