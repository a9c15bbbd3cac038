// Background music: starting, stopping and looping the two tunes through the
// multimedia command interface, always under the device alias "midifile".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mci.h"

namespace marovane::sound {

// The folder of the running executable with one trailing separator.
std::string AppPath();

// The full path of one of the game's tunes: "data/<file>" in the program's
// folder.
std::string TunePath(std::string_view file);

// The folder part of an executable's full path, with its trailing separator
// ("/opt/marovane/marovane" -> "/opt/marovane/", "/marovane" -> "/"); empty
// for a name without any folder.
std::string FolderOf(std::string_view executablePath);

// Starts `path` from its beginning as the background tune, replacing any open
// tune; an empty path only stops and closes the open one.
void PlayMidi(Mci& mci, const std::string& path);

// The loop check run every second: a tune that has stopped at its end is
// played again from the start; no open tune, nothing happens.
void CheckLoop(Mci& mci);

// The music device of this platform (FluidSynth here). It loads the
// synthesiser in the background so that creating it never delays a window;
// with no sound device or no SoundFont it plays nothing and says nothing.
std::unique_ptr<Mci> CreateSystemMci();

}  // namespace marovane::sound
