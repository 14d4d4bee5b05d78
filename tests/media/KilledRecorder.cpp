// A recorder to be killed: records from SDL's file-backed driver, the input
// read from <folder>/in.raw faster than real time, spooled to <spool>, and
// prints "recording" once it runs. It never stops by itself.
//   media_killed_recorder <folder> <spool>
#include "media/SdlMedia.h"
#include "tests/support/DiskAudio.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::filesystem::path folder = argv[1];
    testsupport::DiskAudio disk(folder / "out.raw", folder / "in.raw", 2);
    media::SdlMedia port;
    if (!port.mciSendString("open new alias roku type waveaudio").ok() ||
        !port.spoolRecording("roku", argv[2]).ok() || !port.mciSendString("record roku").ok())
        return 1;
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
