/*
 * Parses one command text into a Command. parseCommand lowercases the first word and matches it
 * against kVerbs, then hands the same Scanner to the parser for that verb. Each parser pulls the
 * tokens it expects and returns at the first fault with a message. Scanner::next returns nullopt
 * both at the end of the text and on an unclosed quote, so the parsers check unclosedQuote after
 * their loop to tell the two apart.
 */
#include "media/Command.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace media {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ASCII letters only: other bytes, including multibyte Japanese text, pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Token {
    std::string text;
    bool quoted = false;
};

// Reads words and "quoted strings" from the front of text.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skipBlanks() {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ == text_.size();
    }
    // nullopt at the end of the text or on a quote that is never closed.
    std::optional<Token> next() {
        skipBlanks();
        if (pos_ == text_.size()) return std::nullopt;
        if (text_[pos_] == '"') {
            // There are no escapes: a quoted token ends at the next quote. For example, "a b"c
            // gives the quoted token a b, then the word c.
            const auto close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos) {
                unclosedQuote_ = true;
                return std::nullopt;
            }
            // A pair of empty quotes gives an empty quoted token, which the parsers refuse
            // wherever a value is needed.
            Token t{std::string(text_.substr(pos_ + 1, close - pos_ - 1)), true};
            pos_ = close + 1;
            return t;
        }
        const auto start = pos_;
        // A quote inside a word does not start a string: ab"c stays one word.
        while (pos_ < text_.size() && !isBlank(text_[pos_]))
            ++pos_;
        return Token{std::string(text_.substr(start, pos_ - start)), false};
    }
    std::string_view rest() {
        skipBlanks();
        return text_.substr(pos_);
    }
    bool unclosedQuote() const { return unclosedQuote_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool unclosedQuote_ = false;
};

ParsedCommand failure(std::string why) {
    return {false, {}, std::move(why)};
}

ParsedCommand success(Command c) {
    return {true, std::move(c), {}};
}

// The alias that follows every verb but open.
bool readAlias(Scanner& in, Command& c) {
    auto alias = in.next();
    // The alias can be quoted; only an empty string or a missing token fails.
    if (!alias || alias->text.empty()) return false;
    c.alias = lower(alias->text);
    return true;
}

ParsedCommand parseOpen(Scanner& in, Command c) {
    auto device = in.next();
    if (!device || device->text.empty()) return failure("open needs a file or \"new\"");
    // A quoted "new" is taken as a file named new, not as an empty recording.
    if (!device->quoted && lower(device->text) == "new")
        c.newDevice = true;
    else
        c.path = device->text;

    while (auto word = in.next()) {
        if (word->quoted) return failure("unexpected quoted text \"" + word->text + "\"");
        const auto key = lower(word->text);
        if (key == "notify") {
            c.notify = true;
            continue;
        }
        if (key != "alias" && key != "type") return failure("unknown word \"" + word->text + "\"");
        // slot refers to the field the key names, so a second alias or type is caught before it
        // overwrites the first.
        std::string& slot = key == "alias" ? c.alias : c.type;
        if (!slot.empty()) return failure(key + " given twice");
        auto value = in.next();
        if (!value || value->text.empty()) return failure(key + " needs a value");
        // Values are lowercased, so "type WaveAudio" matches the check below.
        slot = lower(value->text);
    }
    if (in.unclosedQuote()) return failure("a quote is not closed");
    if (c.alias.empty()) return failure("open needs an alias");
    // For example, "open new alias r" fails here because type was never given.
    if (c.newDevice && c.type != "waveaudio") return failure("open new needs type waveaudio");
    return success(std::move(c));
}

// play, stop, close, record: the alias and at most "notify".
ParsedCommand parseAliasOnly(Scanner& in, Command c) {
    if (!readAlias(in, c)) return failure(std::string(verbName(c.verb)) + " needs an alias");
    while (auto word = in.next()) {
        // A quoted "notify" is refused like any other unknown word. Repeats of notify are
        // accepted.
        if (!word->quoted && lower(word->text) == "notify")
            c.notify = true;
        else
            return failure("unknown word \"" + word->text + "\"");
    }
    if (in.unclosedQuote()) return failure("a quote is not closed");
    return success(std::move(c));
}

// save <alias> <path>: the path is the rest of the text, blanks and all, so a
// path with blanks needs no quotes.
ParsedCommand parseSave(Scanner& in, Command c) {
    if (!readAlias(in, c)) return failure("save needs an alias");
    // The raw rest is used, not tokens, so blanks and inner quotes inside the path survive.
    std::string_view path = in.rest();
    while (!path.empty() && isBlank(path.back()))
        path.remove_suffix(1);
    // Quotes are stripped only when they stand at both ends: save r "my file.wav" gives the path
    // my file.wav.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    if (path.empty()) return failure("save needs a path");
    c.path = std::string(path);
    return success(std::move(c));
}

// This one table serves both lookups: word to verb in parseCommand, and verb to word in verbName.
constexpr std::array<std::pair<std::string_view, Verb>, 6> kVerbs{{
    {"open", Verb::Open},
    {"play", Verb::Play},
    {"stop", Verb::Stop},
    {"close", Verb::Close},
    {"record", Verb::Record},
    {"save", Verb::Save},
}};

} // namespace

std::string_view verbName(Verb verb) {
    for (const auto& [name, v] : kVerbs)
        if (v == verb) return name;
    // All six Verb values are in the table, so the empty result is reached only for a value
    // outside the enum.
    return {};
}

ParsedCommand parseCommand(std::string_view text) {
    Scanner in(text);
    auto first = in.next();
    // Empty or all-blank text, and a quoted first word, both fail here.
    if (!first || first->quoted) return failure("no command word");
    const auto word = lower(first->text);
    for (const auto& [name, verb] : kVerbs) {
        if (word != name) continue;
        Command c;
        c.verb = verb;
        switch (verb) {
        case Verb::Open:
            return parseOpen(in, std::move(c));
        case Verb::Save:
            return parseSave(in, std::move(c));
        // Play, Stop, Close and Record all take just an alias and notify.
        default:
            return parseAliasOnly(in, std::move(c));
        }
    }
    // The message repeats the word in its original case.
    return failure("unknown command \"" + first->text + "\"");
}

} // namespace media
