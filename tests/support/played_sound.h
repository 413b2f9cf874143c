// A sound a test's stand-in was asked to play, with what it was asked.
#pragma once

struct PlayedSound {
    int id, loop, volume, frequency, pan;
    bool operator==(const PlayedSound&) const = default;
};
