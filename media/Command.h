#pragma once
// The command words of the media layer, read into a plain value. Pure: no
// device, no file, so every text the programs send is checked from a table.
#include <string>
#include <string_view>

namespace media {

enum class Verb { Open, Play, Stop, Close, Record, Save };

struct Command {
    Verb verb = Verb::Open;
    std::string alias;      // lower case: aliases match whatever their case
    std::string path;       // open: the file; save: where to write
    bool newDevice = false; // open new ... : an empty recording
    std::string type;       // open ... type <t>, lower case; empty when not given
    bool notify = false;    // accepted and ignored: nobody is told of an end
};

struct ParsedCommand {
    bool ok = false;
    Command command;
    std::string error; // what was wrong with the text when !ok
};

ParsedCommand parseCommand(std::string_view text);

std::string_view verbName(Verb verb);

} // namespace media
